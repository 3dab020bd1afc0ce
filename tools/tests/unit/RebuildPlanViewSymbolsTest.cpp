// The plan-view aids: door and window outlines, room labels, only in the plan view for
// a single object; and picking through a room's ceiling.
#include "tools/placement/RebuildPlanViewSymbols.h"

#include <gtest/gtest.h>

#include <osg/Geometry>
#include <osgText/Text>

#include "PlacementTestObjects.h"
#include "platform/Text.h"
#include "ToolTestSupport.h"
#include "scene/objects/ColorPalette.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSettings.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "tools/placement/PickSceneObject.h"

using namespace DWELLIX;
using ToolTest::PlaceBox;

namespace {

// Fills the furniture and floor groups with boxes and rooms, runs a rebuild function and inspects
// the drawables left in the plan aid group. That group has a geode per sort of aid, which the
// tests address by position through Aid. PlanSymbolsTest starts the bare engine and calls the
// rebuilds directly; the two tests that depend on the view mode use a ViewFixture instead, since
// the mode is set on its renderer.
constexpr int kDoor = 7, kWindow = 8;

// Index 0 holds the door outlines, 1 the window outlines and 2 the room labels.
osg::Geode* Aid(unsigned index)
{
    return RENDERENGINE::CSceneGraph::Instance()->planAidGroup->getChild(index)->asGeode();
}

const osg::Vec3Array& Vertices(const osg::Drawable* drawable)
{
    return *static_cast<const osg::Vec3Array*>(drawable->asGeometry()->getVertexArray());
}

// A door 40 wide and 4 deep at x.
osg::ref_ptr<RENDERENGINE::CInDoorObject> PlaceDoor(float x, int kind = kDoor)
{
    return PlaceBox(RENDERENGINE::CSceneGraph::Instance()->furnitureGroup.get(), kind, {-20, -2, 0},
                    {20, 2, 100}, {x, 0, 0});
}

// The room's record carries its outline in the name, after a '#', as x@y@ pairs. The seed point is
// fixed at (50, 25), the middle of k100By50.
osg::ref_ptr<RENDERENGINE::CFloor> PlaceRoom(const std::string& name, const char* outline)
{
    ObjInfo record;
    record.type = 3;
    record.kind = 14;
    record.name = name + "#" + outline;
    record.parts.resize(5);
    record.parts[0].centre.set(50, 25, 0); // the seed point
    osg::ref_ptr<RENDERENGINE::CFloor> floor = new RENDERENGINE::CFloor(&record);
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->addChild(floor.get());
    RENDERENGINE::CSceneGraph::Instance()->floorGroup->addChild(transform.get());
    return floor;
}

const char* const k100By50 = "0@0@100@0@100@50@0@50@";

// A label's text as UTF-32.
std::u32string Text(const osg::Drawable* drawable)
{
    const osgText::String& text = static_cast<const osgText::Text*>(drawable)->getText();
    return std::u32string(text.begin(), text.end());
}

class PlanSymbolsTest : public testing::Test {
protected:
    void SetUp() override { RENDERENGINE::InitRenderEngine(); }
    void TearDown() override { RENDERENGINE::ReleaseRenderEngine(); }
    WallTest::RecordingDownloads downloads;
};

} // namespace

TEST_F(PlanSymbolsTest, DoorOutlinesFollowTheDoorsAndSurplusOnesGoFromTheFront)
{
    PlaceDoor(0);
    auto middle = PlaceDoor(100);
    PlaceDoor(200);
    // Shares the group with the doors; the count of 3 below shows that it gets no door outline.
    PlaceDoor(300, kWindow);
    RebuildDoorSymbols();
    osg::Geode* doors = Aid(0);
    ASSERT_EQ(doors->getNumDrawables(), 3u);
    const osg::Vec3Array& first = Vertices(doors->getDrawable(0));
    // The box spans x -20..20 and y -2..2. The last point lies one door width beyond the first, -2
    // + 40 = 38, and the outline floats at z 150, above the 100 high door.
    const std::vector<osg::Vec3> expected = {
        {-20, -2, 150}, {20, -2, 150}, {0, 30.4f, 150}, {-20, 38, 150}};
    ASSERT_EQ(first.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(first[i].x(), expected[i].x(), 1e-4) << i;
        EXPECT_NEAR(first[i].y(), expected[i].y(), 1e-4) << i;
        EXPECT_NEAR(first[i].z(), expected[i].z(), 1e-4) << i;
    }
    const osg::Geometry* geometry = doors->getDrawable(0)->asGeometry();
    ASSERT_EQ(geometry->getNumPrimitiveSets(), 1u);
    const auto* loop = dynamic_cast<const osg::DrawArrays*>(geometry->getPrimitiveSet(0));
    ASSERT_NE(loop, nullptr);
    // A loop closes itself, so the four points don't repeat the first.
    EXPECT_EQ(loop->getMode(), GLenum(GL_LINE_LOOP));
    EXPECT_EQ(loop->getCount(), 4);
    EXPECT_EQ((*static_cast<const osg::Vec4Array*>(geometry->getColorArray()))[0],
              CColorPalette::GetGreen());

    // Held by reference, so that a dropped drawable can't be freed and its address reused, which
    // would make the pointer comparisons below meaningless.
    osg::ref_ptr<osg::Drawable> second = doors->getDrawable(1), third = doors->getDrawable(2);
    middle->getParent(0)->getParent(0)->removeChild(middle->getParent(0));
    RebuildDoorSymbols();
    ASSERT_EQ(doors->getNumDrawables(), 2u);
    // Two doors remain for three drawables: the front one goes, the second moves to slot 0 and is
    // refilled from the door at x 0, and the third from the door at x 200, whose left edge is 200
    // - 20 = 180.
    EXPECT_EQ(doors->getDrawable(0), second.get());
    EXPECT_EQ(doors->getDrawable(1), third.get());
    EXPECT_NEAR(Vertices(second.get())[0].x(), -20.0f, 1e-4) << "now the first door's";
    EXPECT_NEAR(Vertices(third.get())[0].x(), 180.0f, 1e-4) << "the third door's";
}

TEST_F(PlanSymbolsTest, AWindowIsOutlinedTwoUnitsWiderInCyan)
{
    PlaceDoor(0);
    PlaceDoor(300, kWindow);
    RebuildWindowSymbols();
    osg::Geode* windows = Aid(1);
    ASSERT_EQ(windows->getNumDrawables(), 1u);
    // The box covers x 280..320 and y -2..2. The outer corners stand at y -4 and 4, so the 2 extra
    // units go on the depth and x is unchanged; point 6 is back on the box's own edge. The ninth
    // point repeats the first, which closes the outline.
    const osg::Vec3Array& points = Vertices(windows->getDrawable(0));
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points[0], osg::Vec3(280, -4, 150));
    EXPECT_EQ(points[2], osg::Vec3(320, 4, 150));
    EXPECT_EQ(points[6], osg::Vec3(320, 2, 150));
    EXPECT_EQ(points[8], points[0]);
    EXPECT_EQ((*static_cast<const osg::Vec4Array*>(
                  windows->getDrawable(0)->asGeometry()->getColorArray()))[0],
              CColorPalette::GetCyan());
}

TEST_F(PlanSymbolsTest, RoomsAreLabelledWithTheirAreaUnderTheirName)
{
    PlaceRoom("客厅", k100By50);
    PlaceRoom("", k100By50);
    // Two points enclose nothing, so of the three rooms two get a label.
    PlaceRoom("线", "0@0@100@0@");
    osg::Geode* labels = Aid(2);
    labels->addDrawable(new osgText::Text); // an old label goes
    RebuildRoomAreaLabels();
    ASSERT_EQ(labels->getNumDrawables(), 2u) << "no label for an outline without area";
    EXPECT_EQ(Text(labels->getDrawable(0)), Platform::ToUtf32("客厅\n(2.0平米)"));
    // Without a name the label starts with the area, with no empty line above it.
    EXPECT_EQ(Text(labels->getDrawable(1)), Platform::ToUtf32("(2.0平米)"));
    const auto* text = static_cast<const osgText::Text*>(labels->getDrawable(0));
    EXPECT_EQ(text->getPosition(), osg::Vec3(50, 25, g_wallHeight + 5));
    EXPECT_EQ(text->getCharacterHeight(), 15.0f);
    EXPECT_EQ(text->getAxisAlignment(), osgText::TextBase::SCREEN);
    EXPECT_EQ(text->getAlignment(), osgText::TextBase::CENTER_CENTER);
}

TEST(PlanSymbolsViewTest, ASingleObjectUpdatesItsSymbolsOnlyInThePlanView)
{
    ToolTest::ViewFixture view;
    WallTest::RecordingDownloads downloads;
    auto door = PlaceDoor(0);
    struct Case {
        const char* name;
        int viewMode;
        unsigned symbols;
    } cases[] = {{"design view", 0, 0}, {"walk-through", 1, 0}, {"plan view", 2, 1}};
    // Plan view comes last, so the zeros before it are read from a geode that no rebuild has
    // filled yet.
    for (const Case& c : cases) {
        view.renderer->SetViewMode(c.viewMode, false);
        RebuildPlanViewSymbolsForObject(door.get());
        EXPECT_EQ(Aid(0)->getNumDrawables(), c.symbols) << c.name;
    }
    RebuildPlanViewSymbolsForObject(nullptr);
}

TEST(PickingViewTest, ARoomsCeilingIsPassedThroughExceptInTheWalkThrough)
{
    ToolTest::ViewFixture view;
    WallTest::RecordingDownloads downloads;
    auto room = PlaceRoom("", k100By50);
    // Runs down through (30, 20), inside the 100 by 50 outline, and so meets the ceiling before
    // the floor. The walk-through returns that first face; the other two views go on to the floor.
    osg::ref_ptr<osg::LineSegment> down =
        new osg::LineSegment(osg::Vec3(30, 20, 500), osg::Vec3(30, 20, -500));
    osg::Node* floors = RENDERENGINE::CSceneGraph::Instance()->floorGroup.get();
    struct Case {
        const char* name;
        int viewMode;
        const osg::Drawable* face;
    } cases[] = {
        {"design view", 0, room->GetFloorSurface()},
        {"plan view", 2, room->GetFloorSurface()},
        {"walk-through", 1, room->GetRoofSurface()},
    };
    for (const Case& c : cases) {
        view.renderer->SetViewMode(c.viewMode, false);
        Hit hit;
        ASSERT_TRUE(GetFirstSceneObjectHit(*down, hit, floors)) << c.name;
        EXPECT_EQ(hit.drawable.get(), c.face) << c.name;
        EXPECT_EQ(GetSceneObjectKind(GetHitGeode(hit)), 14) << c.name;
    }
    // The mode is still the walk-through's from the last case, yet the floor is found, as this
    // search picks from the full hit list by sort of face. The list comes from the floor group
    // alone, so the wall search must fail.
    HitList hits;
    ASSERT_TRUE(IntersectLineSegment(*down, floors, hits));
    Hit floorHit;
    ASSERT_TRUE(GetFirstFloorHit(hits, floorHit));
    EXPECT_EQ(floorHit.drawable.get(), room->GetFloorSurface());
    Hit wallHit;
    EXPECT_FALSE(GetFirstWallHit(hits, wallHit));
}
