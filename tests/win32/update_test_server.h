#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelia::test_support {

// The reference update server that with_update_server.sh started for this
// test process.
class UpdateTestServer {
  public:
    // Fails the test when the process was not started by the wrapper.
    UpdateTestServer();

    // "http://127.0.0.1:<port>" followed by path.
    std::u16string url(std::u16string_view path) const;
    uint16_t port() const { return port_; }
    // What /api/version/latest answers from the next request on.
    void setReply(std::string_view bytes) const;
    // What /installer/file serves from the next request on: a copy of source.
    void setInstaller(const std::wstring& source) const;

  private:
    uint16_t port_ = 0;
    std::wstring replyFile_;
    std::wstring installerFile_;
};

}  // namespace kestrelia::test_support
