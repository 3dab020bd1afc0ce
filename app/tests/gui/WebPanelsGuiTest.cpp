// The frame's web-page panels against the local service: a panel shows its served page,
// and what the page asks of the program through window.external reaches the frame.
#include "hud/boxes/DesignFile.h"
#include "platform/UserFolders.h"
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <osg/NodeVisitor>

#include "app/config/SystemIni.h"
#include "app/panels/DlgCalculateAll.h"
#include "app/panels/DlgDecoratedHouse.h"
#include "app/panels/DlgHelp.h"
#include "app/panels/DlgNakedHouse.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
#include "platform/tests/support/SampleDesigns.h"
#include "platform/WebBrowser.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "web/LoginValues.h"
#include "web/PageAddresses.h"
#include "web/ServiceSettings.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

// Runs each test's frame against its own service process. The frame is set up last and taken down
// first, so the service is there for as long as the frame may ask it for a page.
class WebPanelsGuiTest : public FrameFixture {
protected:
    // The designs are handed over before Start, and the frame comes up only once UseService has
    // been called. If the service does not start, ASSERT_TRUE leaves SetUp before the frame
    // exists; gtest then skips the test body but still calls TearDown.
    void SetUp() override
    {
        service.SetDesigns(TestSupport::SampleDesignsText());
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        // This is the reverse of SetUp: the frame goes while the service settings still stand.
        // UserId is a global that outlives the fixture, so it is put back for the next test.
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1; // the anonymous page's visitor id
        // fs::remove only returns false for a file that is not there, so a test that left no
        // autosave file passes here too.
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
    }
    bool Run(const std::string& name)
    {
        return RunFrameCommandOnRenderThread(name);
    }
    // The text of `js` run in the panel's page; empty when no answer came in time.
    // Waits until the panel shows `url` with an element `id` in it.
    static bool PageShown(CBrowserDialog* panel, const std::string& url, const std::string& id)
    {
        // LocationUrl is compared as plain text, so the wanted address first has to go through the
        // browser's own normalizing.
        const std::string expected = Platform::CWebBrowser::NormalizeUrl(url);
        // Both conditions must hold in one poll. While the address differs, && keeps the script
        // from running at all; once it matches, the element shows that the document has been built
        // that far. An empty answer is not "yes", so it just leads to another poll until the 60
        // seconds are over.
        return WaitUntil([&] {
            return panel->Browser()->LocationUrl() == expected &&
                   Script(panel->Browser(), "document.getElementById('" + id + "') ? 'yes' : 'no'") ==
                       "yes";
        }, 60s);
    }

    WebTest::ServiceProcess service;
};

TEST_F(WebPanelsGuiTest, ASampleRoomOpenedOnItsPageIsLoadedIntoTheScene)
{
    ASSERT_TRUE(Run("ShowSampleRoomPanel"));
    // A null slot or a panel of another class both give null here, and the next line then ends the
    // test before the pointer is used.
    auto* panel = dynamic_cast<CDlgDecoratedHouse*>(frame->SidePanel(2));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    EXPECT_EQ(panel->size(), QSize(606, 429));
    ASSERT_TRUE(PageShown(panel, GetModelRoomUrl(), "sample_1"));

    // The page's own button, as the user clicks it.
    Script(panel->Browser(), "document.querySelector('#sample_1 input').click(); 'done'");
    // The click travels from the page through window.external to the frame, which hides the panel
    // and loads the room. Each result has its own wait, so a failure shows how far the chain got.
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s)) << "the panel hides";
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == "StoreRoom_1.habi"; }, 30s));
    EXPECT_TRUE(WaitUntil([] { return WallCount() > 0; }, 60s)) << "the sample room's walls";
}

TEST_F(WebPanelsGuiTest, AFloorPlanOpenedOnItsPageIsLoadedIntoTheScene)
{
    ASSERT_TRUE(Run("ShowFloorPlanPanel"));
    auto* panel = dynamic_cast<CDlgNakedHouse*>(frame->SidePanel(1));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
    // PageShown needs an exact element id, while this test takes whichever plan is listed first,
    // so the same two conditions are spelled out with a prefix selector.
    const std::string expected = Platform::CWebBrowser::NormalizeUrl(GetHouseIndexUrl());
    ASSERT_TRUE(WaitUntil([&] {
        return panel->Browser()->LocationUrl() == expected &&
               Script(panel->Browser(), "document.querySelector('li[id^=sample_] input') ? 'yes' : 'no'") ==
                   "yes";
    }, 60s)) << "a floor plan listed";
    // The scene must start without walls, or the count above zero at the end would not prove that
    // the plan was loaded.
    ASSERT_EQ(WallCount(), 0);
    // querySelector returns the first match in document order, so only one plan is clicked however
    // many are listed.
    Script(panel->Browser(), "document.querySelector('li[id^=sample_] input').click(); 'done'");
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s)) << "the panel hides";
    EXPECT_TRUE(WaitUntil([] { return WallCount() > 0; }, 60s)) << "the floor plan's walls";
}

TEST_F(WebPanelsGuiTest, PageCallsWithoutAnIdHideThePanelAndLoadNothing)
{
    struct Case {
        const char* name;
        const char* command;
        int number;
        const char* call;
    };
    const Case cases[] = {
        {"sample room, id -1", "ShowSampleRoomPanel", 2, "window.external.load_model_room(-1)"},
        {"floor plan, no id", "ShowFloorPlanPanel", 1, "window.external.load_house()"},
    };
    // Taken once before the loop: both rows must leave the frame with the file name it had at the
    // start.
    const std::string fileName = frame->CurrentFileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(c.command));
        // CHtmlDlg serves both rows here, as the test needs nothing from either panel beyond its
        // visibility and its browser.
        auto* panel = dynamic_cast<CHtmlDlg*>(frame->SidePanel(c.number));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 30s));
        ASSERT_TRUE(PageShown(panel, c.number == 2 ? GetModelRoomUrl() : GetHouseIndexUrl(),
                              "sample_1"));
        // The call is made directly, without a click, because these are arguments the test chooses
        // itself. The script's answer is ignored; the panel hiding is the proof that the call
        // arrived.
        Script(panel->Browser(), std::string(c.call) + "; 'done'");
        EXPECT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s));
        EXPECT_EQ(frame->CurrentFileName(), fileName) << "nothing was loaded";
    }
    EXPECT_EQ(WallCount(), 0);
}

TEST_F(WebPanelsGuiTest, PageClicksReachTheHelpAndPriceListPanels)
{
    // The help page's button: the start-up help is off, in the user's system.ini too (its
    // other lines, the installer's product code among them, stay as the shipped file has
    // them, and the shipped file stays as it is).
    const fs::path shipped = Platform::ToFsPath(Platform::AppDir() + "system.ini");
    const std::string shippedBefore = WebTest::ReadFile(shipped);
    const fs::path ini = Platform::ToFsPath(Platform::UserConfigDir() + "system.ini");
    std::string saved;
    // The user's own file is read into memory first, so it can be written back byte for byte, or
    // removed again if there was none.
    const bool hadIni = fs::exists(ini);
    if (hadIni) {
        std::ifstream file(ini, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(file), {});
    }
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // panel is opened. The fifth line is the one expected to turn from 1 to 0; the 1 on the third
    // line must stay.
    std::ofstream(ini, std::ios::binary) << "a\nb\n1\nc\n1\n{CODE}\n";
    ShowHelp = 1;
    ASSERT_TRUE(Run("ShowHelpPanel"));
    auto* help = dynamic_cast<CDlgHelp*>(frame->SidePanel(4));
    ASSERT_TRUE(help);
    ASSERT_TRUE(PageShown(help, GetHelpUrl(), "help_btn"));
    Script(help->Browser(), "document.getElementById('help_btn').click(); 'done'");
    EXPECT_TRUE(WaitUntil([&] { return !help->isVisible(); }, 30s));
    EXPECT_EQ(ShowHelp, 0);
    {
        // The inner block closes this reader before the file is rewritten or removed below.
        std::ifstream file(ini, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(written, "a\nb\n1\nc\n0\n{CODE}\n");
    }
    EXPECT_EQ(WebTest::ReadFile(shipped), shippedBefore);
    if (hadIni)
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << saved;
    else
        fs::remove(ini);
    ShowHelp = 1;

    // The price list's page is posted the design's quantities; its OK button hides it.
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddTestFloor(100, 50); // a quantity for the price list to post
    }));
    ASSERT_TRUE(Run("ShowCostList"));
    // This panel is reached through its own Instance rather than through a numbered side panel
    // slot of the frame.
    auto* prices = CDlgCalculateAll::Instance();
    ASSERT_TRUE(prices);
    ASSERT_TRUE(WaitUntil([&] { return prices->isVisible(); }, 30s));
    ASSERT_TRUE(PageShown(prices, GetCostUrl(), "ButtonOK"));
    Script(prices->Browser(), "document.getElementById('ButtonOK').click(); 'done'");
    EXPECT_TRUE(WaitUntil([&] { return !prices->isVisible(); }, 30s));
}

} // namespace
