#pragma once
// The user's own folders, where the program keeps what it writes (the program folder
// holds only the shipped defaults):
//   settings      ${XDG_CONFIG_HOME:-~/.config}/habiro/
//   kept designs  ${XDG_DATA_HOME:-~/.local/share}/habiro/
//   model cache   ${XDG_CACHE_HOME:-~/.cache}/habiro/
// A variable that is unset, empty or not an absolute path counts as unset (as the XDG
// base-directory rules say). Each call reads the environment anew and makes the folder
// when it is missing (a folder that cannot be made writes a diagnostic line; the path is
// answered all the same, and writing there then fails with its own message).
//
// Any thread. Paths are GBK with a trailing '/'.
#include <string>

namespace Platform {

std::string UserConfigDir();
std::string UserDataDir();
std::string UserCacheDir();

} // namespace Platform
