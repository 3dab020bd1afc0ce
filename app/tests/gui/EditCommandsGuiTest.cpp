// The frame's editing commands as a user reaches them in the real frame: the item
// information of a selected item opens its page in the model-information panel, and
// the drawing modes make way for the view by hiding the web side panels.

#include <osg/Camera>
#include <osg/Viewport>
#include <osgViewer/View>

#include "app/panels/DlgFurnInfo.h"
#include "app/panels/DlgManufacture.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/boxes/ModeBox.h"
#include "hud/links/FrameCommands.h"
#include "scene/objects/SceneObject.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "tools/selection/SelectObject.h"
#include "web/PageAddresses.h"

namespace {

using namespace FrameTest;

constexpr int kModel = 77;

// Render thread: a chair whose model is model `kModel` (a placeholder while it is
// missing) at (100, 60).
void AddChair()
{
    ObjInfo chair;
    chair.type = 0;
    chair.kind = 0;
    chair.name = "物品";
    chair.position.set(100, 60, 0);
    ObjPartInfo part;
    part.materialId = kModel;
    chair.parts = {part};
    ExecuteAddSceneObject(chair);
}

class EditCommandsGuiTest : public FrameFixture {
public:
    void TearDown() override
    {
        USERINTERFACE::NoFloorNoticeShown = false;
        FrameFixture::TearDown();
    }
    // Runs the frame command `name` on the render thread, as a menu entry or button does.
    bool Run(const std::string& name)
    {
        return RunFrameCommandOnRenderThread(name);
    }
    void PressCtrlI()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier, QString(QChar(9)));
        QCoreApplication::sendEvent(frame->View(), &press);
    }
    static bool ObjectSelected()
    {
        return ReadOnRenderThread<bool>([] {
            DWELLIX::SelectObject* select = DWELLIX::SelectObject::Instance();
            return select->GetSelection().size() == 1 && !select->IsSurfaceSelected();
        });
    }
};

TEST_F(EditCommandsGuiTest, ItemInformationOpensTheSelectedItemsPageInThePanel)
{
    struct Case {
        const char* name;
        std::function<void(EditCommandsGuiTest&)> ask;
    };
    const Case cases[] = {
        {"信息 in the menu, the info button",
         [](EditCommandsGuiTest& t) { ASSERT_TRUE(t.Run("ShowSelectedItemInfo")); }},
        {"Ctrl+I", [](EditCommandsGuiTest& t) { t.PressCtrlI(); }},
    };
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddChair();
    }));
    ASSERT_TRUE(Run("ShowPlanView"));
    CDlgFurnInfo* panel = CDlgFurnInfo::Instance();
    ASSERT_TRUE(panel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->hide();
        // The chair, seen from above, is clicked.
        ASSERT_TRUE(grab->Take());
        const osg::Vec2 chair = PixelOf(osg::Vec3(100, 60, 1));
        Click(chair.x(), chair.y());
        ASSERT_TRUE(WaitUntil([] { return ObjectSelected(); }, 30s));
        c.ask(*this);
        ASSERT_TRUE(WaitUntil([panel] { return panel->isVisible(); }, 30s));
        EXPECT_EQ(panel->CurrentUrl(), GetModelInfoUrl(kModel));
    }
}

TEST_F(EditCommandsGuiTest, TheDrawingModesHideTheWebSidePanels)
{
    ASSERT_TRUE(OnRenderThread([] { AddTestWall(); }));
    for (const char* command :
         {"StartDrawWall", "StartDrawRoom", "StartCutSurface", "StartHollowSurface"}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(Run("ShowHelpPanel"));
        ASSERT_TRUE(frame->SidePanel(4)->isVisible());
        ASSERT_TRUE(Run("ShowFurniturePanel"));
        ASSERT_TRUE(frame->LoginPanel()->IsVisible());
        ASSERT_TRUE(Run(command));
        EXPECT_TRUE(WaitUntil([this] { return !frame->SidePanel(4)->isVisible(); }, 30s));
        EXPECT_FALSE(frame->LoginPanel()->IsVisible());
    }
}

TEST_F(EditCommandsGuiTest, AWallSelectedInTheDesignViewIsDeleted)
{
    struct Case {
        const char* name;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"the Delete key", [this] { Press(Qt::Key_Delete); }},
        {"物品 → 删除", [this] { ASSERT_TRUE(Run("DeleteSelection")); }},
    };
    // The first sample room: two rooms of 250 x 250 units between wall centres, the
    // partition wall on x = 250.
    const std::string design = SampleDesign("modelroom", 1);
    ASSERT_FALSE(design.empty());
    auto walls = [] {
        return ReadOnRenderThread<unsigned>(
            [] { return RENDERENGINE::CSceneGraph::Instance()->wallGroup->getNumChildren(); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OnRenderThread([design] {
            SetDesignString(design);
            ExecuteLoadDesign();
        }));
        ASSERT_TRUE(WaitUntil([&] { return walls() > 4; }, 30s));
        const unsigned before = walls();
        ASSERT_TRUE(Run("ShowDesignView"));
        ASSERT_TRUE(grab->Take());
        // The partition's top, seen from above at a slant.
        const osg::Vec2 top = PixelOf(osg::Vec3(250, 125, 130));
        Click(top.x(), top.y());
        ASSERT_TRUE(WaitUntil(
            [] {
                return ReadOnRenderThread<bool>([] {
                    return DWELLIX::SelectObject::Instance()->GetSelection().size() == 1;
                });
            },
            30s));
        c.remove();
        EXPECT_TRUE(WaitUntil([&] { return walls() == before - 1; }, 30s)) << "the wall is gone";
    }
    SetDesignString("");
}

TEST_F(EditCommandsGuiTest, CtrlNOnAnUnchangedDesignShowsAnEmptyOne)
{
    // A design as it is just after a save to or a load from the service: nothing changed.
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddChair();
    }));
    g_designModified = false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
    QCoreApplication::sendEvent(frame->View(), &press);
    EXPECT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<bool>([] {
                auto* graph = RENDERENGINE::CSceneGraph::Instance();
                return graph->wallGroup->getNumChildren() == 0 &&
                       graph->furnitureGroup->getNumChildren() == 0;
            });
        },
        30s))
        << "the old design is gone from the view";
    EXPECT_TRUE(NoBox()) << "nothing to lose, nothing asked";
}

} // namespace
