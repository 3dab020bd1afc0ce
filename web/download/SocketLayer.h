#pragma once
// A small socket layer of blocking operations with time-outs, for the program's own
// HTTP downloader (HttpDownload.h). Sockets are non-blocking underneath; every call
// waits for the readiness it needs with poll() up to its time-out in milliseconds.
//
// Any thread; a socket is used by one thread at a time. Failures return -1 and leave
// the error (an errno value; ETIMEDOUT for a time-out) in the calling thread's
// last-error slot.
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace SocketLayer {

int LastError();
void SetLastError(int error);

// Start-up and clean-up of the socket system: nothing to do here, kept for the callers
// that pair them. The downloader relies on the program's start-up and calls neither.
int Startup();
void Cleanup();

// New non-blocking sockets; -1 on failure.
int CreateTcpSocket();
int CreateUdpSocket();
// Closes at once, dropping what was not sent (the downloader's way).
void CloseHard(int socket);
// Shuts sending down, then reads whatever still comes (waiting up to 4000 ms each
// time) until the peer closes or nothing more arrives, then closes.
void CloseGraceful(int socket);

// 0 when connected within the time-out.
int Connect(int socket, const sockaddr_in& address, int timeoutMs);
// Sends all `size` bytes; the count sent, or -1 (a time-out is ETIMEDOUT).
int Send(int socket, const char* data, int size, int timeoutMs);
// Receives what is there, at most `size` bytes: the count, 0 when the peer has closed,
// or -1.
int Receive(int socket, char* data, int size, int timeoutMs);

// A dotted address as it is, otherwise the first IPv4 address of the name; -1 when
// there is none (the address is in network order).
int Resolve(const std::string& host, in_addr* address);

int Bind(int socket, std::uint16_t port);
int Listen(int socket, int backlog);
// The accepted (non-blocking) socket, or -1.
int Accept(int socket, int timeoutMs);
int SendTo(int socket, const char* data, int size, const sockaddr_in& to, int timeoutMs);
int ReceiveFrom(int socket, char* data, int size, sockaddr_in* from, int timeoutMs);

// A ring buffer over a socket, filled with the receive time-out. Borrowed socket.
class CBufferedReader {
public:
    CBufferedReader(int socket, std::size_t capacity, int timeoutMs);

    // The next byte (0..255), or -1 on failure or when the peer has closed.
    int ReadByte();
    // Up to `size` bytes (what is buffered, else one fill): the count, 0 at the peer's
    // close, -1 on failure.
    int Read(char* data, int size);
    // A line up to LF (a CR before it is dropped) or until `maxSize` bytes were taken;
    // *ended tells which. -1 on failure or close before any byte.
    int ReadLine(std::string& line, std::size_t maxSize, bool* ended);

private:
    bool Fill();

    int m_socket;
    int m_timeoutMs;
    std::vector<char> m_buffer;
    std::size_t m_start = 0; // first unread byte
    std::size_t m_count = 0; // unread bytes
};

// SOCKS messages (RFC 1928, RFC 1929, SOCKS4 and 4a). Ports in host order.
std::string Socks4Request(std::uint16_t port, in_addr address, const std::string& userId);
std::string Socks4aRequest(std::uint16_t port, const std::string& host, const std::string& userId);
std::string Socks5Methods(bool withUserPassword);
std::string Socks5UserPassword(const std::string& user, const std::string& password);
std::string Socks5ConnectAddress(in_addr address, std::uint16_t port);
std::string Socks5ConnectName(const std::string& host, std::uint16_t port);
// The 8-byte SOCKS4 reply: granted is code 90.
bool Socks4Granted(const unsigned char* reply);
// The 2-byte method reply: version 5 and a method 0 to 3 (in *method).
bool Socks5MethodAccepted(const unsigned char* reply, int* method);
// The 2-byte user/password reply: status 0.
bool Socks5AuthSucceeded(const unsigned char* reply);
// The first 4 bytes of the connect reply: version 5, reply code 0.
bool Socks5ConnectSucceeded(const unsigned char* reply);

} // namespace SocketLayer
