// The room-style dialog opened on a running frame by WM_APP_SET_STYLE: its work runs on
// the render thread while the window thread waits, and a copied style is one undo step.
#include "app/dialogs/StyleSelectDlg.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "hud/links/FrameCommands.h"
#include "hud/widgets/WidgetMenuBox.h"
#include "tools/selection/SelectObject.h"
#include <osg/Camera>
#include <osg/Viewport>
#include <osgViewer/View>
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/RollBackList.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"

namespace {

using namespace FrameTest;

// Builds the add record for a rectangular room from x0 to x1 and 0 to 150 in y. The name carries
// the four corners in order around the outline: for (0, 200) they are 0,0, 200,0, 200,150 and
// 0,150, each printed with six decimals, and part 0's centre is (100, 75).
ObjInfo RoomRecord(float x0, float x1)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = Platform::FormatC("房间#%f@0@%f@0@%f@150@%f@150@", x0, x1, x1, x0);
    info.parts.resize(5);
    info.parts[0].centre.set((x0 + x1) / 2, 75, 0);
    info.parts[0].code = 10;
    return info;
}

// Index follows the order in which the rooms were added and must be below the child count. It
// walks the live scene graph, so the tests call it inside render thread tasks.
RENDERENGINE::CFloor* RoomAt(unsigned index)
{
    osg::Group* floors = RENDERENGINE::CSceneGraph::Instance()->floorGroup.get();
    return dynamic_cast<RENDERENGINE::CFloor*>(floors->getChild(index)->asGroup()->getChild(0));
}

class StyleSelectGuiTest : public FrameFixture {};

TEST_F(StyleSelectGuiTest, TheDialogsWorkRunsOnTheRenderThreadAsOneUndoStep)
{
    ASSERT_TRUE(OnRenderThread([] {
        ExecuteAddSceneObject(RoomRecord(0, 200));
        ExecuteAddSceneObject(RoomRecord(300, 500));
        ObjPartInfo look;
        look.materialId = 67;
        look.code = 10 + 0x97C9FF;
        RoomAt(0)->ModifySurface(RoomAt(0)->GetFloorSurface(), &look);
    }));
    auto undoCount = [] {
        return ReadOnRenderThread<std::size_t>(
            [] { return ROLL_BACK::CRollBackList::Instance()->UndoCount(); });
    };
    // Taken after both rooms and the first room's look are in place, so only what the two dialogs
    // add is counted.
    const std::size_t before = undoCount();
    // Returns once the scripted answer is used up, which may be before the dialog's work is
    // finished; the checks after it therefore wait. A failed ASSERT in here leaves only this
    // lambda, not the test.
    auto open = [&](unsigned room, int button) {
        Platform::ScriptedModalAnswers answers{{button, ""}};
        auto* floor = ReadOnRenderThread<RENDERENGINE::CFloor*>([room] { return RoomAt(room); });
        Platform::PostMessage(frame->GetSafeHwnd(), WM_APP_SET_STYLE,
                              reinterpret_cast<WPARAM>(floor), 0);
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }));
        ASSERT_EQ(answers.Requests().at(0).kind, "StyleSelectDlg");
    };
    // The first room's style must be recorded before the second can take it over. Both calls
    // together may add just one undo step.
    open(0, StyleSelectDlg::kRecordStyle);
    open(1, StyleSelectDlg::kCopyStyle);
    EXPECT_TRUE(WaitUntil([&] { return undoCount() == before + 1; }));
    // 67 is the material given to the first room's floor above.
    EXPECT_EQ(ReadOnRenderThread<int>([] { return RoomAt(1)->partRecords.at(0).materialId; }), 67);
}

} // namespace

TEST_F(StyleSelectGuiTest, ASelectedRoomsContextMenuOpensItsStyleDialog)
{
    ASSERT_TRUE(OnRenderThread([] {
        ExecuteAddSceneObject(RoomRecord(0, 200));
        ExecuteAddSceneObject(RoomRecord(300, 500));
    }));
    ASSERT_TRUE(OnRenderThread([] { USERINTERFACE::RunFrameCommand("ShowPlanView"); }));
    ASSERT_TRUE(grab->Take());
    // The second room, clicked in the plan view, then a right click on it.
    const osg::Vec2 room = PixelOf(osg::Vec3(400, 75, 0));
    Click(room.x(), room.y());
    ASSERT_TRUE(WaitUntil(
        [] {
            return ReadOnRenderThread<bool>([] {
                return DWELLIX::SelectObject::Instance()->SelectedRoom() == RoomAt(1);
            });
        },
        30s));
    // Scene pixels count y from the bottom, Qt from the top: in a view 600 high, y 200 becomes
    // 400.
    const QPointF at(room.x(), frame->View()->height() - room.y());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so the release reports none held.
        QMouseEvent event(type, at, at, Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &event);
    }
    struct Shown {
        bool visible = false;
        // Stays negative when the menu lacks the entry, which the ASSERT_GT below then reports
        // separately from a menu that never showed.
        osg::Vec2 entry{-1, -1};
    };
    Shown shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = ReadOnRenderThread<Shown>([] {
                Shown s;
                USERINTERFACE::WidgetMenuBox* menu =
                    USERINTERFACE::CCompass::Instance()->contextMenus[3].get();
                s.visible = menu && menu->isVisible();
                osgWidget::Widget* entry = menu ? menu->getByName("房间风格…") : nullptr;
                if (entry) {
                    const osgWidget::XYCoord origin = menu->getAbsoluteOrigin();
                    // Centre of the entry in window pixels: a menu at x 100 with an entry at 4, 80
                    // wide, gives 144.
                    s.entry.set(origin.x() + entry->getX() + entry->getWidth() / 2,
                                origin.y() + entry->getY() + entry->getHeight() / 2);
                }
                return s;
            });
            return shown.visible;
        },
        30s))
        << "the room's context menu";
    ASSERT_GT(shown.entry.x(), 0) << "with its 房间风格… entry";
    // Must exist before the click, so that the dialog finds its answer waiting.
    Platform::ScriptedModalAnswers answers{{Platform::IDCANCEL, ""}};
    Click(shown.entry.x(), shown.entry.y());
    ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }, 30s)) << "a dialog was asked for";
    EXPECT_EQ(answers.Requests().at(0).kind, "StyleSelectDlg");
}
