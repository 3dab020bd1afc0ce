/*
 * Runs the renderer as a child process whose two output streams share one pipe, and turns the text
 * from that pipe into progress calls and a short tail of messages. RunRayTracer builds the
 * arguments, spawns the child, then alternates between the cancel flag and the pipe until a read
 * finds the end, and only then reaps the child for its exit code. ParseRayTracerProgress sorts the
 * lines: status lines go to the callback, other non-empty ones into the tail.
 */
#include "platform/RayTracer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Text.h"

extern char** environ;

namespace Platform {

// done and total are written only on success, and total is then above 0, so a callback may divide
// by it. "Rendered 500 of 2000 pixels" gives 500 and 2000, also with other text in front.
bool ParseRayTracerProgress(const std::string& line, long& done, long& total)
{
    const std::size_t at = line.find("Rendered ");
    if (at == std::string::npos)
        return false;
    long d = 0, t = 0;
    if (std::sscanf(line.c_str() + at, "Rendered %ld of %ld pixels", &d, &t) != 2 || t <= 0)
        return false;
    done = d;
    total = t;
    return true;
}

RayTraceResult RunRayTracer(const RayTraceJob& job)
{
    RayTraceResult result;
    const char* custom = std::getenv("HABIRO_POVRAY");
    const std::string program = custom && *custom ? custom : "povray";
    std::vector<std::string> args{program};
    for (const std::string& option : job.options)
        args.push_back(ToFsPath(option));
    args.push_back("-D"); // no preview window
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the child; the dup2 copies on 1 and 2 do
    // not inherit the flag and stay open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.messages = "pipe failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The status and the messages come on both streams; one pipe keeps their order.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const std::string folder = ToFsPath(job.workFolder);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that a stop reaches its helpers too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which kill(-pid, ...) below relies
    // on.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(),
                                     environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process held a write end, the read loop would never see the end of the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.messages = "cannot start " + program;
        return result;
    }
    result.started = true;

    std::string pending, tail;
    char buffer[4096];
    std::chrono::steady_clock::time_point stoppedAt;
    bool killed = false;
    for (;;) {
        // result.cancelled also ensures that SIGTERM goes out once and stoppedAt is set once;
        // reading goes on until the pipe closes.
        if (job.cancel && job.cancel->load() && !result.cancelled) {
            result.cancelled = true;
            stoppedAt = std::chrono::steady_clock::now();
            kill(-pid, SIGTERM);
        }
        // One that has not gone 3 s after being asked is killed.
        if (result.cancelled && !killed &&
            std::chrono::steady_clock::now() - stoppedAt > std::chrono::seconds(3)) {
            killed = true;
            kill(-pid, SIGKILL);
        }
        pollfd fd{pipeFds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // Status lines end in '\r' (rewritten in place) or '\n'.
        std::size_t end;
        // A read can stop in the middle of a line: "Rendered 5" stays in pending until "00 of 2000
        // pixels\r" completes it.
        while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            long done = 0, total = 0;
            if (ParseRayTracerProgress(line, done, total)) {
                if (job.onProgress)
                    job.onProgress(done, total);
            } else if (!line.empty()) {
                tail += line + "\n";
                if (tail.size() > 2000)
                    tail.erase(0, tail.size() - 2000);
            }
        }
    }
    close(pipeFds[0]);
    int status = 0;
    // A child ended by a signal has no exit status, so exitCode stays -1.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.messages = tail;
    return result;
}

} // namespace Platform
