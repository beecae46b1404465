#include "linux/record/capture_thread_priority.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include "linux/record/realtime_kit.h"

namespace kestrelia {
namespace {

// Low among real-time threads, so that audio servers' threads, which ask
// for more, still come first.
constexpr int32_t kRealtimePriority = 5;
constexpr int32_t kRaisedNice = -10;

// The capture thread that is real-time through RealtimeKit, if any; read
// by the SIGXCPU handler, so lock-free.
std::atomic<pid_t> realtimeThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// SIGXCPU comes at the soft RLIMIT_RTTIME: a real-time thread ran that long
// without sleeping. Demoted, it can no longer reach the hard limit, where
// the kernel would kill the process. sched_setscheduler is a plain system
// call, safe in a handler.
void DemoteRealtimeThread(int) {
    const int savedErrno = errno;
    if (const pid_t thread = realtimeThread.exchange(0); thread != 0) {
        const sched_param usual{};
        sched_setscheduler(thread, SCHED_OTHER, &usual);
    }
    errno = savedErrno;
}

bool MakeRealtimeByItself(pid_t thread) {
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    return sched_setscheduler(thread, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// RealtimeKit serves only processes with a hard RLIMIT_RTTIME within its
// own limit. The soft limit, at half of it, is where the thread is demoted.
bool MakeRealtimeThroughRealtimeKit(pid_t thread, const RealtimeKitLimits& limits) {
    if (limits.maxRealtimePriority < 1 || limits.rtTimeUsecMax <= 0) {
        return false;
    }
    rlimit current{};
    if (getrlimit(RLIMIT_RTTIME, &current) != 0) {
        return false;
    }
    const rlim_t hard = std::min<rlim_t>(current.rlim_max, limits.rtTimeUsecMax);
    const rlimit wanted{std::min<rlim_t>(current.rlim_cur, hard / 2), hard};
    if (setrlimit(RLIMIT_RTTIME, &wanted) != 0) {
        return false;
    }
    static std::once_flag handlerInstalled;
    std::call_once(handlerInstalled, [] {
        struct sigaction action {};
        action.sa_handler = DemoteRealtimeThread;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGXCPU, &action, nullptr);
    });
    realtimeThread.store(thread);
    const uint32_t priority =
        static_cast<uint32_t>(std::min(kRealtimePriority, limits.maxRealtimePriority));
    if (!RealtimeKitMakeRealtime(thread, priority)) {
        realtimeThread.store(0);
        return false;
    }
    return true;
}

bool RaiseNiceByItself(pid_t thread) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kRaisedNice) == 0;
}

}  // namespace

std::string_view CapturePriorityName(CapturePriority priority) {
    switch (priority) {
        case CapturePriority::RealTime:
            return "real-time";
        case CapturePriority::Raised:
            return "raised";
        case CapturePriority::Usual:
            break;
    }
    return "usual";
}

CapturePriority RaiseThisCaptureThread() {
    const pid_t thread = gettid();
    if (MakeRealtimeByItself(thread)) {
        return CapturePriority::RealTime;
    }
    const std::optional<RealtimeKitLimits> limits = RealtimeKitAsk();
    if (limits && MakeRealtimeThroughRealtimeKit(thread, *limits)) {
        return CapturePriority::RealTime;
    }
    if (RaiseNiceByItself(thread)) {
        return CapturePriority::Raised;
    }
    if (limits && limits->minNiceLevel < 0 &&
        RealtimeKitMakeHighPriority(thread, std::max(kRaisedNice, limits->minNiceLevel))) {
        return CapturePriority::Raised;
    }
    return CapturePriority::Usual;
}

bool CaptureThreadCanBeRaised() {
    static const bool canBeRaised = [] {
        rlimit realtime{};
        if (geteuid() == 0 || (getrlimit(RLIMIT_RTPRIO, &realtime) == 0 &&
                               realtime.rlim_cur >= static_cast<rlim_t>(kRealtimePriority))) {
            return true;
        }
        const std::optional<RealtimeKitLimits> limits = RealtimeKitAsk();
        return limits && (limits->maxRealtimePriority >= 1 || limits->minNiceLevel < 0);
    }();
    return canBeRaised;
}

int32_t EncoderNiceStepsBesideCaptureThread() {
    constexpr int32_t kBesideUsualCapture = 5;
    return CaptureThreadCanBeRaised() ? 0 : kBesideUsualCapture;
}

ThreadStarter CapturePriorityThreadStarter(std::atomic<CapturePriority>* granted) {
    return [granted](std::function<void()> body) {
        return std::thread([granted, body = std::move(body)] {
            const CapturePriority priority = RaiseThisCaptureThread();
            if (granted != nullptr) {
                granted->store(priority);
            }
            body();
            // Thread ids are reused: the handler must not demote a stranger.
            pid_t self = gettid();
            realtimeThread.compare_exchange_strong(self, 0);
        });
    };
}

ThreadStarter ConversionHelperThreadStarter() {
    return [](std::function<void()> body) {
        return std::thread([body = std::move(body)] {
            const pid_t thread = gettid();
            if (!MakeRealtimeByItself(thread)) {
                RaiseNiceByItself(thread);
            }
            body();
        });
    };
}

}  // namespace kestrelia
