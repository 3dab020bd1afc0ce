#pragma once
// The two XML texts of the update: the local "version.xml" (what is installed, where
// the update description is, which program window to close) and the update
// description fetched from its InfoUrl (the offered version, where its package is and
// the package's SHA-256). Both have the root element `Updater`; for each element only
// the first of that name directly under the root counts, and its value is the text of
// its first child node. The readers throw std::runtime_error with the English texts
// the updater shows once at its top level.
//
// Plain values, read once on the update thread.
#include <string>

class CVersionInfo {
public:
    // `path`: GBK path of version.xml. A missing or unreadable file is not valid.
    explicit CVersionInfo(const std::string& path);

    std::string Version;         // empty when missing
    std::string InfoUrl;         // required
    std::string ClassName2Close; // empty when missing
};

class CUpdateInfo {
public:
    // `text`: the description's bytes as fetched.
    explicit CUpdateInfo(const std::string& text);

    std::string Version;  // empty when missing
    std::string Location; // required: the package's address
    std::string Sha256;   // required: the package's SHA-256, 64 hexadecimal digits
};

// Orders two version texts: runs of digits compare by their numbers, other runs by
// their bytes, a text that runs out first is the lower one. <0, 0 or >0.
int CompareVersions(const std::string& a, const std::string& b);
