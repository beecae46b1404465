/*
 * Runs a private pulseaudio daemon as a child process for one test. Start writes a startup script
 * into the folder, builds the argument and environment arrays before forking, and the child only
 * redirects its output to server.log and execs. The parent then polls every 20 ms for the socket
 * file until it appears, the child ends, or 30 seconds pass. The object keeps the process id and
 * the socket path, and its destructor stops the child.
 */
#include "pulse_test_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace kestrelia::test_support {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Compares only the prefix's length, so "XDG_" drops every variable that begins with it.
bool StartsWithAny(const char* entry, std::initializer_list<const char*> prefixes) {
    for (const char* prefix : prefixes) {
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

// The server's own environment, made before fork: a private home and
// runtime folder, and neither a display nor a session bus that it could
// try to reach or start.
std::vector<std::string> ServerEnvironment(const std::filesystem::path& folder) {
    std::vector<std::string> entries;
    // Copies this process's environment except the home, XDG, display, D-Bus and PulseAudio
    // variables, which are then set to private values.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!StartsWithAny(*entry, {"HOME=", "XDG_", "DISPLAY=", "DBUS_", "PULSE_"})) {
            entries.emplace_back(*entry);
        }
    }
    entries.push_back("HOME=" + (folder / "home").string());
    entries.push_back("XDG_RUNTIME_DIR=" + (folder / "runtime").string());
    // Points the session bus at a path inside the folder that Start does not create.
    entries.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string());
    return entries;
}

// The pointers point into the strings, so the vector passed in must outlive them and must not
// change size; the trailing null ends the array as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::unique_ptr<PulseTestServer> PulseTestServer::Start(
    const std::filesystem::path& folder, const std::vector<std::string>& moduleLines) {
    // Failures here are not reported at once; a server that cannot start shows up later as a
    // missing socket or an ended child.
    std::error_code ignored;
    std::filesystem::create_directories(folder / "home", ignored);
    std::filesystem::create_directories(folder / "runtime", ignored);
    // The runtime folder is restricted to its owner.
    std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all, ignored);
    const std::filesystem::path socket = folder / "native";
    const std::filesystem::path script = folder / "server.pa";
    {
        std::ofstream out(script);
        for (const std::string& line : moduleLines) {
            out << line << '\n';
        }
        // Last, so that a client that gets in finds every module loaded.
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string()
            << '\n';
    }
    // -n skips the default startup script and -F runs the one written above.
    std::vector<std::string> arguments = {"pulseaudio",          "-n",
                                          "--daemonize=no",      "--exit-idle-time=-1",
                                          "--use-pid-file=no",   "--realtime=no",
                                          "--high-priority=no",  "--disable-shm=yes",
                                          "--log-target=stderr", "-F",
                                          script.string()};
    // Built before fork, so that after fork the child only calls open, dup2, exec and _exit.
    std::vector<std::string> environment = ServerEnvironment(folder);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string logPath = (folder / "server.log").string();

    const pid_t pid = fork();
    if (pid < 0) {
        return nullptr;
    }
    if (pid == 0) {
        // The server must not outlive a test process that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvpe("pulseaudio", argv.data(), envp.data());
        // Reached only when exec fails; _exit leaves without running exit handlers or flushing
        // buffers copied from the parent.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // The socket file exists only once the last module line has run.
    while (!std::filesystem::exists(socket, ignored)) {
        if (ChildHasEnded(pid)) {
            return nullptr;  // it died first; its log tells why
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // A server still starting at the deadline is stopped, so none is left behind.
            StopChild(pid);
            return nullptr;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PulseTestServer>(new PulseTestServer(pid, socket));
}

PulseTestServer::~PulseTestServer() {
    StopChild(pid_);
}

}  // namespace kestrelia::test_support
