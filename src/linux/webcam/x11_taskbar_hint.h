#pragma once

class QWidget;

namespace kestrelia {

// Asks the window manager to leave a top-level window out of task bars and
// pagers, as Windows does for a tool window; Qt has no flag for it. Call
// before the window is first shown. Does nothing off X11.
void SkipTaskbarAndPager(QWidget& window);

}  // namespace kestrelia
