#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/update/http_client.h"

namespace kestrelia {

// Failures read as names in test messages.
inline void PrintTo(DownloadError error, std::ostream* out) {
    static const char* const kNames[] = {"None",          "InvalidUrl",      "SessionFailed",
                                         "ConnectFailed", "RequestFailed",   "NoResponse",
                                         "HttpStatus",    "CannotWriteFile", "NothingReceived",
                                         "Incomplete",    "ChecksumMismatch"};
    const auto index = static_cast<size_t>(error);
    *out << (index < std::size(kNames) ? kNames[index] : "DownloadError?");
}
inline void PrintTo(DownloadEnd end, std::ostream* out) {
    *out << (end == DownloadEnd::Succeeded ? "Succeeded"
             : end == DownloadEnd::Failed  ? "Failed"
                                           : "Cancelled");
}

}  // namespace kestrelia

namespace kestrelia::test_support {

// Keeps what arrives; refuses the write numbered failOnWrite (from 1) and,
// as a real file would, every one after it.
class MemorySink final : public DownloadSink {
  public:
    explicit MemorySink(int failOnWrite = std::numeric_limits<int>::max())
        : failOnWrite_(failOnWrite) {}
    bool write(const uint8_t* data, size_t sizeBytes) override {
        ++writes;
        if (writes >= failOnWrite_) {
            return false;
        }
        bytes.append(reinterpret_cast<const char*>(data), sizeBytes);
        return true;
    }

    std::string bytes;
    int writes = 0;

  private:
    int failOnWrite_;
};

class ProgressRecorder final : public DownloadListener {
  public:
    void onProgress(uint64_t receivedBytes, uint64_t announcedBytes) override {
        calls.emplace_back(receivedBytes, announcedBytes);
        lastReceivedBytes.store(receivedBytes);
    }

    // Read only after the transfer has returned.
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // For a test thread waiting while the transfer runs.
    std::atomic<uint64_t> lastReceivedBytes{0};
};

// Whatever proxy the machine names, these tests talk to 127.0.0.1 directly.
inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
}

// URLs that must fail without a connection to 127.0.0.1:port, though a
// client that guessed a scheme or mangled a character would reach it.
inline std::vector<std::u16string> UnfetchableUrls(int port) {
    const std::string hostPort = "127.0.0.1:" + std::to_string(port);
    std::vector<std::u16string> urls;
    for (const std::string& text :
         {std::string(), hostPort + "/api/version/latest", "//" + hostPort + "/api/version/latest",
          std::string("/api/version/latest"), std::string("http://"),
          "ftp://" + hostPort + "/api/version/latest", "file://" + hostPort + "/etc/passwd",
          std::string("file:///etc/passwd"), "http ://" + hostPort + "/"}) {
        urls.emplace_back(text.begin(), text.end());
    }
    const std::string valid = "http://" + hostPort + "/api/version/latest";
    const std::u16string valid16(valid.begin(), valid.end());
    urls.push_back(valid16 + u'\xD800');             // a lone surrogate
    urls.push_back(valid16 + u"\xDC00x");            // a lone second half
    urls.push_back(valid16 + std::u16string(1, 0));  // a NUL
    return urls;
}

}  // namespace kestrelia::test_support
