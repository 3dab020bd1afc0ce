// The start-up help, the floor-plan drawing start and the user guide's way to it,
// against the local service: closing the help at start goes on to the guide, the
// drawing start's "load_diy" starts the wall tool with the drawing help when it is due,
// a cancelled file choice leaves the drawing start open, and the guide hides only when a
// way to start was chosen. The price list shows the loading page until its page comes.
#include <QLabel>

#include "hud/boxes/DesignFile.h"
#include "platform/UserFolders.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/config/SystemIni.h"
#include "app/panels/DlgCalculateAll.h"
#include "app/panels/DlgDrawRoom.h"
#include "app/panels/DlgHelp.h"
#include "app/panels/DlgHelpModal.h"
#include "app/panels/DlgUserGuide.h"
#include <QApplication>
#include "app/panels/WebPanel.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/WebBrowser.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"
#include "tools/walls/DrawWall.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/ServiceSettings.h"
#include "platform/tests/support/DialogDriver.h"
#include "platform/tests/support/TestSupport.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

using TestSupport::ReadFile;

class StartDialogsGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
        const fs::path ini = SystemIni();
        hadIni = fs::exists(ini);
        if (hadIni)
            savedIni = ReadFile(ini);
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1; // the anonymous page's visitor id
        ShowHelp = 1;
        FirstPictureHelp = FirstDrawingHelp = true;
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
        if (hadIni)
            std::ofstream(SystemIni(), std::ios::binary | std::ios::trunc) << savedIni;
        else
            fs::remove(SystemIni());
    }
    // The user's copy, the one the program writes.
    static fs::path SystemIni() { return Platform::ToFsPath(Platform::UserConfigDir() + "system.ini"); }
    // Waits until the dialog shows `url`, complete, with an element `id` in it (any
    // page for ""). The check runs in the page itself: the browser names the address it
    // opens before its document is there.
    // On failure, what the dialog showed instead, and what the service last served.
    ::testing::AssertionResult PageShown(CBrowserDialog* dialog, const std::string& url,
                                         const std::string& id)
    {
        const std::string expected = Platform::CWebBrowser::NormalizeUrl(url);
        const std::string test = "location.href == '" + expected + "' && " +
                                 (id.empty() ? "document.readyState == 'complete'"
                                             : "document.getElementById('" + id + "') != null");
        ::testing::AssertionResult shown = BrowserShows(dialog->Browser(), expected, test, "#" + id);
        if (!shown)
            shown << "; the service's last lines:\n" << service.LogTail(12);
        return shown;
    }
    // Clicks element `id` once the page has it; the program hears the click from then on.
    static bool ClickElement(CBrowserDialog* dialog, const std::string& id)
    {
        const std::string element = "document.getElementById('" + id + "')";
        if (!WaitUntil(
                [&] {
                    return Script(dialog->Browser(), "(" + element + ") ? 'yes' : 'no'") == "yes";
                },
                30s))
            return false;
        Script(dialog->Browser(), element + ".click(); 'done'");
        return true;
    }
    static bool WallToolCurrent()
    {
        return ReadOnRenderThread<bool>([] {
            return DWELLIX::DesignOperationManager::Instance()->GetCurrentOperation() ==
                   DWELLIX::CDrawWall::Instance();
        });
    }

    WebTest::ServiceProcess service;
    bool hadIni = false;
    std::string savedIni;
};

TEST_F(StartDialogsGuiTest, TheStartUpHelpClosedAtStartGoesOnToTheGuide)
{
    {
        Platform::ScriptedModalAnswers answers;
        frame->ShowInitDialog();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, "CDlgHelpModal") << "ShowHelp is set";
    }
    struct Case {
        const char* name;
        bool helpButton; // the page's "help_btn", else the close button
        int code, showHelp;
    };
    const Case cases[] = {
        {"closed", false, Platform::IDCANCEL, 1},
        {"the help turned off", true, Platform::IDOK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowHelp = 1;
        std::ofstream(SystemIni(), std::ios::binary | std::ios::trunc) << "a\nb\n1\nc\n1\n{CODE}\n";
        CDlgHelpModal help(frame);
        help.SetOpenedAtStart();
        help.InitDialog();
        help.show();
        EXPECT_EQ(help.size(), QSize(680, 510));
        ASSERT_TRUE(PageShown(&help, GetHelpUrlByType("start"), "help_btn"));

        Platform::ScriptedModalAnswers answers;
        if (c.helpButton)
            ASSERT_TRUE(ClickElement(&help, "help_btn"));
        else
            help.OnCommand(Platform::IDCANCEL);
        ASSERT_TRUE(WaitUntil([&] { return answers.Requests().size() == 1; }, 30s));
        EXPECT_EQ(answers.Requests()[0].kind, "CDlgUserGuide") << "no autosave: the guide";
        EXPECT_FALSE(help.isVisible());
        EXPECT_EQ(help.result(), c.code);
        EXPECT_EQ(ShowHelp, c.showHelp);
        const std::string ini = ReadFile(SystemIni());
        // Only the help flag changes.
        const std::string expected =
            c.helpButton ? "a\nb\n1\nc\n0\n{CODE}\n" : "a\nb\n1\nc\n1\n{CODE}\n";
        EXPECT_EQ(ini, expected);
    }
}

// The guide the help's own button leads to runs for real here: its page must load (the
// guide once ran inside the button's page call and stayed white).
TEST_F(StartDialogsGuiTest, TheGuideAfterTheHelpsButtonShowsItsPage)
{
    std::ofstream(SystemIni(), std::ios::binary | std::ios::trunc) << "a\nb\n1\nc\n1\n{CODE}\n";
    CDlgHelpModal help(frame);
    help.SetOpenedAtStart();
    help.InitDialog();
    help.show();
    ASSERT_TRUE(PageShown(&help, GetHelpUrlByType("start"), "help_btn"));

    bool shown = false;
    TestSupport::DialogDriver<CDlgUserGuide> driver(
        [] { return dynamic_cast<CDlgUserGuide*>(QApplication::activeModalWidget()); },
        [&](CDlgUserGuide* guide) {
            if (const ::testing::AssertionResult page = PageShown(guide, GetLoadPageUrl(), ""); page)
                shown = true;
            else
                ADD_FAILURE() << page.message();
            guide->done(Platform::IDCANCEL);
        },
        50ms);
    ASSERT_TRUE(ClickElement(&help, "help_btn"));
    ASSERT_TRUE(WaitUntil([&] { return driver.Driven() && !QApplication::activeModalWidget(); }, 120s));
    EXPECT_TRUE(shown) << "the guide's page";
}

// Without the service the start dialogs' pages cannot come: each shows the program's own
// notice, never the engine's English error page.
TEST_F(StartDialogsGuiTest, WithoutTheServiceTheStartDialogsSayThePageCannotBeShown)
{
    ServerHost = DownloadHost = "127.0.0.1:" + std::to_string(service.Port());
    service.Stop();
    CDlgHelpModal help(frame);
    CDlgUserGuide guide(frame);
    struct Case {
        const char* name;
        CBrowserDialog* dialog;
    } cases[] = {{"the start-up help", &help}, {"the user guide", &guide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.dialog->InitDialog();
        c.dialog->show();
        auto* notice = c.dialog->Browser()->findChild<QLabel*>("loadFailedNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return notice->isVisible(); }, 60s));
        EXPECT_TRUE(notice->text().startsWith(QString::fromUtf8(u8"无法显示该网页")));
        EXPECT_EQ(Script(c.dialog->Browser(), "document.body ? document.body.innerText : ''"), "");
        c.dialog->hide();
    }
}

TEST_F(StartDialogsGuiTest, DrawingByHandStartsTheWallToolWithTheDrawingHelpWhenItIsDue)
{
    struct Case {
        const char* name;
        bool first;
        int showHelp;
        bool untick; // the user unticks 显示帮助 before drawing
        bool help;
    };
    // The page's 显示帮助 box is ticked the first time and whenever ShowHelp is not 0; the
    // help comes when it is ticked at the click.
    const Case cases[] = {
        {"first time, help off", true, 0, false, true},
        {"first time, 显示帮助 unticked", true, 0, true, false},
        {"later, help off", false, 0, false, false},
        {"later, ShowHelp 2", false, 2, false, true},
    };
    auto* helpPanel = dynamic_cast<CDlgHelp*>(frame->SidePanel(4));
    ASSERT_TRUE(helpPanel);
    // Every dialog takes the page process of the first: the service's pages share one, so
    // that no process is started and ended for each dialog (on some kernels the engine
    // then took a minute and more to reap each one, and the next dialog stayed blank).
    long long pageProcess = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstDrawingHelp = c.first;
        ShowHelp = c.showHelp;
        helpPanel->hide();
        ASSERT_TRUE(OnRenderThread([] {
            DWELLIX::DesignOperationManager* tools = DWELLIX::DesignOperationManager::Instance();
            tools->SetCurrentOperation(DWELLIX::SelectObject::Instance());
        }));
        CDlgDrawRoom drawRoom(frame);
        drawRoom.InitDialog();
        drawRoom.show();
        EXPECT_EQ(drawRoom.size(), QSize(390, 160));
        ASSERT_TRUE(PageShown(&drawRoom, GetDrawHouseUrl(), "load_diy"));
        if (!pageProcess)
            pageProcess = drawRoom.Browser()->PageProcessId();
        EXPECT_EQ(drawRoom.Browser()->PageProcessId(), pageProcess) << "the first dialog's page process";
        EXPECT_EQ(drawRoom.m_helpCheck, c.help || c.untick ? 1 : 0) << "the box as it opens";
        const std::string shown = c.help || c.untick ? "ticked" : "unticked";
        EXPECT_TRUE(WaitUntil(
            [&] {
                return Script(drawRoom.Browser(), "document.getElementById('helpChk').checked ? "
                                                  "'ticked' : 'unticked'") == shown;
            },
            30s))
            << "the page's 显示帮助 box shows " << shown;
        if (c.untick) {
            // A user's click on the box: its change reaches the program before the
            // click that follows it.
            EXPECT_EQ(Script(drawRoom.Browser(),
                             "var box = document.getElementById('helpChk'); box.click(); "
                             "box.checked ? 'ticked' : 'unticked'"),
                      "unticked");
        }

        ASSERT_TRUE(ClickElement(&drawRoom, "load_diy"));
        ASSERT_TRUE(WaitUntil([&] { return !drawRoom.isVisible(); }, 30s));
        EXPECT_EQ(drawRoom.result(), Platform::IDOK);
        EXPECT_TRUE(WaitUntil([] { return WallToolCurrent(); }, 30s));
        EXPECT_FALSE(FirstDrawingHelp);
        EXPECT_EQ(helpPanel->isVisible(), c.help);
        if (c.help) {
            EXPECT_TRUE(PageShown(helpPanel, GetDrawHelpUrl(), "")) << "the drawing help";
        }
    }
}

TEST_F(StartDialogsGuiTest, ACancelledFileChoiceLeavesTheDrawingStartOpen)
{
    CDlgDrawRoom drawRoom(frame);
    drawRoom.InitDialog();
    drawRoom.show();
    ASSERT_TRUE(PageShown(&drawRoom, GetDrawHouseUrl(), "load_cad"));
    for (const char* id : {"load_cad", "load_pic"}) {
        SCOPED_TRACE(id);
        Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
        ASSERT_TRUE(ClickElement(&drawRoom, id));
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].kind, "FileDialog");
        EXPECT_TRUE(drawRoom.isVisible());
    }
    EXPECT_TRUE(FirstPictureHelp) << "no picture was chosen";
}

TEST_F(StartDialogsGuiTest, TheGuideHidesOnlyWhenTheDrawingStartWasGoneThrough)
{
    auto* guide = dynamic_cast<CDlgUserGuide*>(frame->SidePanel(5));
    ASSERT_TRUE(guide);
    ShowWebPanel(guide);
    ASSERT_TRUE(PageShown(guide, GetLoadPageUrl(), ""));
    for (int code : {Platform::IDCANCEL, Platform::IDOK}) {
        SCOPED_TRACE(code);
        Platform::ScriptedModalAnswers answers({{code, ""}});
        Script(guide->Browser(), "window.external.load_design_house(); 'done'");
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s));
        EXPECT_EQ(answers.Requests()[0].kind, "CDlgDrawRoom");
        // The guide decided in the same call, on this thread.
        EXPECT_EQ(guide->isVisible(), code != Platform::IDOK);
    }
}

TEST_F(StartDialogsGuiTest, TheDrawingStartOpenedFromTheGuideShowsItsPage)
{
    auto* guide = dynamic_cast<CDlgUserGuide*>(frame->SidePanel(5));
    ASSERT_TRUE(guide);
    ShowWebPanel(guide);
    ASSERT_TRUE(PageShown(guide, GetLoadPageUrl(), ""));
    // The drawing start runs modally: it is checked from inside its loop, then closed.
    bool shown = false;
    TestSupport::DialogDriver<CDlgDrawRoom> driver(
        [] {
            CDlgDrawRoom* drawRoom = CDlgDrawRoom::Instance();
            return drawRoom && drawRoom->isVisible() ? drawRoom : nullptr;
        },
        [&](CDlgDrawRoom* drawRoom) {
            if (const ::testing::AssertionResult page = PageShown(drawRoom, GetDrawHouseUrl(), "load_diy"); page)
                shown = true;
            else
                ADD_FAILURE() << page.message();
            drawRoom->done(Platform::IDCANCEL);
        },
        50ms);
    // As the page's button calls it.
    Script(guide->Browser(), "window.external.load_design_house(); 'done'");
    ASSERT_TRUE(WaitUntil([&] { return driver.Driven() && CDlgDrawRoom::Instance() == nullptr; }, 90s));
    EXPECT_TRUE(shown) << "the drawing start's page";
    EXPECT_TRUE(guide->isVisible()) << "nothing was chosen";
}

TEST_F(StartDialogsGuiTest, ThePriceListShowsTheLoadingPageUntilItsPageComes)
{
    auto* prices = CDlgCalculateAll::Instance();
    ASSERT_TRUE(prices);
    // The pages the panel reports. The connection outlives this case (the panel stays, and
    // the fixture's close still serves events), so what it fills is shared, not on the stack.
    auto pages = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& shown = *pages;
    QObject::connect(prices->Browser(), &Platform::CWebBrowser::DocumentComplete, prices,
                     [pages](const QString& url) { pages->push_back(Platform::FromQString(url)); });
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddTestFloor(100, 50);
    }));
    ASSERT_TRUE(OnRenderThread([] { USERINTERFACE::RunFrameCommand("ShowCostList"); }));
    ASSERT_TRUE(PageShown(prices, GetCostUrl(), "ButtonOK"));
    const std::string loading = Platform::CWebBrowser::NormalizeUrl(ResourcePageUrl(323));
    const std::string cost = Platform::CWebBrowser::NormalizeUrl(GetCostUrl());
    // The page's script can see its elements before the engine reports the load done.
    EXPECT_TRUE(WaitUntil([&] { return shown.size() >= 2 && shown.back() == cost; }, 30s))
        << (shown.empty() ? std::string("no page") : shown.back());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), loading);

    // The loading page's animation, as the page finds it beside itself.
    prices->Browser()->Navigate(ResourcePageUrl(323));
    ASSERT_TRUE(PageShown(prices, ResourcePageUrl(323), "running"));
    const std::string size = [&] {
        std::string answer;
        WaitUntil([&] {
            answer = Script(prices->Browser(),
                            "(function(){var i=new Image();i.src='34434.gif';"
                            "return i.complete?i.naturalWidth+'x'+i.naturalHeight:'';})()");
            return !answer.empty() && answer != "0x0";
        }, 30s);
        return answer;
    }();
    EXPECT_EQ(size, "110x84");
}

} // namespace
