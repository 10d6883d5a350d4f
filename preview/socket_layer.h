// The few socket calls the preview's server makes, the same on POSIX and Winsock: a listener on
// the loopback address, non-blocking connections, a wait on many of them, and a pipe that wakes
// the wait from another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::preview {

// A socket, or on POSIX a pipe's end; kNoSocket when there is none.
using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Listens on 127.0.0.1 at port (0: one the system picks), non-blocking, no other socket
// sharing the port. kNoSocket with the reason in *error.
SocketHandle listen_loopback(int port, int* bound_port, std::string* error);
// A connection waiting on the listener, non-blocking and without Nagle's delay; kNoSocket when
// none waits.
SocketHandle accept_connection(SocketHandle listener);
void close_socket(SocketHandle s);
// Shuts the sending side, so the peer reads the end of the answers.
void shutdown_sending(SocketHandle s);

enum class IoResult { kDone, kWouldBlock, kClosed };
// At most size bytes; *done is how many moved (kDone only). kClosed: the peer ended its side or
// the connection failed.
IoResult receive_some(SocketHandle s, char* data, size_t size, size_t* done);
IoResult send_some(SocketHandle s, const char* data, size_t size, size_t* done);

struct Waited {
    SocketHandle socket = kNoSocket;
    bool want_read = false, want_write = false;
    bool readable = false, writable = false;  // also set when the socket failed or closed
};
// Waits until one of them is ready or timeout_ms passes.
void wait_sockets(std::vector<Waited>* sockets, int timeout_ms);

// Wakes wait_sockets from any thread: wake() makes read_end() readable until drain().
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool ok() const { return read_ != kNoSocket; }
    SocketHandle read_end() const { return read_; }
    void wake();
    void drain();

private:
    SocketHandle read_ = kNoSocket, write_ = kNoSocket;
};

}  // namespace kv::preview
