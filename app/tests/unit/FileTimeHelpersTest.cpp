/*
 * Checks the time stamp text and the two folder helpers, one that deletes a folder's files and one
 * that lists its subfolders. The stamp tests pass a fixed time, except for one that brackets the
 * real clock. The folder tests build real trees under a root of their own, call the helper and
 * compare what is left on disk or in the list. Paths are kept in the program's GBK form and
 * converted only where the file system is called. Both helpers return 1 in every case tested, a
 * missing folder included, so the tests rely on the effects and not on that number.
 */
#include "app/config/FileTimeHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// std::tm counts years from 1900 and months from 0, so 124 is 2024 and December is passed as 12
// but stored as 11.
std::tm LocalTime(int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(TimeStampTest, NumbersWithoutPaddingThenSuffix)
{
    struct Case {
        const char* name;
        std::tm time;
        const char* suffix;
        const char* stamp;
    };
    // Month, day, hour, minute and second are joined as plain numbers: 12, 3, 9, 5 and 7 give
    // "123957". The year is not part of the stamp.
    const Case cases[] = {
        {"ThirdOfDecember", LocalTime(12, 3, 9, 5, 7), "x", "123957x"},
        {"Midnight", LocalTime(1, 1, 0, 0, 0), "", "11000"},
        {"TwoDigitsEverywhere", LocalTime(11, 30, 23, 59, 58), ".habi", "1130235958.habi"},
        {"GbkSuffix", LocalTime(6, 15, 12, 0, 9), "设计", "6151209设计"},
        // Not unique: 12 January and 2 November read alike at the same hour.
        {"TwelfthOfJanuary", LocalTime(1, 12, 3, 4, 5), "", "112345"},
        {"SecondOfNovember", LocalTime(11, 2, 3, 4, 5), "", "112345"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTimeStampString(c.suffix, c.time), c.stamp) << c.name;
}

TEST(TimeStampTest, ReadsTheLocalTimeNow)
{
    // The clock may pass a second boundary during the call: accept the stamp of the time
    // read just before or just after it.
    const auto stampAt = [](std::time_t when) {
        std::tm t{};
        localtime_r(&when, &t);
        return GetTimeStampString("s", t);
    };
    const std::time_t before = std::time(nullptr);
    const std::string stamp = GetTimeStampString("s");
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(stamp == stampAt(before) || stamp == stampAt(after)) << stamp;
}

class FolderHelpersTest : public testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        // The process id and the counter give each test a root of its own, even when several test
        // processes run at once.
        m_root = Platform::FromFsPath(testing::TempDir()) + "文件夹" + std::to_string(::getpid()) +
                 "_" + std::to_string(counter++);
        fs::remove_all(Platform::ToFsPath(m_root));
        ASSERT_TRUE(fs::create_directories(Platform::ToFsPath(m_root)));
    }
    void TearDown() override { fs::remove_all(Platform::ToFsPath(m_root)); }

    void MakeFile(const std::string& gbkPath)
    {
        // The stream does not create folders, so the parent must have been made before.
        std::ofstream(Platform::ToFsPath(gbkPath), std::ios::binary) << "x";
    }
    void MakeFolder(const std::string& gbkPath)
    {
        // create_directories returns true only if it made something, so this fails for a folder
        // that already exists.
        ASSERT_TRUE(fs::create_directories(Platform::ToFsPath(gbkPath)));
    }
    bool Exists(const std::string& gbkPath)
    {
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing.
        return fs::exists(fs::symlink_status(Platform::ToFsPath(gbkPath)));
    }
    std::vector<std::string> Names(const std::string& gbkFolder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Platform::ToFsPath(gbkFolder)))
            names.push_back(Platform::FromFsPath(entry.path().filename().string()));
        // The directory iterator gives no particular order, so the names are sorted before they
        // are compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_root; // GBK, no trailing '/'
};

TEST_F(FolderHelpersTest, DeleteFilesKeepsSubFoldersAndTheirContent)
{
    struct Case {
        const char* name;
        std::string argumentSuffix; // how the caller writes the folder
    };
    const Case cases[] = {
        {"PlainFolder", ""},
        {"TrailingSlash", "/"},
        {"WindowsSeparator", "\\"},
    };
    for (const Case& c : cases) {
        const std::string folder = m_root + "/images";
        MakeFolder(folder + "/sub/deeper");
        MakeFile(folder + "/a.model");
        MakeFile(folder + "/渲染 誠.png");
        MakeFile(folder + "/.hidden");
        MakeFile(folder + "/sub/keep.txt");
        MakeFile(folder + "/sub/deeper/keep.txt");
        // A link to a folder must survive like a real subfolder, while the link to a file is
        // deleted as a file. Its target, sub/keep.txt, has to remain.
        fs::create_directory_symlink(Platform::ToFsPath(folder + "/sub"),
                                     Platform::ToFsPath(folder + "/link"));
        fs::create_symlink(Platform::ToFsPath(folder + "/sub/keep.txt"),
                           Platform::ToFsPath(folder + "/filelink"));

        EXPECT_EQ(DeleteFilesInFolder(folder + c.argumentSuffix), 1) << c.name;
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"link", "sub"})) << c.name;
        EXPECT_TRUE(Exists(folder + "/sub/keep.txt")) << c.name;
        EXPECT_TRUE(Exists(folder + "/sub/deeper/keep.txt")) << c.name;
        // The next row builds the same tree, and MakeFolder would fail if it were still there.
        fs::remove_all(Platform::ToFsPath(folder));
    }
}

TEST_F(FolderHelpersTest, ListsSubFoldersExceptSvn)
{
    MakeFolder(m_root + "/blue");
    MakeFolder(m_root + "/.svn");
    MakeFolder(m_root + "/red");
    MakeFolder(m_root + "/默认");
    // Only the exact lower-case name is left out, so .SVN is expected in the list.
    MakeFolder(m_root + "/.SVN");
    MakeFile(m_root + "/a.txt");

    // The helper appends to the list it is given. The earlier entry must stay in front, and the
    // sort below therefore starts behind it.
    std::vector<std::string> names{"earlier"};
    EXPECT_EQ(ForEachSubFolder(m_root, names), 1);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "earlier");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"earlier", ".SVN", "blue", "red", "默认"}));
}

TEST_F(FolderHelpersTest, MissingFolderChangesNothing)
{
    std::vector<std::string> names{"earlier"};
    EXPECT_EQ(ForEachSubFolder(m_root + "/missing", names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"earlier"});
    EXPECT_EQ(DeleteFilesInFolder(m_root + "/missing"), 1);
    // A file given as the folder is not a folder to list or to empty.
    MakeFile(m_root + "/file");
    EXPECT_EQ(ForEachSubFolder(m_root + "/file", names), 1);
    // The path names the file itself, which must not be deleted by mistake; the last line checks
    // that it is still there.
    EXPECT_EQ(DeleteFilesInFolder(m_root + "/file"), 1);
    EXPECT_EQ(names, std::vector<std::string>{"earlier"});
    EXPECT_TRUE(Exists(m_root + "/file"));
}

// Paths far beyond the 260 characters of fixed path buffers.
TEST_F(FolderHelpersTest, LongPaths)
{
    std::string folder = m_root;
    // Each level adds at least 65 bytes, so eight levels come to 520 or more even before the root
    // is counted. Every single name stays below the usual limit of 255 bytes.
    for (int i = 0; i < 8; ++i)
        folder += "/" + std::string(60, static_cast<char>('a' + i)) + "目录";
    ASSERT_GT(folder.size(), 500u);
    const std::string longName(200, 'n');
    MakeFolder(folder + "/" + longName);
    MakeFile(folder + "/" + std::string(200, 'f'));

    std::vector<std::string> names;
    ForEachSubFolder(folder, names);
    EXPECT_EQ(names, std::vector<std::string>{longName});
    // The file with the long name goes and the folder with the long name stays, so both kinds are
    // handled at this depth.
    DeleteFilesInFolder(folder);
    EXPECT_EQ(Names(folder), std::vector<std::string>{longName});
}

} // namespace
