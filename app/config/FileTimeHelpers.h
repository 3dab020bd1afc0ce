#pragma once
// Small file and time helpers of the shell, used by the scene model (design-time
// stamp), the offline render (clearing its work folder) and the skin choice (listing
// skin folders). Paths are GBK texts with '/' or '\\', of any length.
//
// Any thread may call them; they keep no state.
#include <ctime>
#include <string>
#include <vector>

// Month, day, hour, minute and second of the local time as decimal numbers without
// leading zeros, run together, then `suffix`: 3 December 09:05:07 gives "123957" +
// suffix. Stamps of different times can read alike (1 12 and 11 2).
std::string GetTimeStampString(const std::string& suffix);
// The same stamp for the given broken-down local time.
std::string GetTimeStampString(const std::string& suffix, const std::tm& localTime);

// Deletes every file directly inside `folder`; sub-folders (also links to folders) are
// neither entered nor removed, and a file that cannot be deleted is skipped. A folder
// that cannot be listed deletes nothing. Always 1.
int DeleteFilesInFolder(const std::string& folder);

// Appends to `names` the name (not the path, GBK) of every sub-folder of `folder`
// except ".svn", in the order the file system lists them. A folder that cannot be
// listed appends nothing. Always 1.
int ForEachSubFolder(const std::string& folder, std::vector<std::string>& names);
