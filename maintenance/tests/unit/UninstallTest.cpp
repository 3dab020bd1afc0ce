// Uninstall: which system.ini starts the removal, and with what.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "maintenance/uninstall/UninstallApp.h"
#include "maintenance/tests/support/MaintenanceTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using MaintenanceTest::Started;
using TestSupport::ReadFile;

// A program folder and a recording package tool, both removed afterwards.
class UninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folders.
        // Within one process TearDown removes the folder before the next SetUp makes it again.
        m_root = fs::temp_directory_path() / ("habiro-uninstall-" + std::to_string(getpid()));
        fs::create_directories(m_root / "program");
        // The package tool checks that its caller still waits for it when it runs.
        setenv("HABIRO_PACKAGE_TOOL", HABIRO_TEST_PACKAGE_TOOL, 1);
        setenv("HABIRO_TEST_TOOL_LOG", (m_root / "record.log").c_str(), 1);
        // A value left in the environment by the shell would otherwise change what the tool does.
        unsetenv("HABIRO_TEST_TOOL_ERROR");
        unsetenv("HABIRO_TEST_TOOL_KEEP");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left here would reach tests
        // that run later.
        for (const char* name :
             {"HABIRO_PACKAGE_TOOL", "HABIRO_TEST_TOOL_LOG", "HABIRO_TEST_TOOL_ERROR"})
            unsetenv(name);
        fs::remove_all(m_root);
    }
    void WriteIni(const std::string& bytes)
    {
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the bytes are in the file before the app opens it, and a second call
        // replaces the earlier content.
        std::ofstream(m_root / "program" / "system.ini", std::ios::binary) << bytes;
    }
    // CUninstallApp appends "system.ini" directly, so the slash has to be there.
    std::string Program() const { return (m_root / "program").string() + "/"; }
    std::string RecordLog() const { return ReadFile(m_root / "record.log"); }

    fs::path m_root;
};

const Platform::ModalAnswer kYes{Platform::IDYES, ""};
const Platform::ModalAnswer kNo{Platform::IDNO, ""};
// The lines end in CR LF: getline leaves "habiro\r" as the sixth, and InitInstance must drop the
// '\r' before the name is checked.
const char* const kIni = "127.0.0.1\r\n127.0.0.1\r\n80\r\nnormal\r\n1\r\nhabiro\r\n";

// The texts in the order of the requests. Comparing the whole list also shows that no further box
// was opened.
std::vector<std::string> Texts(const Platform::ScriptedModalAnswers& answers)
{
    std::vector<std::string> texts;
    for (const Platform::ModalRequest& request : answers.Requests())
        texts.push_back(request.text);
    return texts;
}

TEST_F(UninstallTest, AfterAYesTheSixthLinesPackageIsRemovedWhileUninstallWaits)
{
    WriteIni(kIni);
    // Only the question needs an answer; InitInstance does not read the result of the closing
    // message.
    Platform::ScriptedModalAnswers answers({kYes});
    CUninstallApp app(Program());
    // InitInstance answers false on every path, so success shows only in the record and the boxes.
    EXPECT_FALSE(app.InitInstance());
    // The tool has run to its end, for a caller still there, before InitInstance ended.
    EXPECT_EQ(RecordLog(), "/usr/bin/apt-get remove -y habiro\n");
    EXPECT_EQ(Texts(answers), (std::vector<std::string>{"确定要卸载本软件吗？", "本软件已卸载。"}));
    // Stops the test here if a box is absent, since the lines below index both requests.
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[0].title, "卸载");
    EXPECT_EQ(answers.Requests()[0].style, Platform::MB_YESNO | Platform::MB_ICONQUESTION);
    EXPECT_EQ(answers.Requests()[1].style, Platform::MB_OK | Platform::MB_ICONINFORMATION);
}

TEST_F(UninstallTest, AProcessTheToolLeftBehindDoesNotKeepUninstallWaiting)
{
    WriteIni(kIni);
    // It holds the tool's standard error open long after the tool has ended.
    setenv("HABIRO_TEST_TOOL_LINGER", "20", 1);
    Platform::ScriptedModalAnswers answers({kYes});
    const auto start = std::chrono::steady_clock::now();
    CUninstallApp(Program()).InitInstance();
    // Neither SetUp nor TearDown touches this variable, so it is cleared before any check.
    unsetenv("HABIRO_TEST_TOOL_LINGER");
    // Waiting for standard error to close would take about the 20 seconds set above; 10 leaves a
    // slow machine room and still tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(RecordLog(), "/usr/bin/apt-get remove -y habiro\n");
    EXPECT_EQ(Texts(answers), (std::vector<std::string>{"确定要卸载本软件吗？", "本软件已卸载。"}));
}

TEST_F(UninstallTest, ANoOrAFailedRemovalIsToldAndLeavesThePackage)
{
    WriteIni(kIni);
    struct Case {
        const char* name;
        Platform::ModalAnswer answer;
        const char* tool;  // null: the tool of the tests
        const char* error; // what the tool says on stderr before it fails
        std::vector<std::string> texts;
    };
    // Each case lists every box expected. In the third, the tool's error has several lines, and
    // only the first may appear in the message, followed by the exit code.
    const Case cases[] = {
        {"the user says no", kNo, nullptr, nullptr, {"确定要卸载本软件吗？"}},
        {"the removal fails",
         kYes,
         nullptr,
         "E: Unable to locate package habiro",
         {"确定要卸载本软件吗？",
          "卸载没有完成：E: Unable to locate package habiro（退出码 100）"}},
        {"the user may not remove it",
         kYes,
         nullptr,
         "Error executing command as another user: Not authorized\n\nThis incident has been "
         "reported.",
         {"确定要卸载本软件吗？",
          "卸载没有完成：Error executing command as another user: Not authorized（退出码 100）"}},
        {"no package tool",
         kYes,
         "/nonexistent/pkexec",
         nullptr,
         {"确定要卸载本软件吗？", "无法开始卸载：无法启动 /nonexistent/pkexec"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A line recorded by an earlier case would otherwise count for this one.
        fs::remove(m_root / "record.log");
        // Set again in every round, because a case may name a tool of its own.
        setenv("HABIRO_PACKAGE_TOOL", c.tool ? c.tool : HABIRO_TEST_PACKAGE_TOOL, 1);
        if (c.error)
            setenv("HABIRO_TEST_TOOL_ERROR", c.error, 1);
        else
            unsetenv("HABIRO_TEST_TOOL_ERROR");
        Platform::ScriptedModalAnswers answers({c.answer});
        CUninstallApp(Program()).InitInstance();
        EXPECT_EQ(Texts(answers), c.texts);
        // A single text means that only the question was shown, and that one has no error style.
        if (c.texts.size() > 1) {
            EXPECT_EQ(answers.Requests().back().style, Platform::MB_OK | Platform::MB_ICONERROR);
        }
        // After a no, or with a tool that cannot be started, nothing may be recorded. The cases in
        // which the test tool runs and fails are not checked for this.
        if (c.answer.code == Platform::IDNO || c.tool) {
            EXPECT_EQ(RecordLog(), "");
        }
    }
}

// The program itself, as a text terminal starts it (no display at all), from a program
// folder of the test's own: it asks on the terminal and stays until the removal ended.
TEST_F(UninstallTest, WithoutADisplayTheProgramAsksOnTheTerminalAndWaits)
{
    WriteIni(kIni);
    // The program takes its own folder as the program folder, so the copy finds the system.ini
    // written beside it.
    fs::copy_file(HABIRO_UNINSTALL, m_root / "program" / "Uninstall");
    struct Case {
        const char* name;
        const char* typed;
        const char* record;
        const char* said; // on the terminal, UTF-8
    };
    // With nothing typed the input ends at once, which must count as a no.
    const Case cases[] = {
        {"yes", "y\n", "/usr/bin/apt-get remove -y habiro\n", "本软件已卸载。"},
        {"no", "n\n", "", "确定要卸载本软件吗？"},
        {"nothing typed", "", "", "确定要卸载本软件吗？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_root / "record.log");
        // printf supplies the input and then closes it. Standard error is joined to the output, so
        // the text is found on whichever of the two it is written.
        const std::string command =
            "cd / && printf '" + std::string(c.typed) + "' | env -u DISPLAY -u WAYLAND_DISPLAY " +
            "-u QT_QPA_PLATFORM '" + (m_root / "program" / "Uninstall").string() + "' 2>&1";
        std::string said;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        char buffer[4096];
        // Reads until the end of output before pclose, so the program cannot block on a full pipe.
        while (std::fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        // The shell reports the status of the pipeline's last command, which is the program and
        // not printf. It must be 0 after a no as well.
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        // Read at once: the tool has ended before the program did.
        EXPECT_EQ(RecordLog(), c.record);
        EXPECT_NE(said.find(Platform::ToUtf8(c.said)), std::string::npos) << said;
    }
}

TEST_F(UninstallTest, WithoutAUsableSixthLineNothingIsStarted)
{
    struct Case {
        const char* name;
        const char* ini;
    };
    // The first case ends after five lines, so the sixth getline fails and the count stays at 5;
    // the empty file stays at 0. The other three do have a sixth line, which IsPackageName must
    // refuse: empty, starting with a dash that apt-get would read as an option, or in braces.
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
        // Made anew in each round, so that Started sees the commands of this case alone.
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

// Unlike an empty system.ini, which brings an error box, a missing one ends the run without any
// message. SetUp makes the folder but not the file.
TEST_F(UninstallTest, WithoutSystemIniNothingHappens)
{
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers;
    CUninstallApp(Program()).InitInstance();
    EXPECT_TRUE(Started(diag).empty());
    EXPECT_TRUE(answers.Requests().empty());
}

} // namespace
