#include "linux/pipewire/pipewire_screen_stream.h"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <cerrno>
#include <mutex>

namespace kestrelia {

namespace {

struct ThreadLoopDestroy {
    void operator()(pw_thread_loop* loop) const { pw_thread_loop_destroy(loop); }
};
struct ContextDestroy {
    void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct CoreDisconnect {
    void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct RegistryDestroy {
    void operator()(pw_registry* registry) const {
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
};
struct StreamDestroy {
    void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};

void InitPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Holds the thread loop's lock for a scope.
class LoopLock {
  public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pw_thread_loop* loop_;
};

}  // namespace

struct PipeWireScreenStream::Loop {
    explicit Loop(NewestFrame& frames) : frames(frames) {}

    NewestFrame& frames;
    // Destroyed in reverse: the stream, the registry, the core, the
    // context, the loop.
    std::unique_ptr<pw_thread_loop, ThreadLoopDestroy> threadLoop;
    std::unique_ptr<pw_context, ContextDestroy> context;
    std::unique_ptr<pw_core, CoreDisconnect> core;
    std::unique_ptr<pw_registry, RegistryDestroy> registry;
    std::unique_ptr<pw_stream, StreamDestroy> stream;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    uint32_t nodeId = 0;  // set before the loop calls back

    // Owned by the loop's thread once the stream is connected: the format
    // agreed last.
    int32_t width = 0;
    int32_t height = 0;
    PixelOrder order = PixelOrder::Bgrx;
    bool streaming = false;
    // The buffer lent to frames, kept from the stream until frames gives it
    // back. Owned by whoever holds the thread loop's lock.
    pw_buffer* lent = nullptr;

    void queueBack(pw_buffer* buffer) const {
        if (buffer != nullptr) {
            pw_stream_queue_buffer(stream.get(), buffer);
        }
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto& self = *static_cast<Loop*>(data);
        if (state == PW_STREAM_STATE_STREAMING) {
            self.streaming = true;
        }
        // A stream that was linked and then lost its node goes back to
        // unconnected; one that fails says so.
        if (state == PW_STREAM_STATE_ERROR ||
            (state == PW_STREAM_STATE_UNCONNECTED && self.streaming)) {
            self.frames.end();
        }
    }

    static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto& self = *static_cast<Loop*>(data);
        if (param == nullptr || id != SPA_PARAM_Format) {
            return;
        }
        uint32_t mediaType = 0;
        uint32_t mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
            return;
        }
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) {
            return;
        }
        self.width = static_cast<int32_t>(info.size.width);
        self.height = static_cast<int32_t>(info.size.height);
        self.order = info.format == SPA_VIDEO_FORMAT_RGBx || info.format == SPA_VIDEO_FORMAT_RGBA
                         ? PixelOrder::Rgbx
                         : PixelOrder::Bgrx;

        // One buffer stays lent to frames between the compositor's frames
        // (xdg-desktop-portal-wlr offers two by default); more leave the
        // compositor one to draw into while the capture thread converts.
        uint8_t buffer[256];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        pw_stream_update_params(self.stream.get(), &buffers, 1);
    }

    static void onProcess(void* data) {
        auto& self = *static_cast<Loop*>(data);
        // Only the newest waiting buffer matters; older ones go straight back.
        pw_buffer* newest = nullptr;
        while (pw_buffer* next = pw_stream_dequeue_buffer(self.stream.get())) {
            if (newest != nullptr) {
                pw_stream_queue_buffer(self.stream.get(), newest);
            }
            newest = next;
        }
        if (newest == nullptr) {
            return;
        }
        const spa_buffer* buffer = newest->buffer;
        const spa_data& plane = buffer->datas[0];
        if (buffer->n_datas > 0 && plane.data != nullptr && plane.chunk != nullptr &&
            (plane.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 && self.width > 0 &&
            self.height > 0) {
            const int32_t stride = plane.chunk->stride > 0 ? plane.chunk->stride : self.width * 4;
            const uint64_t needed =
                static_cast<uint64_t>(plane.chunk->offset % plane.maxsize) +
                static_cast<uint64_t>(stride) * static_cast<uint64_t>(self.height - 1) +
                static_cast<uint64_t>(self.width) * 4;
            if (stride >= self.width * 4 && needed <= plane.maxsize) {
                const auto* pixels =
                    static_cast<const uint8_t*>(plane.data) + plane.chunk->offset % plane.maxsize;
                // Lent, not copied: the capture thread converts straight
                // from it. This waits while it converts the one replaced.
                const void* replaced =
                    self.frames.lend({pixels, self.width, self.height, stride, RowOrder::TopDown},
                                     self.order, newest);
                self.lent = newest;
                self.queueBack(static_cast<pw_buffer*>(const_cast<void*>(replaced)));
                return;
            }
        }
        self.queueBack(newest);
    }

    // The stream takes a buffer away (a new format, the end): the slot must
    // let go of it before its memory goes.
    static void onRemoveBuffer(void* data, pw_buffer* buffer) {
        auto& self = *static_cast<Loop*>(data);
        if (buffer == self.lent) {
            self.frames.withdraw(buffer);
            self.lent = nullptr;
        }
    }

    static void onCoreError(void* data, uint32_t id, int, int result, const char*) {
        // The remote went away: the portal session or PipeWire ended.
        if (id == PW_ID_CORE && result == -EPIPE) {
            static_cast<Loop*>(data)->frames.end();
        }
    }

    // The portal's node went away (its session ended, the monitor left):
    // a stream merely unlinked from it would wait for it forever.
    static void onGlobalRemoved(void* data, uint32_t id) {
        auto& self = *static_cast<Loop*>(data);
        if (id == self.nodeId) {
            self.frames.end();
        }
    }

    // PipeWire keeps pointers to these for as long as the listeners live.
    static const pw_stream_events* streamEvents() {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = onStateChanged;
            e.param_changed = onParamChanged;
            e.process = onProcess;
            e.remove_buffer = onRemoveBuffer;
            return e;
        }();
        return &events;
    }
    static const pw_registry_events* registryEvents() {
        static const pw_registry_events events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global_remove = onGlobalRemoved;
            return e;
        }();
        return &events;
    }
    static const pw_core_events* coreEvents() {
        static const pw_core_events events = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = onCoreError;
            return e;
        }();
        return &events;
    }
};

PipeWireScreenStream::PipeWireScreenStream(NewestFrame& frames) : frames_(frames) {}

PipeWireScreenStream::~PipeWireScreenStream() {
    if (loop_ == nullptr || loop_->threadLoop == nullptr) {
        return;
    }
    {
        const LoopLock lock(loop_->threadLoop.get());
        if (loop_->lent != nullptr) {
            frames_.withdraw(loop_->lent);
            loop_->queueBack(loop_->lent);
            loop_->lent = nullptr;
        }
        if (loop_->stream != nullptr) {
            pw_stream_disconnect(loop_->stream.get());
        }
        loop_->stream.reset();
        loop_->registry.reset();
        loop_->core.reset();
    }
    pw_thread_loop_stop(loop_->threadLoop.get());
    loop_->context.reset();
    loop_->threadLoop.reset();
}

CaptureError PipeWireScreenStream::connect(UniqueFd remote, uint32_t nodeId) {
    InitPipeWireOnce();
    loop_ = std::make_unique<Loop>(frames_);
    Loop& loop = *loop_;
    loop.threadLoop.reset(pw_thread_loop_new("kestrelia-pw", nullptr));
    if (loop.threadLoop == nullptr) {
        return CaptureError::PortalFailed;
    }
    loop.context.reset(pw_context_new(pw_thread_loop_get_loop(loop.threadLoop.get()), nullptr, 0));
    if (loop.context == nullptr || pw_thread_loop_start(loop.threadLoop.get()) < 0) {
        return CaptureError::PortalFailed;
    }
    const LoopLock lock(loop.threadLoop.get());
    // The core owns the descriptor from here on, even when it fails.
    loop.core.reset(pw_context_connect_fd(loop.context.get(), remote.release(), nullptr, 0));
    if (loop.core == nullptr) {
        return CaptureError::PortalFailed;
    }
    pw_core_add_listener(loop.core.get(), &loop.coreListener, Loop::coreEvents(), &loop);
    loop.nodeId = nodeId;
    loop.registry.reset(pw_core_get_registry(loop.core.get(), PW_VERSION_REGISTRY, 0));
    if (loop.registry == nullptr) {
        return CaptureError::PortalFailed;
    }
    pw_registry_add_listener(loop.registry.get(), &loop.registryListener, Loop::registryEvents(),
                             &loop);
    loop.stream.reset(
        pw_stream_new(loop.core.get(), "kestrelia-screen",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (loop.stream == nullptr) {
        return CaptureError::PortalFailed;
    }
    pw_stream_add_listener(loop.stream.get(), &loop.streamListener, Loop::streamEvents(), &loop);

    spa_rectangle defaultSize{1920, 1080};
    spa_rectangle minSize{1, 1};
    spa_rectangle maxSize{16384, 16384};
    spa_fraction defaultRate{30, 1};
    spa_fraction minRate{0, 1};
    spa_fraction maxRate{1000, 1};
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    if (pw_stream_connect(
            loop.stream.get(), PW_DIRECTION_INPUT, nodeId,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            &format, 1) < 0) {
        return CaptureError::PortalFailed;
    }
    return CaptureError::Ok;
}

}  // namespace kestrelia
