#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kestrelia::test_support {
namespace {

// The poll timeout limits how long serve() can take to notice stopping_, so the destructor's join
// waits at most about this long per wait.
constexpr int kPollMs = 50;

// Waits for fd to be readable, giving up when stopping is set.
bool WaitReadable(int fd, const std::atomic<bool>& stopping) {
    // A timeout and a poll error are treated alike here: both loop back and recheck stopping_, so
    // only readiness returns true.
    while (!stopping.load()) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, kPollMs) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

LoopbackPeer::LoopbackPeer(Behaviour behaviour) : behaviour_(behaviour) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // sin_port is left at 0, so bind takes any free port and getsockname reads back the one
    // chosen. On any failure port_ stays 0, which port() reports as the failure.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    // Refuse binds the socket but never listens, so a client's connect to this port is refused,
    // and no thread is started.
    if (behaviour_ != Behaviour::Refuse) {
        if (listen(socket_, 8) != 0) {
            port_ = 0;
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
}

LoopbackPeer::~LoopbackPeer() {
    stopping_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        close(socket_);
    }
}

std::u16string LoopbackPeer::url(const std::string& path) const {
    // Each char is copied into one char16_t.
    const std::string text = "http://127.0.0.1:" + std::to_string(port_) + path;
    return std::u16string(text.begin(), text.end());
}

std::string LoopbackPeer::lastRequest() const {
    const std::lock_guard<std::mutex> lock(requestMutex_);
    return lastRequest_;
}

void LoopbackPeer::serve() {
    std::vector<int> held;
    // The loop ends only when stopping_ is set, because WaitReadable returns false only then; a
    // failed accept just waits again.
    while (WaitReadable(socket_, stopping_)) {
        const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        accepted_.fetch_add(1);
        std::string request;
        char buffer[4096];
        // Reading stops at the end of the head, when the client closes, on a recv error, or when
        // stopping; a partial head is still recorded.
        while (request.find("\r\n\r\n") == std::string::npos &&
               WaitReadable(connection, stopping_)) {
            const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(got));
        }
        {
            const std::lock_guard<std::mutex> lock(requestMutex_);
            lastRequest_ = request;
        }
        if (behaviour_ == Behaviour::HangUp) {
            close(connection);
        } else {
            // Silent keeps every connection open until serve() returns, so the client sees neither
            // a reply nor a close while the peer lives.
            held.push_back(connection);
        }
    }
    for (const int connection : held) {
        close(connection);
    }
}

}  // namespace kestrelia::test_support
