/*
 * Appends the GBK names of a folder's direct subfolders to the caller's list, unsorted, and
 * answers false only when the folder cannot be opened.
 */
#include "platform/Folders.h"

#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace Platform {

bool ForEachSubFolder(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(folder), ec);
    if (ec)
        return false;
    // A listing that breaks off half-way keeps the names read so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from `ec`, so an entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        const std::string name = FromFsPath(it->path().filename().string());
        if (name != "." && name != ".." && name != ".svn")
            names.push_back(name);
    }
    return true;
}

} // namespace Platform
