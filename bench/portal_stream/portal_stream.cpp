// kestrelia-portal-stream COMMAND [ARGUMENT]...
//
// Opens a ScreenCast portal session as kestrelia-record does, then runs
// COMMAND with "{fd}" and "{node}" in its arguments replaced by the
// PipeWire remote's descriptor (inherited) and the stream's node, for
// example gst-launch-1.0 pipewiresrc fd={fd} path={node} ! ... The session
// lasts until COMMAND ends. SIGINT and SIGTERM are passed on to COMMAND.
// At the end it prints to standard error COMMAND's own CPU seconds and peak
// resident memory, "command cpu_s=S peak_kib=K", so that a benchmark counts
// the pipeline without this helper, and exits with COMMAND's status.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "linux/portal/screencast_portal.h"

namespace {

volatile sig_atomic_t childPid = 0;

void PassOn(int signal) {
    if (childPid > 0) {
        kill(childPid, signal);
    }
}

std::string Replaced(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrelia-portal-stream COMMAND [ARGUMENT]...\n");
        return 2;
    }
    kestrelia::ScreenCastPortal portal;
    if (portal.start(std::string()) != kestrelia::CaptureError::Ok) {
        std::fprintf(stderr, "kestrelia-portal-stream: the portal session did not start\n");
        return 1;
    }
    kestrelia::UniqueFd remote = portal.takePipeWireRemote();
    const int fd = remote.get();
    // The command inherits the remote; this process keeps the session.
    if (fcntl(fd, F_SETFD, 0) < 0) {
        std::perror("kestrelia-portal-stream: fcntl");
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(Replaced(Replaced(argv[i], "{fd}", std::to_string(fd)), "{node}",
                                     std::to_string(portal.nodeId())));
    }
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);

    struct sigaction action {};
    action.sa_handler = PassOn;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("kestrelia-portal-stream: fork");
        return 1;
    }
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(pointers[0], pointers.data());
        std::perror("kestrelia-portal-stream: exec");
        _exit(127);
    }
    childPid = pid;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("kestrelia-portal-stream: wait4");
            return 1;
        }
    }
    const double cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr, "command cpu_s=%.3f peak_kib=%ld\n", cpuS, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
