#pragma once
// The program's folder. Every file the program reads or writes is AppDir() plus a
// relative name (ToFsPath turns that into the path to open).
#include <string>

namespace Platform {

// The folder of the running executable with a trailing '/', as GBK text (a folder name
// with characters GBK lacks has '?' in their place). Computed on the first call, from
// any thread; the reference stays valid for the process's lifetime. Falls back to "./"
// (with a Diag line) when /proc/self/exe cannot be read.
const std::string& AppDir();

} // namespace Platform
