/*
 * Asks fontconfig for its best match to a pattern, accepts the answer only when the family agrees,
 * and returns the file's path as converted by FromFsPath. ProgramFontFile runs that search once
 * for the fixed family and keeps the result, even an empty one, so a font installed later is not
 * noticed until the program restarts.
 */
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/Text.h"

namespace Platform {

namespace {

// The CJK family Debian's fonts-wqy-zenhei installs (scripts/install-deps).
constexpr const char* kProgramFontFamily = "WenQuanYi Zen Hei";

} // namespace

std::string FindFontFile(const std::string& pattern)
{
    std::string path;
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted)
        return path;
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    if (match) {
        // fontconfig always answers some font; only one of the asked family will do.
        FcChar8* wantedFamily = nullptr;
        FcChar8* family = nullptr;
        FcChar8* file = nullptr;
        // A wanted pattern without a family passes unchecked; otherwise the first family names
        // must be equal, ignoring case.
        const bool sameFamily =
            FcPatternGetString(wanted, FC_FAMILY, 0, &wantedFamily) != FcResultMatch ||
            (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
             FcStrCmpIgnoreCase(family, wantedFamily) == 0);
        if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = FromFsPath(reinterpret_cast<const char*>(file));
        // `file` points into the match, so `path` is filled before this.
        FcPatternDestroy(match);
    }
    FcPatternDestroy(wanted);
    return path;
}

const std::string& ProgramFontFile()
{
    static std::once_flag once;
    static std::string file;
    std::call_once(once, [] {
        file = FindFontFile(kProgramFontFamily);
        if (file.empty())
            Diag(std::string("ProgramFontFile() 找不到字体：") + kProgramFontFamily);
    });
    return file;
}

} // namespace Platform
