/*
 * Drives the modal region selector with scripted mouse and key messages and checks what it
 * returns. A thread timer set before each SelectRegion call fires inside the selector's own loop,
 * waits for its window, then posts that case's script to it. Each case checks the chosen flag, the
 * rectangle ordered from the drag, and that the window is gone afterwards.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "win32/app/region_selector.h"

namespace kestrelia {
namespace {

struct Step {
    UINT message;
    int x;
    int y;
    WPARAM key;
};

// Mouse coordinates travel as signed 16-bit values.
LPARAM MouseLParam(int x, int y) {
    // Going through short keeps the sign, so off-screen points like -30 read back negative.
    return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)),
                      static_cast<WORD>(static_cast<short>(y)));
}

// Shared with the timer callback; set before each SetTimer.
std::vector<Step> gScript;

// Feeds the script to the selector once its window exists, from inside the
// selector's own message loop.
void CALLBACK PostScript(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND selector = FindWindowW(kRegionSelectorClass, nullptr);
    // The timer can fire before the selector's window exists; staying armed retries 20 ms later.
    if (selector == nullptr) {
        return;
    }
    // Killed before posting so the script is sent only once.
    KillTimer(nullptr, timer);
    for (const Step& step : gScript) {
        const LPARAM lParam = step.message == WM_KEYDOWN ? 0 : MouseLParam(step.x, step.y);
        PostMessageW(selector, step.message, step.key, lParam);
    }
}

TEST(SelectRegion, DragsInAnyDirectionClicksAndEscape) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        bool chosen;
        RECT result;
    };
    const Case cases[] = {
        {"down-right",
         {{WM_LBUTTONDOWN, 100, 80}, {WM_MOUSEMOVE, 200, 150}, {WM_LBUTTONUP, 300, 250}},
         true,
         {100, 80, 300, 250}},
        {"up-left",
         {{WM_LBUTTONDOWN, 300, 250}, {WM_MOUSEMOVE, 200, 150}, {WM_LBUTTONUP, 100, 80}},
         true,
         {100, 80, 300, 250}},
        {"off the screen",
         {{WM_LBUTTONDOWN, 50, 40}, {WM_MOUSEMOVE, -30, -20}, {WM_LBUTTONUP, -40, -25}},
         true,
         {-40, -25, 50, 40}},
        {"one pixel", {{WM_LBUTTONDOWN, 10, 10}, {WM_LBUTTONUP, 11, 11}}, true, {10, 10, 11, 11}},
        {"click", {{WM_LBUTTONDOWN, 70, 70}, {WM_LBUTTONUP, 70, 70}}, false, {70, 70, 70, 70}},
        {"escape while dragging",
         {{WM_LBUTTONDOWN, 10, 10}, {WM_MOUSEMOVE, 200, 200}, {WM_KEYDOWN, 0, 0, VK_ESCAPE}},
         false,
         {0, 0, 0, 0}},
        {"closed otherwise", {{WM_CLOSE, 0, 0}}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gScript = c.script;
        // With no window, the callback runs from whichever loop dispatches WM_TIMER, here the
        // selector's while SelectRegion blocks.
        SetTimer(nullptr, 0, 20, PostScript);
        RegionSelection selection{};
        EXPECT_EQ(SelectRegion(GetModuleHandleW(nullptr), selection), c.chosen);
        EXPECT_EQ(selection.result.left, c.result.left);
        EXPECT_EQ(selection.result.top, c.result.top);
        EXPECT_EQ(selection.result.right, c.result.right);
        EXPECT_EQ(selection.result.bottom, c.result.bottom);
        // Holds for every case, including the cancelled ones.
        EXPECT_EQ(selection.window, nullptr);
        EXPECT_EQ(FindWindowW(kRegionSelectorClass, nullptr), nullptr);
    }
}

}  // namespace
}  // namespace kestrelia
