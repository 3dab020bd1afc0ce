/*
 * Reads and writes a saved design as a number followed by a design string. Reading takes the whole
 * file into memory, checks both tokens and hands the string out only after the last check, so the
 * caller's design survives a failed read. Writing builds the bytes with DesignFileBytes and leaves
 * replacing the file to the platform layer.
 */
#include "hud/boxes/DesignFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/UserFolders.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"
#include "scene/records/DesignString.h"

namespace USERINTERFACE {

std::string AutosaveFilePath()
{
    return Platform::UserDataDir() + "autosave.habi";
}

DesignFileRead ReadDesignFile(const std::string& path, std::string& design)
{
    std::FILE* file = std::fopen(Platform::ToFsPath(path).c_str(), "rb");
    if (!file)
        return DesignFileRead::kMissing;
    std::string content;
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, read);
    std::fclose(file);

    const char* blanks = " \t\r\n\v\f";
    const std::size_t idStart = content.find_first_not_of(blanks);
    if (idStart == std::string::npos)
        return DesignFileRead::kBroken;
    std::size_t idEnd = content.find_first_of(blanks, idStart);
    if (idEnd == std::string::npos)
        idEnd = content.size();
    const std::string id = content.substr(idStart, idEnd - idStart);
    char* parsed = nullptr;
    errno = 0;
    // The number is checked but not returned. The end pointer refuses a token such as "12abc"; the
    // INT limits are needed besides ERANGE because long can be wider than int.
    const long value = std::strtol(id.c_str(), &parsed, 10);
    if (parsed == id.c_str() || *parsed != '\0' || errno == ERANGE || value < INT_MIN ||
        value > INT_MAX)
        return DesignFileRead::kBroken;
    const std::size_t start = content.find_first_not_of(blanks, idEnd);
    if (start == std::string::npos)
        return DesignFileRead::kBroken;
    // Text after the second token is ignored. For "42\r\nABC" the number ends at 2, the string
    // starts at 4, and no later blank means it runs to the end.
    const std::size_t end = content.find_first_of(blanks, start);
    std::string stored =
        content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Read whole before anything is changed: a string that decodes but holds no design
    // would empty the scene and only then fail.
    if (!IsDesignString(stored))
        return DesignFileRead::kBroken;
    design = std::move(stored);
    return DesignFileRead::kRead;
}

std::string DesignFileBytes(int id, const std::string& design)
{
    return std::to_string(id) + "\n" + design;
}

bool WriteDesignFile(const std::string& path, int id, const std::string& design)
{
    return Platform::WriteFileSafely(path, DesignFileBytes(id, design));
}

} // namespace USERINTERFACE
