#pragma once
// The system's package tool, which installs a downloaded package and removes the
// installed product (in place of the installer service the programs were written for).
//
// The commands are `pkexec apt-get install -y <package file>` and
// `pkexec apt-get remove -y <package name>`: pkexec asks for the administrator's
// consent, apt-get does the work, and both run on without the caller waiting. The
// environment variable HABIRO_PACKAGE_TOOL, when set, names a program started in place
// of pkexec with the same arguments, so that tests record what would have been run
// instead of changing the machine.
//
// Any thread. Texts are GBK.
#include <string>
#include <vector>

namespace Maintenance {

// The program and its arguments for installing `packageFile` (an absolute path).
std::vector<std::string> InstallCommand(const std::string& packageFile);
// The program and its arguments for removing the installed package `packageName`.
std::vector<std::string> RemoveCommand(const std::string& packageName);
// Starts `command` (program first) without waiting, with a diagnostic line naming it;
// false when it cannot be started.
bool StartCommand(const std::vector<std::string>& command);

// Whether `name` is a Debian package name (lower-case letters, digits, '+', '-', '.';
// at least two characters, starting with a letter or digit). Anything else could be
// read by apt-get as an option or a file.
bool IsPackageName(const std::string& name);

} // namespace Maintenance
