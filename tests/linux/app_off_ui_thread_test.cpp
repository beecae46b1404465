#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/capture/capture_error.h"
#include "linux/app/off_ui_thread.h"

namespace kestrelia {
namespace {

// The work can finish only if this thread keeps serving its timers and
// nudges meanwhile: run on this thread, or with this one blocked, it would
// give up after its deadline instead.
TEST(RunOffUiThreadTest, TheCallingThreadServesEventsWhileTheWorkRuns) {
    std::atomic<bool> timerFired{false};
    std::atomic<int> nudges{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> nudgedOnCaller{true};
    QTimer::singleShot(10, [&] { timerFired = true; });

    const CaptureError result = RunOffUiThread(
        [&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!(timerFired && nudges >= 2)) {
                if (std::this_thread::get_id() == caller ||
                    std::chrono::steady_clock::now() > deadline) {
                    return CaptureError::PortalFailed;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return CaptureError::ChoiceCancelled;  // any result but Ok is handed back as is
        },
        [&] {
            nudgedOnCaller = nudgedOnCaller && std::this_thread::get_id() == caller;
            ++nudges;
        },
        10);

    EXPECT_EQ(result, CaptureError::ChoiceCancelled);
    EXPECT_TRUE(nudgedOnCaller);
}

}  // namespace
}  // namespace kestrelia
