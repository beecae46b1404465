#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrelia::test_support {

// A private PulseAudio server for one test: its own socket, HOME and runtime
// folder inside `folder`, no D-Bus, no session, anonymous clients. Stopped
// by its process id when the object goes.
class PulseTestServer {
  public:
    // moduleLines: "load-module ..." lines run before the server starts
    // listening. Null when it does not come up.
    static std::unique_ptr<PulseTestServer> Start(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& moduleLines);
    ~PulseTestServer();

    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // For PULSE_SERVER: "unix:<socket path>".
    std::string address() const { return "unix:" + socket_.string(); }

  private:
    PulseTestServer(pid_t pid, std::filesystem::path socket)
        : pid_(pid), socket_(std::move(socket)) {}

    pid_t pid_;
    std::filesystem::path socket_;
};

}  // namespace kestrelia::test_support
