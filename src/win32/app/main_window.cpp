/*
 * Turns the control window's messages into calls on the MainPresenter and carries out the
 * presenter's MainView requests on the window's controls, tray icon and dialogs. s_WndProc finds
 * this object through GWLP_USERDATA, which it sets on WM_NCCREATE from the pointer that create
 * passes, and handleMessage dispatches each message. WM_CREATE makes the images, brush and fonts
 * at the window's DPI before the controls that use them, and WM_DPICHANGED remakes them and hands
 * them to each control. WM_DESTROY releases them, sets destroyed_ and posts the quit; the
 * warnings, dialogs and region selection call passQuitOnIfDestroyed afterwards so that the quit
 * reaches the outer loop.
 */
#include "win32/app/main_window.h"

#include <commctrl.h>
#include <shlobj.h>

#include "core/app/commands.h"
#include "core/app/dpi_scale.h"
#include "core/app/status_display.h"
#include "resource.h"
#include "win32/app/recording_sound.h"
#include "win32/app/region_selector.h"
#include "win32/imagery/button_image.h"
#include "win32/imagery/dark_button.h"
#include "win32/imagery/opaque_tile.h"
#include "win32/widgets/wide_text.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {

namespace {

// chooseFolder's path buffer; SHGetPathFromIDListW expects room for at least MAX_PATH characters.
constexpr size_t kPathCapacity = MAX_PATH;
// Caption, system menu and minimise box, with no sizing border or maximise box, so the window
// keeps a fixed size; create passes the same style to OuterSizeForDpi so that the outer size
// allows for this frame.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

}  // namespace

// The presenter receives this object as its view while window_ is still null; the window itself is
// made only by create.
MainWindow::MainWindow(HINSTANCE instance, RecordingControl& engine, Desktop& desktop,
                       WebcamPreview& webcam, SettingsStore& store,
                       AcknowledgedVersionStore& acknowledged, PresenterStart start)
    : instance_(instance),
      presenter_(*this, desktop, engine, webcam, store, acknowledged, std::move(start)),
      settingsWindow_(instance),
      aboutWindow_(instance) {}

// Destroys the window only when it was made and WM_DESTROY has not already run, since onDestroy
// sets destroyed_ when the user closes it.
MainWindow::~MainWindow() {
    if (window_ != nullptr && !destroyed_) {
        DestroyWindow(window_);
    }
}

// Must run before create, with the same class name. The menu resource comes with the class, and
// addSettingsMenuEntry extends it; the class brush is painted over by WM_ERASEBKGND with
// backgroundBrush_.
void MainWindow::RegisterWindowClass(HINSTANCE instance, const wchar_t* className) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = s_WndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KESTRELIA));
    windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEW(IDC_KESTRELIA);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

bool MainWindow::create(const wchar_t* className, const wchar_t* title) {
    // The window carries this object from its first message on.
    window_ = CreateWindowExW(0, className, title, kWindowStyle, CW_USEDEFAULT, 0, kMainWindowWidth,
                              kMainWindowHeight, nullptr, nullptr, instance_, this);
    // On failure window_ stays null, so the destructor does nothing.
    if (window_ == nullptr) {
        return false;
    }
    // Its DPI is known only now that it has a place on a monitor.
    const SIZE size = OuterSizeForDpi({kMainWindowWidth, kMainWindowHeight}, kWindowStyle, 0,
                                      GetMenu(window_) != nullptr, dpi_);
    // dpi_ was set by onCreate while CreateWindowExW ran; SWP_NOMOVE keeps the position that
    // CW_USEDEFAULT chose. At 192 DPI the 520 x 310 layout comes out at twice its 96-DPI size.
    SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

// Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcW. Setting
// window_ here lets WM_CREATE's onCreate use it before CreateWindowExW has returned.
LRESULT CALLBACK MainWindow::s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* self;
    if (message == WM_NCCREATE) {
        self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    return self != nullptr ? self->handleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            onCreate();
            return 0;
        case WM_DESTROY:
            onDestroy();
            return 0;
        case WM_SIZE:
            // Only minimising matters to the presenter; other size changes are ignored.
            if (wParam == SIZE_MINIMIZED) {
                presenter_.onMinimized();
            }
            return 0;
        // Validates the update region without drawing, since the background and the controls paint
        // themselves; otherwise WM_PAINT would keep coming.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window_, &paint);
            EndPaint(window_, &paint);
            return 0;
        }
        // Returning 1 tells the system the background is erased, so the class brush is never
        // drawn.
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, backgroundBrush_.get());
            return 1;
        }
        // Only the owner-drawn browse button is drawn here; other owner-drawn items return 0
        // untouched.
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_BUTTON) {
                return 0;
            }
            DrawDarkButton(*item);
            return 1;
        }
        case WM_COMMAND:
            if (presenter_.onCommand(LOWORD(wParam))) {
                return 0;
            }
            break;
        // Both the overdue timer and WM_SOUND_OPENED lead to onSoundOpened; other timer ids are
        // ignored.
        case WM_TIMER:
            if (wParam == kDurationTimerId) {
                presenter_.onDurationTimer();
            } else if (wParam == kSoundOpenTimerId) {
                presenter_.onSoundOpened();  // overdue
            }
            return 0;
        case WM_SOUND_OPENED:
            presenter_.onSoundOpened();
            return 0;
        // Read-only edit controls such as the folder field also send this message, so they get the
        // same colours as the labels.
        case WM_CTLCOLORSTATIC:
            return onControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(backgroundBrush_.get());
        // The low word of lParam holds the mouse message: a double click goes to the presenter,
        // anything else to the tray icon. Before onCreate or after onDestroy there is no tray_ and
        // the message is dropped.
        case kTrayCallbackMessage:
            if (tray_) {
                if (LOWORD(lParam) == WM_LBUTTONDBLCLK) {
                    presenter_.onTrayDoubleClick();
                } else {
                    tray_->showMenuOnRightClick(lParam);
                }
            }
            return 0;
        // The low word of wParam is the new horizontal DPI; lParam points at the window rectangle
        // the system suggests for it.
        case WM_DPICHANGED:
            onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        // pendingUpdate_ holds the offer the update check's thread stored before posting this
        // message.
        case WM_UPDATE_AVAILABLE:
            presenter_.onUpdateAvailable(pendingUpdate_->offer);
            return 0;
        case WM_WEBCAM_LOST:
            presenter_.onWebcamLost();
            return 0;
        case WM_RECORDING_FINISHED:
            presenter_.onRecordingFinished();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Runs inside CreateWindowExW. The DPI comes first, then the images, brush and fonts that
// createControls hands to the controls; the finish notice gets its window only now, and the
// presenter is told last, when every control exists.
void MainWindow::onCreate() {
    InitCommonControls();
    dpi_ = WindowDpi(window_);
    buildImages();
    backgroundBrush_.reset(CreateSolidBrush(ToColorRef(kBackgroundRgb)));
    buildFonts();
    createControls();
    tray_ =
        std::make_unique<TrayIcon>(window_, LoadIconW(instance_, MAKEINTRESOURCEW(IDI_KESTRELIA)));
    finishNotice_.setWindow(window_);
    presenter_.onCreated();
}

// Renders each picture at the button size for dpi_ and composes it onto the background colour. A
// picture that fails to render leaves its slot null, which setButtonImage and createControls skip.
void MainWindow::buildImages() {
    const int tileSizePx = ScaleForDpi(kImageButtonSize, dpi_);
    for (size_t i = 0; i < kButtonImageSet.size(); ++i) {
        const ButtonImageSource& source = kButtonImageSet[i];
        const BitmapPtr tile(
            RenderButtonImage(instance_, source.pictureId, source.opacity, tileSizePx));
        images_[i].reset(tile ? ComposeTileOnBackground(tile.get(), kBackgroundRgb) : nullptr);
    }
}

// Each font is stored at the index of its UiFont, so fonts_ can be indexed by the UiFont a control
// records.
void MainWindow::buildFonts() {
    for (const FontStyle& style : kUiFonts) {
        fonts_[static_cast<size_t>(style.font)] = CreateUiFont(style, dpi_);
    }
}

// Keeps the old fonts and images alive until the controls have the new ones. With the About window
// open, its borrowed fonts move to fontsLentToAbout_ until runAboutDialog returns; otherwise they
// are freed on return, after placeControls. Each image button is matched by the bitmap handle it
// shows and receives the new picture at the same index; a button showing none is left alone.
void MainWindow::onDpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    // The controls hold the old fonts and images until they have the new ones.
    auto oldFonts = std::move(fonts_);
    const auto oldImages = std::move(images_);
    if (aboutWindow_.handle() != nullptr) {
        for (FontPtr& font : oldFonts) {
            fontsLentToAbout_.push_back(std::move(font));
        }
    }
    buildFonts();
    buildImages();
    for (HWND button : imageButtons_) {
        const auto shown =
            reinterpret_cast<HBITMAP>(SendMessageW(button, BM_GETIMAGE, IMAGE_BITMAP, 0));
        for (size_t i = 0; i < oldImages.size(); ++i) {
            if (shown != nullptr && oldImages[i].get() == shown) {
                SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP,
                             reinterpret_cast<LPARAM>(images_[i].get()));
            }
        }
    }
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    placeControls();
    InvalidateRect(window_, nullptr, TRUE);
}

// Image buttons take their place from their index and get a rounded region for the new size; text
// controls take theirs from the 96-DPI rectangle createChild recorded.
void MainWindow::placeControls() {
    for (size_t i = 0; i < imageButtons_.size(); ++i) {
        PlaceChild(imageButtons_[i], ImageButtonRect(static_cast<int>(i)), dpi_);
        setRoundedRegion(imageButtons_[i]);
    }
    for (const PlacedControl& control : textControls_) {
        PlaceChild(control.handle, control.rect96, dpi_);
        SendMessageW(control.handle, WM_SETFONT,
                     reinterpret_cast<WPARAM>(fonts_[static_cast<size_t>(control.font)].get()),
                     TRUE);
    }
}

// The region is in the button's own coordinates, sized to the tile; TRUE redraws the button with
// it.
void MainWindow::setRoundedRegion(HWND imageButton) const {
    const int sizePx = ScaleForDpi(kImageButtonSize, dpi_);
    const int cornerPx = ScaleForDpi(kImageButtonCornerRadius, dpi_);
    // The system owns the region from here on.
    SetWindowRgn(imageButton, CreateRoundRectRgn(0, 0, sizePx + 1, sizePx + 1, cornerPx, cornerPx),
                 TRUE);
}

// Text controls go through createChild and are recorded for a DPI change; image buttons are kept
// in imageButtons_ in kImageButtons order, and each control id comes back as WM_COMMAND. The
// folder field starts with the presenter's output folder and the footer with the local year.
void MainWindow::createControls() {
    createChild(L"STATIC", kTitleText, SS_CENTER | SS_CENTERIMAGE, kTitleRect, 0, UiFont::Title);
    addSettingsMenuEntry();

    for (size_t i = 0; i < kImageButtons.size(); ++i) {
        const ImageButtonPlace& place = kImageButtons[i];
        const ControlRect rect = ScaleRectForDpi(ImageButtonRect(static_cast<int>(i)), dpi_);
        HWND button = CreateWindowExW(
            0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_BITMAP | BS_FLAT, rect.x, rect.y,
            rect.width, rect.height, window_,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(place.id)), instance_, nullptr);
        imageButtons_[i] = button;
        // A picture that failed to render leaves the button without one.
        if (HBITMAP image = images_[static_cast<size_t>(place.initialImage)].get()) {
            SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
        }
        setRoundedRegion(button);
    }

    createChild(L"STATIC", kFolderLabelText, 0, kFolderLabelRect, 0, UiFont::Normal);
    const std::u16string& folder = presenter_.outputFolder();
    folderField_ = createChild(L"EDIT", folder, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
                               kFolderFieldRect, kFolderFieldId, UiFont::Normal);
    browseButton_ = createChild(L"BUTTON", kBrowseText, BS_OWNERDRAW, kBrowseRect, kCommandBrowse,
                                UiFont::Normal);
    statusLabel_ = createChild(L"STATIC", kReadyCaption, SS_CENTER, kStatusRect, kStatusLabelId,
                               UiFont::Status);
    SYSTEMTIME now;
    GetLocalTime(&now);
    createChild(L"STATIC", FooterText(now.wYear), SS_CENTER, kFooterRect, 0, UiFont::Small);
}

void MainWindow::addSettingsMenuEntry() {
    HMENU fileMenu = GetSubMenu(GetMenu(window_), 0);
    if (fileMenu == nullptr) {
        return;
    }
    // Before "E&xit", the last entry: "General Settings...", a separator, "E&xit".
    const int beforeLast = GetMenuItemCount(fileMenu) - 1;
    // Both inserts use the same position, so the entry inserted second lands before the separator:
    // entry, separator, then "E&xit".
    InsertMenuW(fileMenu, beforeLast, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(fileMenu, beforeLast, MF_BYPOSITION | MF_STRING, kCommandGeneralSettings,
                Wide(std::u16string(kGeneralSettingsEntry)));
    DrawMenuBar(window_);
}

// Scales the 96-DPI rectangle for dpi_, gives the control its font and records it for
// placeControls. Labels pass id 0, as they send no commands.
HWND MainWindow::createChild(const wchar_t* className, std::u16string_view text, DWORD style,
                             const ControlRect& rect96, uint16_t id, UiFont font) {
    const ControlRect rect = ScaleRectForDpi(rect96, dpi_);
    HWND child =
        CreateWindowExW(0, className, Wide(std::u16string(text)), WS_CHILD | WS_VISIBLE | style,
                        rect.x, rect.y, rect.width, rect.height, window_,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance_, nullptr);
    SendMessageW(child, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts_[static_cast<size_t>(font)].get()), TRUE);
    textControls_.push_back({child, rect96, font});
    return child;
}

// destroyed_ is set first, so nested loops and the destructor see it. The child controls go with
// the window; only the timer, tray icon and GDI objects are released here. The quit ends
// RunMessageLoop, or a nested loop whose caller then posts it again.
void MainWindow::onDestroy() {
    destroyed_ = true;
    KillTimer(window_, kDurationTimerId);
    tray_.reset();
    for (FontPtr& font : fonts_) {
        font.reset();
    }
    backgroundBrush_.reset();
    for (BitmapPtr& image : images_) {
        image.reset();
    }
    // Stops the webcam, then waits for a recording's file.
    if (!presenter_.onDestroyed()) {
        // The file's writer hangs: the next start's recovery completes it.
        // Nothing may be torn down under it, DLLs included.
        TerminateProcess(GetCurrentProcess(), 1);
    }
    PostQuitMessage(0);
}

// A transparent background lets the text draw over the returned brush, which paints the rest of
// the control; only the status label has its own colour.
LRESULT MainWindow::onControlColour(HDC dc, HWND control) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(control == statusLabel_ ? kStatusCaptionRgb : kLabelTextRgb));
    return reinterpret_cast<LRESULT>(backgroundBrush_.get());
}

// Indices follow the order of kImageButtons, which createControls uses for imageButtons_; any
// other value gives null.
HWND MainWindow::imageButton(ImageButton button) const {
    switch (button) {
        case ImageButton::Record:
            return imageButtons_[0];
        case ImageButton::PauseResume:
            return imageButtons_[1];
        case ImageButton::Microphone:
            return imageButtons_[4];
        case ImageButton::Webcam:
            return imageButtons_[5];
    }
    return nullptr;
}

void MainWindow::setStatusCaption(std::u16string_view caption) {
    SetWindowTextW(statusLabel_, Wide(std::u16string(caption)));
}

void MainWindow::setButtonImage(ImageButton button, ButtonImage image) {
    HBITMAP bitmap = images_[static_cast<size_t>(image)].get();
    if (bitmap != nullptr) {  // a picture that failed to load leaves the old one
        SendMessageW(imageButton(button), BM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(bitmap));
    }
}

// Unlike setButtonImage, sends the picture even when it failed to render, leaving the button
// without one.
void MainWindow::setMicrophoneImage(ButtonImage image) {
    SendMessageW(imageButton(ImageButton::Microphone), BM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(images_[static_cast<size_t>(image)].get()));
}

void MainWindow::setFolderControlsEnabled(bool enabled) {
    EnableWindow(browseButton_, enabled);
    EnableWindow(folderField_, enabled);
}

// Ticks each 1000 ms as WM_TIMER with kDurationTimerId, which goes to onDurationTimer; setting it
// again replaces the running timer.
void MainWindow::startDurationTimer() {
    SetTimer(window_, kDurationTimerId, 1000, nullptr);
}

void MainWindow::stopDurationTimer() {
    KillTimer(window_, kDurationTimerId);
}

void MainWindow::setTrayTooltip(std::u16string_view tooltip) {
    if (tray_) {
        tray_->setTooltip(tooltip);
    }
}

void MainWindow::setTrayDurationEntry(std::u16string_view entry) {
    if (tray_) {
        tray_->setDurationEntry(entry);
    }
}

std::u16string MainWindow::folderFieldText() {
    // The whole text, however long: a folder cut short would be another folder.
    const int length = GetWindowTextLengthW(folderField_);
    // One more character for the terminator. The copy may be shorter than the length read first,
    // so the string is cut to what was copied, and to nothing when the call fails.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(folderField_, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return FromWide(text.c_str());
}

void MainWindow::setFolderFieldText(std::u16string_view folder) {
    SetWindowTextW(folderField_, Wide(std::u16string(folder)));
}

void MainWindow::hideWindow() {
    ShowWindow(window_, SW_HIDE);
}

void MainWindow::showWindow() {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void MainWindow::restoreWindow() {
    ShowWindow(window_, SW_RESTORE);
    SetForegroundWindow(window_);
}

// WM_DESTROY, and so onDestroy, runs before this returns.
void MainWindow::closeWindow() {
    DestroyWindow(window_);
}

std::optional<ScreenRect> MainWindow::selectRegion() {
    RegionSelection selection{};
    const bool chosen = SelectRegion(instance_, selection);
    // Called before checking the result, so that a quit is not lost when the selection was
    // cancelled.
    passQuitOnIfDestroyed();
    if (!chosen) {
        return std::nullopt;
    }
    const RECT& result = selection.result;
    return ScreenRect{result.left, result.top, result.right, result.bottom};
}

// BIF_RETURNONLYFSDIRS allows only file-system folders; the item list is freed whether or not it
// has a path, and a choice without one gives none.
std::optional<FolderChoice> MainWindow::chooseFolder() {
    const std::u16string title(kSelectFolderTitle);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = Wide(title);
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE items = SHBrowseForFolderW(&browse);
    if (items == nullptr) {
        return std::nullopt;
    }
    wchar_t path[kPathCapacity] = {};
    const bool isFolder = SHGetPathFromIDListW(items, path) != FALSE;
    CoTaskMemFree(items);
    if (!isFolder) {
        return std::nullopt;
    }
    return FolderChoice{FromWide(path)};
}

void MainWindow::showWarning(std::u16string_view text) {
    MessageBoxW(window_, Wide(std::u16string(text)), L"Kestrelia", MB_OK | MB_ICONWARNING);
    passQuitOnIfDestroyed();
}

// With no owner, this box does not disable the control window.
void MainWindow::showWebcamWarning(std::u16string_view text) {
    MessageBoxW(nullptr, Wide(std::u16string(text)), L"Webcam", MB_OK | MB_ICONWARNING);
    passQuitOnIfDestroyed();
}

void MainWindow::runSettingsDialog(PendingSettings& pending) {
    settingsWindow_.run(window_, pending);
    passQuitOnIfDestroyed();
}

// The About window borrows the current fonts; once it has closed, fonts kept for it across a DPI
// change are freed.
void MainWindow::runAboutDialog(const AboutTexts& texts) {
    const auto font = [this](UiFont which) { return fonts_[static_cast<size_t>(which)].get(); };
    aboutWindow_.run(
        window_, texts,
        {font(UiFont::Title), font(UiFont::Semibold), font(UiFont::Normal), font(UiFont::Small)});
    fontsLentToAbout_.clear();
    passQuitOnIfDestroyed();
}

void MainWindow::raiseSettingsDialog() {
    settingsWindow_.raise();
}

void MainWindow::raiseAboutDialog() {
    aboutWindow_.raise();
}

void MainWindow::passQuitOnIfDestroyed() const {
    if (destroyed_) {
        PostQuitMessage(0);
    }
}

}  // namespace kestrelia
