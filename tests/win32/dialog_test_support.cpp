/*
 * Gives dialog tests a visible owner window, a timer-driven driver that acts on dialogs from
 * inside their nested loops, and small readers of window text, geometry, combo rows, fonts,
 * colours and a pending WM_QUIT. The driver publishes itself through a file-wide pointer, because
 * the thread timers carry no context; a second live driver would replace the first there. Each
 * step has its own timer, which polls every 20 ms until the step's dialog callback returns a
 * window. The timer is then killed and the step erased before its action runs. One watchdog timer,
 * restarted by each whenOpen, destroys every known dialog that is still open.
 */
#include "dialog_test_support.h"

#include <utility>

namespace kestrelia::test_support {
namespace {

constexpr wchar_t kOwnerClass[] = L"KestreliaTestOwner";
constexpr UINT kStepPollMs = 20;
constexpr UINT kWatchdogMs = 60'000;

// Set by the constructor and cleared by the destructor; it is the timer callbacks' only route to
// the driver.
DialogDriver* gDriver = nullptr;

void RegisterOwnerClass() {
    // Registration runs once per process, in a function-local static initialiser, and a failure is
    // not retried.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        windowClass.lpszClassName = kOwnerClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    static_cast<void>(registered);
}

}  // namespace

OwnerWindow::OwnerWindow(const RECT& outer) {
    RegisterOwnerClass();
    // Width and height come from the outer corners: {100, 50, 740, 530} gives a 640 by 480 window
    // at 100, 50.
    window_ =
        CreateWindowExW(0, kOwnerClass, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, outer.left,
                        outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
}

OwnerWindow::~OwnerWindow() {
    // Creation may have failed and left a null handle, or the test may already have destroyed the
    // window.
    if (IsWindow(window_)) {
        DestroyWindow(window_);
    }
}

DialogDriver::DialogDriver() {
    gDriver = this;
}

DialogDriver::~DialogDriver() {
    for (const auto& [timer, step] : steps_) {
        KillTimer(nullptr, timer);
    }
    if (watchdog_ != 0) {
        KillTimer(nullptr, watchdog_);
    }
    gDriver = nullptr;
}

void DialogDriver::whenOpen(std::function<HWND()> dialog, std::function<void(HWND)> step) {
    // Kept apart from steps_, so the watchdog can still reach dialogs whose steps have already run
    // and been erased.
    dialogs_.push_back(dialog);
    // With no window, SetTimer picks a fresh id, and that id is the key the callback looks up.
    steps_.emplace(SetTimer(nullptr, 0, kStepPollMs, OnStepTimer),
                   Step{std::move(dialog), std::move(step)});
    // The minute counts from the latest step, however many came before.
    if (watchdog_ != 0) {
        KillTimer(nullptr, watchdog_);
    }
    watchdog_ = SetTimer(nullptr, 0, kWatchdogMs, OnWatchdog);
}

void CALLBACK DialogDriver::OnStepTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    // With no live driver, the timer has nothing to act for, so it stops itself.
    if (gDriver == nullptr) {
        KillTimer(nullptr, timer);
        return;
    }
    const auto found = gDriver->steps_.find(timer);
    if (found == gDriver->steps_.end()) {
        KillTimer(nullptr, timer);
        return;
    }
    HWND dialog = found->second.dialog();
    // The dialog is not open yet, so the timer stays and polls again in 20 ms.
    if (dialog == nullptr) {
        return;
    }
    KillTimer(nullptr, timer);
    // The action is moved out and its entry erased before it runs, so a whenOpen called from
    // inside the action adds to a map no longer holding this step.
    const auto action = std::move(found->second.action);
    gDriver->steps_.erase(found);
    action(dialog);
}

void CALLBACK DialogDriver::OnWatchdog(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (gDriver == nullptr) {
        return;
    }
    // Zeroed so the destructor does not kill the timer a second time.
    gDriver->watchdog_ = 0;
    ADD_FAILURE() << "a dialog was still open after a minute";
    for (const auto& dialog : gDriver->dialogs_) {
        // Each callback is asked again, and only the dialogs that still return a window are
        // destroyed.
        if (HWND open = dialog()) {
            DestroyWindow(open);
        }
    }
}

std::wstring WindowText(HWND window) {
    // One extra character holds the terminator GetWindowTextW writes, and the string is then cut
    // to the count it returns: a length of 5 gives a buffer of 6 and a result of 5.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

::testing::AssertionResult RectIs(const RECT& actual, const RECT& expected) {
    if (EqualRect(&actual, &expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "{" << actual.left << ", " << actual.top << ", " << actual.right << ", "
           << actual.bottom << "} instead of {" << expected.left << ", " << expected.top << ", "
           << expected.right << ", " << expected.bottom << "}";
}

std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT OuterRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT RectInParent(HWND child) {
    RECT rect = OuterRect(child);
    // A RECT is two POINTs in a row, so mapping two points moves both corners from screen to
    // parent-client coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    // GW_HWNDNEXT walks the siblings in z-order.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

std::vector<std::wstring> ListRows(HWND comboBox) {
    std::vector<std::wstring> rows;
    const auto count = SendMessageW(comboBox, CB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::wstring text(static_cast<size_t>(SendMessageW(comboBox, CB_GETLBTEXTLEN, row, 0)) + 1,
                          L'\0');
        const auto length =
            SendMessageW(comboBox, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()));
        // A negative length (CB_ERR) keeps the row as an empty string, so indices still line up
        // with the combo box's rows.
        text.resize(length < 0 ? 0 : static_cast<size_t>(length));
        rows.push_back(text);
    }
    return rows;
}

int SelectedRow(HWND comboBox) {
    // Gives CB_ERR, which is -1, when no row is selected.
    return static_cast<int>(SendMessageW(comboBox, CB_GETCURSEL, 0, 0));
}

LOGFONTW FontOf(HWND control) {
    LOGFONTW logFont{};
    // WM_GETFONT gives null for a control using the system font; GetObjectW then fails and the
    // zeroed LOGFONTW comes back.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof logFont,
               &logFont);
    return logFont;
}

COLORREF BrushColour(HBRUSH brush) {
    LOGBRUSH logBrush{};
    // A handle GetObjectW cannot read is reported as CLR_INVALID.
    if (GetObjectW(brush, sizeof logBrush, &logBrush) == 0) {
        return CLR_INVALID;
    }
    return logBrush.lbColor;
}

COLORREF ClientPixel(HWND window, POINT point) {
    // Invalidates, erases and paints now, children included, so GetPixel reads current contents
    // rather than stale ones.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, point.x, point.y);
    ReleaseDC(window, dc);
    return colour;
}

int TakeQuit() {
    MSG message;
    // Only WM_QUIT is removed from the queue, and other messages stay.
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return -1;
    }
    return static_cast<int>(message.wParam);
}

}  // namespace kestrelia::test_support
