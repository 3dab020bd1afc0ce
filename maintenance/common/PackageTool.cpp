#include "maintenance/common/PackageTool.h"

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/CLocale.h"
#include "platform/Text.h"

extern char** environ;

namespace Maintenance {
namespace {

// The program that runs apt-get with the administrator's rights.
std::string PrivilegeProgram()
{
    const char* replaced = std::getenv("HABIRO_PACKAGE_TOOL");
    if (replaced && *replaced)
        return Platform::FromFsPath(replaced);
    return "/usr/bin/pkexec";
}

} // namespace

std::vector<std::string> InstallCommand(const std::string& packageFile)
{
    return {PrivilegeProgram(), "/usr/bin/apt-get", "install", "-y", packageFile};
}

std::vector<std::string> RemoveCommand(const std::string& packageName)
{
    return {PrivilegeProgram(), "/usr/bin/apt-get", "remove", "-y", packageName};
}

namespace {

// Starts `command` with its standard error going to a pipe; the child and the pipe's
// reading end, or -1 when the program could not be started.
pid_t SpawnWithErrorPipe(const std::vector<std::string>& command, int& errorOut)
{
    const std::string program = Platform::ToFsPath(command.front());
    std::vector<std::string> arguments{program};
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments.push_back(Platform::ToUtf8(command[i]));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::access(program.c_str(), X_OK) != 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        return -1;
    }
    errorOut = errorPipe[0];
    return child;
}

// Reads all that `fd` holds now, passes it on to our standard error and keeps its end in
// `tail`; false once the writers have closed it.
bool PassOnWhatCame(int fd, std::string& tail)
{
    constexpr std::size_t kKept = 4096;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(STDERR_FILENO, buffer + written, got - written);
            if (n <= 0)
                break;
            written += n;
        }
        tail.append(buffer, static_cast<std::size_t>(got));
        if (tail.size() > 2 * kKept)
            tail.erase(0, tail.size() - kKept);
    }
}

// Everything the tool says goes on to our standard error at once (a password prompt has
// no line end); of it only the end is kept. The tool's end, not the end of its output,
// ends the wait: a process it leaves behind (a daemon a package starts) may hold the pipe
// open for ever. The tool's wait status.
int PassOnUntilItEnds(pid_t child, int errorIn, std::string& tail)
{
    int status = 0;
    bool ended = false;
    ::fcntl(errorIn, F_SETFL, ::fcntl(errorIn, F_GETFL) | O_NONBLOCK);
    for (bool open = true; open;) {
        if (!ended) {
            pollfd wait{errorIn, POLLIN, 0};
            ::poll(&wait, 1, 200);
        }
        // All there is now, then whether the tool is still there.
        open = PassOnWhatCame(errorIn, tail);
        if (ended)
            break; // what it wrote before its end has been read
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!open && !ended) {
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            ended = true;
        }
    }
    return status;
}

// The last line that says anything about why: pkexec ends its refusal ("...: Not
// authorized") with a closing remark that says nothing of it.
std::string LastTellingLine(const std::string& tail)
{
    static const char* const kRemarks[] = {"This incident has been reported."};
    for (std::size_t end = tail.size(); end > 0;) {
        const std::size_t start = tail.find_last_of("\r\n", end - 1);
        const std::size_t begin = start == std::string::npos ? 0 : start + 1;
        std::string text = tail.substr(begin, end - begin);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        end = start == std::string::npos ? 0 : start;
        if (text.empty() || std::find(std::begin(kRemarks), std::end(kRemarks), text) !=
                                std::end(kRemarks))
            continue;
        return text;
    }
    return {};
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& command)
{
    CommandResult result;
    if (command.empty())
        return result;
    std::string line;
    for (const std::string& part : command)
        line += (line.empty() ? "" : " ") + part;
    Platform::Diag("Maintenance::RunCommand() 启动：" + line);

    int errorIn = -1;
    const pid_t child = SpawnWithErrorPipe(command, errorIn);
    if (child < 0) {
        Platform::Diag("Maintenance::RunCommand() 无法启动 " + command.front());
        return result;
    }
    result.started = true;
    std::string tail;
    const int status = PassOnUntilItEnds(child, errorIn, tail);
    ::close(errorIn);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.lastErrorLine = Platform::TruncateGbk(Platform::FromUtf8(LastTellingLine(tail)), 400);
    Platform::Diag(Platform::FormatC("Maintenance::RunCommand() 退出码 %d：", result.exitCode) +
                   line);
    return result;
}

std::string FailureDetail(const std::vector<std::string>& command, const CommandResult& result)
{
    if (!result.started)
        return "无法启动 " + (command.empty() ? std::string() : command.front());
    const std::string status = result.exitCode < 0
                                   ? std::string("被中止")
                                   : Platform::FormatC("退出码 %d", result.exitCode);
    if (result.lastErrorLine.empty())
        return status;
    return result.lastErrorLine + "（" + status + "）";
}

bool IsPackageName(const std::string& name)
{
    if (name.size() < 2)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && (i == 0 || (c != '+' && c != '-' && c != '.')))
            return false;
    }
    return true;
}

} // namespace Maintenance
