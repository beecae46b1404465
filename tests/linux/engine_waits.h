#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/capture/capture_engine.h"

namespace kestrelia::test_support {

// Waits, generously, until the recording has some frames in it.
inline bool WaitForFrames(const CaptureEngine& engine, int64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (engine.framesCaptured() < frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kestrelia::test_support
