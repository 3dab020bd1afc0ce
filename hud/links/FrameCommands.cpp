/*
 * Keeps a table from names to functions behind one mutex. FrameCommand hands out a handler that
 * holds only the name, and RunFrameCommand looks it up at each call, so later registrations and
 * removals take effect in existing handlers.
 */
#include "hud/links/FrameCommands.h"

#include <map>
#include <mutex>

namespace USERINTERFACE {

namespace {

std::mutex g_lock;
std::map<std::string, FrameCommandFunction>& Commands()
{
    // Built on first use, so registration does not depend on the order of static initialisation.
    static std::map<std::string, FrameCommandFunction> s_commands;
    return s_commands;
}

} // namespace

void SetFrameCommand(const std::string& name, FrameCommandFunction command)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (command)
        Commands()[name] = std::move(command);
    else
        Commands().erase(name);
}

bool RunFrameCommand(const std::string& name)
{
    FrameCommandFunction command;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto found = Commands().find(name);
        if (found == Commands().end())
            return false;
        // Copied, so a command that replaces or removes its own name does not destroy the function
        // being run.
        command = found->second;
    }
    // Run outside the lock: a command may register or run others.
    command();
    return true;
}

bool HasFrameCommand(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_lock);
    return Commands().count(name) != 0;
}

FrameCommandFunction FrameCommand(const std::string& name)
{
    return [name] { RunFrameCommand(name); };
}

void ClearFrameCommands()
{
    std::lock_guard<std::mutex> lock(g_lock);
    Commands().clear();
}

} // namespace USERINTERFACE
