#pragma once
// Loading a shared library at run time and finding its exports (the LoadLibrary and
// GetProcAddress of the design): dlopen and dlsym.
//
// Any thread. A loaded module stays loaded for the process's lifetime (nothing unloads
// it), so the addresses found in it stay valid.
#include <string>

namespace Platform {

using HMODULE = void*;

// Loads the library at `gbkPath` (resolved at once, its symbols kept to itself); null
// when it is missing or cannot be loaded (the loader's reason goes to the diagnostics).
HMODULE LoadLibrary(const std::string& gbkPath);
// The address of the export named exactly `name` (a mangled name for a C++ function), or
// null.
void* GetProcAddress(HMODULE module, const char* name);

} // namespace Platform
