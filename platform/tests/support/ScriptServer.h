#pragma once
// A loopback server of a test's own, written as a Python script: started as a child
// process that prints "PORT <n>" once it listens, stopped with SIGTERM.
//
// Owned by the test's stack frame or fixture; the destructor stops the process.
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

class ScriptServer {
public:
    ScriptServer() = default;
    ~ScriptServer();
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Runs `python3 script arguments...` and waits (10 s at most) for its port line.
    // False, with the reason added as a test failure, when none comes.
    bool Start(const std::string& script, const std::vector<std::string>& arguments = {});
    int Port() const { return m_port; }
    // "127.0.0.1:<port>".
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    void Stop();

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_port = 0;
};

} // namespace TestSupport
