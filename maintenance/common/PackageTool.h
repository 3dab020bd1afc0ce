#pragma once
// The system's package tool, which installs a downloaded package and removes the
// installed product (in place of the installer service the programs were written for).
//
// The commands are `pkexec apt-get install -y <package file>` and
// `pkexec apt-get remove -y <package name>`: pkexec asks for the administrator's
// consent, apt-get does the work. The caller waits for both to end: pkexec refuses a
// caller that is gone ("dead parents") and asks polkit about the caller's process, and
// only the caller can tell the user how it went. The environment variable
// HABIRO_PACKAGE_TOOL, when set, names a program started in place of pkexec with the
// same arguments, so that tests run a tool of their own instead of changing the
// machine.
//
// Any thread. Texts are GBK.
#include <string>
#include <vector>

namespace Maintenance {

// The program and its arguments for installing `packageFile` (an absolute path).
std::vector<std::string> InstallCommand(const std::string& packageFile);
// The program and its arguments for removing the installed package `packageName`.
std::vector<std::string> RemoveCommand(const std::string& packageName);
// How a command run by RunCommand ended.
struct CommandResult {
    bool started = false; // false: the program could not be started at all
    int exitCode = -1;    // its exit status; -1 when it was ended by a signal
    // The last line the program wrote to its standard error (GBK), for the user.
    std::string lastErrorLine;
    bool Succeeded() const { return started && exitCode == 0; }
};

// Runs `command` (program first), with a diagnostic line naming it, and waits for it
// to end. Its standard error is passed on to ours as it comes (pkexec's text agent
// talks there), and its last line is kept. Blocks the calling thread.
CommandResult RunCommand(const std::vector<std::string>& command);

// What the user is told after a failed command: its last error line, then the exit
// status, as in "E: …（退出码 100）"; "无法启动 <program>" when it did not start.
std::string FailureDetail(const std::vector<std::string>& command, const CommandResult& result);

// Whether `name` is a Debian package name (lower-case letters, digits, '+', '-', '.';
// at least two characters, starting with a letter or digit). Anything else could be
// read by apt-get as an option or a file.
bool IsPackageName(const std::string& name);

} // namespace Maintenance
