// The updater against a loopback server: the description and its signature, the
// package, the questions and messages, the running program's close and the recorded
// installation.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "maintenance/updater/UpdaterApp.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/tests/support/ScriptServer.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Platform::ModalRequest;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The first word the command prints.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    return text.substr(0, text.find_first_of(" \n"));
}

// A window of the running program: counts the close commands it gets and, when it
// closes, goes away at the first. Its own thread serves it.
class ProgramWindow {
public:
    explicit ProgramWindow(bool closes)
    {
        m_thread.Start([this, closes] {
            Frame frame(*this, closes);
            frame.Create(kClass);
            m_created = true;
            MSG msg{};
            while (Platform::GetMessage(&msg))
                Platform::DispatchMessage(&msg);
            frame.Destroy();
        });
        EXPECT_TRUE(TestSupport::WaitUntil([this] { return m_created.load(); }));
    }
    ~ProgramWindow()
    {
        Platform::PostThreadMessage(m_thread.ThreadId(), WM_QUIT, 0, 0);
        m_thread.Wait();
    }
    int Closes() const { return m_closes; }

    static constexpr const char* kClass = "HabiroTestProgram";

private:
    class Frame : public Platform::CWindow {
    public:
        Frame(ProgramWindow& owner, bool closes) : m_owner(owner), m_closesAtOnce(closes) {}
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override
        {
            if (msg == WM_SYSCOMMAND && wParam == SC_CLOSE) {
                ++m_owner.m_closes;
                if (m_closesAtOnce)
                    Platform::PostQuitMessage(0);
            }
            return 0;
        }

    private:
        ProgramWindow& m_owner;
        bool m_closesAtOnce;
    };

    std::atomic<bool> m_created{false};
    std::atomic<int> m_closes{0};
    Platform::CThread m_thread;
};

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("habiro-updater-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* folder : {"program", "site", "keys", "tmp"})
            fs::create_directories(m_root / folder);
        ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " +
                               Quoted(m_root / "keys" / "maker.pem") + " && openssl pkey -in " +
                               Quoted(m_root / "keys" / "maker.pem") + " -pubout -out " +
                               Quoted(m_root / "program" / "update-key.pem"))
                                  .c_str()),
                  0);
        std::ofstream script(m_root / "record");
        script << "#!/bin/sh\necho \"$*\" >> " << Quoted(m_root / "record.log") << "\n";
        script.close();
        fs::permissions(m_root / "record", fs::perms::owner_all);
        setenv("HABIRO_PACKAGE_TOOL", (m_root / "record").c_str(), 1);
        // The updater's private download folders are made under the test's folder.
        setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("HABIRO_PACKAGE_TOOL");
        unsetenv("TMPDIR");
        m_server.Stop();
        fs::remove_all(m_root);
    }

    bool StartServer(const std::string& slow = "")
    {
        std::vector<std::string> arguments{"--folder", (m_root / "site").string()};
        if (!slow.empty())
            arguments.insert(arguments.end(), {"--slow", slow});
        return m_server.Start(HABIRO_UPDATE_SERVER, arguments);
    }
    std::string Url(const std::string& name) const
    {
        return "http://" + m_server.Host() + "/update/" + name;
    }

    void WriteVersionXml(const std::string& version, const std::string& className = "")
    {
        WriteAll(m_root / "program" / "version.xml",
                 "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Updater><Version>" + version +
                     "</Version><InfoUrl>" + Url("update.xml") + "</InfoUrl><ClassName2Close>" +
                     className + "</ClassName2Close></Updater>\n");
    }
    // A signed description of `version` whose package is `package` at `name`.
    void Publish(const std::string& version, const std::string& name, const std::string& package)
    {
        WriteAll(m_root / "site" / name, package);
        const std::string sha = Output("sha256sum " + Quoted(m_root / "site" / name));
        PublishDescription("<?xml version=\"1.0\"?>\n<Updater><Version>" + version +
                           "</Version><Location>" + Url(name) + "</Location><Sha256>" + sha +
                           "</Sha256></Updater>\n");
    }
    void PublishDescription(const std::string& text)
    {
        WriteAll(m_root / "site" / "update.xml", text);
        ASSERT_EQ(std::system(("openssl pkeyutl -sign -rawin -inkey " +
                               Quoted(m_root / "keys" / "maker.pem") + " -in " +
                               Quoted(m_root / "site" / "update.xml") + " -out " +
                               Quoted(m_root / "site" / "update.xml.sig"))
                                  .c_str()),
                  0);
    }

    // Runs the updater on a thread of its own, as the program does, while this (window)
    // thread serves the dialogs.
    void RunUpdater(const std::string& commandLine, std::chrono::milliseconds closeLimit = 10s,
                    const std::function<void()>& whileRunning = {})
    {
        std::atomic<bool> done{false};
        Platform::CThread update;
        update.Start([&] {
            CUpdaterApp app({(m_root / "program").string() + "/", closeLimit});
            app.InitInstance(commandLine);
            m_packagePath = app.PackagePath();
            done = true;
        });
        if (whileRunning)
            whileRunning();
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return done.load(); }, 60s));
        update.Wait();
    }

    static std::vector<std::string> Texts(const Platform::ScriptedModalAnswers& answers)
    {
        std::vector<std::string> texts;
        for (const ModalRequest& request : answers.Requests())
            texts.push_back(request.text);
        return texts;
    }
    static std::vector<std::string> Started(const Platform::DiagCapture& diag)
    {
        std::vector<std::string> started;
        for (const std::string& line : diag.Lines()) {
            if (line.rfind("Maintenance::StartCommand()", 0) == 0)
                started.push_back(line);
        }
        return started;
    }
    std::string RecordLog() const { return ReadAll(m_root / "record.log"); }

    fs::path m_root;
    TestSupport::ScriptServer m_server;
    std::string m_packagePath;
};

const Platform::ModalAnswer kYes{Platform::IDYES, ""};
const Platform::ModalAnswer kNo{Platform::IDNO, ""};

TEST_F(UpdaterTest, OnlyTheExactSilentSwitchKeepsItQuiet)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    Publish("3.0.0", "habiro_3.0.0_amd64.deb", "package");
    struct Case {
        const char* name;
        const char* commandLine;
        bool silent;
    };
    const Case cases[] = {
        {"the switch", "/silent", true},
        {"in capitals", "/SILENT", false},
        {"followed by more", "/silent now", false},
        {"after a space", " /silent", false},
        {"no arguments", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::ScriptedModalAnswers answers;
        RunUpdater(c.commandLine);
        if (c.silent) {
            EXPECT_TRUE(answers.Requests().empty());
        } else {
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].text, "现在没有可用的更新。");
            EXPECT_EQ(answers.Requests()[0].title, "自动更新");
            EXPECT_EQ(answers.Requests()[0].style, Platform::MB_OK | Platform::MB_ICONINFORMATION);
        }
    }
}

TEST_F(UpdaterTest, OnlyADifferentNotLowerVersionIsOffered)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    struct Case {
        const char* name;
        const char* offered;
        bool asks;
    };
    const Case cases[] = {
        {"the same", "3.0.0", false},
        {"a trailing space", "3.0.0 ", true},
        {"higher", "3.0.10", true},
        {"lower", "2.99.0", false},
        {"lower, with fewer parts", "3.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Publish(c.offered, "habiro.deb", "package");
        Platform::ScriptedModalAnswers answers({kNo});
        RunUpdater("");
        ASSERT_EQ(answers.Requests().size(), 1u);
        if (c.asks) {
            EXPECT_EQ(answers.Requests()[0].text, "有可用的更新，是否继续？");
            EXPECT_EQ(answers.Requests()[0].style, Platform::MB_YESNO | Platform::MB_ICONQUESTION);
        } else {
            EXPECT_EQ(answers.Requests()[0].text, "现在没有可用的更新。");
        }
    }
}

TEST_F(UpdaterTest, BrokenXmlTextsAreShownUnlessSilent)
{
    ASSERT_TRUE(StartServer());
    struct Case {
        const char* name;
        const char* versionXml; // null: a valid one
        const char* description;
        const char* error;
    };
    const char* good = "<Updater><Version>3.1</Version><Location>http://x/a.deb</Location>"
                       "<Sha256>00</Sha256></Updater>";
    const Case cases[] = {
        {"no version.xml", "", good, "It's not a valid \"version.xml\"."},
        {"another root", "<Update><InfoUrl>http://x/</InfoUrl></Update>", good,
         "It's not a valid \"version.xml\"."},
        {"no InfoUrl", "<Updater><Version>3.0</Version></Updater>", good,
         "InfoUrl node is missed."},
        {"empty InfoUrl", "<Updater><InfoUrl/></Updater>", good, "InfoUrl is missed."},
        {"description not XML", nullptr, "<html>", "It's not a valid \"update.xml\"."},
        {"no Location", nullptr, "<Updater><Version>3.1</Version></Updater>",
         "Location node is missed."},
        {"empty Location", nullptr,
         "<Updater><Location></Location><Location>x</Location></Updater>", "Location is missed."},
        {"no package digest", nullptr, "<Updater><Location>http://x/a.deb</Location></Updater>",
         "Sha256 node is missed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_root / "program" / "version.xml");
        if (!c.versionXml)
            WriteVersionXml("3.0");
        else if (*c.versionXml)
            WriteAll(m_root / "program" / "version.xml", c.versionXml);
        PublishDescription(c.description);
        {
            Platform::ScriptedModalAnswers answers;
            RunUpdater("");
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].text, c.error);
            EXPECT_EQ(answers.Requests()[0].title, "异常");
            EXPECT_EQ(answers.Requests()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
        }
        Platform::ScriptedModalAnswers answers;
        RunUpdater("/silent");
        EXPECT_TRUE(answers.Requests().empty());
    }
}

TEST_F(UpdaterTest, AGoodPackageClosesTheProgramOnceAndStartsTheInstallation)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0", ProgramWindow::kClass);
    // The file is named after the address's last element, its query part included.
    const std::string package(200000, 'p');
    Publish("3.1.0", "habiro_3.1.0_amd64.deb?token=7", package);
    ProgramWindow program(true);
    Platform::ScriptedModalAnswers answers({kYes});
    RunUpdater("/silent");
    EXPECT_EQ(Texts(answers), std::vector<std::string>{"有可用的更新，是否继续？"});
    EXPECT_EQ(program.Closes(), 1);
    ASSERT_FALSE(m_packagePath.empty());
    const fs::path saved(m_packagePath);
    EXPECT_EQ(saved.filename(), "habiro_3.1.0_amd64.deb?token=7");
    EXPECT_EQ(saved.parent_path().parent_path(), m_root / "tmp");
    EXPECT_EQ(fs::status(saved.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(saved), package);
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return RecordLog() == "/usr/bin/apt-get install -y " + m_packagePath + "\n"; }, 10s))
        << RecordLog();
}

TEST_F(UpdaterTest, AProgramThatStaysOpenIsAskedOnceAndNothingIsInstalled)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0", ProgramWindow::kClass);
    Publish("3.1.0", "habiro.deb", "package");
    ProgramWindow program(false);
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers({kYes});
    RunUpdater("/silent", 600ms);
    EXPECT_EQ(program.Closes(), 1);
    EXPECT_EQ(Texts(answers),
              (std::vector<std::string>{"有可用的更新，是否继续？",
                                        "请先关闭正在运行的程序，然后再安装更新。"}));
    EXPECT_TRUE(Started(diag).empty());
}

TEST_F(UpdaterTest, ATamperedOrUnsignedUpdateIsRefused)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    {
        SCOPED_TRACE("a package other than the one the description names");
        Publish("3.1.0", "habiro.deb", "the package");
        WriteAll(m_root / "site" / "habiro.deb", "the package, changed");
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        EXPECT_EQ(Texts(answers),
                  (std::vector<std::string>{"有可用的更新，是否继续？",
                                            "下载的安装包未通过校验，已删除，不会安装。"}));
        EXPECT_TRUE(Started(diag).empty());
        EXPECT_FALSE(fs::exists(m_packagePath));
    }
    {
        SCOPED_TRACE("a description changed after signing");
        Publish("3.1.0", "habiro.deb", "the package");
        WriteAll(m_root / "site" / "update.xml",
                 ReadAll(m_root / "site" / "update.xml") + "<!-- -->");
        Platform::ScriptedModalAnswers answers;
        RunUpdater("");
        EXPECT_EQ(Texts(answers), std::vector<std::string>{"更新说明的签名无效，已拒绝这次更新。"});
    }
    {
        SCOPED_TRACE("no signature at all");
        fs::remove(m_root / "site" / "update.xml.sig");
        Platform::ScriptedModalAnswers answers;
        RunUpdater("");
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].title, "网络错误");
        EXPECT_NE(answers.Requests()[0].text.find("404"), std::string::npos)
            << answers.Requests()[0].text;
    }
}

TEST_F(UpdaterTest, NetworkErrorsAndUnusableNamesStopBeforeTheDownload)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    {
        SCOPED_TRACE("a Location without a file name");
        Publish("3.1.0", "habiro.deb", "package");
        std::string text = ReadAll(m_root / "site" / "update.xml");
        text.replace(text.find("habiro.deb"), 10, "");
        PublishDescription(text);
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        EXPECT_EQ(Texts(answers), (std::vector<std::string>{"有可用的更新，是否继续？",
                                                            "无法创建安装包文件，更新已停止。"}));
    }
    {
        SCOPED_TRACE("a server that is gone");
        m_server.Stop();
        {
            Platform::ScriptedModalAnswers answers;
            RunUpdater("");
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].title, "网络错误");
            EXPECT_EQ(answers.Requests()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
            EXPECT_FALSE(answers.Requests()[0].text.empty());
        }
        Platform::ScriptedModalAnswers answers;
        RunUpdater("/silent");
        EXPECT_TRUE(answers.Requests().empty());
    }
}

TEST_F(UpdaterTest, CancellingTheDownloadIsToldAlsoWhenSilent)
{
    ASSERT_TRUE(StartServer("habiro.deb"));
    WriteVersionXml("3.0.0");
    Publish("3.1.0", "habiro.deb", std::string(64 * 1024, 'p'));
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers({kYes, kYes});
    RunUpdater("/silent", 10s, [&] {
        // Window thread: the progress dialog shows the bytes coming in; its cancel button
        // is pressed as a user would.
        QWidget* dialog = nullptr;
        ASSERT_TRUE(TestSupport::WaitUntil(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (widget->objectName() == "CProgressDlg" && widget->isVisible())
                        dialog = widget;
                }
                return dialog && dialog->findChild<QProgressBar*>()->value() > 0;
            },
            30s));
        dialog->findChild<QPushButton*>("IDCANCEL")->click();
    });
    EXPECT_EQ(Texts(answers), (std::vector<std::string>{"有可用的更新，是否继续？",
                                                        "是否取消更新？", "更新被取消。"}));
    EXPECT_EQ(answers.Requests().back().style, Platform::MB_OK | Platform::MB_ICONWARNING);
    EXPECT_TRUE(Started(diag).empty());
    // The dialog is deleted from the window thread's own loop, once the download ended.
    EXPECT_TRUE(TestSupport::WaitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "CProgressDlg")
                return false;
        }
        return true;
    }));
}

} // namespace
