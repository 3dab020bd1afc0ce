#pragma once
// Starting one of the project's programs as a user starts it, for tests that look at the
// whole process (its start, its close, its exit status).
#include <filesystem>
#include <string>

namespace TestSupport {

// Makes `root` hold folders of the program's own (runtime, settings, data, cache) and
// points this process's XDG variables at them, so a program started from here neither
// hands over to another instance nor reads what other tests left. Its system.ini turns
// the start-up help off: the program then waits with its empty design.
void UseOwnProgramFolders(const std::filesystem::path& root);

// Starts `program`, closes its main window (class `windowClass`) as the desktop would as
// soon as the window is there, and answers the process's wait status. A window that
// never appears or a program that does not end is a test failure (and the process is
// killed).
int StartAndClose(const std::string& program, const std::string& windowClass);

} // namespace TestSupport
