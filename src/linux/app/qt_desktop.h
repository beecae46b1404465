#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/main_view.h"

namespace kestrelia {

// The system as the presenter sees it on Linux.
class QtDesktop final : public Desktop {
  public:
    // x11DisplayName: the X display to ask for the primary monitor; empty
    // to take Qt's primary screen instead.
    explicit QtDesktop(std::string x11DisplayName);

    uint32_t tickCountMs() override;
    LocalTime localTime() override;
    // Keeps handling window-system events other than user input meanwhile,
    // so that a window hidden before the wait really leaves the screen.
    void sleepMs(int32_t durationMs) override;
    CaptureRegion primaryScreen() override;
    void createFolder(const std::u16string& folder) override;
    PathStyle pathStyle() const override { return PathStyle::Posix; }
    // From the PulseAudio server; waits up to a second for one that does
    // not answer.
    std::vector<std::u16string> audioInputNames() override;
    std::vector<AudioInputEntry> audioInputs() override;
    std::u16string_view productDescription() const override;

  private:
    std::string x11DisplayName_;
};

// Qt's primary screen in physical pixels.
CaptureRegion QtPrimaryScreenRegion();

}  // namespace kestrelia
