#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace kestrelia::test_support {

// A TCP port on 127.0.0.1 that misbehaves in one way, for the failures a
// real HTTP server does not make on request.
class LoopbackPeer {
  public:
    enum class Behaviour {
        Refuse,  // bound but not listening: every connection is refused
        HangUp,  // reads the request, then closes without a word
        Silent,  // reads the request, then sends nothing until destroyed
    };

    explicit LoopbackPeer(Behaviour behaviour);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // 0 when the socket could not be set up.
    int port() const { return port_; }
    std::u16string url(const std::string& path) const;
    // The head of the last request read, or empty.
    std::string lastRequest() const;
    int connectionsAccepted() const { return accepted_.load(); }

  private:
    void serve();  // the peer's own thread

    Behaviour behaviour_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};  // set by the owner, read by serve()
    std::atomic<int> accepted_{0};       // written by serve(), read by the owner
    mutable std::mutex requestMutex_;
    std::string lastRequest_;  // guarded by requestMutex_
    std::thread thread_;
};

}  // namespace kestrelia::test_support
