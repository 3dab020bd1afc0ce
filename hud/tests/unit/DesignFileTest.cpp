// The design file: two tokens, the id and a design string the decoder accepts, written
// so that a failed write keeps the old file.
#include "hud/boxes/DesignFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"
#include "scene/codecs/DesignStringCodec.h"

using namespace USERINTERFACE;
namespace fs = std::filesystem;

namespace {

class DesignFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this process: CTest runs the cases of this fixture side by side.
        folder = Platform::AppDir() + "设计文件测试" + std::to_string(::getpid()) + "/";
        fs::remove_all(Platform::ToFsPath(folder));
        fs::create_directories(Platform::ToFsPath(folder));
        ASSERT_TRUE(EncodeDesignString("0 1 0 0 0 100 0 0 0 0 0 0 0 0 1 130 0:", design));
    }
    void TearDown() override { fs::remove_all(Platform::ToFsPath(folder)); }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Platform::ToFsPath(folder + name), std::ios::binary) << bytes;
    }
    std::string Content(const std::string& name)
    {
        std::ifstream file(Platform::ToFsPath(folder + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string folder; // a GBK name
    std::string design;
};

TEST_F(DesignFileTest, ReadsTwoTokensAndRefusesWhatIsNoDesign)
{
    struct Case {
        const char* name;
        std::string bytes;
        DesignFileRead result;
    };
    std::string noDesign;
    ASSERT_TRUE(EncodeDesignString("no design here", noDesign));
    const Case cases[] = {
        {"id, line feed, design", "1234\n" + design, DesignFileRead::kRead},
        {"a carriage return reads the same", "-1\r\n" + design, DesignFileRead::kRead},
        {"junk after the design string is no token of it", "-1\n" + design + " junk\n",
         DesignFileRead::kRead},

        {"0 bytes", "", DesignFileRead::kBroken},
        {"no number first", "x " + design, DesignFileRead::kBroken},
        {"a number with junk", "12a " + design, DesignFileRead::kBroken},
        {"no second token", "17\n", DesignFileRead::kBroken},
        {"a design string the decoder refuses", "-1\nnot+a+design", DesignFileRead::kBroken},
        {"no design", "-1\n-1", DesignFileRead::kBroken},
        {"a design string of the empty text", "-1\nAAAAAA==", DesignFileRead::kBroken},
        {"a design string of a text that is no design", "-1\n" + noDesign, DesignFileRead::kBroken},
    };
    for (const Case& c : cases) {
        Write("f.habi", c.bytes);
        std::string read = "unchanged";
        EXPECT_EQ(ReadDesignFile(folder + "f.habi", read), c.result) << c.name;
        if (c.result == DesignFileRead::kRead) {
            EXPECT_EQ(read, design) << c.name;
        } else {
            EXPECT_EQ(read, "unchanged") << c.name;
        }
    }
    std::string read;
    EXPECT_EQ(ReadDesignFile(folder + "missing.habi", read), DesignFileRead::kMissing);
}

TEST_F(DesignFileTest, WritesTheExactLayoutAndKeepsTheOldFileWhenItCannot)
{
    ASSERT_TRUE(WriteDesignFile(folder + "保存.habi", 1234, design));
    EXPECT_EQ(Content("保存.habi"), "1234\n" + design);
    ASSERT_TRUE(WriteDesignFile(folder + "保存.habi", -1, design));
    EXPECT_EQ(Content("保存.habi"), "-1\n" + design) << "a shorter file leaves nothing behind";

    // A target the rename cannot replace (a folder with something in it), and a folder
    // that is a file: both fail, say why, and leave what was there.
    fs::create_directories(Platform::ToFsPath(folder + "busy.habi/inside"));
    Write("plain", "x");
    for (const std::string& path : {folder + "busy.habi", folder + "plain/f.habi"}) {
        Platform::DiagCapture diag;
        EXPECT_FALSE(WriteDesignFile(path, -1, design)) << path;
        ASSERT_EQ(diag.Lines().size(), 1u) << path;
        EXPECT_NE(diag.Lines()[0].find("WriteFileSafely()"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(Platform::ToFsPath(folder + "busy.habi/inside")));
    EXPECT_EQ(Content("plain"), "x");
    // No temporary file is left behind.
    unsigned entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Platform::ToFsPath(folder)))
        ++entries;
    EXPECT_EQ(entries, 3u); // 保存.habi, busy.habi, plain
}

// A save keeps the mode the file had; a save killed between its new file and the rename
// leaves that file, which the next start removes (and nothing else of the folder).
TEST_F(DesignFileTest, ASaveKeepsTheFilesModeAndAKilledSavesTemporaryGoesAtTheNextStart)
{
    const std::string path = folder + "autosave.habi";
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        Write("autosave.habi", "-1\n" + design);
        fs::permissions(Platform::ToFsPath(path), mode);
        ASSERT_TRUE(WriteDesignFile(path, 3, design));
        EXPECT_EQ(fs::status(Platform::ToFsPath(path)).permissions(), mode) << int(mode);
    }
    const char* left[] = {"autosave.habi.Ab12Cd", "autosave.habi.000000"};
    const char* kept[] = {"autosave.habi", "autosave.habi.bak", "autosave.habi.Ab12Cd7",
                          "autosave.habi.Ab-2Cd", "other.habi.Ab12Cd"};
    for (const char* name : left)
        Write(name, "-1\n" + design.substr(0, 4));
    for (const char* name : kept)
        Write(name, "-1\n" + design);
    Platform::DiagCapture capture;
    EXPECT_TRUE(Platform::RemoveStaleTemporaries(path));
    for (const char* name : left)
        EXPECT_FALSE(fs::exists(Platform::ToFsPath(folder + name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(Platform::ToFsPath(folder + name))) << name;
    EXPECT_EQ(capture.Lines().size(), 2u);
    EXPECT_FALSE(Platform::RemoveStaleTemporaries(path)) << "nothing left to remove";
}

} // namespace
