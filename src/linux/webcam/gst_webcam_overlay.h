#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/webcam/webcam_preview.h"
#include "linux/webcam/gst_handles.h"

namespace kestrelia {

class PreviewPipeline;
class WebcamOverlayWindow;

// The Linux webcam preview: a GStreamer pipeline from the camera into an
// always-on-top overlay window at a corner of the primary screen. Used on
// the user-interface thread only. A camera may take seconds to start, so
// the source is made and the pipeline played on a starter thread of its
// own; the starter and the pipeline's threads report to this object through
// queued calls.
class GstWebcamOverlay final : public QObject, public WebcamPreview {
    Q_OBJECT

  public:
    // Makes the element the preview reads from, or null when there is none.
    // Called on the starter thread.
    using SourceMaker = std::function<GstElementPtr()>;

    static constexpr std::chrono::milliseconds kStartTimeout{5000};

    explicit GstWebcamOverlay(SourceMaker makeSource = DefaultSource(),
                              std::chrono::milliseconds startTimeout = kStartTimeout);
    ~GstWebcamOverlay() override;

    // WebcamPreview. start returns Starting at once: the overlay shows once
    // the camera plays, startTimeout at most, or lost() says it did not.
    WebcamStart start(int32_t position) override;
    void place(int32_t position) override;
    // Also gives up a start under way: nothing of it shows or is reported.
    void stop() override;
    bool isRunning() const override;
    std::u16string_view unavailableText() const override;

    // Shown, rather than on its way.
    bool isShown() const { return shown_ != nullptr; }

    // KESTRELIA_WEBCAM_SOURCE's description, or else the first camera.
    static SourceMaker DefaultSource();

  signals:
    // A start under way got the camera playing: the overlay is shown.
    void started();
    // The preview ended by itself: a start did not get the camera playing,
    // or the running camera failed or went away. It is stopped already.
    void lost();

  private:
    struct Link;
    struct Session;

    void startInBackground(Session& session, QSize frameSize);
    void onStarted(uint64_t sessionNumber, std::shared_ptr<PreviewPipeline> pipeline);
    void onEnded(uint64_t sessionNumber, const std::string& reason);
    // Stops and tells: the preview ended by itself.
    void end();

    const SourceMaker makeSource_;
    const std::chrono::milliseconds startTimeout_;
    std::unique_ptr<Session> starting_;  // from start until the camera plays
    std::unique_ptr<Session> shown_;     // while the preview runs
    int32_t position_ = 0;               // the corner last asked for
    // Counts starts, so that a report of an earlier session, still on its
    // way when the next one started, is told apart.
    uint64_t sessionNumber_ = 0;
};

}  // namespace kestrelia
