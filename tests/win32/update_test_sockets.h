#pragma once

#include <cstdint>
#include <thread>

namespace kestrelia::test_support {

// Winsock for the lifetime of the object.
class WinsockSession {
  public:
    WinsockSession();
    ~WinsockSession();
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
};

// A port on 127.0.0.1 that nobody listens on: held bound, so that no other
// process takes it while the test runs, but never listening, so that every
// connection is refused at once.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t port() const { return port_; }

  private:
    WinsockSession winsock_;
    uint16_t port_ = 0;  // before socket_, whose binding fills it
    uintptr_t socket_;   // a SOCKET, kept out of this header with winsock2.h
};

// A server on 127.0.0.1 that answers every connection, whatever it sends
// first, with a plain-text HTTP reply of body "plain" and closes it. A
// client that speaks TLS to it gets no valid handshake.
class PlainHttpListener {
  public:
    PlainHttpListener();
    ~PlainHttpListener();  // stops accepting and joins the thread
    PlainHttpListener(const PlainHttpListener&) = delete;
    PlainHttpListener& operator=(const PlainHttpListener&) = delete;

    uint16_t port() const { return port_; }

  private:
    void serve();  // the listener's own thread

    WinsockSession winsock_;
    uint16_t port_ = 0;    // before listening_, whose binding fills it
    uintptr_t listening_;  // a SOCKET; closed by the destructor to end serve()
    std::thread thread_;
};

}  // namespace kestrelia::test_support
