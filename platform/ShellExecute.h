#pragma once
// Starting another program, as the shell's "open" of a program file does: no waiting,
// no shell in between (the parameters are separate arguments, never parsed by a shell).
#include <string>
#include <vector>

namespace Platform {

// Any thread. `file` is a GBK path; false when it is not an executable file or cannot
// be started. The child's exit is collected so it never lingers.
bool ShellExecute(const std::string& file, const std::vector<std::string>& parameters);

} // namespace Platform
