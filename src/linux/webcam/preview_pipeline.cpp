#include "linux/webcam/preview_pipeline.h"

#include <gst/video/video.h>

#include <string>
#include <utility>

namespace kestrelia {
namespace {

// A buffer's picture, readable while this lives.
class MappedVideoFrame {
  public:
    MappedVideoFrame(GstVideoInfo& info, GstBuffer* buffer)
        : mapped_(buffer != nullptr && gst_video_frame_map(&frame_, &info, buffer, GST_MAP_READ)) {}
    ~MappedVideoFrame() {
        if (mapped_) {
            gst_video_frame_unmap(&frame_);
        }
    }
    MappedVideoFrame(const MappedVideoFrame&) = delete;
    MappedVideoFrame& operator=(const MappedVideoFrame&) = delete;

    // A copy of the first plane as an image of 32-bit pixels, or a null
    // image when the buffer could not be read.
    QImage copyBgrx() const {
        if (!mapped_) {
            return {};
        }
        // BGRx in memory is QImage's 0xffRRGGBB on a little-endian machine.
        const QImage borrowed(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame_), GST_VIDEO_FRAME_HEIGHT(&frame_),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0), QImage::Format_RGB32);
        return borrowed.copy();
    }

  private:
    GstVideoFrame frame_{};
    bool mapped_;
};

GstElementPtr MakeElement(const char* factory) {
    return OwnElement(gst_element_factory_make(factory, nullptr));
}

}  // namespace

std::unique_ptr<PreviewPipeline> PreviewPipeline::Build(GstElementPtr source, QSize frameSize,
                                                        Handlers handlers) {
    GstElementPtr pipeline = OwnElement(gst_pipeline_new("webcam-preview"));
    GstElementPtr convert = MakeElement("videoconvert");
    GstElementPtr scale = MakeElement("videoscale");
    GstElementPtr sink = MakeElement("appsink");
    if (!source || !pipeline || !convert || !scale || !sink) {
        return nullptr;
    }
    // Square pixels of exactly this size: videoscale fits the picture in
    // with its display aspect ratio kept and fills the rest black.
    g_object_set(scale.get(), "add-borders", TRUE, nullptr);
    const std::string pictures = "video/x-raw,format=BGRx,pixel-aspect-ratio=1/1,width=" +
                                 std::to_string(frameSize.width()) +
                                 ",height=" + std::to_string(frameSize.height());
    const GstCapsPtr caps(gst_caps_from_string(pictures.c_str()));
    // Only the newest picture matters, shown as soon as it comes.
    g_object_set(sink.get(), "caps", caps.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), convert.get(), scale.get(), sink.get(),
                     nullptr);
    if (!gst_element_link_many(source.get(), convert.get(), scale.get(), sink.get(), nullptr)) {
        return nullptr;
    }
    std::unique_ptr<PreviewPipeline> preview(
        new PreviewPipeline(std::move(pipeline), std::move(handlers)));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &PreviewPipeline::onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, preview.get(), nullptr);
    return preview;
}

PreviewPipeline::PreviewPipeline(GstElementPtr pipeline, Handlers handlers)
    : handlers_(std::move(handlers)),
      pipeline_(std::move(pipeline)),
      bus_(gst_pipeline_get_bus(GST_PIPELINE(pipeline_.get()))) {
    // Reports reach the owner's thread through the handler, without a GLib
    // main loop on any thread.
    gst_bus_set_sync_handler(bus_.get(), &PreviewPipeline::onBusMessage, this, nullptr);
}

PreviewPipeline::~PreviewPipeline() {
    // Returns once the streaming threads have stopped.
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    gst_bus_set_sync_handler(bus_.get(), nullptr, nullptr, nullptr);
}

bool PreviewPipeline::play(std::chrono::milliseconds timeout) {
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return false;
    }
    const GstStateChangeReturn reached = gst_element_get_state(
        pipeline_.get(), nullptr, nullptr,
        std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
    // A live source, such as a camera, has nothing to show before it plays:
    // NO_PREROLL is how a pipeline with one says it plays.
    return reached == GST_STATE_CHANGE_SUCCESS || reached == GST_STATE_CHANGE_NO_PREROLL;
}

GstFlowReturn PreviewPipeline::onNewSample(GstAppSink* sink, gpointer self) {
    const GstSamplePtr sample(gst_app_sink_pull_sample(sink));
    GstVideoInfo info;
    if (!sample || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))) {
        return GST_FLOW_OK;  // nothing to show; the stream goes on
    }
    QImage frame = MappedVideoFrame(info, gst_sample_get_buffer(sample.get())).copyBgrx();
    if (!frame.isNull()) {
        static_cast<PreviewPipeline*>(self)->handlers_.frame(std::move(frame));
    }
    return GST_FLOW_OK;
}

GstBusSyncReply PreviewPipeline::onBusMessage(GstBus*, GstMessage* message, gpointer self) {
    const Handlers& handlers = static_cast<PreviewPipeline*>(self)->handlers_;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* failure = nullptr;
            gst_message_parse_error(message, &failure, nullptr);
            const GErrorPtr error(failure);
            handlers.ended(error ? error->message : "error on the pipeline");
            break;
        }
        case GST_MESSAGE_EOS:
            handlers.ended("the stream ended");
            break;
        default:
            break;
    }
    // Nobody pops this bus: whatever stayed on it would pile up while the
    // preview runs. A dropped message is the handler's to free; kept, it
    // would hold its source, and so the whole pipeline, for good.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace kestrelia
