#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrelia::test_support {

// A private Xvfb for one test process. -displayfd lets the server pick a
// free display number, so tests run side by side and never touch the
// user's display.
class XvfbServer {
  public:
    // screen as "WIDTHxHEIGHTxDEPTH"; extraArguments such as
    // {"-extension", "MIT-SHM"}. Null when the server does not come up.
    static std::unique_ptr<XvfbServer> Start(const std::string& screen,
                                             const std::vector<std::string>& extraArguments = {});

    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // For XOpenDisplay, ":N".
    const std::string& displayName() const { return displayName_; }

  private:
    XvfbServer(pid_t pid, std::string displayName)
        : pid_(pid), displayName_(std::move(displayName)) {}

    pid_t pid_;
    std::string displayName_;
};

// One server of each kind for the whole test process, started on first use
// and stopped when the process ends. Tests that change the server's
// configuration start their own instead. Null when it does not come up.
const XvfbServer* SharedXvfb(const std::string& screen,
                             const std::vector<std::string>& extraArguments = {});

}  // namespace kestrelia::test_support
