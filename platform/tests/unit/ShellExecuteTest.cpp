// Starting another program: arguments arrive as they are, a missing program fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>
#include <sys/stat.h>

#include "platform/ShellExecute.h"
#include "platform/tests/support/TestSupport.h"

// The script writes each argument it receives to a file, followed by a bar, and the test reads
// that file back. Two arguments therefore give two fields, and an argument split at its blanks
// would give more.
TEST(ShellExecuteTest, StartsTheProgramWithItsArgumentsUnparsed)
{
    const std::string dir = testing::TempDir();
    // Its own names: other runs on the machine use the same folder.
    const std::string name = dir + "habiro-shell-execute-" + std::to_string(::getpid());
    const std::string script = name + ".sh";
    const std::string out = name + ".out";
    // Process ids come round again: a file left by an earlier run would end the wait below at
    // once, with old text in it.
    std::remove(out.c_str());
    // The script writes to a .tmp file and renames it, so the awaited name appears only with its
    // whole text. The stream is a temporary and closes at the end of the statement, before the
    // script is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << out << ".tmp && mv " << out
                          << ".tmp " << out << "\n";
    ::chmod(script.c_str(), 0700);
    ASSERT_TRUE(Platform::ShellExecute(script, {"/silent", "a b; rm -rf x"}));
    // A true return does not mean that the script has written its file yet, so the result is
    // waited for.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return std::ifstream(out).good(); }));
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/silent|a b; rm -rf x|");
    EXPECT_FALSE(Platform::ShellExecute(dir + "no-such-program", {"/silent"}));
    std::remove(script.c_str());
    std::remove(out.c_str());
}

// Only web and mail addresses reach the browser; files, paths and other schemes never.
TEST(ShellExecuteTest, OpensOnlyWebAndMailAddressesInTheBrowser)
{
    const struct {
        const char* name;
        const char* url;
        bool opened;
    } cases[] = {
        {"http", "http://example.com/a?b=1", true},
        {"https upper case", "HTTPS://example.com", true},
        {"mailto", "mailto:someone@example.com", true},
        {"file url", "file:///etc/passwd", false},
        {"absolute path", "/usr/bin/xterm", false},
        {"relative path", "Updater", false},
        {"javascript", "javascript:alert(1)", false},
        {"other scheme", "ftp://example.com/x", false},
        {"option-like", "--help", false},
        {"blank inside", "http://example.com/a b", false},
        {"scheme only", "http://", false},
        {"empty", "", false},
    };
    Platform::BrowserOpenCapture capture;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::OpenUrlInBrowser(c.url), c.opened) << c.name;
        if (c.opened)
            expected.push_back(c.url);
    }
    EXPECT_EQ(capture.Urls(), expected);
}
