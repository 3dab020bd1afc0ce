/*
 * Builds time-based names and works through the direct contents of a folder, without descending
 * into subfolders. The folder functions use error codes instead of exceptions and return 1 even if
 * the folder cannot be read.
 */
#include "app/config/FileTimeHelpers.h"

#include <filesystem>
#include <system_error>

#include "platform/CLocale.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

std::string GetTimeStampString(const std::string& suffix)
{
    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    // The result goes into the local struct, not the static buffer that localtime shares between
    // threads.
    localtime_r(&now, &localTime);
    return GetTimeStampString(suffix, localTime);
}

std::string GetTimeStampString(const std::string& suffix, const std::tm& localTime)
{
    // Fields are unpadded and the year is left out: 5 March, 09:07:02 with suffix ".jpg" gives
    // "35972.jpg". tm_mon counts from 0, hence the added 1.
    return Platform::FormatC("%d%d%d%d%d", localTime.tm_mon + 1, localTime.tm_mday,
                             localTime.tm_hour, localTime.tm_min, localTime.tm_sec) +
           suffix;
}

int DeleteFilesInFolder(const std::string& folder)
{
    // The listing is taken first so that deleting never runs beside an open listing.
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(Platform::ToFsPath(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        // is_directory follows links: a link to a folder counts as a folder and stays.
        if (!it->is_directory(typeError))
            files.push_back(it->path());
    }
    for (const fs::path& file : files) {
        // A file that cannot be removed is passed over and the rest are still tried.
        std::error_code removeError;
        fs::remove(file, removeError);
    }
    return 1;
}

int ForEachSubFolder(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code ec;
    fs::directory_iterator it(Platform::ToFsPath(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        const std::string name = Platform::FromFsPath(it->path().filename().string());
        // Names are appended, so whatever the caller's vector already held stays in front.
        if (name != ".svn")
            names.push_back(name);
    }
    return 1;
}
