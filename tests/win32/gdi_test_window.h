#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/capture/capture_region.h"

namespace kestrelia::test_support {

// A colour for every pixel of a test window, none like its neighbours, so
// that a shifted, flipped or stretched copy cannot pass: red follows x, green
// follows y, blue tells picture from picture and never reaches 0 or 255.
// 0x00RRGGBB, as a BGRX pixel reads in little-endian memory.
uint32_t PatternPixel(int32_t x, int32_t y, uint8_t pictureNumber);

// A borderless top-most window showing the pattern, and showing a chosen
// cursor while the pointer is over it. There is one per process, made on
// first use and never destroyed: hiding a window under Wine without a window
// manager waits two seconds for a notice that never comes.
class GdiTestWindow {
  public:
    static GdiTestWindow& Shared();

    // Moves the window to screenArea, paints picture pictureNumber in it and
    // waits until the screen shows it; false if it does not within seconds.
    bool show(const CaptureRegion& screenArea, uint8_t pictureNumber = 1);

    // The cursor shown over the window from now on; null for none.
    void setCursor(HCURSOR cursor);

    bool covers(int32_t screenX, int32_t screenY) const;
    // The colour the window shows at a point of the screen that it covers.
    uint32_t colourAt(int32_t screenX, int32_t screenY) const;

  private:
    GdiTestWindow();
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    void paint(HWND window);
    bool waitUntilOnScreen();

    CaptureRegion area_;
    uint8_t pictureNumber_ = 1;
    HCURSOR cursor_ = nullptr;
    std::vector<uint32_t> pixels_;
    HWND window_ = nullptr;
};

// Handles queued messages of this thread, so that the window paints and the
// pointer's moves reach it.
void PumpMessages();

}  // namespace kestrelia::test_support
