// system.ini as the program reads it: tokens in order, defaults kept from the first
// missing or malformed one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "app/config/SystemIni.h"
#include "platform/Diagnostics.h"
#include "web/ServiceSettings.h"

namespace {

// A file of the running case's own in the temporary folder: the cases run side by side
// in separate processes, also of other runs on the machine, and must not read each
// other's files.
std::string OwnTempFile(const std::string& name)
{
    return testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
           std::to_string(::getpid()) + "-" + name;
}

struct Values {
    std::string server, download;
    int port;
    std::string userType;
    int showHelp;
};

Values ReadFrom(const std::string* content)
{
    ServerHost = DownloadHost = UserType = "";
    XmlRpcPort = 80;
    ShowHelp = 1;
    const std::string path = OwnTempFile("system.ini");
    std::remove(path.c_str());
    if (content)
        std::ofstream(path, std::ios::binary) << *content;
    ReadSystemIni(path);
    return {ServerHost, DownloadHost, XmlRpcPort, UserType, ShowHelp};
}

} // namespace

TEST(SystemIniTest, TokensInOrderWithDefaultsFromTheFirstGap)
{
    struct Case {
        const char* name;
        const char* content; // null: no file
        Values expected;
    };
    const Case cases[] = {
        {"six lines",
         "www.example.cn\ndl.example.cn\n8080\nnormal\n0\n{1234-ABCD}\n",
         {"www.example.cn", "dl.example.cn", 8080, "normal", 0}},
        {"one line", "a b 81 vip 0", {"a", "b", 81, "vip", 0}},
        {"blank lines between", "\n\n a \n\n b\t81\r\nvip\r\n0\r\n", {"a", "b", 81, "vip", 0}},
        {"two lines only", "a\nb\n", {"a", "b", 80, "", 1}},
        {"port not a number", "a\nb\nx80\nvip\n0\n", {"a", "b", 80, "", 1}},
        {"port below the range", "a b -70000 vip 0", {"a", "b", 80, "", 1}},
        {"port 0", "a b 0 vip 0", {"a", "b", 80, "", 1}},
        {"port above the range", "a b 65536 vip 0", {"a", "b", 80, "", 1}},
        {"the highest port", "a b 65535 vip 0", {"a", "b", 65535, "vip", 0}},
        {"flag not a number", "a\nb\n81\nvip\nyes\n", {"a", "b", 81, "vip", 1}},
        {"host with port", "10.0.0.1:8080 d 80 t 1", {"10.0.0.1:8080", "d", 80, "t", 1}},
        {"no file", nullptr, {"", "", 80, "", 1}},
    };
    for (const Case& c : cases) {
        const std::string content = c.content ? c.content : "";
        const Values got = ReadFrom(c.content ? &content : nullptr);
        EXPECT_EQ(got.server, c.expected.server) << c.name;
        EXPECT_EQ(got.download, c.expected.download) << c.name;
        EXPECT_EQ(got.port, c.expected.port) << c.name;
        EXPECT_EQ(got.userType, c.expected.userType) << c.name;
        EXPECT_EQ(got.showHelp, c.expected.showHelp) << c.name;
    }
}

// The rewrite changes the help flag only: every other line stays as the user's copy, or
// while there is none the shipped file, has it, whatever the values in memory are (the
// run's own service address among them).
TEST(SystemIniTest, TheRewriteChangesOnlyTheHelpFlag)
{
    struct Case {
        const char* name;
        const char* own;      // null: no copy of the user's yet
        const char* defaults; // null: no shipped file
        const char* after;
    };
    const Case cases[] = {
        {"six lines", "old\nold\n1\nold\n1\n{PRODUCT-CODE}\n", "s\nd\n2\nt\n1\n{X}\n",
         "old\nold\n1\nold\n0\n{PRODUCT-CODE}\n"},
        {"six lines with CR LF", "old\r\nold\r\n1\r\nold\r\n1\r\n{PRODUCT-CODE}\r\n", nullptr,
         "old\nold\n1\nold\n0\n{PRODUCT-CODE}\n"},
        {"five lines", "old\nold\n1\nold\n1\n", nullptr, "old\nold\n1\nold\n0\n"},
        {"no copy: the shipped lines", nullptr, "s\nd\n2\nt\n1\n{X}\n", "s\nd\n2\nt\n0\n{X}\n"},
        {"neither: the values in memory", nullptr, nullptr, "host:8080\ndl.host\n8080\nvip\n0\n"},
    };
    const std::string path = OwnTempFile("system.ini");
    const std::string defaults = OwnTempFile("shipped.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        std::remove(defaults.c_str());
        if (c.own)
            std::ofstream(path, std::ios::binary) << c.own;
        if (c.defaults)
            std::ofstream(defaults, std::ios::binary) << c.defaults;
        ServerHost = "host:8080";
        DownloadHost = "dl.host";
        XmlRpcPort = 8080;
        UserType = "vip";
        ShowHelp = 0;
        EXPECT_TRUE(RewriteSystemIni(path, defaults));
        std::ifstream file(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(written, c.after);
    }
    // A folder that is not there: told, nothing written.
    Platform::DiagCapture capture;
    EXPECT_FALSE(RewriteSystemIni(testing::TempDir() + "no such folder/system.ini", defaults));
    EXPECT_FALSE(capture.Lines().empty());
    std::remove(path.c_str());
    std::remove(defaults.c_str());
    ServerHost = DownloadHost = UserType = "";
    XmlRpcPort = 80;
    ShowHelp = 1;
}

// The shipped file, then the user's copy, then the run's service from HABIRO_SERVICE.
TEST(SystemIniTest, TheUsersCopyOverridesTheShippedFileAndTheRunsServiceBoth)
{
    const std::string program = OwnTempFile("program/");
    const std::string user = OwnTempFile("user/");
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(user);
    std::ofstream(program + "system.ini", std::ios::binary) << "s\nd\n81\nnormal\n1\n{X}\n";
    struct Case {
        const char* name;
        const char* own;     // null: none
        const char* service; // HABIRO_SERVICE, null: unset
        Values expected;
    };
    const Case cases[] = {
        {"the shipped file", nullptr, nullptr, {"s", "d", 81, "normal", 1}},
        {"the user's copy", "u\nv\n82\nvip\n0\n{X}\n", nullptr, {"u", "v", 82, "vip", 0}},
        {"the run's service", "u\nv\n82\nvip\n0\n{X}\n", "127.0.0.1:4567",
         {"127.0.0.1:4567", "127.0.0.1:4567", 4567, "vip", 0}},
        {"a service without a port is not used", nullptr, "127.0.0.1", {"s", "d", 81, "normal", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(user + "system.ini");
        if (c.own)
            std::ofstream(user + "system.ini", std::ios::binary) << c.own;
        if (c.service)
            setenv("HABIRO_SERVICE", c.service, 1);
        else
            unsetenv("HABIRO_SERVICE");
        ServerHost = DownloadHost = UserType = "";
        XmlRpcPort = 80;
        ShowHelp = 1;
        ReadSystemSettings(program, user);
        EXPECT_EQ(ServerHost, c.expected.server);
        EXPECT_EQ(DownloadHost, c.expected.download);
        EXPECT_EQ(XmlRpcPort, c.expected.port);
        EXPECT_EQ(UserType, c.expected.userType);
        EXPECT_EQ(ShowHelp, c.expected.showHelp);
    }
    unsetenv("HABIRO_SERVICE");
    std::filesystem::remove_all(program);
    std::filesystem::remove_all(user);
    ServerHost = DownloadHost = UserType = "";
    XmlRpcPort = 80;
    ShowHelp = 1;
}
