#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/button_images.h"
#include "core/app/output_path.h"
#include "core/capture/capture_region.h"
#include "core/dialogs/about_texts.h"
#include "core/dialogs/settings_dialog.h"
#include "core/update/update_flow.h"

namespace kestrelia {

// The image buttons whose pictures change.
enum class ImageButton : uint8_t { Record, PauseResume, Microphone, Webcam };

// A folder picked in the folder chooser.
struct FolderChoice {
    std::u16string folder;
    // Its name could not come through unchanged (on Linux: bytes that are
    // not UTF-8, which the chooser hands over replaced), so folder only
    // shows the name and does not lead to the folder picked.
    bool nameNotCarried = false;
};

// What the control window shows and asks the user, as the presenter sees it.
// Each platform's window implements it with its own controls. The update's
// boxes and progress window belong to the control window too.
class MainView : public UpdateView {
  public:
    virtual void setStatusCaption(std::u16string_view caption) = 0;
    // A platform whose image failed to load keeps the button's old picture.
    virtual void setButtonImage(ImageButton button, ButtonImage image) = 0;
    // The microphone toggle sets its picture even when it failed to load,
    // leaving the button without one.
    virtual void setMicrophoneImage(ButtonImage image) = 0;
    // "Browse..." and the folder field.
    virtual void setFolderControlsEnabled(bool enabled) = 0;
    virtual void startDurationTimer() = 0;
    virtual void stopDurationTimer() = 0;
    virtual void setTrayTooltip(std::u16string_view tooltip) = 0;
    virtual void setTrayDurationEntry(std::u16string_view entry) = 0;

    virtual std::u16string folderFieldText() = 0;
    virtual void setFolderFieldText(std::u16string_view folder) = 0;

    virtual void hideWindow() = 0;
    // Shown again after the region selection, in front.
    virtual void showWindow() = 0;
    // Restored from the tray or the task bar, in front.
    virtual void restoreWindow() = 0;
    virtual void closeWindow() = 0;

    // Runs the region selector; the dragged rectangle in screen pixels, or
    // nothing when cancelled.
    virtual std::optional<ScreenRect> selectRegion() = 0;
    // Runs the folder chooser; nothing when cancelled.
    virtual std::optional<FolderChoice> chooseFolder() = 0;
    // A modal warning box owned by the window, captioned "Kestrelia"; returns
    // once the user has closed it.
    virtual void showWarning(std::u16string_view text) = 0;
    // The webcam's modal warning box: captioned "Webcam", owned by no
    // window, as the overlay it speaks for is not part of this one.
    virtual void showWebcamWarning(std::u16string_view text) = 0;

    // The settings window, centred on the control window, which stays usable
    // meanwhile. Returns once it has closed, with the rows the user applied
    // recorded in `pending`.
    virtual void runSettingsDialog(PendingSettings& pending) = 0;
    // The About window, likewise; returns once it has closed.
    virtual void runAboutDialog(const AboutTexts& texts) = 0;
    // The window that runs already comes to the front instead of a second one.
    virtual void raiseSettingsDialog() = 0;
    virtual void raiseAboutDialog() = 0;
};

// What the presenter needs from the system besides the window.
class Desktop {
  public:
    virtual ~Desktop() = default;
    virtual uint32_t tickCountMs() = 0;
    virtual LocalTime localTime() = 0;
    virtual void sleepMs(int32_t durationMs) = 0;
    virtual CaptureRegion primaryScreen() = 0;
    // Creates the folder with all its missing parents; an existing folder
    // is fine. Whether it worked shows when the recording starts.
    virtual void createFolder(const std::u16string& folder) = 0;
    virtual PathStyle pathStyle() const = 0;
    // The names of the audio inputs, read afresh; empty when none can be read.
    virtual std::vector<std::u16string> audioInputNames() = 0;
    // The same inputs with their stable identities, where the platform
    // records sound; without, the names alone.
    virtual std::vector<AudioInputEntry> audioInputs() {
        std::vector<AudioInputEntry> inputs;
        for (std::u16string& name : audioInputNames()) {
            inputs.push_back({u"", std::move(name)});
        }
        return inputs;
    }
    // "Screen Recorder for <this platform>", for the About window.
    virtual std::u16string_view productDescription() const = 0;
};

}  // namespace kestrelia
