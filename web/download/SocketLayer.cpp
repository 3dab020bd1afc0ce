/*
 * Gives IPv4 sockets blocking behaviour with a time-out: an operation waits in poll() through
 * WaitFor for the readiness it needs, while the descriptor itself stays non-blocking. Errors from
 * the wait or the system call end up in one thread-local slot, to be read after a -1.
 * CBufferedReader sits on Receive and serves bytes, blocks and lines from one buffer, so a direct
 * Receive on the same socket would miss what it already holds. The SOCKS functions only build or
 * check message bytes; the caller sends and receives them.
 */
#include "web/download/SocketLayer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace SocketLayer {
namespace {

// Successful calls do not reset it, so the value has a meaning only right after a failure on the
// same thread.
thread_local int t_lastError = 0;

int Fail(int error)
{
    t_lastError = error;
    return -1;
}

// 1 ready, 0 time-out, -1 error.
int WaitFor(int socket, short events, int timeoutMs)
{
    pollfd wait{socket, events, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Fail(errno);
        if (ready == 0) {
            t_lastError = ETIMEDOUT;
            return 0;
        }
        // Also reached for POLLERR and POLLHUP, which poll() reports unasked; the caller's next
        // system call then meets the real error or the end of the stream.
        return 1;
    }
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// High byte first, as SOCKS wants it: port 8080 is 0x1F90 and gives the bytes 1F 90.
std::string PortBytes(std::uint16_t port)
{
    return {static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
}

// s_addr is already in network order, so its bytes are copied as they lie in memory.
std::string AddressBytes(in_addr address)
{
    return std::string(reinterpret_cast<const char*>(&address.s_addr), 4);
}

} // namespace

int LastError()
{
    return t_lastError;
}

void SetLastError(int error)
{
    t_lastError = error;
}

int Startup()
{
    return 0;
}

void Cleanup()
{
}

int CreateTcpSocket()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return s < 0 ? Fail(errno) : s;
}

int CreateUdpSocket()
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return s < 0 ? Fail(errno) : s;
}

void CloseHard(int socket)
{
    if (socket < 0)
        return;
    // Linger on with zero seconds makes close() discard unsent data and reset a TCP connection.
    linger hard{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(socket);
}

void CloseGraceful(int socket)
{
    if (socket < 0)
        return;
    ::shutdown(socket, SHUT_WR);
    char drain[256];
    while (WaitFor(socket, POLLIN, 4000) == 1) {
        const ssize_t got = ::recv(socket, drain, sizeof drain, 0);
        // Would-block after poll() is a false wake-up and waits again; 0 (the peer closed) or
        // another error ends the draining.
        if (got <= 0 && !(got < 0 && WouldBlock(errno)))
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

int Connect(int socket, const sockaddr_in& address, int timeoutMs)
{
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return 0;
    // EINPROGRESS is the normal answer of a non-blocking connect; poll() reports the end of the
    // attempt as writability.
    if (errno != EINPROGRESS)
        return Fail(errno);
    const int ready = WaitFor(socket, POLLOUT, timeoutMs);
    if (ready <= 0)
        return -1;
    // A refused connection also becomes writable, so only SO_ERROR tells the outcome: 0 for
    // connected, else the errno of the attempt.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error ? Fail(error) : 0;
}

// The time-out covers each wait, not the whole transfer. A failure after a partial send still
// answers -1, so the caller cannot learn how much went out.
int Send(int socket, const char* data, int size, int timeoutMs)
{
    int done = 0;
    while (done < size) {
        const int ready = WaitFor(socket, POLLOUT, timeoutMs);
        if (ready <= 0)
            return -1;
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
        // process by default; with it the call fails with EPIPE.
        const ssize_t sent = ::send(socket, data + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && WouldBlock(errno)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (sent < 0)
            return Fail(errno);
        if (sent == 0)
            break;
        done += static_cast<int>(sent);
    }
    return done;
}

int Receive(int socket, char* data, int size, int timeoutMs)
{
    for (;;) {
        const int ready = WaitFor(socket, POLLIN, timeoutMs);
        if (ready <= 0)
            return -1;
        const ssize_t got = ::recv(socket, data, size, 0);
        if (got < 0 && WouldBlock(errno)) {
            // The pause keeps a socket that polls ready but has nothing to read from spinning the
            // loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (got < 0)
            return Fail(errno);
        return static_cast<int>(got);
    }
}

int Resolve(const std::string& host, in_addr* address)
{
    if (::inet_pton(AF_INET, host.c_str(), address) == 1)
        return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // getaddrinfo answers codes of its own, not errno values, so a failed lookup is stored as
    // EHOSTUNREACH.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return Fail(EHOSTUNREACH);
    *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

int Bind(int socket, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0
                                                                                      : Fail(errno);
}

int Listen(int socket, int backlog)
{
    return ::listen(socket, backlog) == 0 ? 0 : Fail(errno);
}

int Accept(int socket, int timeoutMs)
{
    if (WaitFor(socket, POLLIN, timeoutMs) <= 0)
        return -1;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int accepted = ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return accepted < 0 ? Fail(errno) : accepted;
}

int SendTo(int socket, const char* data, int size, const sockaddr_in& to, int timeoutMs)
{
    if (WaitFor(socket, POLLOUT, timeoutMs) <= 0)
        return -1;
    const ssize_t sent = ::sendto(socket, data, size, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent < 0 ? Fail(errno) : static_cast<int>(sent);
}

// On a UDP socket 0 can be an empty datagram, and a datagram longer than `size` loses its tail.
int ReceiveFrom(int socket, char* data, int size, sockaddr_in* from, int timeoutMs)
{
    if (WaitFor(socket, POLLIN, timeoutMs) <= 0)
        return -1;
    socklen_t length = sizeof *from;
    const ssize_t got =
        ::recvfrom(socket, data, size, 0, reinterpret_cast<sockaddr*>(from), &length);
    return got < 0 ? Fail(errno) : static_cast<int>(got);
}

CBufferedReader::CBufferedReader(int socket, std::size_t capacity, int timeoutMs)
    : m_socket(socket), m_timeoutMs(timeoutMs), m_buffer(capacity)
{
}

bool CBufferedReader::Fill()
{
    // Called only when empty: the free space is contiguous from the start.
    m_start = 0;
    const int got =
        Receive(m_socket, m_buffer.data(), static_cast<int>(m_buffer.size()), m_timeoutMs);
    if (got <= 0)
        return false;
    m_count = static_cast<std::size_t>(got);
    return true;
}

int CBufferedReader::ReadByte()
{
    if (m_count == 0 && !Fill())
        return -1;
    // Going through unsigned char makes byte 0xFF 255, distinct from the -1 of a failure.
    const auto byte = static_cast<unsigned char>(m_buffer[m_start]);
    m_start = (m_start + 1) % m_buffer.size();
    --m_count;
    return byte;
}

int CBufferedReader::Read(char* data, int size)
{
    if (size <= 0)
        return 0;
    // Does the fill itself because Fill() merges close and failure into false, while callers here
    // need 0 and -1 apart.
    if (m_count == 0) {
        m_start = 0;
        const int got =
            Receive(m_socket, m_buffer.data(), static_cast<int>(m_buffer.size()), m_timeoutMs);
        if (got <= 0)
            return got;
        m_count = static_cast<std::size_t>(got);
    }
    int taken = 0;
    while (taken < size && m_count > 0) {
        // A run stops at the unread count, the end of the storage or the caller's room. With
        // capacity 8, start 6, count 2 and size 5 it is 2; the start wraps to 0 and 2 is returned.
        const std::size_t run =
            std::min({m_count, m_buffer.size() - m_start, static_cast<std::size_t>(size - taken)});
        std::copy_n(m_buffer.data() + m_start, run, data + taken);
        m_start = (m_start + run) % m_buffer.size();
        m_count -= run;
        taken += static_cast<int>(run);
    }
    return taken;
}

// The result counts consumed bytes, line end included: "OK\r\n" stores "OK" and returns 4, and a
// blank "\r\n" returns 2. When `maxSize` cuts a line, its rest stays for the next call.
int CBufferedReader::ReadLine(std::string& line, std::size_t maxSize, bool* ended)
{
    line.clear();
    *ended = false;
    std::size_t taken = 0;
    while (taken < maxSize) {
        const int byte = ReadByte();
        if (byte < 0)
            return taken == 0 ? -1 : static_cast<int>(taken);
        ++taken;
        if (byte == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            *ended = true;
            break;
        }
        line += static_cast<char>(byte);
    }
    return static_cast<int>(taken);
}

std::string Socks4Request(std::uint16_t port, in_addr address, const std::string& userId)
{
    return std::string("\x04\x01", 2) + PortBytes(port) + AddressBytes(address) + userId +
           std::string(1, '\0');
}

std::string Socks4aRequest(std::uint16_t port, const std::string& host, const std::string& userId)
{
    return std::string("\x04\x01", 2) + PortBytes(port) + std::string("\0\0\0\x01", 4) + userId +
           std::string(1, '\0') + host + std::string(1, '\0');
}

std::string Socks5Methods(bool withUserPassword)
{
    // The second byte counts the offered methods: 0 is no authentication, 2 is user and password.
    return withUserPassword ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
}

std::string Socks5UserPassword(const std::string& user, const std::string& password)
{
    // Each length travels in one byte, so longer texts are cut: 300 bytes become 255.
    const std::string u = user.substr(0, 255), p = password.substr(0, 255);
    return std::string(1, '\x01') + static_cast<char>(u.size()) + u + static_cast<char>(p.size()) +
           p;
}

std::string Socks5ConnectAddress(in_addr address, std::uint16_t port)
{
    return std::string("\x05\x01\x00\x01", 4) + AddressBytes(address) + PortBytes(port);
}

std::string Socks5ConnectName(const std::string& host, std::uint16_t port)
{
    const std::string name = host.substr(0, 255);
    return std::string("\x05\x01\x00\x03", 4) + static_cast<char>(name.size()) + name +
           PortBytes(port);
}

bool Socks4Granted(const unsigned char* reply)
{
    return reply[1] == 90;
}

// *method is written even on refusal: a reply of 5, 0xFF stores 255 and answers false.
bool Socks5MethodAccepted(const unsigned char* reply, int* method)
{
    *method = reply[1];
    return reply[0] == 5 && reply[1] <= 3;
}

bool Socks5AuthSucceeded(const unsigned char* reply)
{
    return reply[1] == 0;
}

bool Socks5ConnectSucceeded(const unsigned char* reply)
{
    return reply[0] == 5 && reply[1] == 0;
}

} // namespace SocketLayer
