// Starting another program: arguments arrive as they are, a missing program fails.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/ShellExecute.h"
#include "platform/tests/support/TestSupport.h"

TEST(ShellExecuteTest, StartsTheProgramWithItsArgumentsUnparsed)
{
    const std::string dir = testing::TempDir();
    const std::string script = dir + "habiro-shell-execute.sh";
    const std::string out = dir + "habiro-shell-execute.out";
    std::remove(out.c_str());
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << out << ".tmp && mv " << out
                          << ".tmp " << out << "\n";
    ::chmod(script.c_str(), 0700);
    ASSERT_TRUE(Platform::ShellExecute(script, {"/silent", "a b; rm -rf x"}));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return std::ifstream(out).good(); }));
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "/silent|a b; rm -rf x|");
    EXPECT_FALSE(Platform::ShellExecute(dir + "no-such-program", {"/silent"}));
    std::remove(script.c_str());
    std::remove(out.c_str());
}
