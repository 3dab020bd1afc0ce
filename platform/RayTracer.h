#pragma once
// The ray tracer: the `povray` program (3.7) run as a child process in a working folder,
// with its status output read for the progress and a way to stop it.
//
// The program is `povray` from the search path, or the one HABIRO_POVRAY names. It runs
// with the working folder as its current directory, so scene, image maps and output are
// named relative to it and stay inside the folders its I/O restrictions allow; it gets
// no display preview (-D). Options go to it as separate arguments, never through a shell.
//
// Any thread; RunRayTracer blocks its caller until the program has ended. Cancel may be
// called from any other thread.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct RayTraceResult {
    bool started = false;   // the program could be started
    bool cancelled = false; // stopped through the cancel flag
    int exitCode = -1;      // the program's exit code (-1 when it did not exit normally)
    std::string messages;   // the last of its error output (UTF-8), for the diagnostics
    bool Succeeded() const { return started && !cancelled && exitCode == 0; }
};

struct RayTraceJob {
    std::string workFolder;           // GBK path of the working folder
    std::vector<std::string> options; // GBK option strings, in order
    // Called on the running thread with the pixels done and the pixels in all, as the
    // program reports them.
    std::function<void(long done, long total)> onProgress;
    // When it turns true the program is stopped (checked about ten times a second).
    const std::atomic<bool>* cancel = nullptr;
};

RayTraceResult RunRayTracer(const RayTraceJob& job);

// Reads one status line of the program's output: "Rendered <done> of <total> pixels".
bool ParseRayTracerProgress(const std::string& line, long& done, long& total);

} // namespace Platform
