#pragma once
// Test helpers: a temporary folder that removes itself, files written and read whole,
// and real 7z archives made with the 7zz program.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/support/TestSupport.h"

namespace WebTest {

// A new folder under the system's temporary folder; removed with its content when the
// object goes. Owned by the test's stack frame.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path`, making its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
using TestSupport::ReadFile;
// The names of the files in `folder`, sorted (none when it does not exist).
std::vector<std::string> FileNames(const std::filesystem::path& folder);

// One member of an archive: its name inside the archive (may hold '/'), its bytes, or,
// with `linkTarget` set, a symbolic link to that name; a name ending in '/' is a folder.
struct Member {
    std::string name;
    std::string bytes;
    std::string linkTarget;
};
// The bytes of a 7z archive of `members` (an empty name list makes an archive of one
// empty folder "empty"), made by 7zz. Fails the current test when 7zz fails.
std::string Make7z(const std::vector<Member>& members);

// Bytes that do not compress away, so that the archive spans several reads.
std::string Noise(std::size_t size, unsigned seed);

} // namespace WebTest
