// The Debian package, unpacked into a temporary root (never installed): its files, its
// desktop entry and file type as the desktop's own tools check them, and the program
// started from the unpacked tree, closed as the desktop closes it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Window.h"
#include "platform/tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command's exit status and what it printed (stdout and stderr).
int RunCommand(const std::string& command, std::string* output = nullptr)
{
    std::string text;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

class PackageTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("habiro-package-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "out");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(PackageTest, TheUnpackedPackageHoldsARunnableProgramWithItsDesktopFiles)
{
    std::string output;
    ASSERT_EQ(RunCommand(std::string(HABIRO_CPACK) +
                             " -G DEB --config " HABIRO_BUILD_DIR "/CPackConfig.cmake -B " +
                             Quoted(m_root / "out"),
                         &output),
              0)
        << output;
    const fs::path deb = m_root / "out" / ("habiro_" HABIRO_VERSION "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << output;
    ASSERT_EQ(RunCommand("dpkg-deb -f " + Quoted(deb) + " Package Version Depends", &output), 0);
    EXPECT_NE(output.find("Package: habiro\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Version: " HABIRO_VERSION "\n"), std::string::npos) << output;
    for (const char* dependency : {"libqt6widgets6", "libopenscenegraph", "libcurl", "pkexec"})
        EXPECT_NE(output.find(dependency), std::string::npos) << dependency << " in " << output;

    const fs::path tree = m_root / "tree";
    ASSERT_EQ(RunCommand("dpkg -x " + Quoted(deb) + " " + Quoted(tree), &output), 0) << output;
    const fs::path folder = tree / "usr/lib/habiro";
    for (const char* name : {"Habiro_V3", "Updater", "Uninstall", "system.ini", "ui.cfg",
                             "version.xml", "update-key.pem", "Data", "libLumasolv.so",
                             "libLumasolvInterface.so"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(fs::read_symlink(tree / "usr/bin/habiro"), "../lib/habiro/Habiro_V3");
    // The removal's product code is the package's name.
    std::istringstream ini(ReadAll(folder / "system.ini"));
    std::string line;
    for (int i = 0; i < 6; ++i)
        std::getline(ini, line);
    EXPECT_EQ(line, "habiro");

    const fs::path entry = tree / "usr/share/applications/habiro.desktop";
    EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(entry), &output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(fs::exists(tree / "usr/share/icons/hicolor/scalable/apps/habiro.svg"));

    // The file type, as the MIME database tools compile it.
    fs::create_directories(m_root / "mime/packages");
    fs::copy(tree / "usr/share/mime/packages/habiro.xml", m_root / "mime/packages/habiro.xml");
    EXPECT_EQ(RunCommand("XDG_DATA_DIRS=" + Quoted(m_root) + " update-mime-database " +
                             Quoted(m_root / "mime"),
                         &output),
              0)
        << output;
    EXPECT_EQ(output, "");
    EXPECT_NE(ReadAll(m_root / "mime/globs2").find("application/x-habiro-design:*.habi"),
              std::string::npos);
    EXPECT_NE(ReadAll(m_root / "mime/magic").find("application/x-habiro-design"),
              std::string::npos);

    // The program from the unpacked tree, with folders of its own: no start-up help, so it
    // waits with its empty design; the close the desktop sends ends it.
    for (const char* name : {"run", "config/habiro", "data", "cache"})
        fs::create_directories(m_root / name);
    fs::permissions(m_root / "run", fs::perms::owner_all);
    std::ofstream(m_root / "config/habiro/system.ini")
        << "127.0.0.1\n127.0.0.1\n80\nnormal\n0\nhabiro\n";
    setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
    const std::string program = (folder / "Habiro_V3").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) == pid; };
    HWND frame = nullptr;
    const bool found = TestSupport::WaitUntil(
        [&] { return (frame = Platform::FindWindow("WindowHabiro")) != nullptr || ended(); }, 90s);
    if (found && frame) {
        Platform::SendMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(TestSupport::WaitUntil(ended, 60s));
    } else {
        ADD_FAILURE() << "the program's window did not appear";
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
