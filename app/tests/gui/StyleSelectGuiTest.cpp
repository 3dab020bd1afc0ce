// The room-style dialog opened on a running frame by WM_APP_SET_STYLE: its work runs on
// the render thread while the window thread waits, and a copied style is one undo step.
#include "app/dialogs/StyleSelectDlg.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/RollBackList.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"

namespace {

using namespace FrameTest;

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
    const std::size_t before = undoCount();
    auto open = [&](unsigned room, int button) {
        Platform::ScriptedModalAnswers answers{{button, ""}};
        auto* floor = ReadOnRenderThread<RENDERENGINE::CFloor*>([room] { return RoomAt(room); });
        Platform::PostMessage(frame->GetSafeHwnd(), WM_APP_SET_STYLE,
                              reinterpret_cast<WPARAM>(floor), 0);
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }));
        ASSERT_EQ(answers.Requests().at(0).kind, "StyleSelectDlg");
    };
    open(0, StyleSelectDlg::kRecordStyle);
    open(1, StyleSelectDlg::kCopyStyle);
    EXPECT_TRUE(WaitUntil([&] { return undoCount() == before + 1; }));
    EXPECT_EQ(ReadOnRenderThread<int>([] { return RoomAt(1)->partRecords.at(0).materialId; }), 67);
}

} // namespace
