#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {

HMODULE LoadLibrary(const std::string& gbkPath)
{
    // RTLD_LOCAL: the classes both sides share live in a library both link, not in the
    // loaded module, so nothing of it needs to be global.
    HMODULE module = dlopen(ToFsPath(gbkPath).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = dlerror();
        Diag("LoadLibrary " + gbkPath + ": " + FromUtf8(reason ? reason : ""));
    }
    return module;
}

void* GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    dlerror();
    return dlsym(module, name);
}

} // namespace Platform
