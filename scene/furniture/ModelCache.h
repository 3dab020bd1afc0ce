#pragma once
// Where the downloaded catalogue files live: the user's cache folder (ModelCacheFolder(),
// Platform::UserCacheDir()) + "modelfiles/<group>/<id>.<ext>"
// with group (id >> 10) + 1, so no folder holds more than 1024 ids. Models are ".x3d"
// (the scene graph's native binary format), pictures ".png". While a file is missing the
// objects show AppDir() + "Data/download.png" and request the file from the web client.
//
// Any thread: the names are pure functions of the id; the files themselves are written
// by the download thread and read on the render thread.
#include <string>

namespace RENDERENGINE {

// The folder that holds "modelfiles/" (GBK, trailing '/').
std::string ModelCacheFolder();
// GBK path of the cache file of `id` with `extension` ("x3d", "png"), without a dot.
std::string ModelCacheFile(int id, const char* extension);
// GBK path of the picture shown while a download is pending.
std::string DownloadPlaceholderFile();
// Whether the file at the GBK path exists (the operating system reports attributes).
bool CacheFileExists(const std::string& gbkPath);

} // namespace RENDERENGINE
