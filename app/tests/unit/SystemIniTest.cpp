// system.ini as the program reads it: tokens in order, defaults kept from the first
// missing or malformed one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/config/SystemIni.h"
#include "web/ServiceSettings.h"

namespace {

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
    const std::string path = testing::TempDir() + "system.ini";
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

TEST(SystemIniTest, TheRewriteWritesTheValuesAndKeepsTheProductCode)
{
    struct Case {
        const char* name;
        const char* before; // null: no file
        const char* after;
    };
    const Case cases[] = {
        {"six lines", "old\nold\n1\nold\n1\n{PRODUCT-CODE}\n",
         "host:8080\ndl.host\n8080\nvip\n0\n{PRODUCT-CODE}\n"},
        {"six lines with CR LF", "old\r\nold\r\n1\r\nold\r\n1\r\n{PRODUCT-CODE}\r\n",
         "host:8080\ndl.host\n8080\nvip\n0\n{PRODUCT-CODE}\n"},
        {"five lines", "old\nold\n1\nold\n1\n", "host:8080\ndl.host\n8080\nvip\n0\n"},
        {"no file", nullptr, "host:8080\ndl.host\n8080\nvip\n0\n"},
    };
    const std::string path = testing::TempDir() + "system.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(path.c_str());
        if (c.before)
            std::ofstream(path, std::ios::binary) << c.before;
        ServerHost = "host:8080";
        DownloadHost = "dl.host";
        XmlRpcPort = 8080;
        UserType = "vip";
        ShowHelp = 0;
        RewriteSystemIni(path);
        std::ifstream file(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(written, c.after);
    }
    std::remove(path.c_str());
    ServerHost = DownloadHost = UserType = "";
    XmlRpcPort = 80;
    ShowHelp = 1;
}
