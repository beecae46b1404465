/*
 * Runs the Settings window in a nested loop and turns its list choices into PendingSettings. run
 * stores the pending settings and the owner's DPI, then creates the window. WM_CREATE builds each
 * control of kSettingsControls and fills and preselects the three lists from pending_. Apply
 * copies the selected rows back through ApplyRows and destroys the window, while Close only
 * destroys it. The brushes and the per-DPI fonts are statics shared by every opening; controls_
 * and pending_ hold only while a window exists. WM_DPICHANGED moves the window and rescales each
 * control from its 96-DPI rectangle.
 */
#include "win32/dialogs/settings_window.h"

#include <map>
#include <string>

#include "win32/dialogs/dialog_loop.h"
#include "win32/dialogs/dialog_window.h"
#include "win32/imagery/dark_button.h"
#include "win32/widgets/gdi_resources.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {
namespace {

// Made on first use and kept for the rest of the process, as every
// opening paints with the same ones.
struct SettingsBrushes {
    BrushPtr background;
    BrushPtr list;
};

const SettingsBrushes& Brushes() {
    // Both brushes are made on the first call and never deleted while the process runs, so handles
    // given to the class and the controls stay valid across openings.
    static const SettingsBrushes brushes{BrushPtr(CreateSolidBrush(ToColorRef(kBackgroundRgb))),
                                         BrushPtr(CreateSolidBrush(ToColorRef(kSettingsListRgb)))};
    return brushes;
}

// The fonts are kept likewise, one pair for each DPI the window has been
// shown at, so a window on another monitor gets letters of its own size.
HFONT FontAt(SettingsFont font, int dpi) {
    static std::map<int, std::array<FontPtr, 2>> fontsByDpi;
    // operator[] makes an empty pair the first time a DPI is asked for, and the enum picks the
    // slot. For example, Heading at 144 DPI is fontsByDpi[144][1], created once and then reused.
    FontPtr& made = fontsByDpi[dpi][static_cast<size_t>(font)];
    if (!made) {
        made = CreateUiFont(
            font == SettingsFont::Heading ? kSettingsHeadingFont : kSettingsNormalFont, dpi);
    }
    return made.get();
}

void RegisterSettingsClass(HINSTANCE instance, WNDPROC procedure) {
    static const bool registered = [&] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The class can keep this brush because the brush is never deleted while the process runs.
        windowClass.hbrBackground = Brushes().background.get();
        windowClass.lpszClassName = kSettingsWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    static_cast<void>(registered);
}

// Rows are appended in order, and the list style has no CBS_SORT, so a row's index is its position
// in rows.
void AddRows(HWND list, const auto& rows) {
    for (const auto& row : rows) {
        const std::wstring text = WideCopy(row);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

int32_t SelectedRow(HWND list) {
    // Yields CB_ERR, which is -1, when nothing is selected; that value reaches ApplyRows
    // unchanged.
    return static_cast<int32_t>(SendMessageW(list, CB_GETCURSEL, 0, 0));
}

}  // namespace

SettingsWindow::~SettingsWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool SettingsWindow::run(HWND owner, PendingSettings& pending) {
    if (window_ != nullptr) {
        return false;
    }
    RegisterSettingsClass(instance_, s_WndProc);
    // Stored before creation because WM_CREATE, sent from inside CreateWindowExW, fills the lists
    // from it.
    pending_ = &pending;
    // Laid out for the owner's monitor, where the window will appear.
    dpi_ = WindowDpi(owner);
    const SIZE size = OuterSizeForDpi({kSettingsWidth, kSettingsHeight}, kSettingsStyle,
                                      kSettingsExStyle, false, dpi_);
    const POINT at = CentredOnWindow(owner, size);
    const std::wstring title = WideCopy(kSettingsTitle);
    if (CreateWindowExW(kSettingsExStyle, kSettingsWindowClass, title.c_str(), kSettingsStyle, at.x,
                        at.y, size.cx, size.cy, owner, nullptr, instance_, this) == nullptr) {
        // Cleared on failure so that no pointer to the caller's settings outlives the call.
        pending_ = nullptr;
        return false;
    }
    // kSettingsStyle lacks WS_VISIBLE, so the window first appears here, with its controls already
    // made.
    ShowWindow(window_, SW_SHOW);
    RunDialogLoop(window_);
    pending_ = nullptr;
    return true;
}

bool SettingsWindow::raise() const {
    return RaiseDialog(window_);
}

LRESULT CALLBACK SettingsWindow::s_WndProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    SettingsWindow* self;
    if (message == WM_NCCREATE) {
        self =
            static_cast<SettingsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    return self != nullptr ? self->handleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT SettingsWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            onCreate();
            return 0;
        case WM_COMMAND:
            // Any other command, such as a list's notifications, is ignored.
            if (LOWORD(wParam) == kApplySettingsId) {
                onApply();
            } else if (LOWORD(wParam) == kCloseSettingsId) {
                DestroyWindow(window_);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);  // ends the loop of run()
            return 0;
        case WM_NCDESTROY: {
            HWND window = window_;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            // The controls died with the window, so their handles are dropped and none is left for
            // the next opening.
            controls_ = {};
            return DefWindowProcW(window, message, wParam, lParam);
        }
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, Brushes().background.get());
            return 1;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_BUTTON) {
                break;
            }
            DrawDarkButton(*item);
            return TRUE;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, ToColorRef(kSettingsListRgb));
            SetTextColor(dc, ToColorRef(kSettingsListTextRgb));
            // Colours the combo boxes' edit part and their drop-down lists alike.
            return reinterpret_cast<LRESULT>(Brushes().list.get());
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ToColorRef(kSettingsLabelTextRgb));
            return reinterpret_cast<LRESULT>(Brushes().background.get());
        }
        case WM_DPICHANGED:
            // The low word of wParam is the new DPI. lParam points at the outer rectangle the
            // system suggests for that DPI.
            onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void SettingsWindow::onCreate() {
    for (size_t index = 0; index < kSettingsControls.size(); ++index) {
        const SettingsControl& layout = kSettingsControls[index];
        const std::wstring text = WideCopy(layout.text);
        const ControlRect rect = ScaleRectForDpi(layout.rect96, dpi_);
        // Kept at the layout's index, which lets placeControls pair each handle with its rectangle
        // and font.
        controls_[index] = CreateWindowExW(
            0, layout.className, text.c_str(), layout.style, rect.x, rect.y, rect.width,
            rect.height, window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(layout.id)),
            instance_, nullptr);
        // The control only borrows the font; FontAt keeps it in its cache.
        SendMessageW(controls_[index], WM_SETFONT,
                     reinterpret_cast<WPARAM>(FontAt(layout.font, dpi_)), TRUE);
    }
    // Run only after every control exists, since control() finds the lists by id.
    fillLists();
}

void SettingsWindow::fillLists() {
    AddRows(control(kResolutionListId), kResolutionRows);
    AddRows(control(kAudioListId), AudioRows(pending_->deviceNames));
    AddRows(control(kWebcamPositionListId), kWebcamPositionRows);
    // A row past the end (a corner stored as 7, say) leaves no selection.
    const SettingsRows rows = InitialRows(*pending_);
    SendMessageW(control(kResolutionListId), CB_SETCURSEL, rows.resolution, 0);
    SendMessageW(control(kAudioListId), CB_SETCURSEL, rows.audio, 0);
    SendMessageW(control(kWebcamPositionListId), CB_SETCURSEL, rows.webcamPosition, 0);
}

void SettingsWindow::onApply() {
    // The rows are read before DestroyWindow, because the lists are destroyed along with the
    // window.
    ApplyRows(*pending_,
              {SelectedRow(control(kResolutionListId)), SelectedRow(control(kAudioListId)),
               SelectedRow(control(kWebcamPositionListId))});
    DestroyWindow(window_);
}

void SettingsWindow::onDpiChanged(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    // The suggested rectangle is taken as given, so the window keeps its place and takes the size
    // meant for the new DPI.
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // dpi_ is updated first because placeControls and FontAt both read it.
    placeControls();
}

void SettingsWindow::placeControls() {
    for (size_t index = 0; index < kSettingsControls.size(); ++index) {
        // Each control is placed from its 96-DPI rectangle at the new dpi_ and given the font for
        // that DPI, which is made on first use.
        PlaceChild(controls_[index], kSettingsControls[index].rect96, dpi_);
        SendMessageW(controls_[index], WM_SETFONT,
                     reinterpret_cast<WPARAM>(FontAt(kSettingsControls[index].font, dpi_)), TRUE);
    }
}

}  // namespace kestrelia
