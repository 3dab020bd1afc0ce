/*
 * Serves HTTP on a loopback port from one background thread, with one path sent so slowly that a
 * test can watch a client give up. The constructor binds and listens before it starts the thread,
 * so Host can be used as soon as the object exists. Serve accepts a connection, lets Answer read
 * one request and reply, and closes it before accepting the next, so a slow transfer holds up
 * other clients. The maps stay constant while the thread runs; the stop flag and the counters
 * shared with the test's thread are atomic.
 */
#include "web/tests/support/TrickleServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace WebTest {
namespace {

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed connection into an error return; otherwise SIGPIPE would end the whole test
// program.
bool SendAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

TrickleServer::TrickleServer(std::map<std::string, std::string> files, std::string slowPath,
                             std::chrono::milliseconds interval,
                             std::map<std::string, std::string> unsized)
    : m_files(std::move(files)), m_unsized(std::move(unsized)), m_slowPath(std::move(slowPath)),
      m_interval(interval)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the system picks a free one, and getsockname then
    // writes the chosen port back into `address`.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "the trickle server cannot listen";
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

TrickleServer::~TrickleServer()
{
    // The order matters: the thread must see the flag and be joined before the listener closes,
    // because Serve still polls that descriptor. In the slow loop the flag is seen after at most
    // one sleep of m_interval.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

std::string TrickleServer::Host() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void TrickleServer::Serve()
{
    while (!m_stop) {
        pollfd wait{m_listener, POLLIN, 0};
        // The 50 ms limit lets the loop look at m_stop even when no client connects.
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection);
        ::close(connection);
    }
}

void TrickleServer::Answer(int connection)
{
    std::string request;
    char buffer[1024];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers.
    while (request.find("\r\n\r\n") == std::string::npos && !m_stop) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // The path lies between the first two spaces: in "GET /a HTTP/1.1" start is 4, the next space
    // is at 6, and the two characters "/a" remain.
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    if (path == m_slowPath) {
        if (!SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n"
                                 "Connection: close\r\n\r\n"))
            return;
        // No count ends this loop: at the default 100 ms the announced 1048576 bytes would take
        // about 29 hours, so it ends by a hang-up or by the destructor.
        while (!m_stop) {
            if (!SendAll(connection, "7")) {
                m_hungUp = true;
                return;
            }
            // Counts bytes the system accepted for sending, not bytes the client read; a send just
            // after the client closed can still succeed, so the hang-up may show one byte later.
            ++m_slowBytes;
            std::this_thread::sleep_for(m_interval);
        }
        return;
    }
    if (const auto unsized = m_unsized.find(path); unsized != m_unsized.end()) {
        SendAll(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + unsized->second);
        return;
    }
    const auto file = m_files.find(path);
    if (file == m_files.end()) {
        SendAll(connection, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n"
                            "Connection: close\r\n\r\nnot found");
        return;
    }
    SendAll(connection,
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file->second.size()) +
                "\r\nConnection: close\r\n\r\n" + file->second);
}

} // namespace WebTest
