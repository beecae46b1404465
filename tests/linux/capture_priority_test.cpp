// The capture thread's priority: whatever it is granted, it is really what
// the thread runs with, it goes no further than the thread, and a refusal
// is neither fatal nor said aloud.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "linux/record/capture_thread_priority.h"

namespace kestrelia {
namespace {

enum Outcome {
    kConsistent = 0,
    kBodyNotRun = 10,
    kNotRealTime,
    kNotRaised,
    kNotUsual,
    kInheritedByChild,
    kStarterChanged,
    kCannotDrop,
    kHelperBehind,
};

// Runs in a child process of the test: starts one thread the way the
// recorder does and compares what it was told with what the kernel says.
bool DropToNobody() {
    const rlimit none{0, 0};
    constexpr uid_t kNobody = 65534;
    return setrlimit(RLIMIT_RTPRIO, &none) == 0 && setrlimit(RLIMIT_NICE, &none) == 0 &&
           setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

struct ThreadPriority {
    int policy = -1;
    int nice = 0;
};

ThreadPriority PriorityOf(const ThreadStarter& start) {
    ThreadPriority seen;
    start([&] {
        seen.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        errno = 0;
        seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }).join();
    return seen;
}

int StartAndCompare(bool asNobody) {
    if (asNobody && !DropToNobody()) {
        return kCannotDrop;
    }
    std::atomic<CapturePriority> granted{CapturePriority::Usual};
    bool ran = false;
    int policy = -1;
    int nice = 0;
    int childPolicy = -1;
    std::thread thread = CapturePriorityThreadStarter(&granted)([&] {
        ran = true;
        policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        errno = 0;
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        const pid_t child = fork();
        if (child == 0) {
            _exit(sched_getscheduler(0));
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            childPolicy = WEXITSTATUS(status);
        }
    });
    thread.join();
    if (!ran) {
        return kBodyNotRun;
    }
    if (childPolicy != SCHED_OTHER) {
        return kInheritedByChild;
    }
    if (sched_getscheduler(0) != SCHED_OTHER ||
        getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) != 0) {
        return kStarterChanged;
    }
    switch (granted.load()) {
        case CapturePriority::RealTime:
            return policy == SCHED_RR ? kConsistent : kNotRealTime;
        case CapturePriority::Raised:
            return policy == SCHED_OTHER && nice < 0 ? kConsistent : kNotRaised;
        case CapturePriority::Usual:
            return policy == SCHED_OTHER && nice == 0 ? kConsistent : kNotUsual;
    }
    return kNotUsual;
}

// Runs in a child process: a conversion helper is never behind the capture
// thread it works for, as far as the process can raise threads by itself.
int CompareHelperWithCaptureThread(bool asNobody) {
    if (asNobody && !DropToNobody()) {
        return kCannotDrop;
    }
    const ThreadPriority capture = PriorityOf(CapturePriorityThreadStarter());
    const ThreadPriority helper = PriorityOf(ConversionHelperThreadStarter());
    rlimit realtime{};
    const bool mayRaiseItself =
        geteuid() == 0 || (getrlimit(RLIMIT_RTPRIO, &realtime) == 0 && realtime.rlim_cur > 0);
    bool behind = false;
    if (capture.policy == SCHED_RR) {
        // Real-time through RealtimeKit is the capture thread's alone.
        behind = helper.policy != SCHED_RR && mayRaiseItself;
    } else {
        behind = helper.policy == SCHED_OTHER && helper.nice > capture.nice;
    }
    return behind ? kHelperBehind : kConsistent;
}

TEST(CaptureThreadPriority, GrantedOrRefusedTheThreadRunsAsToldAndQuietly) {
    // This test's process may be root, which is granted real-time by
    // itself; nobody, without allowances and outside any desktop session,
    // is refused everything.
    for (const bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as this test's user");
        EXPECT_EXIT(std::exit(StartAndCompare(asNobody)), testing::ExitedWithCode(kConsistent),
                    "^$");
    }
}

TEST(CaptureThreadPriority, ConversionHelpersRunAsTheCaptureThreadDoes) {
    for (const bool asNobody : {false, true}) {
        SCOPED_TRACE(asNobody ? "as nobody" : "as this test's user");
        EXPECT_EXIT(std::exit(CompareHelperWithCaptureThread(asNobody)),
                    testing::ExitedWithCode(kConsistent), "^$");
    }
}

}  // namespace
}  // namespace kestrelia
