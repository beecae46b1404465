#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace kestrelia::test_support {
namespace {

// Blocks until the child has ended or timeout has passed; true when it ended.
// A pidfd becomes readable when its process ends, so no polling loop;
// without pidfds (kernels before 5.3) there is no grace period.
bool EndsWithin(pid_t pid, std::chrono::milliseconds timeout) {
    // Through syscall: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        return ChildHasEnded(pid);
    }
    pollfd ended{pidFd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&ended, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    close(pidFd);
    return ready > 0;
}

}  // namespace

bool ChildHasEnded(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

bool StopChild(pid_t pid, std::chrono::milliseconds gracePeriod) {
    kill(pid, SIGTERM);
    if (EndsWithin(pid, gracePeriod)) {
        waitpid(pid, nullptr, 0);
        return true;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace kestrelia::test_support
