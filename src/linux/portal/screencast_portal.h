#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/capture/capture_error.h"
#include "linux/platform/unique_fd.h"

namespace kestrelia {

// One session with the desktop's ScreenCast portal
// (org.freedesktop.portal.ScreenCast) on the session bus: it asks for one
// monitor with the pointer drawn into the frames, and hands over the
// PipeWire remote and node of its stream. The session lasts as long as the
// object; the desktop stops the stream when it ends.
//
// D-Bus goes through sd-bus on a connection of the object's own: its calls
// block with timeouts and need no event loop, which kestrelia-record does
// not have, and nothing is shared with Qt's connection in the window
// program. Used by one thread at a time.
class ScreenCastPortal {
  public:
    ScreenCastPortal();
    ~ScreenCastPortal();

    ScreenCastPortal(const ScreenCastPortal&) = delete;
    ScreenCastPortal& operator=(const ScreenCastPortal&) = delete;

    // CreateSession, SelectSources, Start and OpenPipeWireRemote. With a
    // restore token from an earlier session the portal may start without
    // asking the user; a token it no longer takes makes it ask. Blocks
    // while the user chooses. PortalUnavailable, ChoiceCancelled or
    // PortalFailed; after a failure the object is closed. While it waits
    // for the portal, stillWanted (when given) is asked a few times a
    // second; false gives up as ChoiceCancelled.
    CaptureError start(const std::string& restoreToken,
                       const std::function<bool()>& stillWanted = {});

    uint32_t nodeId() const { return nodeId_; }
    // The remote to connect PipeWire through; once.
    UniqueFd takePipeWireRemote() { return std::move(pipeWireRemote_); }
    // The token that skips the choice next time; empty when the portal gave none.
    const std::string& restoreToken() const { return restoreToken_; }

    // Ends the session. Safe to call when not started.
    void close();

  private:
    struct Bus;

    std::unique_ptr<Bus> bus_;
    uint32_t nodeId_ = 0;
    UniqueFd pipeWireRemote_;
    std::string restoreToken_;
};

}  // namespace kestrelia
