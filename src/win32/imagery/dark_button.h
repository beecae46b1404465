#pragma once

#include <windows.h>

namespace kestrelia {

// Paints an owner-drawn push button (WM_DRAWITEM) in the dark theme: a flat
// face that lightens while pressed, a one-pixel frame that turns blue on the
// default button, and the button's text centred in light grey in its own
// font. Disabled, focused and hot buttons look like normal ones. The DC's
// pen, brush and font are left as they were found.
void DrawDarkButton(const DRAWITEMSTRUCT& item);

}  // namespace kestrelia
