#include "platform/AppDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProbeVariable = "HABIRO_APPDIR_PROBE";

// Started with kProbeVariable naming a file, this executable writes its AppDir() bytes
// there and ends before any test runs: the test below starts a copy of itself from a
// folder with a Chinese name.
const bool kIsProbe = [] {
    const char* out = std::getenv(kProbeVariable);
    if (!out)
        return false;
    std::ofstream(out, std::ios::binary) << Platform::AppDir();
    std::_Exit(0);
}();

TEST(AppDirTest, SameFolderForEveryThread)
{
    // Racing first calls still compute the folder once.
    std::vector<const std::string*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (const std::string*& p : seen)
        threads.emplace_back([&p] { p = &Platform::AppDir(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::set<const std::string*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(AppDirTest, FolderOfTheRunningExecutable)
{
    const std::string& dir = Platform::AppDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    // AppDir() plus a relative name is how the program names its files.
    const std::string self = dir + program_invocation_short_name;
    EXPECT_TRUE(fs::equivalent(Platform::ToFsPath(self), "/proc/self/exe")) << self;
}

TEST(AppDirTest, FolderWithChineseNameIsGbk)
{
    ASSERT_FALSE(kIsProbe);
    const std::string gbkFolder =
        Platform::FromFsPath(testing::TempDir()) + "家装设计 誠" + std::to_string(::getpid());
    const fs::path folder = Platform::ToFsPath(gbkFolder);
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    const fs::path copy = folder / "probe";
    std::error_code linkError;
    fs::create_hard_link(fs::read_symlink("/proc/self/exe"), copy, linkError);
    if (linkError)
        fs::copy_file("/proc/self/exe", copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);

    const fs::path out = folder / "appdir.txt";
    const std::string command =
        std::string(kProbeVariable) + "='" + out.string() + "' '" + copy.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::string reported{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(reported, gbkFolder + "/");
    fs::remove_all(folder);
}

} // namespace
