#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/capture/newest_frame.h"
#include "core/capture/screen_grabber.h"
#include "core/capture/stream_region.h"
#include "linux/portal/restore_token_store.h"

namespace kestrelia {

class ScreenCastPortal;
class PipeWireScreenStream;

// Grabs the screen through the desktop's ScreenCast portal: one portal
// session and PipeWire stream per recording. The stream delivers frames
// when the screen changes; each grab gives the newest one's region, which
// is in the stream's pixels. A region wholly on a BGRx stream is viewed in
// the stream's own buffer until frameDone, without a copy; otherwise it is
// copied, with whatever lies off the monitor black and red and blue put in
// their places. A stream that ends makes grab fail with StreamEnded.
//
// connect and open run on the thread that starts recordings, grab,
// frameDone and close on the capture thread afterwards (as the seam
// promises); the PipeWire thread only lends its buffers to frames_.
class PortalGrabber final : public ScreenGrabber {
  public:
    // tokens must outlive the grabber; it is used on the starting thread only.
    explicit PortalGrabber(RestoreTokenStore& tokens);
    ~PortalGrabber() override;

    PortalGrabber(const PortalGrabber&) = delete;
    PortalGrabber& operator=(const PortalGrabber&) = delete;

    // Opens the portal session (asking the user for a screen unless the
    // saved token still works, and saving the next token) and waits for the
    // stream's first frame. Gives the stream's size, for mapping a region
    // into it. Nothing happens when already connected. stillWanted, when
    // given, is asked a few times a second while the portal is awaited;
    // false gives up with ChoiceCancelled.
    CaptureError connect(StreamSize& size, const std::function<bool()>& stillWanted = {});

    // Connects unless connect already did.
    CaptureError open(const CaptureRegion& region) override;
    CaptureError grab(FrameView& frame) override;
    void frameDone() override;
    void close() override;

  private:
    RestoreTokenStore& tokens_;
    std::unique_ptr<ScreenCastPortal> portal_;
    std::unique_ptr<NewestFrame> frames_;  // outlives stream_, which publishes into it
    std::unique_ptr<PipeWireScreenStream> stream_;
    StreamSize size_;
    CaptureRegion region_;
    std::vector<uint8_t> pixels_;  // the frame grab hands out when it copies
    bool frameInUse_ = false;      // the capture thread's: frames_ is acquired
};

}  // namespace kestrelia
