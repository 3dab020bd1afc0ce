/*
 * Gives tests a scratch folder, whole-file writing, sorted folder listings, reproducible noise and
 * real 7z archives. The folder's lifetime is that of its TempFolder object, so paths taken from it
 * are of use only while the object lives. Make7z builds on the other helpers: it lays the members
 * out in a scratch folder of its own, packs them with 7zz and returns the bytes before that folder
 * goes.
 */
#include "web/tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace WebTest {

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and it holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "habiro-web-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
    else
        ADD_FAILURE() << "no temporary folder";
}

TempFolder::~TempFolder()
{
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // program from a destructor. An empty path means the folder was never made.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // With an error code a missing folder gives an iterator already at its end, hence an empty
    // list instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Make7z(const std::vector<Member>& members)
{
    TempFolder work;
    const std::filesystem::path source = work.Path() / "in";
    std::filesystem::create_directories(source);
    std::string names;
    for (const Member& member : members) {
        const std::filesystem::path path = source / member.name;
        std::filesystem::create_directories(path.parent_path());
        // Names must not be empty, since back() needs a character. The trailing slash is tested
        // first, so a folder's bytes and link target are ignored, and a link target takes
        // precedence over bytes.
        if (member.name.back() == '/')
            std::filesystem::create_directories(path);
        else if (!member.linkTarget.empty())
            std::filesystem::create_symlink(member.linkTarget, path);
        else
            WriteFile(path, member.bytes);
        names += " '" + member.name + "'";
    }
    if (members.empty()) {
        std::filesystem::create_directories(source / "empty");
        names = " empty";
    }
    // -snl stores links as links; names are the test's own, quoted.
    const std::string command =
        "cd '" + source.string() + "' && 7zz a -t7z -snl -bd -y ../out.7z" + names + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "7zz failed: " << command;
        return std::string();
    }
    return ReadFile(work.Path() / "out.7z");
}

std::string Noise(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run; different seeds give tests contents they can
    // tell apart.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

} // namespace WebTest
