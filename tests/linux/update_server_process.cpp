/*
 * Runs the update server script as a child process and waits for it to write its chosen port into
 * a file in an owned scratch folder. The child is stopped on destruction. url builds addresses
 * from that port, and setReply rewrites the reply file named on the server's command line.
 */
#include "update_server_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "child_process.h"

namespace kestrelia::test_support {
namespace {

constexpr auto kStartDeadline = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

int ReadPort(const std::string& portFile) {
    std::ifstream in(portFile);
    int port = 0;
    in >> port;
    // Zero means not yet: a missing or empty file fails the extraction.
    return in ? port : 0;
}

}  // namespace

std::unique_ptr<UpdateServerProcess> UpdateServerProcess::Start() {
    std::unique_ptr<UpdateServerProcess> server(new UpdateServerProcess());
    const std::string portFile = server->folder_.file("port");
    std::vector<std::string> arguments = {KESTRELIA_PYTHON, KESTRELIA_UPDATE_SERVER_SCRIPT,
                                          "--port-file",    portFile,
                                          "--reply-file",   server->folder_.file("reply.json")};
    // argv points into arguments, which must stay alive and unchanged until execv.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return nullptr;
    }
    if (pid == 0) {
        // The server must not outlive a test process that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit keeps the child from running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    server->pid_ = pid;
    // The port file is polled every 20 ms for up to 30 s.
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if ((server->port_ = ReadPort(portFile)) > 0) {
            return server;
        }
        // A server that exits before writing its port ends the wait early. pid_ is cleared so the
        // destructor does not stop an ended child.
        if (ChildHasEnded(pid)) {
            server->pid_ = -1;
            return nullptr;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // On timeout, the server object is destroyed here, and its destructor stops the child that is
    // still running.
    return nullptr;
}

UpdateServerProcess::~UpdateServerProcess() {
    if (pid_ > 0) {
        StopChild(pid_);
    }
}

std::u16string UpdateServerProcess::url(std::string_view path) const {
    const std::string text = "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    // Widened one byte per unit, which is exact for this ASCII text.
    return std::u16string(text.begin(), text.end());
}

void UpdateServerProcess::setReply(std::string_view bytes) const {
    // Replaced whole, so that a request never reads a half-written reply.
    const std::string partial = folder_.file("reply.partial");
    // The temporary stream is closed, flushing the bytes, before the rename runs.
    std::ofstream(partial, std::ios::binary).write(bytes.data(), std::ssize(bytes));
    std::rename(partial.c_str(), folder_.file("reply.json").c_str());
}

}  // namespace kestrelia::test_support
