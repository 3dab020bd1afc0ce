/*
 * Builds the GBK paths of cached catalogue files from their ids and asks the file system whether
 * one is there.
 */
#include "scene/furniture/ModelCache.h"

#include <sys/stat.h>

#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace RENDERENGINE {

std::string ModelCacheFolder()
{
    return Platform::UserCacheDir();
}

std::string ModelCacheFile(int id, const char* extension)
{
    // Id 1023 falls in group 1 and id 1024 in group 2; the format relies on the folder's trailing
    // '/'.
    return Platform::FormatC("%smodelfiles/%d/%d.%s", ModelCacheFolder().c_str(), (id >> 10) + 1,
                             id, extension);
}

std::string DownloadPlaceholderFile()
{
    return Platform::AppDir() + "Data/download.png";
}

bool CacheFileExists(const std::string& gbkPath)
{
    struct stat attributes;
    return ::stat(Platform::ToFsPath(gbkPath).c_str(), &attributes) == 0;
}

} // namespace RENDERENGINE
