#pragma once

#include <windows.h>

#include <atomic>

#include "core/capture/finish_notice.h"

namespace kestrelia {

// Posts message to a window, from any thread, without waiting for it. A
// post before the window is set, or after it is gone, is dropped.
class PostedNotice final : public FinishNotice {
  public:
    explicit PostedNotice(UINT message) : message_(message) {}
    // By the window's thread, once the window exists.
    void setWindow(HWND window) { window_.store(window); }
    void post() override {
        if (HWND window = window_.load()) {
            PostMessageW(window, message_, 0, 0);
        }
    }

  private:
    const UINT message_;
    std::atomic<HWND> window_{nullptr};
};

}  // namespace kestrelia
