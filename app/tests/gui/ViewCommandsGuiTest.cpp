// The frame's view, panel and settings commands as a user reaches them: menu and
// tool-bar commands on the render thread, keys, and the answers of the dialogs.
#include <QFile>
#include <algorithm>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/panels/DlgCalculateAll.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgStoreRoom.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/InputBox.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameCommands.h"
#include "platform/AppDir.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/codecs/GbkUtf8.h"
#include "scene/records/DesignString.h"
#include "scene/view/BackgroundColor.h"
#include "scene/view/FPSManipulator.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "web/PageAddresses.h"

#include <cstdlib>
#include <unistd.h>

namespace {

using namespace FrameTest;

class ViewCommandsGuiTest : public FrameFixture {
protected:
    void TearDown() override
    {
        USERINTERFACE::NoFloorNoticeShown = false;
        FrameFixture::TearDown();
    }
    // Runs the frame command `name` on the render thread, as a menu entry or button does.
    bool Run(const std::string& name) { return RunFrameCommandOnRenderThread(name); }
};

TEST_F(ViewCommandsGuiTest, ViewsSwitchWithinTheirLimits)
{
    // Nothing to look at: the next view does nothing.
    ASSERT_TRUE(Run("NextView"));
    EXPECT_EQ(ViewMode(), 0);

    // Walls without floors: the plan view works, the walk-through gives the notice once
    // until the notice is confirmed.
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
    ASSERT_TRUE(Run("ShowPlanView"));
    EXPECT_EQ(ViewMode(), 2);
    ASSERT_TRUE(Run("ShowWalkView"));
    EXPECT_EQ(ViewMode(), 2);
    EXPECT_TRUE(BoxOpen<USERINTERFACE::AFX_MB>());
    EXPECT_TRUE(USERINTERFACE::NoFloorNoticeShown);
    const osg::Vec2 ok = CentreOf("okbox", "button_ok");
    ASSERT_GT(ok.x(), 0);
    Click(ok.x(), ok.y());
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
    EXPECT_FALSE(USERINTERFACE::NoFloorNoticeShown) << "confirming the notice clears it";
    ASSERT_TRUE(OnRenderThread([] { USERINTERFACE::NoFloorNoticeShown = true; }));
    ASSERT_TRUE(Run("ShowDesignView"));
    EXPECT_TRUE(NoBox()) << "no second notice before the first was confirmed";
    EXPECT_EQ(ViewMode(), 2);

    // With a floor the next view cycles plan -> design -> walk-through -> plan.
    ASSERT_TRUE(OnRenderThread([] { AddTestFloor(100, 50); })); // 2 m2
    for (int expected : {0, 1, 2, 0}) {
        ASSERT_TRUE(Run("NextView"));
        EXPECT_EQ(ViewMode(), expected);
    }
    // The mode shown already: nothing changes.
    ASSERT_TRUE(Run("ShowDesignView"));
    EXPECT_EQ(ViewMode(), 0);
}

// The walk-through of a design just loaded starts in its largest room, level, at 1.5 m,
// with its back to a wall, looking along the room across it; once the user has walked,
// the walk-through comes back where it was left.
TEST_F(ViewCommandsGuiTest, TheWalkThroughStartsInTheLargestRoomLookingAcrossIt)
{
    struct Walk {
        osg::Vec3d eye;
        double heading = 0, pitch = 0, sight = 0; // sight: to the first wall ahead
    };
    auto walk = [] {
        return ReadOnRenderThread<Walk>([] {
            auto* fps = dynamic_cast<FPSManipulator*>(RENDERENGINE::CSceneRenderer::Instance()
                                                          ->GetViewLink()
                                                          .GetMainManipulator()
                                                          ->getCurrentMatrixManipulator());
            Walk w;
            if (!fps)
                return w;
            w.eye = fps->GetEyePosition();
            w.heading = fps->GetHeading();
            w.pitch = fps->GetPitch();
            const double h = osg::DegreesToRadians(w.heading);
            const osg::Vec3d ahead = w.eye + osg::Vec3d(std::cos(h), std::sin(h), 0) * 10000.0;
            osg::ref_ptr<osgUtil::LineSegmentIntersector> line =
                new osgUtil::LineSegmentIntersector(w.eye, ahead);
            osgUtil::IntersectionVisitor visitor(line.get());
            RENDERENGINE::CSceneGraph::Instance()->wallGroup->accept(visitor);
            w.sight = line->containsIntersections()
                          ? (line->getFirstIntersection().getWorldIntersectPoint() - w.eye).length()
                          : 10000.0;
            return w;
        });
    };
    const struct {
        const char* name;
        const char* kind;
        int id;
        osg::BoundingBox room; // the largest, between wall centres
    } cases[] = {
        // 客厅 (250 x 250) beside 卧室 (200 x 250): the walls' middle is 0.5 m before
        // the partition.
        {"一室一厅样板间", "modelroom", 1, {0, 0, 0, 250, 250, 130}},
        {"单间户型", "house", 2, {0, 0, 0, 300, 250, 130}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadSampleDesign(c.kind, c.id, [] { return Floors() > 0 && ViewMode() == 0; }));
        ASSERT_TRUE(Run("ShowWalkView"));
        ASSERT_EQ(ViewMode(), 1);
        const Walk start = walk();
        EXPECT_TRUE(c.room.contains(osg::Vec3(start.eye)))
            << start.eye.x() << ", " << start.eye.y();
        EXPECT_NEAR(start.eye.z(), 75.0, 0.01);
        EXPECT_EQ(start.pitch, 0.0);
        // Along the room's longer side, from one end to nearly the other: its length less
        // the walls and 0.5 m behind the eye.
        const double length =
            std::max(c.room.xMax() - c.room.xMin(), c.room.yMax() - c.room.yMin());
        EXPECT_GE(start.sight, length - 50) << "heading " << start.heading;

        // Walked a step, the user finds the walk-through where it was left.
        Press(Qt::Key_W, "w");
        ASSERT_TRUE(WaitUntil([&] { return (walk().eye - start.eye).length() > 5.0; }, 30s));
        const Walk walked = walk();
        ASSERT_TRUE(Run("ShowDesignView"));
        ASSERT_TRUE(Run("ShowWalkView"));
        const Walk again = walk();
        EXPECT_NEAR((again.eye - walked.eye).length(), 0.0, 1e-6);
        EXPECT_EQ(again.heading, walked.heading);
    }
}

TEST_F(ViewCommandsGuiTest, PanelsOpenAndClose)
{
    CDlgManufacture* login = frame->LoginPanel();
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->IsVisible());
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    EXPECT_TRUE(login->IsVisible());
    EXPECT_EQ(frame->m_IsPanelVisible, 1);
    ASSERT_TRUE(Run("ShowFurniturePanel")); // shown already: nothing
    EXPECT_TRUE(login->IsVisible());
    ASSERT_TRUE(Run("HideFurniturePanel"));
    EXPECT_FALSE(login->IsVisible());
    EXPECT_EQ(frame->m_IsPanelVisible, 0);

    // One side panel at a time; the login panel gives way to them.
    ASSERT_TRUE(Run("ShowFurniturePanel"));
    ASSERT_TRUE(Run("ShowStoreRoomPanel"));
    EXPECT_FALSE(login->IsVisible());
    EXPECT_EQ(frame->CurrentSidePanel(), 3);
    EXPECT_TRUE(frame->SidePanel(3)->isVisible());
    auto* storeRoom = dynamic_cast<CDlgStoreRoom*>(frame->SidePanel(3));
    ASSERT_TRUE(storeRoom);
    EXPECT_EQ(storeRoom->CurrentUrl(), GetStoreRoomUrl());
    ASSERT_TRUE(Run("ShowHelpPanel"));
    EXPECT_FALSE(frame->SidePanel(3)->isVisible());
    EXPECT_TRUE(frame->SidePanel(4)->isVisible());
    ASSERT_TRUE(Run("ShowFloorPlanPanel"));
    ASSERT_TRUE(Run("ShowSampleRoomPanel"));
    EXPECT_FALSE(frame->SidePanel(1)->isVisible());
    EXPECT_TRUE(frame->SidePanel(2)->isVisible());
    // Closed by the user, the same panel comes back.
    frame->SidePanel(2)->hide();
    ASSERT_TRUE(Run("ShowSampleRoomPanel"));
    EXPECT_TRUE(frame->SidePanel(2)->isVisible());

    // The price list: nothing for an empty design; the quantities posted otherwise.
    ASSERT_TRUE(Run("ShowCostList"));
    EXPECT_FALSE(frame->SidePanel(7)->isVisible());
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddTestFloor(100, 50); // 2 m2
    }));
    ASSERT_TRUE(Run("ShowCostList"));
    auto* prices = CDlgCalculateAll::Instance();
    ASSERT_TRUE(prices);
    EXPECT_TRUE(prices->isVisible());
    EXPECT_EQ(prices->CurrentUrl(), GetCostUrl());
    EXPECT_EQ(prices->LoadedResource(), 323);
    EXPECT_EQ(prices->Headers(), "Content-Type: application/x-www-form-urlencoded");
    // The totals, then the room's floor without material (the wall's face is plain).
    const std::string text = "items=1|1|2.00|平米|地板总面积&items=1|2|10.40|平米|用户添加的墙总面积&"
                             "items=0|-1|2.00|平米|客厅&";
    std::string posted;
    GbkToUtf8(posted, text.data(), int(text.size()));
    EXPECT_EQ(prices->PostData(), posted);
}

TEST_F(ViewCommandsGuiTest, F3GoesFullScreenAndBack)
{
    frame->showNormal();
    frame->setGeometry(40, 60, 900, 700);
    ASSERT_TRUE(WaitUntil([this] { return frame->geometry() == QRect(40, 60, 900, 700); }, 30s));
    Press(Qt::Key_F3);
    ASSERT_TRUE(WaitUntil([this] { return frame->isFullScreen(); }, 30s));
    EXPECT_TRUE(frame->m_IsFullScreen);
    Press(Qt::Key_F3);
    ASSERT_TRUE(WaitUntil([this] { return !frame->isFullScreen(); }, 30s));
    EXPECT_FALSE(frame->m_IsFullScreen);
    EXPECT_TRUE(WaitUntil([this] { return frame->geometry() == QRect(40, 60, 900, 700); }, 30s))
        << "back at the remembered place";
}

TEST_F(ViewCommandsGuiTest, TheWallSettingsBoxWritesTheWallHeight)
{
    ASSERT_TRUE(Run("ShowWallSettingsBox"));
    ASSERT_TRUE(WaitUntil([this] { return BoxOpen<USERINTERFACE::CInputSets>(); }, 30s));
    // Tab round the four fields back to the wall height, which the typing then replaces:
    // 2800 mm are 140 scene units.
    for (int i = 0; i < 4; ++i)
        Press(Qt::Key_Tab);
    for (const char* key : {"2", "8", "0", "0"})
        Press(Qt::Key_0 + (key[0] - '0'), key);
    const osg::Vec2 apply = CentreOf("button_box", "button1");
    ASSERT_GT(apply.x(), 0);
    Click(apply.x(), apply.y());
    ASSERT_TRUE(WaitUntil([this] { return NoBox(); }, 30s));
    EXPECT_FLOAT_EQ(ReadOnRenderThread<float>([] { return g_wallHeight; }), 140.0f);
    ASSERT_TRUE(OnRenderThread([] { g_wallHeight = 130.0f; }));
}

// The updater in the program folder: a script that writes its arguments. Every frame
// starts it, also those of other test processes running beside this one: only a start
// from this process (which hands its environment on) is written down.
class FakeUpdater {
public:
    FakeUpdater()
    {
        ::setenv("HABIRO_FAKE_UPDATER_LOG", m_log.c_str(), 1);
        std::ofstream script(m_program);
        script << "#!/bin/sh\n[ \"$HABIRO_FAKE_UPDATER_LOG\" = '" << m_log.string()
               << "' ] || exit 0\necho \"[$#] $*\" >> \"$HABIRO_FAKE_UPDATER_LOG\"\n";
        script.close();
        std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
    }
    ~FakeUpdater()
    {
        std::filesystem::remove(m_program);
        std::filesystem::remove(m_log);
        ::unsetenv("HABIRO_FAKE_UPDATER_LOG");
    }
    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_program = Platform::ToFsPath(Platform::AppDir() + "Updater");
    std::filesystem::path m_log =
        std::filesystem::temp_directory_path() / ("habiro-updater-" + std::to_string(getpid()));
};

TEST_F(ViewCommandsGuiTest, TheMenuStartsTheUpdaterOrSaysItIsMissing)
{
    {
        FakeUpdater updater;
        ASSERT_TRUE(Run("StartUpdater"));
        EXPECT_TRUE(WaitUntil([&] { return updater.Log() == "[0] \n"; }, 30s)) << updater.Log();
        // A new frame starts it with "/silent".
        g_designModified = false;
        Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(Closed());
        FrameFixture::SetUp();
        EXPECT_TRUE(WaitUntil([&] { return updater.Log() == "[0] \n[1] /silent\n"; }, 30s))
            << updater.Log();
    }
    Platform::ScriptedModalAnswers answers({{Platform::IDOK, ""}});
    ASSERT_TRUE(Run("StartUpdater"));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "找不到自动更新组件。");
    EXPECT_EQ(answers.Requests()[0].style & Platform::MB_TYPEMASK, Platform::MB_OK);
}

} // namespace

namespace {

TEST_F(ViewCommandsGuiTest, TheBackgroundColourDialogOpensOnTheCurrentColour)
{
    const osg::Vec4f kept = UserBackgroundColor;
    ASSERT_TRUE(OnRenderThread([] { UserBackgroundColor.set(1.0f, 0.5f, 0.0f, 1.0f); }));
    Platform::ScriptedModalAnswers answers({{Platform::IDCANCEL, ""}});
    ASSERT_TRUE(OnRenderThread([] { CMainFrame::Instance()->ChangeBackgroundColor(); }));
    ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].kind, "ColorDialog");
    EXPECT_EQ(answers.Requests()[0].text, std::to_string(0x0080FF)) << "0x00BBGGRR of the background";
    ASSERT_TRUE(OnRenderThread([kept] { UserBackgroundColor = kept; }));
}

} // namespace
