#pragma once

#include <gst/app/gstappsink.h>

#include <QImage>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "linux/webcam/gst_handles.h"

namespace kestrelia {

// source ! videoconvert ! videoscale ! appsink: the camera's pictures as
// BGRx images of one fixed size, its aspect ratio kept with black bars.
// Made and played on one thread, destroyed on any but its own streaming
// threads; its handlers run on GStreamer's threads and must not block or
// call back into it.
class PreviewPipeline {
  public:
    struct Handlers {
        // Each new picture, on the streaming thread. The sink keeps no more
        // than one and drops stale ones, so a slow handler skips pictures.
        std::function<void(QImage frame)> frame;
        // The stream failed or ended (an error or the end on the bus), with
        // GStreamer's reason; on whichever thread reported it.
        std::function<void(std::string reason)> ended;
    };

    // Null when an element is missing or the source does not link.
    static std::unique_ptr<PreviewPipeline> Build(GstElementPtr source, QSize frameSize,
                                                  Handlers handlers);
    // Stops the stream; once it returns, no handler runs any more.
    ~PreviewPipeline();

    PreviewPipeline(const PreviewPipeline&) = delete;
    PreviewPipeline& operator=(const PreviewPipeline&) = delete;

    // Starts the stream and waits until it plays. False when it fails or
    // does not play within timeout; the pipeline is then of no further use.
    bool play(std::chrono::milliseconds timeout);

  private:
    PreviewPipeline(GstElementPtr pipeline, Handlers handlers);

    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    const Handlers handlers_;  // read by GStreamer's threads; fixed before they start
    GstElementPtr pipeline_;
    GstBusPtr bus_;
};

}  // namespace kestrelia
