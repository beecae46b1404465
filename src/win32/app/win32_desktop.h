#pragma once

#include "core/app/main_view.h"
#include "core/app/pictures_folder.h"

namespace kestrelia {

// The system services the presenter uses, from the Windows API.
class Win32Desktop final : public Desktop {
  public:
    uint32_t tickCountMs() override;
    LocalTime localTime() override;
    void sleepMs(int32_t durationMs) override;
    CaptureRegion primaryScreen() override;
    void createFolder(const std::u16string& folder) override;
    PathStyle pathStyle() const override { return PathStyle::Windows; }
    // Needs COM on the calling thread, as the user-interface thread has it.
    std::vector<std::u16string> audioInputNames() override;
    // With each endpoint's id, which the settings remember and a recording opens.
    std::vector<AudioInputEntry> audioInputs() override;
    std::u16string_view productDescription() const override;
};

// The primary screen in screen pixels, at (0, 0).
CaptureRegion PrimaryScreenRegion();

// What the system says of the user's folders, held for
// DefaultOutputFolderWindows.
struct UserFolderAnswers {
    std::u16string knownPictures;
    std::u16string userProfileVariable;
    std::u16string tokenProfile;
    std::u16string homeDrive;
    std::u16string homePath;

    WindowsUserFolders view() const;
};
UserFolderAnswers AskUserFolders();

// The Pictures folder followed by "\Kestrelia", for new recordings; empty
// when no absolute folder can be found.
std::u16string DefaultOutputFolder();

}  // namespace kestrelia
