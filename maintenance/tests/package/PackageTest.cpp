// The Debian package, unpacked into a temporary root (never installed): its files, its
// desktop entry and file type as the desktop's own tools check them, and the program
// started from the unpacked tree, closed as the desktop closes it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/ProgramRun.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using TestSupport::ReadFile;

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

    // Debian's own checks of a package: no error, and none of what it used to find.
    EXPECT_EQ(RunCommand("lintian --tag-display-limit 0 " + Quoted(deb), &output), 0) << output;
    for (const char* tag :
         {"E: ", "no-copyright-file", "no-changelog", "extended-description-line-too-long",
          "maintscript-calls-ldconfig", "no-manual-page"})
        EXPECT_EQ(output.find(tag), std::string::npos) << tag << " in " << output;

    const fs::path tree = m_root / "tree";
    ASSERT_EQ(RunCommand("dpkg -x " + Quoted(deb) + " " + Quoted(tree), &output), 0) << output;
    const fs::path folder = tree / "usr/lib/habiro";
    for (const char* name :
         {"Habiro_V3", "Updater", "Uninstall", "system.ini", "ui.cfg", "version.xml",
          "update-key.pem", "Data", "libLumasolv.so", "libLumasolvInterface.so"})
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(fs::read_symlink(tree / "usr/bin/habiro"), "../lib/habiro/Habiro_V3");
    for (const char* name : {"usr/share/doc/habiro/copyright", "usr/share/doc/habiro/changelog.gz",
                             "usr/share/man/man1/habiro.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(tree / name)) << name;
    EXPECT_NE(
        ReadFile(tree / "usr/share/doc/habiro/copyright")
            .find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
        std::string::npos);
    // The removal's product code is the package's name.
    std::istringstream ini(ReadFile(folder / "system.ini"));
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
    EXPECT_NE(ReadFile(m_root / "mime/globs2").find("application/x-habiro-design:*.habi"),
              std::string::npos);
    EXPECT_NE(ReadFile(m_root / "mime/magic").find("application/x-habiro-design"),
              std::string::npos);

    // The program from the unpacked tree, with folders of its own: no start-up help, so it
    // waits with its empty design; the close the desktop sends ends it.
    TestSupport::UseOwnProgramFolders(m_root);
    const int status = TestSupport::StartAndClose((folder / "Habiro_V3").string(), "WindowHabiro");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

} // namespace
