#pragma once
// The program's one font for every text it draws itself (in-view labels, 3D labels),
// found through fontconfig so no path is written into the program.
//
// Any thread. The search runs once, on the first call; later calls answer its result.
#include <string>

namespace Platform {

// GBK path of the installed font file that fontconfig matches for the family the
// program draws Chinese text with (the free CJK font the install step brings); empty,
// with a diagnostic line, when fontconfig has no file for it.
const std::string& ProgramFontFile();

// GBK path of the file fontconfig matches for `pattern` (a fontconfig pattern such as a
// family name), when the match really has that family; empty otherwise.
std::string FindFontFile(const std::string& pattern);

} // namespace Platform
