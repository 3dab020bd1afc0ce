/*
 * Resolves three per-user folders from the environment and makes sure they exist. Each public
 * function hands its variable and fallback to one shared helper, which builds the path, creates it
 * if needed and converts it with FromFsPath. Nothing is cached between calls.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {
namespace {

std::string Home()
{
    // A relative or empty HOME is passed over, so the account's passwd entry decides next.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

// `variable`'s folder (or HOME + `fallback`) + "/habiro/", made when missing.
std::string UserFolder(const char* variable, const char* fallback)
{
    std::string base;
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        base = value;
    else
        base = Home() + fallback;
    // "/data//" becomes "/data", so the result is "/data/habiro/" without doubled slashes.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/habiro/";
    // Asked for every model file the scene names: one look when the folder is there.
    struct stat attributes;
    // stat follows symbolic links, so a link to a directory counts as present.
    if (::stat(folder.c_str(), &attributes) == 0 && S_ISDIR(attributes.st_mode))
        return FromFsPath(folder);
    std::error_code error;
    // Missing parents such as ~/.local are made too; the error_code overload reports failure
    // without throwing filesystem_error.
    std::filesystem::create_directories(folder, error);
    if (error)
        Diag("UserFolder() 无法建立文件夹 " + FromFsPath(folder) + "：" + FromUtf8(error.message()));
    return FromFsPath(folder);
}

} // namespace

std::string UserConfigDir()
{
    return UserFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataDir()
{
    return UserFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserCacheDir()
{
    return UserFolder("XDG_CACHE_HOME", "/.cache");
}

} // namespace Platform
