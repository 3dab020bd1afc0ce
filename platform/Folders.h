#pragma once
// Listing the sub-folders of a folder (the skin folders of the in-view interface).
// Paths and names are GBK texts; any thread, no state.
#include <string>
#include <vector>

namespace Platform {

// Appends to `names` the name (not the path) of every sub-folder of `folder` except
// ".", ".." and ".svn", in the order the file system lists them; a link to a folder
// counts as a folder. False, with nothing appended, when `folder` cannot be listed.
bool ForEachSubFolder(const std::string& folder, std::vector<std::string>& names);

} // namespace Platform
