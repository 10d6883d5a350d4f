#include "preview/socket_layer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kv::preview {

namespace {

#ifdef _WIN32
using Native = SOCKET;
Native native(SocketHandle s) { return static_cast<Native>(s); }
bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool interrupted() { return WSAGetLastError() == WSAEINTR; }
bool set_non_blocking(Native s) {
    u_long yes = 1;
    return ioctlsocket(s, FIONBIO, &yes) == 0;
}
bool start_sockets() {
    // Counted by Winsock itself; one start per listener is never undone while the server lives.
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
#else
using Native = int;
Native native(SocketHandle s) { return static_cast<Native>(s); }
bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool interrupted() { return errno == EINTR; }
bool set_non_blocking(Native s) {
    const int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(s, F_SETFD, FD_CLOEXEC) == 0;
}
bool start_sockets() { return true; }
#endif

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

SocketHandle listen_loopback(int port, int* bound_port, std::string* error) {
    const std::string where = port == 0 ? "cannot listen on 127.0.0.1"
                                        : "cannot listen on 127.0.0.1 port " + std::to_string(port) + " (in use?)";
    if (!start_sockets()) {
        *error = where;
        return kNoSocket;
    }
    const Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == static_cast<Native>(kNoSocket)) {
        *error = where;
        return kNoSocket;
    }
#ifdef _WIN32
    // No other socket may share the port (Windows lets one with SO_REUSEADDR otherwise).
    BOOL yes = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    // SO_REUSEADDR only lets a restart take a port in TIME_WAIT; no SO_REUSEPORT, so another
    // process cannot take connections meant for us.
    int yes = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    sockaddr_in a = loopback(port);
    socklen_t length = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 || !set_non_blocking(s)) {
        close_socket(static_cast<SocketHandle>(s));
        *error = where;
        return kNoSocket;
    }
    *bound_port = ntohs(a.sin_port);
    return static_cast<SocketHandle>(s);
}

SocketHandle accept_connection(SocketHandle listener) {
    for (;;) {
        const Native c = ::accept(native(listener), nullptr, nullptr);
        if (c == static_cast<Native>(kNoSocket)) {
            if (interrupted()) continue;
            return kNoSocket;
        }
        if (!set_non_blocking(c)) {
            close_socket(static_cast<SocketHandle>(c));
            continue;
        }
        int yes = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
        return static_cast<SocketHandle>(c);
    }
}

void close_socket(SocketHandle s) {
    if (s == kNoSocket) return;
#ifdef _WIN32
    closesocket(native(s));
#else
    ::close(native(s));
#endif
}

void shutdown_sending(SocketHandle s) {
#ifdef _WIN32
    ::shutdown(native(s), SD_SEND);
#else
    ::shutdown(native(s), SHUT_WR);
#endif
}

IoResult receive_some(SocketHandle s, char* data, size_t size, size_t* done) {
    for (;;) {
        const auto n = ::recv(native(s), data, static_cast<int>(size), 0);
        if (n > 0) {
            *done = static_cast<size_t>(n);
            return IoResult::kDone;
        }
        if (n == 0) return IoResult::kClosed;
        if (interrupted()) continue;
        return would_block() ? IoResult::kWouldBlock : IoResult::kClosed;
    }
}

IoResult send_some(SocketHandle s, const char* data, size_t size, size_t* done) {
#ifdef MSG_NOSIGNAL
    const int flags = MSG_NOSIGNAL;  // a peer gone is an error here, not a signal that ends us
#else
    const int flags = 0;
#endif
    for (;;) {
        const auto n = ::send(native(s), data, static_cast<int>(size), flags);
        if (n >= 0) {
            *done = static_cast<size_t>(n);
            return IoResult::kDone;
        }
        if (interrupted()) continue;
        return would_block() ? IoResult::kWouldBlock : IoResult::kClosed;
    }
}

void wait_sockets(std::vector<Waited>* sockets, int timeout_ms) {
#ifdef _WIN32
    std::vector<WSAPOLLFD> fds(sockets->size());
#else
    std::vector<pollfd> fds(sockets->size());
#endif
    for (size_t i = 0; i < fds.size(); ++i) {
        const Waited& w = (*sockets)[i];
        fds[i].fd = native(w.socket);
        fds[i].events = static_cast<short>((w.want_read ? POLLIN : 0) | (w.want_write ? POLLOUT : 0));
        fds[i].revents = 0;
    }
#ifdef _WIN32
    const int n = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
#else
    const int n = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms);
#endif
    for (size_t i = 0; i < fds.size(); ++i) {
        Waited& w = (*sockets)[i];
        const short r = n > 0 ? fds[i].revents : 0;
        const bool failed = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        w.readable = w.want_read && ((r & POLLIN) != 0 || failed);
        w.writable = w.want_write && ((r & POLLOUT) != 0 || failed);
    }
}

Waker::Waker() {
#ifdef _WIN32
    // Winsock has no pipes to wait on: a loopback connection to ourselves, checked to be ours.
    int port = 0;
    std::string error;
    const SocketHandle listener = listen_loopback(0, &port, &error);
    if (listener == kNoSocket) return;
    const Native w = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(port);
    if (w != INVALID_SOCKET && ::connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        sockaddr_in mine{}, theirs{};
        int mine_length = sizeof mine, theirs_length = sizeof theirs;
        getsockname(w, reinterpret_cast<sockaddr*>(&mine), &mine_length);
        for (int tries = 0; tries < 100 && read_ == kNoSocket; ++tries) {
            const Native r = ::accept(native(listener), reinterpret_cast<sockaddr*>(&theirs), &theirs_length);
            if (r == INVALID_SOCKET) {
                Sleep(1);
                continue;
            }
            if (theirs.sin_port == mine.sin_port && set_non_blocking(r)) {
                read_ = static_cast<SocketHandle>(r);
                write_ = static_cast<SocketHandle>(w);
            } else {
                closesocket(r);
            }
        }
    }
    if (read_ == kNoSocket && w != INVALID_SOCKET) closesocket(w);
    close_socket(listener);
    if (write_ != kNoSocket) set_non_blocking(native(write_));
#else
    int ends[2];
    if (pipe(ends) != 0) return;
    if (!set_non_blocking(ends[0]) || !set_non_blocking(ends[1])) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    read_ = ends[0];
    write_ = ends[1];
#endif
}

Waker::~Waker() {
    close_socket(read_);
    close_socket(write_);
}

void Waker::wake() {
    const char byte = 1;
    // A full pipe already wakes the waiter.
#ifdef _WIN32
    ::send(native(write_), &byte, 1, 0);
#else
    [[maybe_unused]] const auto n = ::write(native(write_), &byte, 1);
#endif
}

void Waker::drain() {
    char bytes[256];
#ifdef _WIN32
    while (::recv(native(read_), bytes, sizeof bytes, 0) > 0) {
    }
#else
    while (::read(native(read_), bytes, sizeof bytes) > 0) {
    }
#endif
}

}  // namespace kv::preview
