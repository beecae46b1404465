#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/button_images.h"
#include "core/app/dpi_scale.h"
#include "core/app/main_layout.h"
#include "core/app/main_presenter.h"
#include "core/app/main_view.h"
#include "win32/app/posted_notice.h"
#include "win32/app/tray_icon.h"
#include "win32/dialogs/about_window.h"
#include "win32/dialogs/settings_window.h"
#include "win32/update/installer_file.h"
#include "win32/update/update_check_thread.h"
#include "win32/widgets/gdi_resources.h"

namespace kestrelia {

inline constexpr UINT_PTR kDurationTimerId = 1001;
// Posted to the control window when the webcam preview stopped by itself.
inline constexpr UINT WM_WEBCAM_LOST = WM_APP + 101;
// Posted to the control window by the engine when a recording's file is complete.
inline constexpr UINT WM_RECORDING_FINISHED = WM_APP + 103;

// The control window. Its window procedure only dispatches: commands go to
// the MainPresenter, which answers through the MainView calls below.
class MainWindow final : public MainView {
  public:
    MainWindow(HINSTANCE instance, RecordingControl& engine, Desktop& desktop,
               WebcamPreview& webcam, SettingsStore& store, AcknowledgedVersionStore& acknowledged,
               PresenterStart start);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the window class (procedure, icons, menu, class name).
    static void RegisterWindowClass(HINSTANCE instance, const wchar_t* className);

    // Creates the window of that class, 520 x 310 at 96 DPI and in proportion
    // at its monitor's DPI; false when that fails.
    bool create(const wchar_t* className, const wchar_t* title);

    // Starts the one update check of this run; an offer comes back as
    // WM_UPDATE_AVAILABLE. Once the window is shown, so that a slow
    // network never holds it up.
    void startUpdateCheck();

    HWND handle() const { return window_; }
    // For the engine: posts WM_RECORDING_FINISHED once the window exists.
    FinishNotice& finishNotice() { return finishNotice_; }
    // True once WM_DESTROY has run: nested loops then pass the quit on.
    bool destroyed() const { return destroyed_; }
    const MainPresenter& presenter() const { return presenter_; }
    // Where recordings get their sound; see MainPresenter::setSound.
    void setSound(SoundControl* sound) { presenter_.setSound(sound); }
    // The rendered picture for image, or none when it failed to load.
    HBITMAP image(ButtonImage image) const { return images_[static_cast<size_t>(image)].get(); }
    // The DPI the layout, fonts and images are made for.
    int dpi() const { return dpi_; }

    // MainView
    void setStatusCaption(std::u16string_view caption) override;
    void setButtonImage(ImageButton button, ButtonImage image) override;
    void setMicrophoneImage(ButtonImage image) override;
    void setFolderControlsEnabled(bool enabled) override;
    void startDurationTimer() override;
    void stopDurationTimer() override;
    void setTrayTooltip(std::u16string_view tooltip) override;
    void setTrayDurationEntry(std::u16string_view entry) override;
    std::u16string folderFieldText() override;
    void setFolderFieldText(std::u16string_view folder) override;
    void hideWindow() override;
    void showWindow() override;
    void restoreWindow() override;
    void closeWindow() override;
    std::optional<ScreenRect> selectRegion() override;
    std::optional<FolderChoice> chooseFolder() override;
    void showWarning(std::u16string_view text) override;
    void showWebcamWarning(std::u16string_view text) override;
    void runSettingsDialog(PendingSettings& pending) override;
    void runAboutDialog(const AboutTexts& texts) override;
    void raiseSettingsDialog() override;
    void raiseAboutDialog() override;

    // UpdateView
    bool confirmUpdate(std::u16string_view text) override;
    void showUpdateError(std::u16string_view text) override;
    void showUpdateFailed(std::u16string_view text) override;
    DownloadOutcome runDownload(const std::u16string& url,
                                const std::optional<Sha256Digest>& expectedDigest) override;
    bool launchInstaller() override;

    // The open About window, or null.
    HWND aboutDialog() const { return aboutWindow_.handle(); }

  private:
    static LRESULT CALLBACK s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void onCreate();
    void onDestroy();
    void onDpiChanged(int dpi, const RECT& suggested);
    LRESULT onControlColour(HDC dc, HWND control);
    void createControls();
    void buildFonts();
    void buildImages();
    // Moves every control to its place at dpi_ and gives it the current font.
    void placeControls();
    void setRoundedRegion(HWND imageButton) const;
    void addSettingsMenuEntry();
    HWND createChild(const wchar_t* className, std::u16string_view text, DWORD style,
                     const ControlRect& rect96, uint16_t id, UiFont font);
    HWND imageButton(ImageButton button) const;
    // After a nested loop: when the window went away meanwhile, the quit
    // that its WM_DESTROY posted was taken by that loop, so post it again.
    void passQuitOnIfDestroyed() const;

    HINSTANCE instance_;
    MainPresenter presenter_;
    PostedNotice finishNotice_{WM_RECORDING_FINISHED};
    HWND window_ = nullptr;
    bool destroyed_ = false;
    int dpi_ = kBaseDpi;

    // Made in WM_CREATE, released in WM_DESTROY.
    BrushPtr backgroundBrush_;
    std::array<FontPtr, kUiFonts.size()> fonts_;
    std::array<BitmapPtr, kButtonImageSet.size()> images_;
    std::array<HWND, kImageButtons.size()> imageButtons_{};
    // The text controls with their 96-DPI places, for a change of DPI.
    struct PlacedControl {
        HWND handle;
        ControlRect rect96;
        UiFont font;
    };
    std::vector<PlacedControl> textControls_;
    HWND folderField_ = nullptr;
    HWND browseButton_ = nullptr;
    HWND statusLabel_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;

    SettingsWindow settingsWindow_;
    AboutWindow aboutWindow_;
    // Shared with the update check's thread, which may outlive this window.
    std::shared_ptr<PendingUpdate> pendingUpdate_ = std::make_shared<PendingUpdate>();
    // The installer from a download that succeeded, held until it is
    // launched (user-interface thread).
    std::unique_ptr<InstallerFile> installer_;

    // The About window's labels borrow the fonts; those replaced by a change
    // of DPI while it is open stay alive until it has closed.
    std::vector<FontPtr> fontsLentToAbout_;
};

}  // namespace kestrelia
