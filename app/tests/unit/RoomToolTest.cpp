// The room tool with the frame's own room-name dialog: the tool on the view, a window in
// place of the main frame that answers WM_APP_ASK_ROOM_NAME with AskRoomName, and the
// dialog answered by the modal test hook. Building, naming and renaming rooms, undo and
// redo of a rename with its label, what the partners receive, names in use and cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dialogs/GetNameDlg.h"
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/records/SceneSyncPayload.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/tests/unit/DrawFloorHarness.h"

using DrawFloorTest::RecordingPartners;
using DrawFloorTest::RoomHarness;
using Platform::IDCANCEL;
using Platform::IDOK;

namespace {

// The room's name, its seed point (where its label stands) and its label as the plan view
// shows it: "name (x, y) | label text @ (x, y, z)".
std::string Describe(const RoomHarness& h, unsigned int room)
{
    const RENDERENGINE::CFloor* floor = h.RoomAt(room);
    std::string text =
        Platform::ToUtf8(floor->GetName()) +
        Platform::FormatC(" (%.0f, %.0f)", floor->seedPoint.x(), floor->seedPoint.y());
    const auto labels = h.Labels();
    if (room < labels.size()) {
        const osg::Vec3 at = labels[room]->getPosition();
        text += " | " + labels[room]->getText().createUTF8EncodedString() +
                Platform::FormatC(" @ (%.0f, %.0f, %.0f)", at.x(), at.y(), at.z());
    }
    return text;
}

osg::Vec4 CeilingColour(const RENDERENGINE::CFloor& floor)
{
    return floor.GetRoofSurface()->GetMaterial()->getDiffuse(osg::Material::FRONT);
}

} // namespace

TEST(RoomTool, BuildsNamesAndRenamesARoomAndUndoesTheRenameWithItsLabel)
{
    RoomHarness h(AskRoomName);
    RecordingPartners partners;
    h.DrawTwoRooms();
    h.StartRooms();

    Platform::ScriptedModalAnswers script{{IDOK, "客厅"}};
    ASSERT_TRUE(h.ClickRoom(-150, -50));
    ASSERT_EQ(h.RoomCount(), 1u);
    // West room: 200 x 200 units between the middle lines, 16 m2.
    const std::string built =
        Platform::ToUtf8("客厅 (-150, -50) | 客厅\n(16.0平米) @ (-150, -50, 135)");
    EXPECT_EQ(Describe(h, 0), built);
    EXPECT_EQ(h.RoomAt(0)->GetFloorSurface()->getVertexArray()->getNumElements(), 4u);
    EXPECT_EQ(h.frame.offered, (std::vector<std::vector<std::string>>{{}}));
    EXPECT_EQ(h.frame.flagBefore, (std::vector<int>{0}));
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_TRUE(g_designModified);
    EXPECT_EQ(h.log.textRecords.back(), "生成|地板|-1|成功");
    const osg::Vec4 ceiling = CeilingColour(*h.RoomAt(0));

    // A click elsewhere in the same room renames it; its label moves to the click.
    g_designModified = false;
    partners.modified.clear();
    script.Push({IDOK, "书房"});
    ASSERT_TRUE(h.ClickRoom(-50, 50));
    ASSERT_EQ(h.RoomCount(), 1u);
    const std::string renamed =
        Platform::ToUtf8("书房 (-50, 50) | 书房\n(16.0平米) @ (-50, 50, 135)");
    EXPECT_EQ(Describe(h, 0), renamed);
    EXPECT_EQ(h.frame.offered.back(), (std::vector<std::string>{"客厅"}));
    EXPECT_EQ(h.UndoCount(), 2u);
    EXPECT_TRUE(g_designModified);
    EXPECT_EQ(h.log.textRecords.back(), "修改房间|名称|-1|成功");

    // The partners get the name and the seed point, as one batch.
    ASSERT_EQ(partners.modified.size(), 2u);
    EXPECT_EQ(partners.modified[0].subType, 0);
    EXPECT_FALSE(partners.modified[0].last);
    EXPECT_EQ(partners.modified[0].record.name.substr(0, 5), "书房#");
    EXPECT_EQ(partners.modified[1].subType, 3);
    EXPECT_TRUE(partners.modified[1].last);
    ASSERT_FALSE(partners.modified[1].record.parts.empty());
    EXPECT_EQ(partners.modified[1].record.parts[0].centre, osg::Vec3f(-50, 50, 0));
    std::vector<std::string> messages;
    for (const auto& sent : partners.modified) {
        messages.emplace_back();
        FormatModifyObjectMessage(sent.record, sent.subType, messages.back(), sent.last);
    }

    // One undo gives back name and label place; the room itself is untouched.
    h.Undo();
    EXPECT_EQ(Describe(h, 0), built);
    EXPECT_EQ(h.RoomAt(0)->GetFloorSurface()->getVertexArray()->getNumElements(), 4u);
    EXPECT_EQ(CeilingColour(*h.RoomAt(0)), ceiling);
    h.Redo();
    EXPECT_EQ(Describe(h, 0), renamed);
    EXPECT_EQ(CeilingColour(*h.RoomAt(0)), ceiling);

    // A partner whose room is as it was before the rename ends where this side is.
    h.Undo();
    ASSERT_EQ(Describe(h, 0), built);
    for (const std::string& message : messages) {
        ASSERT_EQ(message.substr(0, 3), "14 ");
        EXPECT_NE(OnModifyObjectMessage(message.substr(3)), SyncMessageResult::Refused);
    }
    h.RunPosted();
    EXPECT_EQ(Describe(h, 0), renamed);

    // Undoing the room's creation takes it away.
    h.Undo(); // the rename
    h.Undo(); // the room
    EXPECT_EQ(h.RoomCount(), 0u);
    EXPECT_TRUE(h.Labels().empty());
}

TEST(RoomTool, ANameInUseIsAskedAgainAndCancelChangesNothing)
{
    RoomHarness h(AskRoomName);
    h.DrawTwoRooms();
    h.StartRooms();
    {
        Platform::ScriptedModalAnswers script{{IDOK, "客厅"}};
        ASSERT_TRUE(h.ClickRoom(-100, 0));
    }

    struct Case {
        const char* name;
        std::vector<Platform::ModalAnswer> answers;
        std::size_t asked;    // dialog runs
        unsigned int rooms;   // afterwards
        const char* eastName; // the new room's name, when one was made
        const char* westName; // the first room's name afterwards
    } cases[] = {
        {"cancel in the east room makes no room", {{IDCANCEL, ""}}, 1, 1, nullptr, "客厅"},
        {"cancel of a rename keeps the name", {{IDCANCEL, ""}}, 1, 1, nullptr, "客厅"},
        {"the name in use is refused, the second answer taken",
         {{IDOK, "客厅"}, {IDOK, "厨房"}},
         2,
         2,
         "厨房",
         "客厅"},
    };
    const float clickX[] = {100, -100, 100};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Platform::ScriptedModalAnswers answers;
        for (const Platform::ModalAnswer& answer : c.answers)
            answers.Push(answer);
        g_designModified = false;
        const std::size_t undo = h.UndoCount();
        // The dialog's answer decides; the click counts as handled either way.
        EXPECT_TRUE(h.ClickRoom(clickX[i], 0)) << c.name;
        EXPECT_EQ(answers.Requests().size(), c.asked) << c.name;
        EXPECT_EQ(answers.Remaining(), 0u) << c.name;
        EXPECT_EQ(h.frame.offered.back(), (std::vector<std::string>{"客厅"})) << c.name;
        ASSERT_EQ(h.RoomCount(), c.rooms) << c.name;
        EXPECT_EQ(h.RoomAt(0)->GetName(), c.westName) << c.name;
        EXPECT_EQ(h.RoomAt(0)->seedPoint, osg::Vec3f(-100, 0, 0)) << c.name;
        if (c.eastName) {
            EXPECT_EQ(h.RoomAt(1)->GetName(), c.eastName) << c.name;
            EXPECT_EQ(h.UndoCount(), undo + 1) << c.name;
            EXPECT_TRUE(g_designModified) << c.name;
        } else {
            EXPECT_EQ(h.UndoCount(), undo) << c.name;
            EXPECT_FALSE(g_designModified) << c.name;
        }
    }
}
