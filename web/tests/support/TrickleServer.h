#pragma once
// A loopback HTTP server for the slow-server cases: serves some paths whole and one
// path a byte at a time, and tells whether the client hung up on that one.
//
// One serving thread of its own, one connection at a time, each answer closing its
// connection. Made and destroyed by the test's thread; the counters may be read from
// any thread.
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace WebTest {

class TrickleServer {
public:
    // `files`: path → body served whole (any other path answers 404); `unsized`: the
    // same, without a Content-Length (the end of the body is the connection's close).
    // `slowPath` is announced with a Content-Length of 1 MiB and sent one byte per
    // `interval`.
    TrickleServer(std::map<std::string, std::string> files, std::string slowPath,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                  std::map<std::string, std::string> unsized = {});
    ~TrickleServer();
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    // "127.0.0.1:<port>".
    std::string Host() const;
    // Bytes of the slow body sent so far, and whether a client closed a slow transfer.
    int SlowBytesSent() const { return m_slowBytes; }
    bool SlowClientHungUp() const { return m_hungUp; }

private:
    void Serve();
    void Answer(int connection);

    const std::map<std::string, std::string> m_files;
    const std::map<std::string, std::string> m_unsized;
    const std::string m_slowPath;
    const std::chrono::milliseconds m_interval;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_slowBytes{0};
    std::atomic<bool> m_hungUp{false};
    std::thread m_thread;
};

} // namespace WebTest
