// The room-style dialog answered by the modal test hook: its buttons on two walled
// rooms, each one undo step, and the buttons that change nothing.
#include "app/dialogs/StyleSelectDlg.h"

#include <gtest/gtest.h>

#include "platform/ModalUi.h"
#include "scene/rooms/Floor.h"
#include "tools/tests/unit/SelectionHarness.h"

using namespace SelectionTest;

namespace {

// The cast gives null when the child at `index` is not a CFloor, and the test uses the result
// unchecked, so `index` must name a room already added.
RENDERENGINE::CFloor* RoomAt(const Harness& h, unsigned index)
{
    return dynamic_cast<RENDERENGINE::CFloor*>(
        Harness::ObjectAt(h.Graph()->floorGroup.get(), index));
}

} // namespace

TEST(StyleSelectDlg, ButtonsRecordCopyAndClearEachAsOneUndoStep)
{
    Harness h;
    // The harness runs no render thread: the engine's work runs where it is asked.
    StyleSelectDlg::SetRenderRunner([](std::function<void()> work) {
        work();
        return true;
    });
    // Both rooms measure 200 x 200, B lying 300 units along x from A, so A's look and furniture
    // can be copied onto a room of equal size.
    h.AddWalledRoom(0, 0, 200, 200);
    h.AddWalledRoom(300, 0, 500, 200);
    RENDERENGINE::CFloor* a = RoomAt(h, 0);
    RENDERENGINE::CFloor* b = RoomAt(h, 1);
    ObjPartInfo floorLook;
    floorLook.materialId = 67;
    floorLook.code = 10 + 0x97C9FF;
    floorLook.unitPrice = 30.0f;
    a->ModifySurface(a->GetFloorSurface(), &floorLook);
    // The chair at (50, 50) stands inside A, which spans 0 to 200 both ways.
    h.AddItem(Item(0, Models::Get().chair, {50, 50, 0.1f}));
    // Counted after the set-up, so only what the dialog adds is measured.
    const std::size_t undoSteps = h.UndoCount();

    StyleSelectDlg dialog;
    struct Step {
        const char* name;
        RENDERENGINE::CFloor* room;
        Platform::ModalAnswer answer;
        std::size_t newSteps; // undo steps added
    };
    // The order matters, as one dialog serves all steps: the first copy has to run before anything
    // is recorded, and the later one uses what "record A" left. Recording adds no undo step, so
    // the count ends at undoSteps + 2.
    const Step steps[] = {
        {"copy before any record", b, {StyleSelectDlg::kCopyStyle, ""}, 0},
        {"OK without a preset", b, {StyleSelectDlg::kOk, ""}, 0},
        {"cancel", b, {StyleSelectDlg::kCancel, "style_1"}, 0},
        {"record A", a, {StyleSelectDlg::kRecordStyle, ""}, 0},
        {"copy onto B", b, {StyleSelectDlg::kCopyStyle, ""}, 1},
        {"clear the rooms other than B", b, {StyleSelectDlg::kClearOtherRooms, ""}, 1},
    };
    std::size_t expected = undoSteps;
    for (const Step& step : steps) {
        Platform::ScriptedModalAnswers script{step.answer};
        dialog.m_TargetRoom = step.room;
        EXPECT_EQ(dialog.DoModal(), step.answer.code) << step.name;
        ASSERT_EQ(script.Requests().size(), 1u) << step.name;
        EXPECT_EQ(script.Requests()[0].kind, "StyleSelectDlg");
        expected += step.newSteps;
        EXPECT_EQ(h.UndoCount(), expected) << step.name;
    }
    EXPECT_EQ(dialog.entries, (std::vector<std::string>{"style_1", "style_2", "style_3"}));
    EXPECT_EQ(b->partRecords.at(0).materialId, 67) << "B has A's floor";
    EXPECT_EQ(a->partRecords.at(0).materialId, 0) << "A was cleared";
    // One chair in A, a second by the copy onto B, then A's removed by the clearing: 1 + 1 - 1 =
    // 1.
    EXPECT_EQ(h.Graph()->furnitureGroup->getNumChildren(), 1u) << "the copied chair in B";

    dialog.OnSelChange("style_3");
    EXPECT_EQ(dialog.preset, 3);
    dialog.OnSelChange("other");
    EXPECT_EQ(dialog.preset, 3) << "an unknown entry keeps the preset";
    // The runner is set on the class, not on this dialog, so it would otherwise outlast the test.
    StyleSelectDlg::SetRenderRunner(nullptr);
}
