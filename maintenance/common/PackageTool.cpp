#include "maintenance/common/PackageTool.h"

#include <cstdlib>

#include "platform/Diagnostics.h"
#include "platform/ShellExecute.h"
#include "platform/Text.h"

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

bool StartCommand(const std::vector<std::string>& command)
{
    if (command.empty())
        return false;
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    std::string line;
    for (const std::string& part : command)
        line += (line.empty() ? "" : " ") + part;
    Platform::Diag("Maintenance::StartCommand() 启动：" + line);
    if (Platform::ShellExecute(command.front(), arguments))
        return true;
    Platform::Diag("Maintenance::StartCommand() 无法启动 " + command.front());
    return false;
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
