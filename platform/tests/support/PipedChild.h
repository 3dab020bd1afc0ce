#pragma once
// A server program started by a test: its first lines read from a pipe on its standard
// output, its messages appended to a log file.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// Starts argv[0] (looked up on PATH when it names no folder) with `argv`, its standard
// input /dev/null, its standard output into a pipe and its standard error appended to
// `errorLog`. Returns the pipe's reading end (close-on-exec) and sets `pid`; both -1 when
// it did not start.
int SpawnWithOutputPipe(const std::vector<std::string>& argv, const std::string& errorLog,
                        pid_t& pid);

// Ends a child started so (EndChild with `signal`, `grace`) and closes its pipe; both are
// -1 afterwards. Nothing happens when `pid` holds no child.
void EndWithOutputPipe(pid_t& pid, int& output, int signal, std::chrono::milliseconds grace);

} // namespace TestSupport
