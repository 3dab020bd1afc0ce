/*
 * Runs a Python script as a child process and learns its port from the first line it prints. Start
 * passes the child a pipe as standard output and reads that line within 60 s. Stop ends and reaps
 * the child, then closes the pipe; the destructor calls it too, so a child that gave no port line
 * is also ended.
 */
#include "platform/tests/support/ScriptServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/TestSupport.h"

extern char** environ;

namespace TestSupport {

ScriptServer::~ScriptServer()
{
    Stop();
}

bool ScriptServer::Start(const std::string& script, const std::vector<std::string>& arguments)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << script;
        return false;
    }
    std::vector<std::string> words{"python3", script};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard output loses the close-on-exec flag, so the child keeps just that one;
    // once the parent closes its own, the script's end reads as end of file.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    const int spawned = ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    m_stdout = pipe[0];
    if (spawned != 0) {
        m_pid = -1;
        ADD_FAILURE() << "python3 cannot be started for " << script;
        return false;
    }
    const std::string line =
        ReadLineBefore(m_stdout, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    if (line.rfind("PORT ", 0) != 0) {
        ADD_FAILURE() << script << " gave no port line";
        return false;
    }
    // "PORT 8080" gives 8080: the prefix is five characters long.
    m_port = std::stoi(line.substr(5));
    return true;
}

void ScriptServer::Stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Forgotten once reaped, so a second Stop cannot signal a process that got the same id.
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        ::close(m_stdout);
        m_stdout = -1;
    }
}

} // namespace TestSupport
