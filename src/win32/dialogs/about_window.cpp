/*
 * Shows the About window in a nested message loop. run registers the class once and makes a
 * background brush for this opening. It then creates the window centred on the owner at the
 * owner's DPI, adds one static label for each kAboutLines entry, and blocks in RunDialogLoop until
 * the window is destroyed. s_WndProc ties the object to the window at WM_NCCREATE, and
 * handleMessage paints with that brush. WM_NCDESTROY clears window_, which lets RunDialogLoop
 * finish and a later run begin.
 */
#include "win32/dialogs/about_window.h"

#include <string>

#include "core/app/dpi_scale.h"
#include "core/dialogs/dialog_placement.h"
#include "core/dialogs/dialog_texts.h"
#include "win32/dialogs/dialog_loop.h"
#include "win32/dialogs/dialog_window.h"
#include "win32/imagery/dark_button.h"
#include "win32/widgets/gdi_resources.h"
#include "win32/widgets/window_dpi.h"

namespace kestrelia {
namespace {

// The class has no background brush: each opening's brush is deleted
// once it has closed, and the window paints its own background.
void RegisterAboutClass(HINSTANCE instance, WNDPROC procedure) {
    // Registration happens on the first call only. The procedure and instance of that call serve
    // every later window, and a failed registration is never retried.
    static const bool registered = [&] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kAboutWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    static_cast<void>(registered);
}

}  // namespace

AboutWindow::~AboutWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool AboutWindow::run(HWND owner, const AboutTexts& texts, const AboutFonts& fonts) {
    if (window_ != nullptr) {
        return false;
    }
    // Declared first, so it is deleted only after the window has gone.
    const BrushPtr background(CreateSolidBrush(ToColorRef(kBackgroundRgb)));
    RegisterAboutClass(instance_, s_WndProc);
    // Set before creation because background and label colour messages can arrive while
    // CreateWindowExW is still running.
    background_ = background.get();
    const int dpi = WindowDpi(owner);
    const SIZE size =
        OuterSizeForDpi({kAboutWidth, kAboutHeight}, kAboutStyle, kAboutExStyle, false, dpi);
    const POINT at = CentredOnWindow(owner, size);
    const std::wstring title = WideCopy(kAboutTitle);
    // this is passed as the creation parameter, and s_WndProc stores it at WM_NCCREATE. window_
    // comes from there, not from this return value.
    if (CreateWindowExW(kAboutExStyle, kAboutWindowClass, title.c_str(), kAboutStyle, at.x, at.y,
                        size.cx, size.cy, owner, nullptr, instance_, this) == nullptr) {
        // Cleared so that the member never points at the brush, which is deleted when run returns.
        background_ = nullptr;
        return false;
    }
    addLabels(texts, fonts, dpi);
    RunDialogLoop(window_);
    background_ = nullptr;
    return true;
}

bool AboutWindow::raise() const {
    return RaiseDialog(window_);
}

void AboutWindow::addLabels(const AboutTexts& texts, const AboutFonts& fonts, int dpi) {
    // Each label spans the full scaled client width and is centred by SS_CENTER. Only its y and
    // height come from the line, scaled from 96 DPI.
    const int width = ScaleForDpi(kAboutWidth, dpi);
    for (size_t index = 0; index < kAboutLines.size(); ++index) {
        const AboutLine& line = kAboutLines[index];
        // The member pointer at the same index picks the text, so kAboutLineTexts must stay in the
        // order of kAboutLines.
        const std::wstring text = WideCopy(texts.*kAboutLineTexts[index]);
        HWND control =
            CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0,
                            ScaleForDpi(line.y, dpi), width, ScaleForDpi(line.height, dpi), window_,
                            nullptr, instance_, nullptr);
        const HFONT font = fonts.*AboutFontFor(line.font);
        // The font is only lent to the label; the label itself is not kept and is destroyed along
        // with its parent window.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

LRESULT CALLBACK AboutWindow::s_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    AboutWindow* self;
    if (message == WM_NCCREATE) {
        self = static_cast<AboutWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // window_ is set here, before CreateWindowExW returns, so messages sent during creation
        // already reach handleMessage with a valid handle.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        // Messages before WM_NCCREATE, or after WM_NCDESTROY has cleared the slot, find null and
        // go to DefWindowProcW.
        self = reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    return self != nullptr ? self->handleMessage(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT AboutWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            return 1;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, ToColorRef(kAboutTextRgb));
            // A transparent text background over the window's own brush makes each label blend
            // into the painted fill.
            return reinterpret_cast<LRESULT>(background_);
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlType != ODT_BUTTON) {
                break;
            }
            DrawDarkButton(*item);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                DestroyWindow(window_);
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);  // ends the loop of run()
            return 0;
        // The handle is saved first because window_ is cleared here. Clearing it lets run start
        // again and keeps the destructor from destroying the window twice.
        case WM_NCDESTROY: {
            HWND window = window_;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace kestrelia
