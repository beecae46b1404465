#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "scratch_directory.h"

namespace kestrelia::test_support {

// The reference update server (tests/update_server) as a child process on
// 127.0.0.1 and the port it chose, for one test.
class UpdateServerProcess {
  public:
    // Null when the server does not report its port in time.
    static std::unique_ptr<UpdateServerProcess> Start();
    // Asks the server to stop, and kills it if it will not.
    ~UpdateServerProcess();
    UpdateServerProcess(const UpdateServerProcess&) = delete;
    UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by path.
    std::u16string url(std::string_view path) const;
    // What /api/version/latest answers from now on.
    void setReply(std::string_view bytes) const;

  private:
    UpdateServerProcess() = default;

    ScratchDirectory folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace kestrelia::test_support
