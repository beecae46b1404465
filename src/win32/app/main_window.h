#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/button_images.h"
#include "app/gdi_resources.h"
#include "app/main_layout.h"
#include "app/main_presenter.h"
#include "app/main_view.h"
#include "app/tray_icon.h"

namespace kestrelia {

inline constexpr UINT_PTR kDurationTimerId = 1001;
inline constexpr UINT WM_UPDATE_AVAILABLE = WM_APP + 100;

// The control window. Its window procedure only dispatches: commands go to
// the MainPresenter, which answers through the MainView calls below.
class MainWindow final : public MainView {
  public:
    MainWindow(HINSTANCE instance, RecordingControl& engine, Desktop& desktop,
               std::u16string outputFolder, CaptureRegion initialRegion);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the window class (procedure, icons, menu, class name).
    static void RegisterWindowClass(HINSTANCE instance, const wchar_t* className);

    // Creates the 520 x 310 window of that class; false when that fails.
    bool create(const wchar_t* className, const wchar_t* title);

    HWND handle() const { return window_; }
    // True once WM_DESTROY has run: nested loops then pass the quit on.
    bool destroyed() const { return destroyed_; }
    const MainPresenter& presenter() const { return presenter_; }
    // The rendered picture for image, or none when it failed to load.
    HBITMAP image(ButtonImage image) const { return images_[static_cast<size_t>(image)].get(); }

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
    std::optional<std::u16string> chooseFolder() override;
    void showWarning(std::u16string_view text) override;

  private:
    static LRESULT CALLBACK s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void onCreate();
    void onDestroy();
    LRESULT onControlColour(HDC dc, HWND control);
    void createControls();
    void addSettingsMenuEntry();
    HWND createChild(const wchar_t* className, std::u16string_view text, DWORD style,
                     const ControlRect& rect, uint16_t id, UiFont font);
    HWND imageButton(ImageButton button) const;
    // After a nested loop: when the window went away meanwhile, the quit
    // that its WM_DESTROY posted was taken by that loop, so post it again.
    void passQuitOnIfDestroyed() const;

    HINSTANCE instance_;
    MainPresenter presenter_;
    HWND window_ = nullptr;
    bool destroyed_ = false;

    // Made in WM_CREATE, released in WM_DESTROY.
    BrushPtr backgroundBrush_;
    std::array<FontPtr, kUiFonts.size()> fonts_;
    std::array<BitmapPtr, kButtonImageSet.size()> images_;
    std::array<HWND, kImageButtons.size()> imageButtons_{};
    HWND folderField_ = nullptr;
    HWND browseButton_ = nullptr;
    HWND statusLabel_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;
};

}  // namespace kestrelia
