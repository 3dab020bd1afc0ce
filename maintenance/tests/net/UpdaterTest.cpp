// The updater against a loopback server: the description and its signature, the
// package, the questions and messages, the running program's close and the recorded
// installation.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "maintenance/updater/UpdaterApp.h"
#include "maintenance/tests/support/MaintenanceTestSupport.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "platform/tests/support/DialogDriver.h"
#include "platform/tests/support/ScriptServer.h"
#include "platform/tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Platform::ModalRequest;

using MaintenanceTest::Started;
using TestSupport::ReadFile;

// Replaces the file's content without any newline translation. The stream is a temporary, so it is
// flushed and closed at the end of the statement, and a command or server that reads the file next
// sees all the bytes.
void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Single quotes keep spaces and other shell characters literal in the commands built below. The
// path must hold no single quote itself, which would end the quoting early.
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
        // A line longer than the buffer comes in several pieces, which are simply joined.
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        ::pclose(pipe);
    }
    // sha256sum prints the digest, blanks and then the file name: "ab12  /tmp/x" is cut at the
    // first blank to "ab12". Text without a blank or line end is returned whole, since substr then
    // gets npos, and a pipe that could not be opened gives an empty text.
    return text.substr(0, text.find_first_of(" \n"));
}

// A window of the running program: counts the close commands it gets and, when it
// closes, goes away at the first. Its own thread serves it.
class ProgramWindow {
public:
    explicit ProgramWindow(bool closes)
    {
        // The window is created, served and destroyed on this one thread, so it can answer close
        // commands while the test's thread is busy running the updater.
        m_thread.Start([this, closes] {
            Frame frame(*this, closes);
            frame.Create(kClass);
            // Set after Create, so that the constructor, which waits for it, returns only when
            // there is a window for the updater to find.
            m_created = true;
            MSG msg{};
            // WM_QUIT ends the loop. It comes from the frame itself when it obeys a close command,
            // or from the destructor when it does not.
            while (Platform::GetMessage(&msg))
                Platform::DispatchMessage(&msg);
            frame.Destroy();
        });
        EXPECT_TRUE(TestSupport::WaitUntil([this] { return m_created.load(); }));
    }
    // A window that ignored the close command leaves its loop only through this message. The join
    // must come before the members go, because the frame writes to the counters through its
    // reference to this object.
    ~ProgramWindow()
    {
        Platform::PostThreadMessage(m_thread.ThreadId(), WM_QUIT, 0, 0);
        m_thread.Wait();
    }
    // Read by the test's thread while the window's thread may still be counting, hence the atomic
    // counter.
    int Closes() const { return m_closes; }

    // Tests that want the window closed write this name into version.xml as ClassName2Close.
    static constexpr const char* kClass = "HabiroTestProgram";

private:
    class Frame : public Platform::CWindow {
    public:
        Frame(ProgramWindow& owner, bool closes) : m_owner(owner), m_closesAtOnce(closes) {}
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM) override
        {
            // Only the close command of the system menu is counted. With `closes` false the count
            // is the sole effect, and the window stays up like a program that is not ready to end.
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
    // Declared last: it is constructed after the flag and the counter its function uses, and
    // destroyed before them.
    Platform::CThread m_thread;
};

// The fixture keeps everything in one temporary tree: `program` holds version.xml and the public
// key, `site` what the server hands out, `keys` the signing key and `tmp` the downloads. A test
// starts the server first, because the addresses it writes contain the server's host. It then
// writes version.xml, publishes a signed description, scripts the answers to the dialogs and runs
// the updater. Last it looks at the dialogs that were asked for, the package tool's log and the
// folders.
class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. What an earlier process
        // with the same id left is removed before the folders are made.
        m_root = fs::temp_directory_path() / ("habiro-updater-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* folder : {"program", "site", "keys", "tmp"})
            fs::create_directories(m_root / folder);
        // A fresh Ed25519 pair for each test: the private key signs the descriptions, and the
        // public one goes to the program folder as update-key.pem. The && makes the status zero
        // only when both openssl commands succeeded; otherwise the assertion keeps the test body
        // from running.
        ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " +
                               Quoted(m_root / "keys" / "maker.pem") + " && openssl pkey -in " +
                               Quoted(m_root / "keys" / "maker.pem") + " -pubout -out " +
                               Quoted(m_root / "program" / "update-key.pem"))
                                  .c_str()),
                  0);
        // The package tool checks that the updater still waits for it when it runs.
        setenv("HABIRO_PACKAGE_TOOL", HABIRO_TEST_PACKAGE_TOOL, 1);
        // RecordLog() reads this file back to see with which arguments the tool was called.
        setenv("HABIRO_TEST_TOOL_LOG", (m_root / "record.log").c_str(), 1);
        // The tool keeps a copy of the package here. The tests compare this copy, because the
        // downloaded file is gone when the updater has ended.
        setenv("HABIRO_TEST_TOOL_KEEP", (m_root / "installed.deb").c_str(), 1);
        // A value left from outside would make the installation fail; tests of that failure set
        // their own text.
        unsetenv("HABIRO_TEST_TOOL_ERROR");
        // The updater's private download folders are made under the test's folder.
        setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the next test in it must not inherit
        // these paths into a removed folder.
        for (const char* name : {"HABIRO_PACKAGE_TOOL", "HABIRO_TEST_TOOL_LOG",
                                 "HABIRO_TEST_TOOL_KEEP", "HABIRO_TEST_TOOL_ERROR", "TMPDIR"})
            unsetenv(name);
        // The server goes first, as it still serves files from the tree that is removed next.
        m_server.Stop();
        fs::remove_all(m_root);
    }

    // `trickled`: "--slow" or "--stall", for the file `name`.
    bool StartServer(const std::string& name = "", const std::string& trickled = "--slow")
    {
        // Without a name `trickled` has no effect, and the server is given only its folder.
        std::vector<std::string> arguments{"--folder", (m_root / "site").string()};
        if (!name.empty())
            arguments.insert(arguments.end(), {trickled, name});
        return m_server.Start(HABIRO_UPDATE_SERVER, arguments);
    }
    // Needs a started server, whose host goes into the address. `name` may carry a query or a
    // fragment, as in "setup.deb?v=2".
    std::string Url(const std::string& name) const
    {
        return "http://" + m_server.Host() + "/update/" + name;
    }

    // An empty `infoUrl` stands for the description on the test's own server. The arguments go
    // into the XML as they are, without escaping, so they must not contain markup characters such
    // as "&" or "<".
    void WriteVersionXml(const std::string& version, const std::string& className = "",
                         const std::string& infoUrl = "")
    {
        WriteAll(m_root / "program" / "version.xml",
                 "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<Updater><Version>" + version +
                     "</Version><InfoUrl>" + (infoUrl.empty() ? Url("update.xml") : infoUrl) +
                     "</InfoUrl><ClassName2Close>" + className + "</ClassName2Close></Updater>\n");
    }
    // A signed description of `version` whose package is `package` at `name`.
    void Publish(const std::string& version, const std::string& name, const std::string& package)
    {
        // The package is written before it is hashed, so the digest in the description matches it.
        // A test that needs a mismatch overwrites the package after this call.
        WriteAll(m_root / "site" / name, package);
        const std::string sha = Output("sha256sum " + Quoted(m_root / "site" / name));
        PublishDescription("<?xml version=\"1.0\"?>\n<Updater><Version>" + version +
                           "</Version><Location>" + Url(name) + "</Location><Sha256>" + sha +
                           "</Sha256></Updater>\n");
    }
    // Writes the description and a detached signature over exactly its bytes. Any later change to
    // update.xml, even one without meaning in XML, makes the signature invalid until this is
    // called again.
    void PublishDescription(const std::string& text)
    {
        WriteAll(m_root / "site" / "update.xml", text);
        // Ed25519 signs the message itself and not a digest made beforehand, which is why pkeyutl
        // is given -rawin.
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
        // The other settings keep their defaults; only the wait for the running program to close
        // can be chosen here.
        UpdaterSettings settings;
        settings.closeTimeLimit = closeLimit;
        RunUpdaterWith(commandLine, settings, whileRunning);
    }
    void RunUpdaterWith(const std::string& commandLine, UpdaterSettings settings,
                        const std::function<void()>& whileRunning = {})
    {
        // Each run uses the test's own program folder, whatever folder the caller's settings name.
        settings.programFolder = (m_root / "program").string() + "/";
        std::atomic<bool> done{false};
        Platform::CThread update;
        // The lambda refers to locals of this function and may do so because the thread is joined
        // before the function returns normally.
        update.Start([&] {
            CUpdaterApp app(settings);
            app.InitInstance(commandLine);
            // Taken while the app object still exists. It is stored before `done`, and the atomic
            // flag then makes it visible to the window thread.
            m_packagePath = app.PackagePath();
            done = true;
        });
        // Called right after the thread has started, perhaps before any dialog is up, so a
        // callback has to wait for the dialog it wants to use.
        if (whileRunning)
            whileRunning();
        // A plain join here would block the thread that the dialogs need, and the updater would
        // wait for an answer that cannot come. So the flag is waited for first, and the join that
        // follows is short.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return done.load(); }, 60s));
        update.Wait();
    }

    // The texts in the order in which they were shown, so that one comparison checks the whole
    // conversation; titles and styles are checked separately.
    static std::vector<std::string> Texts(const Platform::ScriptedModalAnswers& answers)
    {
        std::vector<std::string> texts;
        for (const ModalRequest& request : answers.Requests())
            texts.push_back(request.text);
        return texts;
    }
    // The log holds the arguments the tool was given, without the tool's own name, so it starts
    // with the path of apt-get.
    std::string RecordLog() const { return ReadFile(m_root / "record.log"); }
    // Whether no download folder of the updater is left.
    bool NoDownloadLeft() const { return fs::is_empty(m_root / "tmp"); }
    // The progress dialog, once it is shown (window thread).
    static QWidget* ProgressDialog() { return TestSupport::VisibleTopLevel("CProgressDlg"); }

    fs::path m_root;
    TestSupport::ScriptServer m_server;
    // Where the last run saved its package. Once a run has ended it serves for comparing names and
    // the tool's log, not for reading the file.
    std::string m_packagePath;
};

// Answers are listed in the order of the questions. A run may show more boxes than there are
// answers: the closing messages are recorded although no answer is scripted for them.
const Platform::ModalAnswer kYes{Platform::IDYES, ""};
const Platform::ModalAnswer kNo{Platform::IDNO, ""};

// The whole command line has to equal "/silent": another case, a leading space or a further word
// makes the run an ordinary one.
TEST_F(UpdaterTest, OnlyTheExactSilentSwitchKeepsItQuiet)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    // The published version equals the installed one, so each run ends with the message that there
    // is no update. That message is one of those the switch suppresses, which makes it a simple
    // probe.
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
        // Made anew for each case, so the count of requests starts at zero.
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
    // Equality is judged on the text, order on the parts. "3.0.0 " differs from "3.0.0" as text
    // and is not lower, so it is offered. "2.99.0" is lower because its first part decides,
    // whatever follows, and "3.0" counts as lower than "3.0.0" because a part is absent.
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
        // Refusing ends the attempt at the question, so both outcomes show exactly one box. Where
        // nothing is offered the answer stays unused.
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
    // Goes with the cases whose fault lies in version.xml, so that the description cannot be the
    // cause of the error.
    const char* good = "<Updater><Version>3.1</Version><Location>http://x/a.deb</Location>"
                       "<Sha256>00</Sha256></Updater>";
    // Two wordings are told apart: "node is missed" for an absent element and "is missed" for one
    // without text. The case with two Location elements shows that the first one counts, since the
    // filled second one does not help.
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
        // An empty text in the table means that there is no version.xml, so the previous case's
        // file must go first. Null writes a valid one that leads to the description under test.
        fs::remove(m_root / "program" / "version.xml");
        if (!c.versionXml)
            WriteVersionXml("3.0");
        else if (*c.versionXml)
            WriteAll(m_root / "program" / "version.xml", c.versionXml);
        // Broken descriptions are signed too. Without a valid signature the updater would refuse
        // them for that reason, and the XML error would not be reached.
        PublishDescription(c.description);
        {
            // The block ends this recorder before the silent run below sets up its own.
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

TEST_F(UpdaterTest, AGoodPackageClosesTheProgramOnceAndIsInstalledWhileTheUpdaterWaits)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0", ProgramWindow::kClass);
    const std::string package(200000, 'p');
    Publish("3.1.0", "habiro_3.1.0_amd64.deb", package);
    // The window has to be up before the updater looks for it, and its constructor waits for that.
    ProgramWindow program(true);
    Platform::ScriptedModalAnswers answers({kYes});
    RunUpdater("/silent");
    // The tool has run to its end, for a caller still there, before the updater ended.
    ASSERT_FALSE(m_packagePath.empty());
    EXPECT_EQ(RecordLog(), "/usr/bin/apt-get install -y " + m_packagePath + "\n");
    // The silent switch hides the news that there is no update and errors met before the offer.
    // The offer itself and the result of an accepted update are still shown.
    EXPECT_EQ(Texts(answers),
              (std::vector<std::string>{"有可用的更新，是否继续？", "更新已安装完成。"}));
    EXPECT_EQ(answers.Requests().back().style, Platform::MB_OK | Platform::MB_ICONINFORMATION);
    // One command is enough: the updater waits for the window to go and does not send the command
    // again.
    EXPECT_EQ(program.Closes(), 1);
    const fs::path saved(m_packagePath);
    EXPECT_EQ(saved.filename(), "habiro_3.1.0_amd64.deb");
    // The package lies in a folder of its own one level below TMPDIR, hence the parent of the
    // parent.
    EXPECT_EQ(saved.parent_path().parent_path(), m_root / "tmp");
    EXPECT_EQ(ReadFile(m_root / "installed.deb"), package);
    // The package and its folder are gone once the tool is done with them.
    EXPECT_TRUE(NoDownloadLeft());
}

TEST_F(UpdaterTest, AFailedInstallationIsToldWithTheToolsLastWords)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    Publish("3.1.0", "habiro.deb", "package");
    // Makes the test tool fail with this text as its error line. The message joins it with the
    // exit status, giving "E: … (1)（退出码 100）".
    setenv("HABIRO_TEST_TOOL_ERROR", "E: Sub-process /usr/bin/dpkg returned an error code (1)", 1);
    Platform::ScriptedModalAnswers answers({kYes});
    RunUpdater("/silent");
    // The log shows that the tool was really called, so the message reports its failure and not
    // one from an earlier step.
    EXPECT_EQ(RecordLog(), "/usr/bin/apt-get install -y " + m_packagePath + "\n");
    EXPECT_EQ(Texts(answers),
              (std::vector<std::string>{"有可用的更新，是否继续？",
                                        "更新没有安装：E: Sub-process /usr/bin/dpkg returned an "
                                        "error code (1)（退出码 100）"}));
    EXPECT_EQ(answers.Requests().back().style, Platform::MB_OK | Platform::MB_ICONERROR);
    EXPECT_TRUE(NoDownloadLeft());
}

TEST_F(UpdaterTest, ThePackageIsSavedUnderANameThePackageToolTakes)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    struct Case {
        const char* name;
        const char* served; // the file the server serves for the address's last element
        const char* saved;
    };
    // The saved name is the address's last element without query and fragment, with ".deb" added
    // if it does not end so. For "get?file=habiro.deb" the cut comes first and leaves "get", which
    // becomes "get.deb"; the ending inside the query does not count.
    const Case cases[] = {
        {"a plain name", "habiro_3.1.0_amd64.deb", "habiro_3.1.0_amd64.deb"},
        {"a query part", "setup.deb?v=2", "setup.deb"},
        {"a fragment", "setup.deb#top", "setup.deb"},
        {"no .deb ending", "habiro-latest", "habiro-latest.deb"},
        {"a query naming the package", "get?file=habiro.deb", "get.deb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole log is compared in each case, so the line of the case before must not be in
        // it.
        fs::remove(m_root / "record.log");
        // The content names its case, so the tool's copy proves that this case's package was
        // installed and not the one before.
        Publish("3.1.0", c.served, "package " + std::string(c.name));
        // No request carries the fragment: the server is asked for what comes before it.
        if (const char* hash = std::strchr(c.served, '#'))
            WriteAll(m_root / "site" / std::string(c.served, hash),
                     "package " + std::string(c.name));
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        EXPECT_EQ(Texts(answers),
                  (std::vector<std::string>{"有可用的更新，是否继续？", "更新已安装完成。"}));
        const fs::path saved(m_packagePath);
        EXPECT_EQ(saved.filename(), c.saved);
        EXPECT_EQ(saved.parent_path().parent_path(), m_root / "tmp");
        EXPECT_EQ(RecordLog(), "/usr/bin/apt-get install -y " + m_packagePath + "\n");
        EXPECT_EQ(ReadFile(m_root / "installed.deb"), "package " + std::string(c.name));
        EXPECT_TRUE(NoDownloadLeft());
    }
}

TEST_F(UpdaterTest, AProgramThatStaysOpenIsAskedOnceAndNothingIsInstalled)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0", ProgramWindow::kClass);
    Publish("3.1.0", "habiro.deb", "package");
    ProgramWindow program(false);
    // RunCommand writes a diagnostic line for each command it is about to start. Started() looks
    // for them here, so an empty result means the package tool was not called.
    Platform::DiagCapture diag;
    Platform::ScriptedModalAnswers answers({kYes});
    // Shortens the wait for the window, which will not close, from the helper's ten seconds to 600
    // ms.
    RunUpdater("/silent", 600ms);
    // The window ignored the command and was still asked just once: the time limit bounds a wait,
    // not a series of attempts.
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
        // The description and its signature stay valid, and only the file behind the address
        // changes. So the question is still asked, and the digest check after the download has to
        // catch the difference.
        WriteAll(m_root / "site" / "habiro.deb", "the package, changed");
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        EXPECT_EQ(Texts(answers),
                  (std::vector<std::string>{"有可用的更新，是否继续？",
                                            "下载的安装包未通过校验，已删除，不会安装。"}));
        EXPECT_TRUE(Started(diag).empty());
        // A refused package is deleted by the updater itself and does not wait for the test's
        // clean-up.
        EXPECT_FALSE(fs::exists(m_packagePath));
    }
    {
        SCOPED_TRACE("a description changed after signing");
        Publish("3.1.0", "habiro.deb", "the package");
        // An added XML comment changes nothing that the description says. It is refused because
        // the signature covers the bytes and not their meaning.
        WriteAll(m_root / "site" / "update.xml",
                 ReadFile(m_root / "site" / "update.xml") + "<!-- -->");
        // No answer is scripted, because the signature is checked before the user is offered
        // anything.
        Platform::ScriptedModalAnswers answers;
        RunUpdater("");
        EXPECT_EQ(Texts(answers), std::vector<std::string>{"更新说明的签名无效，已拒绝这次更新。"});
    }
    {
        SCOPED_TRACE("no signature at all");
        // The signature is a download of its own. When it is absent, the attempt ends with a
        // network error that carries the 404, and not with the text about an invalid signature.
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
        std::string text = ReadFile(m_root / "site" / "update.xml");
        // The ten characters of "habiro.deb" are cut out, which leaves an address ending in
        // "/update/", with no last element to name the file after.
        text.replace(text.find("habiro.deb"), 10, "");
        // Signed again, so that the changed text passes the signature check and the attempt gets
        // as far as the file name.
        PublishDescription(text);
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        // The name is needed only when the download is about to be saved, so the user has already
        // agreed when the update stops.
        EXPECT_EQ(Texts(answers), (std::vector<std::string>{"有可用的更新，是否继续？",
                                                            "无法创建安装包文件，更新已停止。"}));
    }
    {
        SCOPED_TRACE("a server that is gone");
        // version.xml still holds the old address, where now nobody answers.
        m_server.Stop();
        {
            Platform::ScriptedModalAnswers answers;
            RunUpdater("");
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].title, "网络错误");
            EXPECT_EQ(answers.Requests()[0].style, Platform::MB_OK | Platform::MB_ICONERROR);
            // The wording comes from the network library and depends on the system, so only its
            // presence is checked.
            EXPECT_FALSE(answers.Requests()[0].text.empty());
        }
        Platform::ScriptedModalAnswers answers;
        RunUpdater("/silent");
        EXPECT_TRUE(answers.Requests().empty());
    }
}

TEST_F(UpdaterTest, CancellingTheDownloadIsToldAlsoWhenSilent)
{
    // The package is sent slowly, so that there is time to press the button while the download
    // runs.
    ASSERT_TRUE(StartServer("habiro.deb"));
    WriteVersionXml("3.0.0");
    Publish("3.1.0", "habiro.deb", std::string(64 * 1024, 'p'));
    Platform::DiagCapture diag;
    // The first yes accepts the update, the second confirms that it is to be cancelled.
    Platform::ScriptedModalAnswers answers({kYes, kYes});
    RunUpdater("/silent", 10s, [&] {
        // Window thread: the progress dialog shows the bytes coming in; its cancel button
        // is pressed as a user would.
        QWidget* dialog = nullptr;
        // A value above zero shows that bytes have come in, so a running download is cancelled and
        // not one about to begin. If the wait fails, the assertion leaves only this callback, and
        // RunUpdater still waits for the updater's end.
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
        // Qt keeps deferred deletions for an event loop and does not deliver them when events are
        // merely processed by hand, so they are sent explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Hidden dialogs count as well: the widget has to be destroyed, not only closed.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "CProgressDlg")
                return false;
        }
        return true;
    }));
}

TEST_F(UpdaterTest, NoServerMakesTheUpdaterHangOrGrow)
{
    ASSERT_TRUE(StartServer());
    Publish("3.1.0", "habiro.deb", "package");
    struct Case {
        const char* name;
        const char* path;
        const char* detail; // what the message says after the program's text
    };
    // Each address runs into a different bound: the size of the description, the least speed, the
    // total time, or the five redirects allowed. "redirect/5" just exceeds the last one, and
    // "redirect/4" below stays within it, so the pair pins the limit.
    const Case cases[] = {
        {"a body without end", "/hostile/endless", "更新说明超过 256 KiB"},
        {"headers, then nothing", "/hostile/stall", "Operation too slow"},
        {"a byte now and then, for ever", "/hostile/trickle", "Operation timed out"},
        {"a redirect to itself", "/hostile/loop", "Maximum (5) redirects followed"},
        {"too many redirects", "/hostile/redirect/5", "Maximum (5) redirects followed"},
    };
    UpdaterSettings settings;
    // Short limits let the cases end in seconds. The silent connection meets the stall limit of
    // two seconds; the trickle is ended by the total time of three.
    settings.descriptionTimeLimit = 3s;
    settings.stallTimeLimit = 2s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address goes in as InfoUrl, so the description is what the server refuses to finish.
        WriteVersionXml("3.0.0", "", "http://" + m_server.Host() + c.path);
        {
            Platform::ScriptedModalAnswers answers;
            const auto start = std::chrono::steady_clock::now();
            RunUpdaterWith("", settings);
            // Well above both limits, to leave room for a slow machine, yet finite: a run that
            // hangs fails.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].title, "网络错误");
            // A search that may match only at position 0 tests for a beginning. The detail after
            // it comes from a lower layer and is looked for separately.
            EXPECT_EQ(answers.Requests()[0].text.rfind("无法取得更新说明：", 0), 0u)
                << answers.Requests()[0].text;
            EXPECT_NE(answers.Requests()[0].text.find(c.detail), std::string::npos)
                << answers.Requests()[0].text;
        }
        Platform::ScriptedModalAnswers answers;
        // The failure comes before any offer, so the silent run shows nothing.
        RunUpdaterWith("/silent", settings);
        EXPECT_TRUE(answers.Requests().empty());
    }
    {
        SCOPED_TRACE("redirects within the limit");
        // Installed and published versions are equal here. Reaching the message that there is no
        // update therefore proves that the description arrived through the redirects and was
        // accepted.
        WriteVersionXml("3.1.0", "", "http://" + m_server.Host() + "/hostile/redirect/4");
        Platform::ScriptedModalAnswers answers;
        RunUpdaterWith("", settings);
        EXPECT_EQ(Texts(answers), std::vector<std::string>{"现在没有可用的更新。"});
    }
}

TEST_F(UpdaterTest, AStalledDownloadIsCancelledByTheButtonOrTheCloseBox)
{
    struct Case {
        const char* name;
        bool closeBox;
    };
    const Case cases[] = {{"the cancel button", false}, {"the close box", true}};
    // With --stall the server sends the first part of the package and then keeps the connection
    // open without sending more.
    ASSERT_TRUE(StartServer("habiro.deb", "--stall"));
    WriteVersionXml("3.0.0");
    Publish("3.1.0", "habiro.deb", std::string(64 * 1024, 'p'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers({kYes, kYes});
        std::chrono::steady_clock::time_point asked;
        RunUpdater("/silent", 10s, [&] {
            // The first quarter has come and nothing more will: the bar stands still.
            QWidget* dialog = nullptr;
            ASSERT_TRUE(TestSupport::WaitUntil(
                [&] {
                    dialog = ProgressDialog();
                    // The bar counts in percent: a quarter of the 64 KiB, 16 KiB, shows as 25.
                    // Waiting for exactly this value makes sure that the transfer has come to rest
                    // before it is cancelled.
                    return dialog && dialog->findChild<QProgressBar*>()->value() == 25;
                },
                30s));
            // Taken just before the click, so that the time measured is that of the cancelling and
            // not of the download before it.
            asked = std::chrono::steady_clock::now();
            // Both ways lead to the same question and the same result, so the expectations below
            // do not distinguish them.
            if (c.closeBox)
                dialog->close();
            else
                dialog->findChild<QPushButton*>("IDCANCEL")->click();
        });
        // Long before the server or a time limit would have ended it.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
        EXPECT_EQ(Texts(answers), (std::vector<std::string>{"有可用的更新，是否继续？",
                                                            "是否取消更新？", "更新被取消。"}));
        EXPECT_TRUE(Started(diag).empty());
        EXPECT_TRUE(NoDownloadLeft());
    }
}

TEST_F(UpdaterTest, EveryEndOfAnAttemptLeavesNoDownloadBehind)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    struct Case {
        const char* name;
        // Run at the start of its case and not when the table is built, because the cases change
        // the same files and would undo each other.
        std::function<void()> arrange;
        const char* message;
    };
    // The three failures come at different stages: while downloading, at the digest check and in
    // the package tool. Each case publishes afresh, which repairs what the case before broke.
    const Case cases[] = {
        {"the package is missing",
         [&] {
             Publish("3.1.0", "habiro.deb", "package");
             fs::remove(m_root / "site" / "habiro.deb");
         },
         "无法下载安装包："},
        {"the package is not the one described",
         [&] {
             Publish("3.1.0", "habiro.deb", "package");
             WriteAll(m_root / "site" / "habiro.deb", "another package");
         },
         "下载的安装包未通过校验，已删除，不会安装。"},
        {"the installation fails",
         [&] {
             Publish("3.1.0", "habiro.deb", "package");
             setenv("HABIRO_TEST_TOOL_ERROR", "E: broken", 1);
         },
         "更新没有安装："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        // The offer and one closing message. The size is asserted first, because the next line
        // reads the second request.
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[1].text.rfind(c.message, 0), 0u) << answers.Requests()[1].text;
        EXPECT_TRUE(NoDownloadLeft());
        // Unset within the loop, so that a case added after this one does not inherit the failing
        // tool.
        unsetenv("HABIRO_TEST_TOOL_ERROR");
    }
}

// The package's download is bounded like the description's, though the user asked for
// it: in size (a declared length at once, a body without one when it reaches the limit),
// in the speed it must keep and in its whole time. Each bound ends the attempt with a
// message that says which one was hit, and nothing of the download is left.
TEST_F(UpdaterTest, APackageServerWithoutEndIsStoppedAtItsBoundsWithItsReason)
{
    // Only slow.deb is sent slowly, which the case with the time limit needs; the endless and
    // trickling bodies have addresses of their own.
    ASSERT_TRUE(StartServer("slow.deb", "--slow"));
    WriteVersionXml("3.0.0");
    const std::string package(64 * 1024, 'p');
    WriteAll(m_root / "site" / "slow.deb", package);
    // The digest is the right one for slow.deb, so the bounds and not a mismatch end those
    // downloads.
    const std::string sha = Output("sha256sum " + Quoted(m_root / "site" / "slow.deb"));
    struct Case {
        const char* name;
        std::string location;
        // Tightens a single setting and leaves the others at their defaults, so that the message
        // can be traced to one bound.
        std::function<void(UpdaterSettings&)> bound;
        const char* detail;
        bool busyBar; // the bar shows bytes coming without a length
    };
    // The sizes are shifts: 4 << 20 is 4194304 bytes, told as 4 MiB, and 16 << 10 is 16384, told
    // as 16 KiB. slow.deb has 65536 bytes, so its declared length is already over the second
    // limit. Ten bytes a second is far below the 1024 that must come on average during the four
    // seconds.
    const Case cases[] = {
        {"a body without end", "http://" + m_server.Host() + "/hostile/endless",
         [](UpdaterSettings& s) { s.packageSizeLimit = 4 << 20; },
         "安装包超过 4 MiB，下载已停止", false},
        {"a length over the limit", Url("slow.deb"),
         [](UpdaterSettings& s) { s.packageSizeLimit = 16 << 10; },
         "安装包超过 16 KiB，下载已停止", false},
        {"a drip of ten bytes a second", "http://" + m_server.Host() + "/hostile/trickle",
         [](UpdaterSettings& s) { s.stallTimeLimit = 4s; },
         "下载太慢：4 秒内每秒收到不到 1024 字节", true},
        {"a download longer than its time", Url("slow.deb"),
         [](UpdaterSettings& s) { s.packageTimeLimit = 3s; }, "下载超过 3 秒仍未完成", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PublishDescription("<?xml version=\"1.0\"?>\n<Updater><Version>3.1.0</Version><Location>" +
                           c.location + "</Location><Sha256>" + sha + "</Sha256></Updater>\n");
        UpdaterSettings settings;
        c.bound(settings);
        Platform::DiagCapture diag;
        Platform::ScriptedModalAnswers answers({kYes});
        bool busy = false;
        const auto start = std::chrono::steady_clock::now();
        RunUpdaterWith("/silent", settings, [&] {
            // The other cases may be over before their dialog could be seen, so only the drip is
            // watched.
            if (!c.busyBar)
                return;
            busy = TestSupport::WaitUntil(
                [&] {
                    QWidget* dialog = ProgressDialog();
                    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator
                    // instead of a share, which is how a download of unknown length appears.
                    return dialog && dialog->findChild<QProgressBar*>()->maximum() == 0;
                },
                30s);
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[1].title, "网络错误");
        // Compared whole, unlike the texts that end with the network library's words: here the
        // updater words the reason itself.
        EXPECT_EQ(answers.Requests()[1].text, std::string("无法下载安装包：") + c.detail);
        EXPECT_EQ(busy, c.busyBar);
        EXPECT_TRUE(Started(diag).empty());
        EXPECT_TRUE(NoDownloadLeft());
    }
}

TEST_F(UpdaterTest, NetworkErrorsSayWhatCouldNotBeFetched)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* title;
        const char* text; // the program's own text, before the detail
    };
    // The three downloads of an attempt in their order: the description, its signature and the
    // package. Each case removes one, so the ones before it succeed and the text must name the one
    // that failed.
    const Case cases[] = {
        {"no description", [&] { fs::remove(m_root / "site" / "update.xml"); }, "网络错误",
         "无法取得更新说明："},
        {"no signature", [&] { fs::remove(m_root / "site" / "update.xml.sig"); }, "网络错误",
         "无法取得更新说明的签名："},
        {"no package", [&] { fs::remove(m_root / "site" / "habiro.deb"); }, "网络错误",
         "无法下载安装包："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the files that the previous case removed.
        Publish("3.1.0", "habiro.deb", "package");
        c.arrange();
        // Used only when the package is the one that is gone; the other two cases fail before the
        // question.
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("");
        // Fatal on purpose, since back() on an empty list would be undefined.
        ASSERT_FALSE(answers.Requests().empty());
        // The last box is the error in each case, whether or not the question came before it.
        const ModalRequest shown = answers.Requests().back();
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.text.rfind(c.text, 0), 0u) << shown.text;
        // libcurl's own words follow as the detail.
        EXPECT_NE(shown.text.find("404"), std::string::npos) << shown.text;
    }
    // With nobody listening there is no HTTP status to report, yet the message still has to say
    // what could not be fetched.
    m_server.Stop();
    Platform::ScriptedModalAnswers answers;
    RunUpdater("");
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text.rfind("无法取得更新说明：", 0), 0u)
        << answers.Requests()[0].text;
}

// The program itself, started where no display is (as from a text terminal, where
// pkexec's text agent asks for the password): it asks on the terminal, and the package
// tool, which serves only a caller still waiting for it, has run to its end before the
// program ends.
TEST_F(UpdaterTest, WithoutADisplayTheProgramAsksOnTheTerminalAndWaitsForTheInstallation)
{
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    Publish("3.1.0", "habiro.deb", "package");
    // The program takes the folder it lies in as its program folder, so it is copied next to
    // version.xml and the public key.
    fs::copy_file(HABIRO_UPDATER, m_root / "program" / "Updater");
    // The three variables removed are those WindowsCanBeShown() looks at. printf supplies the
    // answer to the question, and starting in "/" shows that nothing depends on the current
    // folder. The shell's status is that of the last command in the pipe, the updater.
    const std::string command = "cd / && printf 'y\\n' | env -u DISPLAY -u WAYLAND_DISPLAY "
                                "-u QT_QPA_PLATFORM " +
                                Quoted(m_root / "program" / "Updater") + " /silent 2>&1";
    std::string said;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buffer[4096];
    // Reads until the output is closed before asking for the status, so the program cannot block
    // on a full pipe.
    while (std::fgets(buffer, sizeof buffer, pipe))
        said += buffer;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    // Read at once: the tool has ended before the program did.
    const std::string log = RecordLog();
    // The download folder's own name is not known here, so the line is checked by its beginning
    // and its end.
    const std::string start = "/usr/bin/apt-get install -y " + (m_root / "tmp").string() + "/";
    EXPECT_EQ(log.rfind(start, 0), 0u) << log;
    EXPECT_NE(log.find("/habiro.deb\n"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(m_root / "installed.deb"), "package");
    // The program's texts are GBK, but the terminal gets UTF-8, so the expected text is converted
    // before the search. The dialog's title stands before the text and the possible answers after
    // it.
    EXPECT_NE(said.find(Platform::ToUtf8("自动更新：有可用的更新，是否继续？ (y/n)")),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(Platform::ToUtf8("自动更新：更新已安装完成。")), std::string::npos) << said;
    EXPECT_TRUE(NoDownloadLeft());
}

// apt-get itself, only simulating (-s), is the package tool here: it takes the saved
// package only under a name it accepts for a package file.
TEST_F(UpdaterTest, AptGetTakesThePackageUnderTheNameItIsSavedAs)
{
    // Both programs are needed, one to build a real package and one to judge it. Systems without
    // them skip the test.
    if (::access("/usr/bin/apt-get", X_OK) != 0 || ::access("/usr/bin/dpkg-deb", X_OK) != 0)
        GTEST_SKIP() << "no apt-get here";
    ASSERT_TRUE(StartServer());
    WriteVersionXml("3.0.0");
    fs::create_directories(m_root / "deb" / "DEBIAN");
    WriteAll(m_root / "deb" / "DEBIAN" / "control",
             "Package: habiro-test-dummy\nVersion: 1.0\nArchitecture: all\n"
             "Maintainer: Habiro developers <developers@habiro.invalid>\n"
             "Description: a package for the updater tests\n");
    // Gives the packed files to root without needing root's rights, so the test can run as an
    // ordinary user.
    ASSERT_EQ(std::system(("dpkg-deb --root-owner-group -b " + Quoted(m_root / "deb") + " " +
                           Quoted(m_root / "dummy.deb") + " >/dev/null")
                              .c_str()),
              0);
    // The updater calls its tool as "tool /usr/bin/apt-get install -y file". The script takes off
    // the first argument and runs "/usr/bin/apt-get -s install -y file", so nothing is installed.
    // Because of exec, apt-get's own exit status reaches the updater.
    WriteAll(m_root / "simulate", "#!/bin/sh\nprogram=$1\nshift\nexec \"$program\" -s \"$@\"\n");
    // The updater starts its tool only if it is executable.
    fs::permissions(m_root / "simulate", fs::perms::owner_all);
    // Takes the place of the tool chosen in SetUp, so no log or copy is written here.
    setenv("HABIRO_PACKAGE_TOOL", (m_root / "simulate").c_str(), 1);
    // Neither address ends in ".deb". The files are saved as "setup.deb" and "habiro-latest.deb",
    // and apt-get would not take them for package files under the served names.
    for (const char* served : {"setup.deb?v=2", "habiro-latest"}) {
        SCOPED_TRACE(served);
        Publish("3.1.0", served, ReadFile(m_root / "dummy.deb"));
        Platform::ScriptedModalAnswers answers({kYes});
        RunUpdater("/silent");
        // Success is told only for exit status 0, so this text means that apt-get accepted the
        // file.
        EXPECT_EQ(Texts(answers),
                  (std::vector<std::string>{"有可用的更新，是否继续？", "更新已安装完成。"}));
    }
}

} // namespace
