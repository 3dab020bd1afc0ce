#include "platform/AppDir.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {
namespace {

std::string FindAppDir()
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
            // English text, whatever the locale: the line must be GBK.
            Diag(FormatC("AppDir: /proc/self/exe: %s", strerrordesc_np(errno)));
            return "./";
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2); // may have been cut short: try a larger buffer
    }
    // The link names the file, possibly with " (deleted)" after it; the folder is
    // everything up to the last '/'.
    const std::size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return "./";
    target.resize(slash + 1);
    return FromFsPath(target);
}

} // namespace

const std::string& AppDir()
{
    static const std::string dir = FindAppDir();
    return dir;
}

} // namespace Platform
