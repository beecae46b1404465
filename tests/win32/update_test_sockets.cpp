// winsock2.h must come before anything that includes windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "update_test_sockets.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrelia::test_support {

namespace {

// Binds a fresh TCP socket to 127.0.0.1 on a port the system picks.
SOCKET BindLoopback(uint16_t& port) {
    const SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (bound == INVALID_SOCKET) {
        ADD_FAILURE() << "socket: " << WSAGetLastError();
        return INVALID_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int addressBytes = sizeof(address);
    if (bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(bound, reinterpret_cast<sockaddr*>(&address), &addressBytes) != 0) {
        ADD_FAILURE() << "bind: " << WSAGetLastError();
        closesocket(bound);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return bound;
}

}  // namespace

WinsockSession::WinsockSession() {
    WSADATA data{};
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
}

WinsockSession::~WinsockSession() {
    WSACleanup();
}

RefusingPort::RefusingPort() : socket_(BindLoopback(port_)) {}

RefusingPort::~RefusingPort() {
    if (socket_ != INVALID_SOCKET) {
        closesocket(static_cast<SOCKET>(socket_));
    }
}

PlainHttpListener::PlainHttpListener() : listening_(BindLoopback(port_)) {
    if (listening_ == INVALID_SOCKET) {
        return;
    }
    if (listen(static_cast<SOCKET>(listening_), SOMAXCONN) != 0) {
        ADD_FAILURE() << "listen: " << WSAGetLastError();
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

PlainHttpListener::~PlainHttpListener() {
    if (listening_ != INVALID_SOCKET) {
        closesocket(static_cast<SOCKET>(listening_));  // makes the pending accept fail
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PlainHttpListener::serve() {
    constexpr std::string_view kReply =
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nplain";
    for (;;) {
        const SOCKET client = accept(static_cast<SOCKET>(listening_), nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            return;
        }
        // Whatever the client sent first (a request or a TLS hello) is not
        // looked at: the reply is the same.
        char received[4096];
        recv(client, received, sizeof(received), 0);
        send(client, kReply.data(), static_cast<int>(kReply.size()), 0);
        // Closing with unread bytes would reset the connection and could
        // discard the reply, so the client's bytes are drained until it
        // closes its side.
        shutdown(client, SD_SEND);
        while (recv(client, received, sizeof(received), 0) > 0) {
        }
        closesocket(client);
    }
}

}  // namespace kestrelia::test_support
