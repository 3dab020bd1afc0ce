// Uninstall: which system.ini starts the removal, and with what.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "maintenance/uninstall/UninstallApp.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program folder and a recording package tool, both removed afterwards.
class UninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("habiro-uninstall-" + std::to_string(getpid()));
        fs::create_directories(m_root / "program");
        std::ofstream script(m_root / "record");
        script << "#!/bin/sh\necho \"$*\" >> '" << (m_root / "record.log").string() << "'\n";
        script.close();
        fs::permissions(m_root / "record", fs::perms::owner_all);
        setenv("HABIRO_PACKAGE_TOOL", (m_root / "record").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("HABIRO_PACKAGE_TOOL");
        fs::remove_all(m_root);
    }
    void WriteIni(const std::string& bytes)
    {
        std::ofstream(m_root / "program" / "system.ini", std::ios::binary) << bytes;
    }
    std::string Program() const { return (m_root / "program").string() + "/"; }
    std::string RecordLog() const { return ReadAll(m_root / "record.log"); }

    // The commands started, as the diagnostic output names them.
    static std::vector<std::string> Started(const Platform::DiagCapture& diag)
    {
        std::vector<std::string> started;
        for (const std::string& line : diag.Lines()) {
            if (line.rfind("Maintenance::StartCommand()", 0) == 0)
                started.push_back(line);
        }
        return started;
    }

    fs::path m_root;
};

TEST_F(UninstallTest, TheSixthLineStartsTheRemovalOfThatPackage)
{
    WriteIni("127.0.0.1\r\n127.0.0.1\r\n80\r\nnormal\r\n1\r\nhabiro\r\n");
    Platform::ScriptedModalAnswers answers;
    CUninstallApp app(Program());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return RecordLog() == "/usr/bin/apt-get remove -y habiro\n"; }, 10s))
        << RecordLog();
}

TEST_F(UninstallTest, WithoutAUsableSixthLineNothingIsStarted)
{
    struct Case {
        const char* name;
        const char* ini;
    };
    const Case cases[] = {
        {"five lines", "127.0.0.1\n127.0.0.1\n80\nnormal\n1\n"},
        {"empty sixth line", "127.0.0.1\n127.0.0.1\n80\nnormal\n1\n\n"},
        {"an option, not a name", "127.0.0.1\n127.0.0.1\n80\nnormal\n1\n-oDebug::pkgDPkgPm=1\n"},
        {"a product code in braces",
         "a\nb\n80\nnormal\n1\n{7E3B2C41-5A9D-4F60-9C1E-2D8B7A6F0A13}\n"},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(c.ini);
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers;
        CUninstallApp(Program()).InitInstance();
        EXPECT_TRUE(Started(diag).empty());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text,
                  "system.ini 中没有可用的产品代码（第六行），无法卸载。");
        EXPECT_EQ(answers.Requests()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
    }
}

TEST_F(UninstallTest, WithoutSystemIniNothingHappens)
{
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers;
    CUninstallApp(Program()).InitInstance();
    EXPECT_TRUE(Started(diag).empty());
    EXPECT_TRUE(answers.Requests().empty());
}

} // namespace
