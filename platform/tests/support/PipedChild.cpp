/*
 * Starts a child program with its standard output on a pipe, and later ends it and closes that
 * pipe. The caller holds the pid and the reading end between the two calls, and -1 in them means
 * there is no child.
 */
#include "platform/tests/support/PipedChild.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/tests/support/TestSupport.h"

extern char** environ;

namespace TestSupport {

int SpawnWithOutputPipe(const std::vector<std::string>& argv, const std::string& errorLog,
                        pid_t& pid)
{
    pid = -1;
    int out[2];
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 1 loses close-on-exec, so it alone survives into the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's writing end must be closed too, or a reader would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        pid = -1;
        return -1;
    }
    return out[0];
}

void EndWithOutputPipe(pid_t& pid, int& output, int signal, std::chrono::milliseconds grace)
{
    // Zero and negative pids address whole process groups in kill, so they stop here.
    if (pid <= 0)
        return;
    EndChild(pid, signal, grace);
    pid = -1;
    ::close(output);
    output = -1;
}

} // namespace TestSupport
