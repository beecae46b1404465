#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands.h"
#include "core/app/dpi_scale.h"
#include "core/app/pictures_folder.h"
#include "core/app/product.h"
#include "core/capture/capture_engine.h"
#include "core/capture/steady_time_source.h"
#include "core/webcam/webcam_texts.h"
#include "dialog_test_support.h"
#include "fake_aac_transform.h"
#include "held_sound_opener.h"
#include "mp4_table_reader.h"
#include "resource.h"
#include "scratch_folder.h"
#include "win32/app/main_window.h"
#include "win32/app/recording_sound.h"
#include "win32/app/win32_desktop.h"
#include "win32/capture/gdi_grabber.h"
#include "win32/capture/media_foundation_session.h"
#include "windows_recording_parts.h"

namespace kestrelia {
namespace {

constexpr wchar_t kTestClassName[] = L"KESTRELIA";

class FakeEngine final : public RecordingControl {
  public:
    CaptureError start(const CaptureRegion& region, const std::u16string& path) override {
        startedRegion = region;
        startedPath = path;
        currentState = RecordingState::Recording;
        return CaptureError::Ok;
    }
    void requestStop() override { currentState = RecordingState::Idle; }
    bool completeStop(int64_t) override { return currentState == RecordingState::Idle; }
    void pause() override { currentState = RecordingState::Paused; }
    void resume() override { currentState = RecordingState::Recording; }
    RecordingState state() const override { return currentState; }
    CaptureError failure() const override { return CaptureError::Ok; }

    RecordingState currentState = RecordingState::Idle;
    CaptureRegion startedRegion;
    std::u16string startedPath;
};

// A preview that starts as told, so that both of the button's outcomes show.
class FakeWebcam final : public WebcamPreview {
  public:
    WebcamStart start(int32_t) override {
        running = nextStart == WebcamStart::Running;
        return nextStart;
    }
    void place(int32_t) override {}
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    std::u16string_view unavailableText() const override { return kWebcamUnavailableTextWindows; }

    WebcamStart nextStart = WebcamStart::CameraUnavailable;
    bool running = false;
};

// The window keeps nothing between runs here; the registry is the program's.
class FakeStore final : public SettingsStore {
  public:
    StoredSettings load() override { return {}; }
    void saveSettings(const AppSettings& settings) override { saved = settings; }
    void saveOutputFolder(std::u16string_view) override {}

    std::optional<AppSettings> saved;
};

class FakeAcknowledged final : public AcknowledgedVersionStore {
  public:
    void saveAcknowledgedVersion(std::u16string_view) override {}
};

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void PumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class GdiplusEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token_, &input, nullptr);
        MainWindow::RegisterWindowClass(GetModuleHandleW(nullptr), kTestClassName);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

  private:
    ULONG_PTR token_ = 0;
};
const auto* const kGdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// The real control window, created as the program creates it, over a fake
// engine so that recordings need no encoder.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            std::wstring(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L"C:\\") + L"\\kestrelia-test";
        window_ = std::make_unique<MainWindow>(
            GetModuleHandleW(nullptr), engine_, desktop_, webcam_, store_, acknowledged_,
            PresenterStart{
                std::u16string(folder_.begin(), folder_.end()), CaptureRegion{0, 0, 800, 600}, {}});
        ASSERT_TRUE(window_->create(kTestClassName, L"kestrelia"));
        ShowWindow(window_->handle(), SW_SHOWNOACTIVATE);
        PumpPending();
    }
    void TearDown() override {
        if (!window_->destroyed()) {
            DestroyWindow(window_->handle());
        }
        PumpPending();
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the window's own quit
        RemoveDirectoryW(folder_.c_str());
    }

    HWND control(int id) const { return GetDlgItem(window_->handle(), id); }
    void command(uint16_t id) { SendMessageW(window_->handle(), WM_COMMAND, id, 0); }
    HBITMAP imageOf(int id) const {
        return reinterpret_cast<HBITMAP>(SendMessageW(control(id), BM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    // As the system does on a move to a monitor of that DPI: it suggests a
    // window rectangle in proportion, and sends the new DPI with it.
    RECT moveToDpi(int dpi) {
        RECT rect;
        GetWindowRect(window_->handle(), &rect);
        const RECT suggested = {rect.left, rect.top,
                                rect.left + MulDiv(rect.right - rect.left, dpi, window_->dpi()),
                                rect.top + MulDiv(rect.bottom - rect.top, dpi, window_->dpi())};
        SendMessageW(window_->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        PumpPending();
        return suggested;
    }

    FakeEngine engine_;
    Win32Desktop desktop_;
    FakeWebcam webcam_;
    FakeStore store_;
    FakeAcknowledged acknowledged_;
    std::wstring folder_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, ControlsHaveTheirClassesTextsRectanglesAndFonts) {
    struct Expected {
        int id;
        const wchar_t* className;
        const wchar_t* text;  // nullptr: not checked
        RECT rect;
        int fontHeight;  // 0: no font
        int fontWeight;
    };
    const Expected controls[] = {
        {kCommandRecord, L"Button", L"", {47, 60, 95, 108}, 0, 0},
        {kCommandPauseResume, L"Button", L"", {122, 60, 170, 108}, 0, 0},
        {kCommandFullScreen, L"Button", L"", {197, 60, 245, 108}, 0, 0},
        {kCommandSelectRegion, L"Button", L"", {272, 60, 320, 108}, 0, 0},
        {kCommandMicrophone, L"Button", L"", {347, 60, 395, 108}, 0, 0},
        {kCommandWebcam, L"Button", L"", {422, 60, 470, 108}, 0, 0},
        {kFolderFieldId, L"Edit", nullptr, {130, 128, 410, 152}, 14, 400},
        {kCommandBrowse, L"Button", L"Browse...", {420, 128, 490, 152}, 14, 400},
        {kStatusLabelId, L"Static", L"Ready to Record", {0, 170, 500, 200}, 22, 700},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.id);
        HWND child = control(expected.id);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(_wcsicmp(ClassOf(child).c_str(), expected.className), 0)
            << ClassOf(child).c_str();
        if (expected.text != nullptr) {
            EXPECT_EQ(TextOf(child), expected.text);
        }
        RECT rect;
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, window_->handle(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, expected.rect.left);
        EXPECT_EQ(rect.top, expected.rect.top);
        EXPECT_EQ(rect.right, expected.rect.right);
        EXPECT_EQ(rect.bottom, expected.rect.bottom);
        if (expected.fontHeight != 0) {
            auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            LOGFONTW logFont{};
            ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
            EXPECT_EQ(logFont.lfHeight, expected.fontHeight);
            EXPECT_EQ(logFont.lfWeight, expected.fontWeight);
            EXPECT_STREQ(logFont.lfFaceName, L"Segoe UI");
        }
    }
    EXPECT_EQ(TextOf(control(kFolderFieldId)), folder_);
    EXPECT_TRUE(GetWindowLongW(control(kFolderFieldId), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(GetWindowLongW(control(kCommandBrowse), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    // The window is 520 x 310 with its frame, and the output folder exists.
    RECT outer;
    GetWindowRect(window_->handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, 520);
    EXPECT_EQ(outer.bottom - outer.top, 310);
    EXPECT_NE(GetFileAttributesW(folder_.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindowTest, MenuGetsTheSettingsEntryAndAcceleratorsReachAbout) {
    HMENU fileMenu = GetSubMenu(GetMenu(window_->handle()), 0);
    ASSERT_EQ(GetMenuItemCount(fileMenu), 3);
    wchar_t text[64];
    GetMenuStringW(fileMenu, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"General Settings...");
    EXPECT_EQ(GetMenuItemID(fileMenu, 0), kCommandGeneralSettings);
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(fileMenu, 1, TRUE, &separator);
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    GetMenuStringW(fileMenu, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"E&xit");
    EXPECT_EQ(GetMenuItemID(fileMenu, 2), kCommandExit);
    HMENU helpMenu = GetSubMenu(GetMenu(window_->handle()), 1);
    GetMenuStringW(helpMenu, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&About ...");

    HACCEL accelerators =
        LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDC_KESTRELIA));
    ASSERT_NE(accelerators, nullptr);
    // The accelerator checks that Alt is held: hold it in this thread's
    // keyboard state while the characters arrive.
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE altBefore = keys[VK_MENU];
    keys[VK_MENU] |= 0x80;
    SetKeyboardState(keys);
    for (const wchar_t key : {L'?', L'/'}) {
        // The command opens About, which runs until the driver closes it.
        bool opened = false;
        test_support::DialogDriver driver;
        driver.whenOpen([this] { return window_->aboutDialog(); },
                        [&](HWND about) {
                            opened = true;
                            SendMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
                        });
        // Alt with a character arrives as WM_SYSCHAR with the context bit set.
        MSG message{};
        message.hwnd = window_->handle();
        message.message = WM_SYSCHAR;
        message.wParam = key;
        message.lParam = static_cast<LPARAM>(1 << 29);
        EXPECT_NE(TranslateAcceleratorW(window_->handle(), accelerators, &message), 0) << char(key);
        EXPECT_TRUE(opened) << char(key);
    }
    keys[VK_MENU] = altBefore;
    SetKeyboardState(keys);
}

TEST_F(MainWindowTest, CommandsDriveCaptionsImagesAndEnabledControls) {
    EXPECT_EQ(imageOf(kCommandRecord), window_->image(ButtonImage::Record));
    EXPECT_EQ(imageOf(kCommandPauseResume), window_->image(ButtonImage::PauseDisabled));
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOff));
    EXPECT_NE(window_->image(ButtonImage::Record), nullptr);

    command(kCommandRecord);
    EXPECT_EQ(TextOf(control(kStatusLabelId)), L"Recording: 00:00:00");
    EXPECT_EQ(imageOf(kCommandRecord), window_->image(ButtonImage::Stop));
    EXPECT_EQ(imageOf(kCommandPauseResume), window_->image(ButtonImage::Pause));
    EXPECT_FALSE(IsWindowEnabled(control(kCommandBrowse)));
    EXPECT_FALSE(IsWindowEnabled(control(kFolderFieldId)));
    EXPECT_TRUE(IsWindowEnabled(control(kCommandPauseResume)));
    EXPECT_EQ(engine_.startedPath.rfind(
                  std::u16string(folder_.begin(), folder_.end()) + u"\\Kestrelia_", 0),
              0u);

    // Region and full screen are refused while recording.
    command(kCommandFullScreen);
    command(kCommandSelectRegion);
    EXPECT_EQ(window_->presenter().captureRegion(), (CaptureRegion{0, 0, 800, 600}));
    EXPECT_TRUE(IsWindowVisible(window_->handle()));

    command(kCommandPauseResume);
    EXPECT_EQ(imageOf(kCommandPauseResume), window_->image(ButtonImage::Resume));
    EXPECT_EQ(TextOf(control(kStatusLabelId)), L"Recording: 00:00:00");

    command(kCommandRecord);
    EXPECT_EQ(TextOf(control(kStatusLabelId)), L"Ready to Record");
    EXPECT_TRUE(IsWindowEnabled(control(kCommandBrowse)));
    EXPECT_EQ(imageOf(kCommandRecord), window_->image(ButtonImage::Record));

    command(kCommandMicrophone);
    EXPECT_EQ(imageOf(kCommandMicrophone), window_->image(ButtonImage::MicrophoneOff));
    command(kCommandFullScreen);
    EXPECT_EQ(window_->presenter().captureRegion(), PrimaryScreenRegion());
}

TEST_F(MainWindowTest, AFolderLongerThanAPathBufferIsUsedWhole) {
    // On a drive that is not there, so that nothing is made.
    const std::wstring folder = L"Q:\\" + std::wstring(300, L'k');
    SetWindowTextW(control(kFolderFieldId), folder.c_str());
    command(kCommandRecord);
    EXPECT_EQ(engine_.startedPath.rfind(std::u16string(folder.begin(), folder.end()) + u"\\", 0),
              0u);
    command(kCommandRecord);
}

TEST_F(MainWindowTest, ClosingDuringTheRegionSelectorStillEndsTheProgram) {
    // Queued now, dispatched by the selector's own loop: the main window
    // goes away while the selector runs.
    PostMessageW(window_->handle(), WM_CLOSE, 0, 0);
    command(kCommandSelectRegion);
    EXPECT_TRUE(window_->destroyed());
    EXPECT_EQ(FindWindowW(L"RegionSelectorClass", nullptr), nullptr);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the outer loop gets its quit";
}

// The About window's labels borrow the control window's fonts: moving the
// control window to another monitor while About is open must not delete the
// fonts under the labels.
TEST_F(MainWindowTest, AboutKeepsItsBorrowedFontsThroughADpiChange) {
    test_support::DialogDriver driver;
    driver.whenOpen([this] { return window_->aboutDialog(); },
                    [&](HWND about) {
                        const std::vector<HWND> labels = test_support::Children(about);
                        EXPECT_EQ(labels.size(), 5u);
                        moveToDpi(144);
                        const int heights[] = {24, 14, 14, 14, 12};
                        for (size_t i = 0; i < labels.size() && i < std::size(heights); ++i) {
                            SCOPED_TRACE(i);
                            const auto font =
                                reinterpret_cast<HFONT>(SendMessageW(labels[i], WM_GETFONT, 0, 0));
                            LOGFONTW logFont{};
                            if (GetObjectW(font, sizeof logFont, &logFont) == 0) {
                                ADD_FAILURE() << "the label's font was deleted";
                                continue;
                            }
                            EXPECT_EQ(logFont.lfHeight, heights[i]) << "as the window was made";
                        }
                        SendMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0);
                    });
    command(kCommandAbout);
    EXPECT_EQ(window_->aboutDialog(), nullptr);
    EXPECT_EQ(window_->dpi(), 144);
}

RECT ClientRectOf(HWND child, HWND parent) {
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW logFont{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof logFont,
               &logFont);
    return logFont;
}

HWND FooterOf(HWND window) {
    HWND footer = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM found) {
            const std::wstring version(kRunningVersion.begin(), kRunningVersion.end());
            if (TextOf(child).find(L"v" + version) != std::wstring::npos) {
                *reinterpret_cast<HWND*>(found) = child;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&footer));
    return footer;
}

// A move to a 150 % monitor: the system suggests the new window rectangle and
// the window lays itself out again around that.
TEST_F(MainWindowTest, ADpiChangeScalesControlsFontsImagesAndTheWindow) {
    command(kCommandMicrophone);  // a button showing a toggled image keeps it
    const RECT suggested = moveToDpi(144);
    EXPECT_EQ(window_->dpi(), 144);

    RECT outer;
    GetWindowRect(window_->handle(), &outer);
    EXPECT_EQ(outer.right - outer.left, suggested.right - suggested.left);
    EXPECT_EQ(outer.bottom - outer.top, suggested.bottom - suggested.top);

    struct Expected {
        int id;
        RECT rect;
        int fontHeight;  // 0: no font
    };
    const Expected controls[] = {
        {kCommandRecord, {71, 90, 143, 162}, 0},  // 47.5 * 1.5 rounds up, 48 -> 72
        {kCommandWebcam, {633, 90, 705, 162}, 0},   {kFolderFieldId, {195, 192, 615, 228}, 21},
        {kCommandBrowse, {630, 192, 735, 228}, 21}, {kStatusLabelId, {0, 255, 750, 300}, 33},
    };
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.id);
        const RECT rect = ClientRectOf(control(expected.id), window_->handle());
        EXPECT_EQ(rect.left, expected.rect.left);
        EXPECT_EQ(rect.top, expected.rect.top);
        EXPECT_EQ(rect.right, expected.rect.right);
        EXPECT_EQ(rect.bottom, expected.rect.bottom);
        if (expected.fontHeight != 0) {
            EXPECT_EQ(FontOf(control(expected.id)).lfHeight, expected.fontHeight);
        }
    }

    // The footer, last in the window, still fits inside the client area.
    HWND footer = FooterOf(window_->handle());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(FontOf(footer).lfHeight, 18);
    RECT client;
    GetClientRect(window_->handle(), &client);
    EXPECT_EQ(ClientRectOf(footer, window_->handle()).bottom, 335);
    EXPECT_GE(client.bottom, 335);

    // Images are rendered anew at 72 px, the buttons show them, and their
    // rounded regions cover them.
    EXPECT_EQ(imageOf(kCommandRecord), window_->image(ButtonImage::Record));
    EXPECT_EQ(imageOf(kCommandMicrophone), window_->image(ButtonImage::MicrophoneOff));
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOff));
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(window_->image(ButtonImage::Record), sizeof bitmap, &bitmap), 0);
    EXPECT_EQ(bitmap.bmWidth, 72);
    EXPECT_EQ(bitmap.bmHeight, 72);
    RECT regionBox{};
    ASSERT_NE(GetWindowRgnBox(control(kCommandRecord), &regionBox), ERROR);
    EXPECT_GE(regionBox.right, 72);
    EXPECT_GE(regionBox.bottom, 72);
}

// Bitmap buttons copy their image without blending: a tile corner that was
// left transparent shows black on the screen instead of the window colour.
class TileCornersOnScreen : public MainWindowTest, public ::testing::WithParamInterface<int> {};

// What the screen shows at the four corners of every image button, inside the
// button's rounded region but outside the tile's rounding.
std::vector<COLORREF> ButtonCornerPixels(HWND window, int dpi) {
    const int tile = ScaleForDpi(kImageButtonSize, dpi);
    const int in = ScaleForDpi(2, dpi);
    std::vector<COLORREF> pixels;
    HDC screen = GetDC(nullptr);
    for (const ImageButtonPlace& place : kImageButtons) {
        RECT button;
        GetWindowRect(GetDlgItem(window, place.id), &button);
        for (const POINT corner : {POINT{in, in}, POINT{tile - 1 - in, in},
                                   POINT{in, tile - 1 - in}, POINT{tile - 1 - in, tile - 1 - in}}) {
            pixels.push_back(GetPixel(screen, button.left + corner.x, button.top + corner.y));
        }
    }
    ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_P(TileCornersOnScreen, ShowTheWindowColour) {
    const int dpi = GetParam();
    if (dpi != window_->dpi()) {
        moveToDpi(dpi);
    }
    SetWindowPos(window_->handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const COLORREF windowColour = RGB(0x2D, 0x2D, 0x30);
    // The screen catches up with the window in its own time: wait for it.
    std::vector<COLORREF> pixels;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        RedrawWindow(window_->handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpPending();
        pixels = ButtonCornerPixels(window_->handle(), window_->dpi());
        if (std::count(pixels.begin(), pixels.end(), windowColour) ==
            static_cast<std::ptrdiff_t>(pixels.size())) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(pixels[i], windowColour)
            << "button " << i / 4 << ", corner " << i % 4 << ": 0x" << std::hex << pixels[i];
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindowTest, TileCornersOnScreen, ::testing::Values(96, 144));

// Closes the message box that the test's next command opens, from a timer
// that runs inside the box's own loop, and keeps what the box said.
class NextBoxCloser {
  public:
    NextBoxCloser() {
        active_ = this;
        timer_ = SetTimer(nullptr, 0, 50, &NextBoxCloser::onTimer);
    }
    ~NextBoxCloser() {
        KillTimer(nullptr, timer_);
        active_ = nullptr;
    }
    NextBoxCloser(const NextBoxCloser&) = delete;
    NextBoxCloser& operator=(const NextBoxCloser&) = delete;

    HWND owner = nullptr;
    std::wstring caption;
    std::wstring text;

  private:
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &NextBoxCloser::closeIfBox, 0);
    }
    static BOOL CALLBACK closeIfBox(HWND window, LPARAM) {
        if (active_ == nullptr || ClassOf(window) != L"#32770") {
            return TRUE;
        }
        active_->owner = GetWindow(window, GW_OWNER);
        active_->caption = TextOf(window);
        active_->text = TextOf(GetDlgItem(window, 0xFFFF));  // the box's message
        PostMessageW(window, WM_COMMAND, IDOK, 0);
        return FALSE;
    }

    static inline NextBoxCloser* active_ = nullptr;
    UINT_PTR timer_ = 0;
};

constexpr wchar_t kWebcamUnavailableText[] =
    L"Unable to open webcam.\nPlease check camera access in\n"
    L"Windows Settings \u2192 Privacy \u2192 Camera.";

// The button's picture follows the preview; a camera that cannot be opened
// is reported in a box of its own that no window owns, as the overlay it
// speaks for is not part of the control window.
TEST_F(MainWindowTest, WebcamButtonShowsThePreviewAndWarnsUnownedWhenTheCameraFails) {
    webcam_.nextStart = WebcamStart::Running;
    command(kCommandWebcam);
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOn));
    command(kCommandWebcam);
    EXPECT_FALSE(webcam_.running);
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOff));

    webcam_.nextStart = WebcamStart::CameraUnavailable;
    NextBoxCloser box;
    command(kCommandWebcam);
    EXPECT_EQ(box.caption, L"Webcam");
    EXPECT_EQ(box.text, kWebcamUnavailableText);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOff));
}

// A preview that stopped by itself (its camera unplugged) is told to the
// window by a posted message: the same unowned box as a camera that cannot
// be opened, and the button dimmed.
TEST_F(MainWindowTest, APreviewLostOnTheWayShowsTheWebcamBoxAndDimsTheButton) {
    webcam_.nextStart = WebcamStart::Running;
    command(kCommandWebcam);
    ASSERT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOn));
    webcam_.running = false;  // the overlay has stopped itself

    NextBoxCloser box;
    SendMessageW(window_->handle(), WM_WEBCAM_LOST, 0, 0);
    EXPECT_EQ(box.caption, L"Webcam");
    EXPECT_EQ(box.text, kWebcamUnavailableText);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(imageOf(kCommandWebcam), window_->image(ButtonImage::WebcamOff));
    EXPECT_FALSE(window_->presenter().webcamEnabled());
}

// An environment variable taken away for the test, and put back after it.
class UnsetVariable {
  public:
    explicit UnsetVariable(const wchar_t* name) : name_(name) {
        wchar_t value[32767];
        const DWORD length = GetEnvironmentVariableW(name, value, 32767);
        if (length > 0 && length < 32767) {
            saved_ = std::wstring(value, length);
        }
        SetEnvironmentVariableW(name, nullptr);
    }
    ~UnsetVariable() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
    UnsetVariable(const UnsetVariable&) = delete;
    UnsetVariable& operator=(const UnsetVariable&) = delete;

  private:
    const wchar_t* name_;
    std::optional<std::wstring> saved_;
};

// Started without the profile's variables, where the Pictures folder cannot
// be looked up either (it lies on a drive that is gone, say): the default
// folder is still absolute, from the account's own profile folder, never a
// "Pictures\Kestrelia" relative to wherever the program was started.
TEST(DefaultOutputFolder, IsAbsoluteWithoutTheProfileVariablesOrThePicturesFolder) {
    const UnsetVariable profile(L"USERPROFILE");
    const UnsetVariable homeDrive(L"HOMEDRIVE");
    const UnsetVariable homePath(L"HOMEPATH");
    UserFolderAnswers answers = AskUserFolders();
    EXPECT_TRUE(answers.userProfileVariable.empty());
    answers.knownPictures.clear();
    const std::u16string folder = DefaultOutputFolderWindows(answers.view());
    EXPECT_TRUE(IsAbsoluteWindowsPath(folder)) << std::wstring(folder.begin(), folder.end());
    EXPECT_TRUE(folder.ends_with(u"\\Pictures\\Kestrelia"));
    EXPECT_TRUE(IsAbsoluteWindowsPath(DefaultOutputFolder()));
}

// With no folder found, the field is empty, nothing is made, and Record
// says so in its box instead of failing to make a folder.
TEST(MainWindowWithoutFolder, RecordSaysThatNoFolderWasFound) {
    FakeEngine engine;
    Win32Desktop desktop;
    FakeWebcam webcam;
    FakeStore store;
    FakeAcknowledged acknowledged;
    MainWindow window(GetModuleHandleW(nullptr), engine, desktop, webcam, store, acknowledged,
                      PresenterStart{u"", CaptureRegion{0, 0, 320, 240}, {}});
    ASSERT_TRUE(window.create(kTestClassName, L"kestrelia"));
    EXPECT_EQ(TextOf(GetDlgItem(window.handle(), kFolderFieldId)), L"");
    {
        NextBoxCloser box;
        SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
        EXPECT_EQ(box.text.rfind(L"The recording could not start because no folder for "
                                 L"recordings could be found",
                                 0),
                  0u)
            << box.text;
    }
    EXPECT_EQ(engine.currentState, RecordingState::Idle);
    EXPECT_TRUE(engine.startedPath.empty());
    EXPECT_EQ(TextOf(GetDlgItem(window.handle(), kStatusLabelId)), L"Ready to Record");
    DestroyWindow(window.handle());
    PumpPending();  // takes the window's own quit too
}

// Serves the test thread's messages, as the program's loop would, until
// done() holds; false when it still does not after a generous deadline.
template <typename Done>
bool PumpUntil(Done done) {
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    while (!done()) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpPending();
    }
    return true;
}

// The window over the program's own engine: Record records through the
// encoder transform into the folder, Record again ends the recording at
// once, and the window says it saves until the engine's notice comes.
TEST(MainWindowRealEngine, RecordsIntoTheFolderAndFinishesTheFileOnStop) {
    MediaFoundationSession mediaFoundation;
    SteadyTimeSource time;
    test_support::WindowsRecordingParts parts;
    CaptureEngine engine(std::make_unique<GdiGrabber>(),
                         std::make_unique<RecordingWriter>(parts.encoders, parts.files), time);
    Win32Desktop desktop;
    FakeWebcam webcam;
    FakeStore store;
    FakeAcknowledged acknowledged;
    const std::filesystem::path folder =
        std::filesystem::path(_wgetenv(L"TEMP")) /
        (L"kestrelia-real-" + std::to_wstring(GetCurrentProcessId()));
    MainWindow window(GetModuleHandleW(nullptr), engine, desktop, webcam, store, acknowledged,
                      PresenterStart{folder.u16string(), CaptureRegion{0, 0, 320, 240}, {}});
    ASSERT_TRUE(window.create(kTestClassName, L"kestrelia"));
    engine.setFinishNotice(&window.finishNotice());
    NextBoxCloser box;
    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    EXPECT_EQ(engine.state(), RecordingState::Recording) << box.text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine.framesCaptured() < 15 && std::chrono::steady_clock::now() < deadline) {
        PumpPending();
        Sleep(20);
    }
    EXPECT_GE(engine.framesCaptured(), 15);
    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    EXPECT_EQ(TextOf(GetDlgItem(window.handle(), kStatusLabelId)), L"Saving...");
    ASSERT_TRUE(PumpUntil([&] { return engine.state() == RecordingState::Idle; }));
    EXPECT_EQ(TextOf(GetDlgItem(window.handle(), kStatusLabelId)), L"Ready to Record");
    EXPECT_TRUE(box.text.empty()) << "no warning";

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), L".mp4");
    // Finished: an ordinary MP4 with an index of the frames, no fragments.
    std::ifstream file(files[0], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    EXPECT_TRUE(test_support::FindMp4Path(bytes, {"moof"}).empty());
    EXPECT_GE(test_support::SampleDeltas(bytes).size(), 15u);

    DestroyWindow(window.handle());
    PumpPending();
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    file.close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

HBITMAP ImageOf(HWND window, int id) {
    return reinterpret_cast<HBITMAP>(
        SendMessageW(GetDlgItem(window, id), BM_GETIMAGE, IMAGE_BITMAP, 0));
}

AppSettings WithHeldInput() {
    AppSettings settings;
    settings.audioDeviceIndex = 1;
    settings.audioDeviceId = u"{held}";
    return settings;
}

// The chosen input takes its time to open: Record comes back at once, and
// the window goes on taking clicks meanwhile, though not a second Record.
// Once the input has opened the recording starts, with its sound.
TEST(MainWindowSound, TheWindowAnswersWhileTheInputOpensAndTheRecordingHasItsSound) {
    MediaFoundationSession mediaFoundation;
    const test_support::LocalFakeAacEncoder aac({});
    ASSERT_TRUE(aac.registered());
    SteadyTimeSource time;
    test_support::WindowsRecordingParts parts;
    auto ownedWriter = std::make_unique<RecordingWriter>(parts.encoders, parts.files);
    const test_support::HeldSoundOpener held;
    RecordingSound sound(*ownedWriter, held.opener(), test_support::HeldSoundOpener::kHeldAtMostMs);
    CaptureEngine engine(std::make_unique<GdiGrabber>(), std::move(ownedWriter), time);
    Win32Desktop desktop;
    FakeWebcam webcam;
    FakeStore store;
    FakeAcknowledged acknowledged;
    const test_support::ScratchFolder scratch;
    const std::filesystem::path folder = scratch.file(u"recordings");
    MainWindow window(
        GetModuleHandleW(nullptr), engine, desktop, webcam, store, acknowledged,
        PresenterStart{folder.u16string(), CaptureRegion{0, 0, 320, 240}, WithHeldInput()});
    window.setSound(&sound);
    ASSERT_TRUE(window.create(kTestClassName, L"kestrelia"));
    sound.setNoticeWindow(window.handle());
    engine.setFinishNotice(&window.finishNotice());
    NextBoxCloser box;  // any box would otherwise wait for a click

    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    ASSERT_TRUE(PumpUntil([&] { return held.entered(); }));
    EXPECT_EQ(engine.state(), RecordingState::Idle) << "waits for the input";
    PostMessageW(window.handle(), WM_COMMAND, kCommandMicrophone, 0);
    PostMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return ImageOf(window.handle(), kCommandMicrophone) ==
               window.image(ButtonImage::MicrophoneOff);
    })) << "a click is answered while the input opens";
    PostMessageW(window.handle(), WM_COMMAND, kCommandMicrophone, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return ImageOf(window.handle(), kCommandMicrophone) ==
               window.image(ButtonImage::MicrophoneOn);
    }));
    EXPECT_EQ(engine.state(), RecordingState::Idle);
    EXPECT_EQ(TextOf(GetDlgItem(window.handle(), kStatusLabelId)), L"Ready to Record");

    held.release();
    ASSERT_TRUE(PumpUntil([&] { return engine.state() == RecordingState::Recording; }));
    EXPECT_EQ(held.opens(), 1) << "the second Record belonged to the start under way";
    EXPECT_EQ(sound.outcome(), AudioOutcome::Recorded);
    EXPECT_TRUE(PumpUntil([&] { return engine.framesCaptured() >= 10; }));
    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    ASSERT_TRUE(PumpUntil([&] { return engine.state() == RecordingState::Idle; }));
    EXPECT_TRUE(box.text.empty()) << box.text;

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    std::ifstream file(files[0], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    EXPECT_FALSE(test_support::TrakPayload(bytes, 1).empty()) << "a sound track";

    DestroyWindow(window.handle());
    PumpPending();
}

// The window goes while the input opens, and the opening ends afterwards:
// nothing waits for it, and what it opened is let go.
TEST(MainWindowSound, ClosingWhileTheInputOpensEndsCleanly) {
    FakeEngine engine;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    const test_support::HeldSoundOpener held;
    RecordingSound sound(writer, held.opener(), test_support::HeldSoundOpener::kHeldAtMostMs);
    Win32Desktop desktop;
    FakeWebcam webcam;
    FakeStore store;
    FakeAcknowledged acknowledged;
    const std::wstring folder =
        std::wstring(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L"C:\\") + L"\\kestrelia-closing";
    MainWindow window(GetModuleHandleW(nullptr), engine, desktop, webcam, store, acknowledged,
                      PresenterStart{std::u16string(folder.begin(), folder.end()),
                                     CaptureRegion{0, 0, 320, 240}, WithHeldInput()});
    window.setSound(&sound);
    ASSERT_TRUE(window.create(kTestClassName, L"kestrelia"));
    sound.setNoticeWindow(window.handle());

    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    ASSERT_TRUE(PumpUntil([&] { return held.entered(); }));
    PostMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return window.destroyed(); }));
    held.release();
    EXPECT_TRUE(held.inputGone(60'000));
    PumpPending();
    EXPECT_EQ(engine.currentState, RecordingState::Idle) << "no recording after the window";
    EXPECT_TRUE(engine.startedPath.empty());
    RemoveDirectoryW(folder.c_str());
}

// An opening that never ends is given up once overdue: the recording starts
// without sound and one box says so, as for an input that is not there.
TEST(MainWindowSound, AnInputThatNeverOpensRecordsWithoutSoundAndSaysSo) {
    FakeEngine engine;
    test_support::WindowsRecordingParts parts;
    RecordingWriter writer(parts.encoders, parts.files);
    const test_support::HeldSoundOpener held;
    RecordingSound sound(writer, held.opener(), 300);
    Win32Desktop desktop;
    FakeWebcam webcam;
    FakeStore store;
    FakeAcknowledged acknowledged;
    const std::wstring folder =
        std::wstring(_wgetenv(L"TEMP") ? _wgetenv(L"TEMP") : L"C:\\") + L"\\kestrelia-overdue";
    MainWindow window(GetModuleHandleW(nullptr), engine, desktop, webcam, store, acknowledged,
                      PresenterStart{std::u16string(folder.begin(), folder.end()),
                                     CaptureRegion{0, 0, 320, 240}, WithHeldInput()});
    window.setSound(&sound);
    ASSERT_TRUE(window.create(kTestClassName, L"kestrelia"));
    sound.setNoticeWindow(window.handle());
    {
        NextBoxCloser box;
        SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
        EXPECT_TRUE(PumpUntil([&] { return !box.text.empty(); }));
        EXPECT_EQ(box.text,
                  L"The chosen audio input is not available. The recording has no sound.");
    }
    EXPECT_EQ(engine.currentState, RecordingState::Recording);
    EXPECT_EQ(sound.outcome(), AudioOutcome::None);
    SendMessageW(window.handle(), WM_COMMAND, kCommandRecord, 0);
    DestroyWindow(window.handle());
    PumpPending();
    held.release();
    EXPECT_TRUE(held.inputGone(60'000));
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace kestrelia
