#include "child_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace kestrelia::test_support {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

bool ChildHasEnded(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

bool StopChild(pid_t pid, std::chrono::milliseconds gracePeriod) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + gracePeriod;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ChildHasEnded(pid)) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace kestrelia::test_support
