// How the command line names a design file.
#include <gtest/gtest.h>

#include "app/frame/AbodexApp.h"

// Switches are passed over and the path comes back unchanged, so "--new" followed by "x.habi"
// gives "x.habi". No arguments, or switches alone, give an empty name.
TEST(AbodexAppTest, CommandLineNamesTheDesignFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* file;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"absolute path", {"/home/用户/设计.habi"}, "/home/用户/设计.habi"},
        {"switch first", {"--new", "x.habi"}, "x.habi"},
        {"only switches", {"--verbose"}, ""},
        {"relative", {"my design.habi"}, "my design.habi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAbodexApp::ParseFileName(c.arguments), c.file) << c.name;
    EXPECT_EQ(CAbodexApp::GetDesignFilePath("/a/b.habi"), "/a/b.habi");
    EXPECT_EQ(CAbodexApp::GetDesignFilePath("\"/a/b.habi\""), ""); // starts with a quote
    // The path is cut at the quote, which drops the -x behind it.
    EXPECT_EQ(CAbodexApp::GetDesignFilePath("/a/b.habi\" -x"), "/a/b.habi");
}
