#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "webcam/gst_handles.h"
#include "webcam/webcam_preview.h"

namespace kestrelia {

class PreviewPipeline;
class WebcamOverlayWindow;

// The Linux webcam preview: a GStreamer pipeline from the camera into an
// always-on-top overlay window at a corner of the primary screen. Used on
// the user-interface thread only; the pipeline's threads report to it
// through queued calls.
class GstWebcamOverlay final : public QObject, public WebcamPreview {
    Q_OBJECT

  public:
    // Makes the element the preview reads from, or null when there is none.
    using SourceMaker = std::function<GstElementPtr()>;

    static constexpr std::chrono::milliseconds kStartTimeout{5000};

    explicit GstWebcamOverlay(SourceMaker makeSource = DefaultSource(),
                              std::chrono::milliseconds startTimeout = kStartTimeout);
    ~GstWebcamOverlay() override;

    // WebcamPreview. start waits for the camera to play, startTimeout at most.
    WebcamStart start(int32_t position) override;
    void place(int32_t position) override;
    void stop() override;
    bool isRunning() const override;
    std::u16string_view unavailableText() const override;

    // KESTRELIA_WEBCAM_SOURCE's description, or else the first camera.
    static SourceMaker DefaultSource();

  signals:
    // The running preview ended by itself: its camera failed or went away.
    // It is stopped already.
    void lost();

  private:
    struct Session;

    void onEnded(uint64_t sessionNumber, const std::string& reason);

    const SourceMaker makeSource_;
    const std::chrono::milliseconds startTimeout_;
    std::unique_ptr<Session> session_;  // while the preview runs
    // Counts starts, so that a report of an earlier session, still on its
    // way when the next one started, is told apart.
    uint64_t sessionNumber_ = 0;
};

}  // namespace kestrelia
