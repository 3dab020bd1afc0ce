/*
 * Checks how user.cfg and ui.cfg are read and written, and how the JSON file class behaves on its
 * own, using real files in a folder made for each test. LoadUserConfig and SaveUserConfig exchange
 * their values through the globals UserSkinName and UserBackgroundColor, so a test sets those to
 * known values, makes the call and then compares the globals or the bytes on disk. The fixture
 * resets both globals around each test. Where a load may fail, a DiagCapture alive during the call
 * collects the messages, so that silence about a missing file can be told from a report about a
 * broken one.
 */
#include "app/config/JsonFile.h"
#include "app/config/UiConfig.h"
#include "app/config/UserConfig.h"

#include <gtest/gtest.h>

#include "platform/Diagnostics.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <json/writer.h>
#include <string>
#include <unistd.h>

#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder (GBK path with a trailing '/', as AppDir() is).
class ConfigFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel test processes apart, and the counter separates the tests
        // within one process.
        static std::atomic<int> counter{0};
        m_folder = Platform::FromFsPath(testing::TempDir()) + "配置文件" +
                   std::to_string(::getpid()) + "_" + std::to_string(counter++) + "/";
        // A folder left by an earlier process with the same id has to go first: create_directories
        // returns false for an existing folder, which would fail the assertion below.
        fs::remove_all(Platform::ToFsPath(m_folder));
        ASSERT_TRUE(fs::create_directories(Platform::ToFsPath(m_folder)));
        // These values differ from the ones a load falls back to, so a test can tell "reset" from
        // "left alone".
        UserSkinName = "旧皮肤";
        UserBackgroundColor.set(0.7f, 0.6f, 0.5f, 0.4f);
    }
    void TearDown() override
    {
        fs::remove_all(Platform::ToFsPath(m_folder));
        UserSkinName.clear();
        UserBackgroundColor.set(0.0f, 0.0f, 0.0f, 1.0f);
    }

    void Write(const char* name, const std::string& bytes)
    {
        // Opening truncates the file, and the temporary stream closes at the end of the statement,
        // so the loader sees exactly these bytes.
        std::ofstream(Platform::ToFsPath(m_folder + name), std::ios::binary) << bytes;
    }
    std::string Read(const char* name)
    {
        // A file that cannot be opened reads as an empty string, which then fails the comparison
        // in the test.
        std::ifstream in(Platform::ToFsPath(m_folder + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_folder;
};

TEST_F(ConfigFilesTest, LoadUserConfigReadsSkinAndColour)
{
    struct Case {
        const char* name;
        const char* text;
        const char* skin;
        osg::Vec4f color;
    };
    // A file that parses replaces both globals even where it lacks a key: the skin falls back to
    // empty and the colour to 0, 0, 0, 1. Components are judged one by one, so [0.5, "x", true]
    // gives 0.5, 0, 0. The alpha stays 1 even when a fourth number is given.
    const Case cases[] = {
        {"SkinAndColour", R"({"skin": "a", "bg_color": [0.5, 0.25, 1]})", "a", {0.5f, 0.25f, 1, 1}},
        {"GbkSkin", "{\"skin\": \"默认\", \"bg_color\": [0, 0, 0]}", "默认", {0, 0, 0, 1}},
        {"CommentsAllowed",
         "// look\n{\"skin\": \"b\" /* x */, \"bg_color\": [1, 1, 1]}",
         "b",
         {1, 1, 1, 1}},
        {"NoSkin", R"({"bg_color": [0.5, 0.25, 1]})", "", {0.5f, 0.25f, 1, 1}},
        {"NumberSkinAsText", R"({"skin": 7})", "7", {0, 0, 0, 1}},
        {"SkinWithoutTextForm", R"({"skin": {"a": 1}})", "", {0, 0, 0, 1}},
        {"NoColour", R"({"skin": "a"})", "a", {0, 0, 0, 1}},
        {"ShortColour", R"({"bg_color": [0.5]})", "", {0.5f, 0, 0, 1}},
        {"ExtraComponentIgnored",
         R"({"bg_color": [0.1, 0.2, 0.3, 0.4]})",
         "",
         {0.1f, 0.2f, 0.3f, 1}},
        {"NonNumericElements", R"({"bg_color": [0.5, "x", true]})", "", {0.5f, 0, 0, 1}},
        {"ColourNotArray", R"({"bg_color": 5})", "", {0, 0, 0, 1}},
        {"ColourObject", R"({"bg_color": {"r": 1}})", "", {0, 0, 0, 1}},
        {"RootIsArray", "[1, 2, 3]", "", {0, 0, 0, 1}},
        {"RootIsText", "\"skin\"", "", {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The row before has changed both globals, so each row starts again from the old values.
        UserSkinName = "旧皮肤";
        UserBackgroundColor.set(0.7f, 0.6f, 0.5f, 0.4f);
        Write("user.cfg", c.text);
        EXPECT_TRUE(LoadUserConfig(m_folder)) << c.name;
        EXPECT_EQ(UserSkinName, c.skin) << c.name;
        EXPECT_EQ(UserBackgroundColor, c.color) << c.name;
    }
}

TEST_F(ConfigFilesTest, LoadUserConfigFailureChangesNothing)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
    };
    // The brackets balance, so this text is well-formed JSON and only its depth can be the reason
    // for refusing it.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const Case cases[] = {
        {"Missing", nullptr},
        {"Empty", ""},
        {"Truncated", R"({"skin": "a")"},
        {"NotJson", "skin=a"},
        {"TooDeeplyNested", deep.c_str()},
    };
    for (const Case& c : cases) {
        // Without this, the row that wants no file would find the one written by an earlier row.
        fs::remove(Platform::ToFsPath(m_folder + "user.cfg"));
        if (c.text)
            Write("user.cfg", c.text);
        // A new capture for each row keeps the count to the messages of that row's load.
        Platform::DiagCapture diag;
        EXPECT_FALSE(LoadUserConfig(m_folder)) << c.name;
        // A file that is there but unreadable is told about; a missing one is normal.
        EXPECT_EQ(diag.Lines().size(), c.text ? 1u : 0u) << c.name;
        EXPECT_EQ(UserSkinName, "旧皮肤") << c.name;
        EXPECT_EQ(UserBackgroundColor, osg::Vec4f(0.7f, 0.6f, 0.5f, 0.4f)) << c.name;
    }
}

TEST_F(ConfigFilesTest, SaveUserConfigWritesStyledLayoutPlusLineEnd)
{
    UserSkinName = "blue";
    UserBackgroundColor.set(0.5f, 0.25f, 1.0f, 0.7f);
    ASSERT_TRUE(SaveUserConfig(m_folder));
    // The alpha of 0.7 is not written, and bg_color stands before skin because the keys are
    // sorted. The text ends in two line ends: the layout's own and one more.
    EXPECT_EQ(Read("user.cfg"), "{\n"
                                "   \"bg_color\" : [ 0.5, 0.25, 1.0 ],\n"
                                "   \"skin\" : \"blue\"\n"
                                "}\n"
                                "\n");

    // The same bytes as jsoncpp's styled writer for a value with ASCII texts.
    UserBackgroundColor.set(0.1f, 0.2f, 0.3f, 0.7f);
    ASSERT_TRUE(SaveUserConfig(m_folder));
    // The floats widen to double when appended, so 0.1f is written as 0.10000000149011612 rather
    // than 0.1. Building the expected text with the library avoids spelling out such digits. The
    // order in which the keys are added does not matter, as Json::Value sorts them.
    Json::Value root;
    root["skin"] = "blue";
    root["bg_color"].append(0.1f);
    root["bg_color"].append(0.2f);
    root["bg_color"].append(0.3f);
    EXPECT_EQ(Read("user.cfg"), Json::StyledWriter().write(root) + "\n");
}

TEST_F(ConfigFilesTest, UserConfigRoundTrip)
{
    struct Case {
        const char* name;
        std::string skin;
    };
    const Case cases[] = {
        {"Gbk", "默认"},
        // 誠 is D5 5C: its trail byte is a backslash.
        {"GbkTrailBackslash", "誠"},
        {"QuoteAndBackslash", "a\"b\\c"},
        {"Empty", ""},
    };
    for (const Case& c : cases) {
        UserSkinName = c.skin;
        UserBackgroundColor.set(0.1f, 0.2f, 0.3f, 0.7f);
        ASSERT_TRUE(SaveUserConfig(m_folder)) << c.name;
        // Both globals are overwritten between saving and loading, so a match afterwards can only
        // come from the file.
        UserSkinName = "x";
        UserBackgroundColor.set(0, 0, 0, 0);
        ASSERT_TRUE(LoadUserConfig(m_folder)) << c.name;
        EXPECT_EQ(UserSkinName, c.skin) << c.name;
        // The alpha saved as 0.7 comes back as 1, because the file holds three components.
        EXPECT_EQ(UserBackgroundColor, osg::Vec4f(0.1f, 0.2f, 0.3f, 1.0f)) << c.name;
    }
    // The GBK text stands in the file as its own bytes, not as \u escapes.
    UserSkinName = "默认";
    ASSERT_TRUE(SaveUserConfig(m_folder));
    EXPECT_NE(Read("user.cfg").find("\"skin\" : \"默认\"\n"), std::string::npos);
}

TEST_F(ConfigFilesTest, SaveUserConfigReplacesLongerFileAndReportsFailure)
{
    // The old content is 4098 bytes, longer than what replaces it, so any part not truncated would
    // show up in the comparison.
    Write("user.cfg", std::string(4096, ' ') + "{}");
    UserSkinName = "a";
    ASSERT_TRUE(SaveUserConfig(m_folder));
    Json::Value expected;
    expected["skin"] = "a";
    // The test sets no colour, so these are the first three components from SetUp.
    expected["bg_color"].append(0.7f);
    expected["bg_color"].append(0.6f);
    expected["bg_color"].append(0.5f);
    EXPECT_EQ(Read("user.cfg"), Json::StyledWriter().write(expected) + "\n");

    // Saving does not create the folder it is given; it fails and leaves nothing behind.
    EXPECT_FALSE(SaveUserConfig(m_folder + "missing/"));
    EXPECT_FALSE(fs::exists(Platform::ToFsPath(m_folder + "missing")));
}

TEST_F(ConfigFilesTest, JsonFileKeepsContentOnFailureAndAnswersEmptyTextForMissing)
{
    CJsonFile file;
    EXPECT_TRUE(file.isNull());
    Write("a.json", R"({"k": [1, 2]})");
    ASSERT_TRUE(file.Load(m_folder + "a.json"));
    // This text breaks off after the key. A failed load must leave the value read from a.json in
    // place, which the check of "k" below confirms.
    Write("b.json", R"({"k": )");
    EXPECT_FALSE(file.Load(m_folder + "b.json"));
    EXPECT_FALSE(file.Load(m_folder + "none.json"));
    Json::Value expected(Json::arrayValue);
    expected.append(1);
    expected.append(2);
    EXPECT_EQ(file.Get("k"), expected);
    // An absent key is answered with an empty text value, not with a null one, so isNull on the
    // answer cannot be used to detect it.
    EXPECT_EQ(file.Get("none"), Json::Value(""));

    file.Assign(Json::Value(3));
    EXPECT_EQ(file, Json::Value(3));
    // The content is now a plain number, and asking it for a key gives the same empty text instead
    // of throwing.
    EXPECT_EQ(file.Get("k"), Json::Value(""));
}

TEST_F(ConfigFilesTest, UiConfigAndWindowTexts)
{
    struct Case {
        const char* name;
        const char* text; // null: no file
        bool loads;
        const char* title;
        const char* about;
    };
    // A missing section and one holding an empty text are both refused, while an info of 5 is
    // accepted and merely yields no texts. A refused file gives up its title as well: with "T"
    // present but no menu, the title is still kProductTitle.
    const Case cases[] = {
        {"Full", R"({"info": {"title": "T", "about": "A"}, "menu": [{"key": "file"}]})", true, "T",
         "A"},
        {"GbkTitle", "{\"info\": {\"title\": \"家装设计\", \"about\": \"关于\"}, \"menu\": []}",
         true, "家装设计", "关于"},
        {"NoTitle", R"({"info": {"about": "A"}, "menu": []})", true, kProductTitle, "A"},
        {"NoTexts", R"({"info": {}, "menu": []})", true, kProductTitle, kProductTitle},
        {"InfoNotObject", R"({"info": 5, "menu": []})", true, kProductTitle, kProductTitle},
        {"InfoEmptyText", R"({"info": "", "menu": []})", false, kProductTitle, kProductTitle},
        {"NoInfo", R"({"menu": []})", false, kProductTitle, kProductTitle},
        {"MenuEmptyText", R"({"info": {"title": "T"}, "menu": ""})", false, kProductTitle, kProductTitle},
        {"NoMenu", R"({"info": {"title": "T"}})", false, kProductTitle, kProductTitle},
        {"RootIsArray", R"([{"info": {}}])", false, kProductTitle, kProductTitle},
        {"NotJson", "{info}", false, kProductTitle, kProductTitle},
        {"NestedTooDeep", nullptr, false, kProductTitle, kProductTitle},
        {"Missing", nullptr, false, kProductTitle, kProductTitle},
    };
    // 100,000 levels: the reader gives up; the window keeps its title and says why.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const Case& c : cases) {
        fs::remove(Platform::ToFsPath(m_folder + "ui.cfg"));
        // Two rows have a null text. The name decides which of them gets the deep file, as that
        // string is built only after the table.
        const bool nested = std::string(c.name) == "NestedTooDeep";
        if (c.text || nested)
            Write("ui.cfg", nested ? deep : std::string(c.text));
        Platform::DiagCapture diag;
        CUiConfig config;
        EXPECT_EQ(config.Load(m_folder), c.loads) << c.name;
        // ReadWindowTexts is given the folder, not the config loaded above, and it runs under the
        // same capture, so its messages are checked too.
        const WindowTexts texts = ReadWindowTexts(m_folder);
        EXPECT_EQ(texts.title, c.title) << c.name;
        EXPECT_EQ(texts.about, c.about) << c.name;
        // A refused file says why; a missing one is no fault.
        const bool said = !diag.Lines().empty();
        EXPECT_EQ(said, !c.loads && (c.text != nullptr || nested)) << c.name;
        if (nested || (c.text && !c.loads)) {
            for (const std::string& line : diag.Lines())
                EXPECT_NE(line.find("ui.cfg"), std::string::npos) << c.name << ": " << line;
        }
    }

    // The menu's elements may be of mixed types; the number 2 counts as an entry like the object
    // before it.
    Write("ui.cfg", R"({"info": {"title": "T"}, "menu": [{"key": "file"}, 2]})");
    CUiConfig config;
    ASSERT_TRUE(config.Load(m_folder));
    EXPECT_EQ(config.menu.size(), 2u);
    // The index is written 0u because a plain 0 could also be taken as a null key pointer, which
    // makes the call ambiguous.
    EXPECT_EQ(config.menu[0u]["key"], "file");
    EXPECT_EQ(config.info["title"], "T");
    // Loading must leave the file's bytes as they were.
    EXPECT_EQ(Read("ui.cfg"), R"({"info": {"title": "T"}, "menu": [{"key": "file"}, 2]})");
}

} // namespace
