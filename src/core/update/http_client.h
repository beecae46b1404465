#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/update/download_outcome.h"

namespace kestrelia {

// Lets the user-interface thread end a transfer that runs on another
// thread, even one blocked on a server that has stopped sending.
class CancelToken {
  public:
    // Any thread. Sets the flag, then breaks the call that blocks, if any.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Transfer thread: how to break its blocking call (for example by
    // closing the request handle). Cleared with an empty function before
    // what it refers to goes away; the two never run at the same time.
    void setInterrupt(std::function<void()> interrupt);

  private:
    std::atomic<bool> cancelled_{false};
    std::mutex interruptMutex_;
    std::function<void()> interrupt_;  // guarded by interruptMutex_
};

// Where the body of a download goes, as it arrives (transfer thread).
class DownloadSink {
  public:
    virtual ~DownloadSink() = default;
    // False when the bytes could not be stored; the transfer then fails.
    virtual bool write(const uint8_t* data, size_t sizeBytes) = 0;
    // Called once, after a download that may be installed: flushes and
    // closes what was written. False when the bytes may not all be stored.
    virtual bool finish() { return true; }
};

// Told after each piece (transfer thread); announcedBytes is 0 when the
// server gave no size.
class DownloadListener {
  public:
    virtual ~DownloadListener() = default;
    virtual void onProgress(uint64_t receivedBytes, uint64_t announcedBytes) = 0;
};

// What a reply to the update check may cost. A real reply is a few hundred
// bytes; without a bound a server's endless body ends in memory, and one
// that sends a byte every few seconds holds the check's thread for ever.
struct ReplyLimits {
    size_t maxBytes = 64 * 1024;
    std::chrono::milliseconds total{30'000};  // from the request to the last byte
};

// The platform's HTTP: WinHTTP on Windows, libcurl elsewhere.
class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // The body of a GET with the system proxy, whatever its status; empty
    // on any failure, and when the reply is longer than the client's
    // ReplyLimits or does not end within them.
    virtual std::string getText(const std::u16string& url) = 0;
    // Fetches url into sink, blocking until the transfer ends, fails, or is
    // cancelled; a cancel takes effect within about a second.
    virtual TransferResult download(const std::u16string& url, DownloadSink& sink,
                                    DownloadListener& listener, CancelToken& cancel) = 0;
};

// Downloads url into file on the calling thread, hashing what is stored,
// and decides whether the result may be installed; a file that cannot then
// be finished is a write failure.
DownloadOutcome RunDownload(HttpClient& client, const std::u16string& url,
                            const std::optional<Sha256Digest>& expectedDigest, DownloadSink& file,
                            DownloadListener& listener, CancelToken& cancel);

}  // namespace kestrelia
