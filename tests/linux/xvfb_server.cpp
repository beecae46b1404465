/*
 * Starts a private Xvfb as a child process and learns its display number through a pipe, then
 * wraps the pid and ":N" in an XvfbServer whose destructor stops it. The steps run in order: the
 * pipe is made, the process forks, the child sets its parent-death signal, silences its output and
 * execs Xvfb, and the parent closes its write end and reads the number. SharedXvfb keeps one
 * server for each screen and argument set for the life of the process.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "child_process.h"

namespace kestrelia::test_support {
namespace {

// This limit applies to each poll, and every byte that arrives starts the wait again.
constexpr int kStartTimeoutMs = 20'000;

// Reads the display number that Xvfb writes once it accepts connections;
// end of file means that it died first.
std::string ReadDisplayNumber(int fd) {
    std::string digits;
    pollfd waiting{fd, POLLIN, 0};
    // Collects one byte at a time and stops at a newline, end of file, a read error or a timeout.
    // The digits read so far are returned, possibly none; for example, "5\n" gives "5".
    while (poll(&waiting, 1, kStartTimeoutMs) == 1) {
        char c = 0;
        if (read(fd, &c, 1) != 1 || c == '\n') {
            break;
        }
        digits += c;
    }
    return digits;
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::Start(const std::string& screen,
                                              const std::vector<std::string>& extraArguments) {
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of Xvfb after exec, so it holds only the copy made by dup
    // below.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return nullptr;
    }
    if (pid == 0) {
        // The server must not outlive a test process that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int displayFd = dup(pipeFds[1]);  // without O_CLOEXEC: Xvfb inherits it
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        std::vector<std::string> arguments = {"Xvfb",      "-displayfd", std::to_string(displayFd),
                                              "-screen",   "0",          screen,
                                              "-nolisten", "tcp",        "-noreset"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // execvp searches PATH. If it fails, _exit(127) closes the child's copies of the pipe, so
        // the parent reads end of file.
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // The parent's own write end must be closed, otherwise end of file never arrives and a dead
    // server would only be noticed at the timeout.
    close(pipeFds[1]);
    const std::string number = ReadDisplayNumber(pipeFds[0]);
    close(pipeFds[0]);
    // An empty number means the server died, never ran or timed out.
    if (number.empty()) {
        StopChild(pid);
        return nullptr;
    }
    return std::unique_ptr<XvfbServer>(new XvfbServer(pid, ":" + number));
}

XvfbServer::~XvfbServer() {
    if (StopChild(pid_)) {
        return;
    }
    // Killed, it left its lock and socket behind; the next server would
    // skip this display number for nothing.
    const std::string number = displayName_.substr(1);
    // displayName_ is ":N", so for ":5" this removes /tmp/.X5-lock and /tmp/.X11-unix/X5.
    unlink(("/tmp/.X" + number + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    std::fprintf(stderr, "Xvfb %s did not end on SIGTERM and was killed\n", displayName_.c_str());
}

const XvfbServer* SharedXvfb(const std::string& screen,
                             const std::vector<std::string>& extraArguments) {
    // The key is the extra arguments followed by the screen. The map is destroyed at process exit,
    // and its unique_ptrs stop each server then. A failed start stores null, so the next call
    // tries again.
    static std::map<std::vector<std::string>, std::unique_ptr<XvfbServer>> servers;
    std::vector<std::string> key = extraArguments;
    key.push_back(screen);
    std::unique_ptr<XvfbServer>& server = servers[key];
    if (!server) {
        server = XvfbServer::Start(screen, extraArguments);
    }
    return server.get();
}

}  // namespace kestrelia::test_support
