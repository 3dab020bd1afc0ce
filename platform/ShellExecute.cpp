#include "platform/ShellExecute.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Text.h"

extern char** environ;

namespace Platform {

bool ShellExecute(const std::string& file, const std::vector<std::string>& parameters)
{
    const std::string path = ToFsPath(file);
    if (::access(path.c_str(), X_OK) != 0)
        return false;
    std::vector<std::string> arguments{path};
    for (const std::string& parameter : parameters)
        arguments.push_back(ToUtf8(parameter));
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

} // namespace Platform
