/*
 * Computes the fixed inner size as the target outer size minus the frame, raised where needed so
 * the title's right edge and the footer's bottom still fit.
 */
#include "linux/app/window_size.h"

#include <algorithm>

#include "core/app/main_layout.h"

namespace kestrelia {

namespace {

// Room below the footer, the lowest control.
constexpr int kBottomMarginPx = 8;

}  // namespace

QSize FixedInnerSize(QSize frameExtraPx, int menuBarHeightPx) {
    const int neededWidth = kTitleRect.x + kTitleRect.width;
    const int neededHeight = menuBarHeightPx + kFooterRect.y + kFooterRect.height + kBottomMarginPx;
    return {std::max(kMainWindowWidth - frameExtraPx.width(), neededWidth),
            std::max(kMainWindowHeight - frameExtraPx.height(), neededHeight)};
}

}  // namespace kestrelia
