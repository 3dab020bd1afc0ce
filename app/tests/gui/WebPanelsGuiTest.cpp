// The frame's web-page panels against the local service: a panel shows its served page,
// and what the page asks of the program through window.external reaches the frame.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <osg/NodeVisitor>

#include "app/panels/DlgDecoratedHouse.h"
#include "app/panels/DlgNakedHouse.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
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

std::string SampleDesigns()
{
    std::ifstream file(std::string(HABIRO_SOURCE_DIR) + "/service/content/designs.json");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

int WallCount()
{
    return ReadOnRenderThread<int>([] {
        struct Walls : osg::NodeVisitor {
            Walls() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Node& node) override
            {
                if (dynamic_cast<RENDERENGINE::CWall*>(&node))
                    ++count;
                traverse(node);
            }
            int count = 0;
        } walls;
        RENDERENGINE::CSceneGraph::Instance()->objectRoot->accept(walls);
        return walls.count;
    });
}

class WebPanelsGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        service.SetDesigns(SampleDesigns());
        ASSERT_TRUE(service.Start());
        ServerHost = DownloadHost = service.Host();
        XmlRpcPort = service.Port();
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        ServerHost.clear();
        DownloadHost.clear();
        UserId = -1; // the anonymous page's visitor id
        fs::remove(Platform::ToFsPath(Platform::AppDir() + "autosave.habi"));
    }
    bool Run(const std::string& name)
    {
        auto ran = std::make_shared<bool>(false);
        return OnRenderThread([name, ran] { *ran = USERINTERFACE::RunFrameCommand(name); }) && *ran;
    }
    // The text of `js` run in the panel's page; empty when no answer came in time.
    static std::string Script(Platform::CWebBrowser* browser, const std::string& js)
    {
        auto answer = std::make_shared<std::optional<QString>>();
        browser->RunScript(js, [answer](const QString& text) { *answer = text; });
        if (!WaitUntil([&] { return answer->has_value(); }, 30s))
            return {};
        return Platform::FromQString(**answer);
    }
    // Waits until the panel shows `url` with an element `id` in it.
    static bool PageShown(CHtmlDlg* panel, const std::string& url, const std::string& id)
    {
        const std::string expected = Platform::CWebBrowser::NormalizeUrl(url);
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
    auto* panel = dynamic_cast<CDlgDecoratedHouse*>(frame->SidePanel(2));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 10s));
    EXPECT_EQ(panel->size(), QSize(606, 429));
    ASSERT_TRUE(PageShown(panel, GetModelRoomUrl(), "sample_1"));

    // The page's own button, as the user clicks it.
    Script(panel->Browser(), "document.querySelector('#sample_1 input').click(); 'done'");
    ASSERT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s)) << "the panel hides";
    ASSERT_TRUE(WaitUntil([&] { return frame->CurrentFileName() == "StoreRoom_1.habi"; }, 30s));
    EXPECT_TRUE(WaitUntil([] { return WallCount() > 0; }, 60s)) << "the sample room's walls";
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
    const std::string fileName = frame->CurrentFileName();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Run(c.command));
        auto* panel = dynamic_cast<CHtmlDlg*>(frame->SidePanel(c.number));
        ASSERT_TRUE(panel);
        ASSERT_TRUE(WaitUntil([&] { return panel->isVisible(); }, 10s));
        ASSERT_TRUE(PageShown(panel, c.number == 2 ? GetModelRoomUrl() : GetHouseIndexUrl(),
                              "sample_1"));
        Script(panel->Browser(), std::string(c.call) + "; 'done'");
        EXPECT_TRUE(WaitUntil([&] { return !panel->isVisible(); }, 30s));
        EXPECT_EQ(frame->CurrentFileName(), fileName) << "nothing was loaded";
    }
    EXPECT_EQ(WallCount(), 0);
}

} // namespace
