// The room tool driven by scripted mouse and key events in a plan view over walls drawn
// with the wall tool: the preview outline under the mouse, the plan view as the only
// place it works, clicks that find no room, leaving the tool, and room names that could
// break the design string. The room-name dialog itself is answered in the app's tests.
#include "tools/rooms/DrawFloor.h"

#include <gtest/gtest.h>

#include <osg/LineWidth>

#include "scene/records/ObjInfo.h"
#include "scene/walls/WallSettings.h"
#include "tools/selection/SelectObject.h"
#include "tools/tests/unit/DrawFloorHarness.h"

using DrawFloorTest::RoomHarness;
using DWELLIX::CDrawFloor;

namespace {

constexpr int kEsc = osgGA::GUIEventAdapter::KEY_Escape;

std::vector<osg::Vec3f> PreviewPoints(const CDrawFloor& tool)
{
    const auto* vertices = static_cast<const osg::Vec3Array*>(tool.GetPreview()->getVertexArray());
    return std::vector<osg::Vec3f>(vertices->begin(), vertices->end());
}

GLenum PreviewMode(const CDrawFloor& tool)
{
    return static_cast<const osg::DrawArrays*>(tool.GetPreview()->getPrimitiveSet(0))->getMode();
}

// A frame whose answer is a name typed straight into the request, as a handler without
// the dialog's own clean-up would give it.
DrawFloorTest::FrameStandIn::Ask Answer(const std::string& typed)
{
    return [typed](RoomNameRequest* request, int* result) {
        request->chosenName = typed;
        *result = 1;
    };
}

} // namespace

TEST(DrawFloor, ThePreviewOutlinesTheRoomUnderTheMouse)
{
    RoomHarness h;
    h.DrawTwoRooms();
    h.StartRooms();
    CDrawFloor& tool = h.Rooms();

    EXPECT_TRUE(h.Move(-100, 20));
    const std::vector<osg::Vec3f> west = PreviewPoints(tool);
    ASSERT_EQ(west.size(), 4u);
    for (const osg::Vec3f& p : west) {
        EXPECT_FLOAT_EQ(p.z(), 156.0f); // 1.2 x the wall height, above the walls
        EXPECT_TRUE(p.x() >= -200.5f && p.x() <= 0.5f) << p.x();
    }
    EXPECT_EQ(PreviewMode(tool), static_cast<GLenum>(GL_LINE_LOOP));
    EXPECT_EQ(
        static_cast<const osg::DrawArrays*>(tool.GetPreview()->getPrimitiveSet(0))->getCount(), 4);
    const auto* colours = static_cast<const osg::Vec4Array*>(tool.GetPreview()->getColorArray());
    EXPECT_EQ((*colours)[0], osg::Vec4(1, 0, 1, 1));
    const auto* width = static_cast<const osg::LineWidth*>(
        tool.GetPreview()->getStateSet()->getAttribute(osg::StateAttribute::LINEWIDTH));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->getWidth(), 6.0f);
    EXPECT_FLOAT_EQ(tool.GetGroundPoint().x(), -100.0f);
    EXPECT_FLOAT_EQ(tool.GetGroundPoint().z(), 0.0f);

    // Over the dividing wall the outline of the room just left stays, and the event is
    // passed on.
    EXPECT_FALSE(h.Move(0, 20));
    EXPECT_EQ(PreviewPoints(tool), west);

    EXPECT_TRUE(h.Move(100, 20));
    const std::vector<osg::Vec3f> east = PreviewPoints(tool);
    ASSERT_EQ(east.size(), 4u);
    for (const osg::Vec3f& p : east)
        EXPECT_TRUE(p.x() >= -0.5f && p.x() <= 200.5f) << p.x();

    // Outside every ring of walls nothing is drawn.
    EXPECT_TRUE(h.Move(350, 300));
    EXPECT_TRUE(PreviewPoints(tool).empty());
    EXPECT_EQ(PreviewMode(tool), static_cast<GLenum>(GL_POLYGON));

    // Leaving the tool clears the preview and the ground point.
    h.Move(-100, 20);
    h.Manager().SetCurrentOperation(DWELLIX::SelectObject::Instance());
    EXPECT_TRUE(PreviewPoints(tool).empty());
    EXPECT_EQ(tool.GetGroundPoint(), osg::Vec3f());
}

TEST(DrawFloor, OutsideThePlanViewEveryEventIsPassedOn)
{
    RoomHarness h(Answer("客厅"));
    h.DrawTwoRooms();
    h.StartRooms();
    h.Move(-100, 20);
    const std::vector<osg::Vec3f> shown = PreviewPoints(h.Rooms());
    h.inView.calls.clear();
    DWELLIX::DesignOperationManager::Instance()->GetRenderer()->SetViewMode(0, false);

    EXPECT_FALSE(h.Move(100, 20));
    EXPECT_FALSE(h.ClickRoom(-100, 20));
    EXPECT_FALSE(h.Release(-100, 20, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON));
    EXPECT_FALSE(h.Key(kEsc));
    EXPECT_EQ(PreviewPoints(h.Rooms()), shown);
    EXPECT_TRUE(h.frame.offered.empty());
    EXPECT_EQ(h.RoomCount(), 0u);
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Rooms());
    EXPECT_TRUE(h.inView.calls.empty());
}

TEST(DrawFloor, AClickOutsideAnyRoomAsksNothingAndChangesNothing)
{
    RoomHarness h(Answer("客厅"));
    h.DrawTwoRooms();
    h.StartRooms();
    EXPECT_FALSE(h.ClickRoom(350, 300));
    EXPECT_TRUE(h.frame.offered.empty());
    EXPECT_EQ(h.RoomCount(), 0u);
    EXPECT_EQ(h.UndoCount(), 0u);
    EXPECT_FALSE(g_designModified);
}

TEST(DrawFloor, EscapeReturnsToSelectionAndTheRightButtonOpensTheContextMenu)
{
    RoomHarness h;
    h.DrawTwoRooms();
    h.StartRooms();
    h.inView.calls.clear();
    // The press of a click is never the tool's; its release is.
    EXPECT_FALSE(h.Press(-100, 20, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON));
    EXPECT_TRUE(h.Release(-100, 20, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON));
    EXPECT_EQ(h.inView.calls, (std::vector<std::string>{"menu 0"}));
    EXPECT_FALSE(h.Release(-100, 20, osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON));
    EXPECT_FALSE(h.Key('a'));

    h.Move(-100, 20);
    EXPECT_TRUE(h.Key(kEsc));
    EXPECT_EQ(h.Manager().GetCurrentOperation(), DWELLIX::SelectObject::Instance());
    EXPECT_TRUE(PreviewPoints(h.Rooms()).empty());
    EXPECT_EQ(h.cursors->GetCurrent(), h.cursors->Get(DWELLIX::kCursorArrow));
}

TEST(DrawFloor, ANameWithTheDesignStringsSeparatorsIsStoredSafely)
{
    struct Case {
        const char* name;
        std::string typed;
        std::string stored;
    } cases[] = {
        {"token and design-string separators", "客厅;A&B:C", "客厅_A_B_C"},
        {"the floor name string's '#'", "主卧#2", "主卧_2"},
        {"a plain name stays", "书房", "书房"},
    };
    for (const Case& c : cases) {
        RoomHarness h(Answer(c.typed));
        h.DrawTwoRooms();
        h.StartRooms();
        ASSERT_TRUE(h.ClickRoom(-100, 20)) << c.name;
        ASSERT_EQ(h.RoomCount(), 1u) << c.name;
        EXPECT_EQ(h.RoomAt(0)->GetName(), c.stored) << c.name;

        // The room's record survives its token: the same name and the whole outline.
        ObjInfo record;
        ASSERT_TRUE(h.RoomAt(0)->GetObjInfo(record)) << c.name;
        std::string token;
        ObjInfoToString(record, token);
        ObjInfo read;
        ObjInfoFromString(token, read);
        std::string roomName;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        EXPECT_TRUE(h.RoomAt(0)->ParseVertexString(read.name, roomName, outline.get())) << c.name;
        EXPECT_EQ(roomName, c.stored) << c.name;
        EXPECT_EQ(outline->size(), 4u) << c.name;
    }
}
