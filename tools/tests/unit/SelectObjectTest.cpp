// The selection tool driven by scripted pointer events in a real renderer: what clicks
// and Ctrl-clicks select, which press arms a drag, the marks of a clicked face, moving
// with the push out of walls and the settling on neighbours, turning and scaling with
// their undo records and partner sends, the objects standing on a moved one, and the
// rotate command.
#include "tools/selection/SelectObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/rooms/Floor.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "SelectionHarness.h"

using namespace SelectionTest;
using RENDERENGINE::CSceneObject;

namespace {

constexpr unsigned kCtrl = E::MODKEY_LEFT_CTRL;
constexpr unsigned kAlt = E::MODKEY_LEFT_ALT;
constexpr unsigned kShift = E::MODKEY_LEFT_SHIFT;

// An object without an outline, or whose outline has no vertex array, counts as 0 points, so
// callers can ask for any object whether it is selected or not.
unsigned OutlinePoints(const CSceneObject* object)
{
    const osg::Array* vertices = object->outline ? object->outline->getVertexArray() : nullptr;
    return vertices ? vertices->getNumElements() : 0u;
}

const osg::Vec3Array& Points(const RENDERENGINE::CAuxDrawable* drawable)
{
    // The function returns a reference, so the empty result needs an array that lives on after the
    // call. It stands in both for a missing vertex array and for one of another type.
    static const osg::ref_ptr<osg::Vec3Array> none = new osg::Vec3Array;
    const auto* points = dynamic_cast<const osg::Vec3Array*>(drawable->getVertexArray());
    return points ? *points : *none;
}

void MinMax(const osg::Vec3Array& points, osg::Vec3f& min, osg::Vec3f& max)
{
    // The bounds start inverted, so the first point sets both. An empty list leaves min at 1e9 and
    // max at -1e9, which fails a comparison with real coordinates.
    min.set(1e9f, 1e9f, 1e9f);
    max.set(-1e9f, -1e9f, -1e9f);
    for (const osg::Vec3f& p : points)
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
}

// Each axis may be off by the tolerance on its own, so with the default 0.01 a point can lie up to
// about 0.017 away and still pass.
void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const std::string& what,
                float tolerance = 1e-2f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// The record is filled at the time of the call. To compare states before and after a step, take a
// new one each time.
ObjInfo RecordOf(const CSceneObject* object)
{
    ObjInfo record;
    object->GetObjInfo(record);
    return record;
}

} // namespace

TEST(SelectObjectTest, ClicksAndCtrlClicksSetTheSelectionAndItsOutlines)
{
    Harness h;
    const Models& m = Models::Get();
    h.AddWalledRoom(0, 0, 200, 200);
    CSceneObject* table = h.AddItem(Item(0, m.table, {50, 50, 0.1f}));
    CSceneObject* chair = h.AddItem(Item(0, m.chair, {150, 50, 0.1f}));
    CSceneObject* floorLamp = h.AddItem(Item(3, m.lamp, {50, 150, 0.1f}));
    CSceneObject* wallLamp = h.AddItem(Item(4, m.lamp, {150, 150, 50}));
    const std::vector<CSceneObject*> all = {table, chair, floorLamp, wallLamp};
    const osg::Vec3f empty(450, 450, 0);

    // The cases are steps on one harness and must keep their order, since each starts from the
    // selection the one before it left. The drag by 2 pixels, for instance, expects the chair
    // because the step before selected it.
    struct Case {
        const char* name;
        CSceneObject* clicked; // null: empty space
        unsigned mods;
        float releaseOffset; // pixels between press and release
        std::vector<CSceneObject*> expected;
    } cases[] = {
        {"a click selects the object alone", table, 0, 0, {table}},
        {"Ctrl adds a floor lamp to a floor object", floorLamp, kCtrl, 0, {table, floorLamp}},
        {"Ctrl on a selected object removes it", floorLamp, kCtrl, 0, {table}},
        {"Ctrl on a wall lamp replaces the floor objects", wallLamp, kCtrl, 0, {wallLamp}},
        {"a release 1 pixel away still clicks", chair, 0, 1, {chair}},
        {"a release 2 pixels away is a camera drag", table, 0, 2, {chair}},
        {"a click on empty space clears", nullptr, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const osg::Vec3f at = c.clicked ? Harness::Position(c.clicked) : empty;
        // The pixel is worked out once and used for both events, so press and release lie exactly
        // releaseOffset apart on the screen, whatever the view's scale.
        const osg::Vec2f pixel = h.PixelOf(at + osg::Vec3f(0, 0, 5));
        h.SendAt(E::PUSH, pixel, E::LEFT_MOUSE_BUTTON, E::LEFT_MOUSE_BUTTON, c.mods);
        h.SendAt(E::RELEASE, pixel + osg::Vec2f(c.releaseOffset, 0), E::LEFT_MOUSE_BUTTON, 0,
                 c.mods);
        EXPECT_EQ(h.Selected(), c.expected) << c.name;
        // All four objects are checked after every step, not just the clicked one, so an outline
        // left behind on an object that dropped out of the selection is caught.
        for (CSceneObject* object : all) {
            const bool selected =
                std::find(c.expected.begin(), c.expected.end(), object) != c.expected.end();
            EXPECT_EQ(OutlinePoints(object), selected ? 24u : 0u) << c.name;
        }
    }
}

TEST(SelectObjectTest, OnlyAPressOnTheFirstSelectedObjectArmsADrag)
{
    Harness h;
    const Models& m = Models::Get();
    h.AddWalledRoom(0, 0, 200, 200);
    CSceneObject* table = h.AddItem(Item(0, m.table, {50, 50, 0.1f}));
    CSceneObject* chair = h.AddItem(Item(0, m.chair, {150, 50, 0.1f}));
    auto* wall = Harness::ObjectAt(h.Graph()->wallGroup.get(), 0);
    // The floor point keeps clear of the table and the chair, which both stand at y = 50; the wall
    // point lies on top of the wall along y = 0.
    const osg::Vec3f floorPoint(100, 120, 0), wallPoint(100, 0, 130);

    h.Click(Harness::Position(table) + osg::Vec3f(0, 0, 5));
    h.Click(Harness::Position(chair) + osg::Vec3f(0, 0, 5), kCtrl);
    // Only the press is sent, and its return value tells whether a drag was armed. It must leave
    // the selection as it is, or the table would no longer be the first object for the next check.
    EXPECT_FALSE(h.Press(Harness::Position(chair) + osg::Vec3f(0, 0, 5)))
        << "the second of two selected objects";
    EXPECT_TRUE(h.Press(Harness::Position(table) + osg::Vec3f(0, 0, 5)))
        << "the first of two selected objects";

    h.Click(floorPoint);
    ASSERT_EQ(h.Selected().size(), 1u);
    EXPECT_TRUE(dynamic_cast<RENDERENGINE::CFloor*>(h.Selected()[0]));
    EXPECT_FALSE(h.Press(floorPoint)) << "a floor never moves";

    h.Click(wallPoint);
    ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{wall});
    EXPECT_FALSE(h.Press(wallPoint)) << "a wall outside the plan view";
    // The wall stays selected while the view changes, so the same press on the same point now
    // gives the other answer because of the plan view alone.
    h.LookDown(osg::Vec3f(100, 100, 0), 1.0f, 2);
    EXPECT_TRUE(h.Press(wallPoint)) << "a wall in the plan view";
}

TEST(SelectObjectTest, AClickedWallFaceGetsItsCornerTicksAndTheMarkerOutsideIt)
{
    Harness h;
    auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
    h.LookFromFront(osg::Vec3f(100, 0, 65));
    ASSERT_TRUE(h.Click(osg::Vec3f(60, 5, 80)));

    DWELLIX::SelectObject& select = h.Select();
    EXPECT_EQ(h.Selected(), std::vector<CSceneObject*>{wall.get()}) << "the wall is selected too";
    ASSERT_TRUE(select.IsSurfaceSelected());
    auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(select.GetSelectedDrawable());
    ASSERT_TRUE(face);
    // Kind 0 is the plain face here; a border of a cut opening has kind 1.
    EXPECT_EQ(face->kind, 0);
    EXPECT_EQ(select.GetSelectedHolder(), wall.get());

    // The 200 x 130 face at y = 5, inset by 20 and 13; its thin y widened to 4..6 and
    // inset to 4.2..5.8.
    const osg::Vec3Array& ticks = Points(select.GetFaceOutline());
    // The inset is a tenth of the size on each side: 200 gives 20 to 180, 130 gives 13 to 117, and
    // the widened y of 4 to 6 gives 4.2 to 5.8.
    ASSERT_EQ(ticks.size(), 32u);
    osg::Vec3f min, max;
    MinMax(ticks, min, max);
    ExpectNear(min, {20, 4.2f, 13}, "outline min");
    ExpectNear(max, {180, 5.8f, 117}, "outline max");
    // The points come in pairs, a corner followed by the end of its tick, here 5 units further
    // along x.
    ExpectNear(ticks[0], {20, 4.2f, 13}, "first corner");
    ExpectNear(ticks[1], {25, 4.2f, 13}, "its tick along x");

    // The face lies 5 from the middle: the marker 10.
    const osg::Vec3Array& marker = Points(select.GetClickMarker());
    ASSERT_EQ(marker.size(), 20u);
    // The marker is 10 units wide and centred on the clicked point: around x = 60 it runs from 55
    // to 65, around z = 80 from 75 to 85. It is flat, so min and max share one y.
    MinMax(marker, min, max);
    ExpectNear(min, {55, 10, 75}, "marker min");
    ExpectNear(max, {65, 10, 85}, "marker max");

    h.Press(osg::Vec3f(150, 5, 40));
    EXPECT_FALSE(select.IsSurfaceSelected()) << "a left press clears the flag";
    EXPECT_EQ(Points(select.GetFaceOutline()).size(), 32u) << "but keeps the outline";
    h.Release(osg::Vec3f(150, 5, 40));
}

TEST(SelectObjectTest, AClickedFloorGetsTheMarkerAndNoOutline)
{
    Harness h;
    h.AddWalledRoom(0, 0, 200, 200);
    // This wall is clicked before the floor, so the floor click has an earlier holder to replace,
    // which the check against `wall` below depends on.
    auto wall = Harness::ObjectAt(h.Graph()->wallGroup.get(), 0);
    h.Click(osg::Vec3f(100, 0, 130)); // a wall top: an auxiliary face
    h.Click(osg::Vec3f(10, 20, 0));

    DWELLIX::SelectObject& select = h.Select();
    ASSERT_TRUE(select.IsSurfaceSelected());
    EXPECT_TRUE(dynamic_cast<RENDERENGINE::CFloorSurface*>(select.GetSelectedDrawable()));
    EXPECT_NE(select.GetSelectedHolder(), wall);
    EXPECT_TRUE(Points(select.GetFaceOutline()).empty());
    osg::Vec3f min, max;
    // On a floor the marker lies flat in x and y: the click at (10, 20) gives 5 to 15 and 15 to
    // 25.
    MinMax(Points(select.GetClickMarker()), min, max);
    // Half a unit above the floor face, which lies at 0.1.
    ExpectNear(min, {5, 15, 0.6f}, "marker min");
    ExpectNear(max, {15, 25, 0.6f}, "marker max");

    // A click beside the room selects nothing and resets the tool, so the flag, the marker and the
    // selected drawable must all be gone.
    h.Click(osg::Vec3f(450, 450, 0));
    EXPECT_FALSE(select.IsSurfaceSelected());
    EXPECT_TRUE(Points(select.GetClickMarker()).empty()) << "Reset empties the marks";
    EXPECT_EQ(select.GetSelectedDrawable(), nullptr);
}

TEST(SelectObjectTest, AMovedObjectIsPushedOutOfWallsAndSettlesOnWhatItLandsOn)
{
    // The first result is the inner wall face at 5 plus half the table's width, 30, plus 0.1 for
    // the outline: 35.1. In the second the vase ends on the table top, 30 above the table's base
    // at 0.1.
    struct Case {
        const char* name;
        int model;
        osg::Vec3f from, to;
        osg::Vec3f expected;
    };
    const Models& m = Models::Get();
    const Case cases[] = {
        // The table is 60 wide: at x = 10 it reaches into the wall whose inner face
        // is at x = 5; its box includes the outline, 0.1 wider.
        {"into a wall", m.table, {100, 100, 0.1f}, {10, 100, 0}, {35.1f, 100, 0.1f}},
        {"onto the other table", m.vase, {100, 150, 0.1f}, {150, 50, 0}, {150, 50, 30.1f}},
        {"onto the floor", m.vase, {100, 150, 0.1f}, {60, 150, 0}, {60, 150, 0.1f}},
    };
    for (const Case& c : cases) {
        Harness h;
        h.AddWalledRoom(0, 0, 200, 200);
        // This table is added first and stays put. It is the support in the second case and stands
        // out of the way in the other two.
        h.AddItem(Item(0, m.table, {150, 50, 0.1f}));
        CSceneObject* moved = h.AddItem(Item(0, c.model, c.from));
        h.StartCoDesign();
        const osg::Vec3f grab = c.from + osg::Vec3f(0, 0, 10);
        // The object has to be selected before the drag, because a press arms a drag only on an
        // object that is already selected.
        h.Click(grab);
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{moved}) << c.name;
        const std::string before = Harness::Token(moved);
        g_designModified = false;
        // Grab and target are both raised by 10, so the pointer's way in x and y is that of the
        // object. The final height comes from what the object lands on.
        h.Drag(grab, c.to + osg::Vec3f(0, 0, 10));
        ExpectNear(Harness::Position(moved), c.expected, c.name);
        EXPECT_EQ(h.UndoCount(), 1u) << c.name;
        EXPECT_TRUE(g_designModified) << c.name;
        ObjInfo after = RecordOf(moved);
        // The whole drag may send just one message, and it carries the final, settled state rather
        // than a position on the way.
        EXPECT_EQ(h.coDesign.sends,
                  std::vector<std::string>{"modify 2 " + std::to_string(after.id) + " " +
                                           RecordingCoDesign::Token(after)})
            << c.name;
        h.Undo();
        EXPECT_EQ(Harness::Token(moved), before) << c.name;
    }
}

TEST(SelectObjectTest, TurningAndScalingDragsAreUndoneAndRedoneAndReachThePartners)
{
    struct Case {
        const char* name;
        int kind;
        float heading;
        unsigned mods;
        osg::Vec2f pixels; // pointer motion after the drag has started
        float expectedHeading;
        float expectedScale;
    } cases[] = {
        // 85 degrees + 4 pixels x 0.01 rad is 0.047 rad from 90: snapped.
        {"turned to within 0.05 rad of 90 degrees", 0, 85, kAlt, {4, 0}, 90, 1},
        // 80 degrees + 0.1 rad is 0.075 rad from 90: kept.
        {"turned to 0.075 rad from 90 degrees", 0, 80, kAlt, {10, 0}, 85.73f, 1},
        {"stairs scaled with Shift", 6, 0, kShift, {0, 100}, 0, 1.1f},
    };
    // The usage records of the command, as "operation id type".
    struct RecordingUsage : ModelCacheTest::FakeDownloads {
        void AddUsageObjectRecord(int region, int group, int operation, int id,
                                  const std::string& type) override
        {
            records.push_back(std::to_string(region) + " " + std::to_string(group) + " " +
                              std::to_string(operation) + " " + std::to_string(id) + " " + type);
        }
        std::vector<std::string> records;
    };
    const Models& m = Models::Get();
    for (const Case& c : cases) {
        Harness h;
        RecordingUsage usage;
        h.AddWalledRoom(0, 0, 200, 200);
        CSceneObject* object = h.AddItem(Item(c.kind, m.table, {100, 100, 0.1f}, c.heading));
        CSceneObject* chair = h.AddItem(Item(0, m.chair, {50, 150, 0.1f}));
        h.StartCoDesign();
        const osg::Vec3f grab(100, 100, 30);
        h.Click(grab);
        // A second object joins the selection, so that the step, its undo and its redo have to
        // carry both objects together.
        h.Click(Harness::Position(chair) + osg::Vec3f(0, 0, 10), kCtrl);
        ASSERT_EQ(h.Selected().size(), 2u) << c.name;
        const std::string before = Harness::Token(object), chairBefore = Harness::Token(chair);

        const osg::Vec2f start = h.PixelOf(grab);
        h.SendAt(E::PUSH, start, E::LEFT_MOUSE_BUTTON, E::LEFT_MOUSE_BUTTON, c.mods);
        // The first drag event only starts the gesture and its 2 pixels do not count. In the
        // second case 10 pixels give 80 + 5.73 = 85.73 degrees; with 12 it would be about 86.9 and
        // the check would fail.
        const osg::Vec2f begun = start + osg::Vec2f(2, 2); // past the click slop
        h.SendAt(E::DRAG, begun, 0, E::LEFT_MOUSE_BUTTON, c.mods);
        h.SendAt(E::DRAG, begun + c.pixels, 0, E::LEFT_MOUSE_BUTTON, c.mods);
        // Released on the pixel of the last drag event, so the release adds no motion of its own.
        h.SendAt(E::RELEASE, begun + c.pixels, E::LEFT_MOUSE_BUTTON, 0, c.mods);

        const ObjInfo after = RecordOf(object);
        EXPECT_NEAR(after.rotation[0], c.expectedHeading, 0.05f) << c.name;
        EXPECT_NEAR(after.scale.x(), c.expectedScale, 1e-3f) << c.name;
        if (c.kind == 6) {
            EXPECT_EQ(Harness::Token(chair), chairBefore) << c.name << ": only stairs scale";
        }
        ASSERT_EQ(h.UndoCount(), 1u) << c.name;
        const std::string afterToken = Harness::Token(object);
        // For the turning cases no fixed value is expected of the chair; its state is kept here as
        // the one that the redo has to reproduce.
        const std::string chairAfter = Harness::Token(chair);

        h.Undo();
        EXPECT_EQ(Harness::Token(object), before) << c.name << " (undo)";
        EXPECT_EQ(Harness::Token(chair), chairBefore) << c.name << " (undo)";
        h.Redo();
        EXPECT_EQ(Harness::Token(object), afterToken) << c.name << " (redo)";
        EXPECT_EQ(Harness::Token(chair), chairAfter) << c.name << " (redo)";

        // The step, its undo and its redo, each with both objects.
        const auto modify = [](const std::string& token, int id) {
            return "modify 2 " + std::to_string(id) + " " + token;
        };
        const int id = after.id, chairId = RecordOf(chair).id;
        // The step and the redo send the turned or scaled object first and the chair second, and
        // the undo goes through them in reverse. With stairs the chair's state does not change,
        // yet its messages are sent all the same.
        EXPECT_EQ(h.coDesign.sends,
                  (std::vector<std::string>{modify(afterToken, id), modify(chairAfter, chairId),
                                            modify(chairBefore, chairId), modify(before, id),
                                            modify(afterToken, id), modify(chairAfter, chairId)}))
            << c.name;
    }
}

TEST(SelectObjectTest, TheVaseOnAMovedTableFallsAndComesBackWithIt)
{
    struct Case {
        const char* name;
        osg::Vec3f to;
        bool accepted;
    } cases[] = {
        {"moved inside the room", {60, 100, 0}, true},
        {"moved out of every room", {300, 100, 0}, false},
    };
    const Models& m = Models::Get();
    for (const Case& c : cases) {
        Harness h;
        h.AddWalledRoom(0, 0, 200, 200);
        CSceneObject* table = h.AddItem(Item(0, m.table, {100, 100, 0.1f}));
        CSceneObject* vase = h.AddItem(Item(0, m.vase, {100, 100, 30.1f}));
        h.StartCoDesign();
        // The table is 60 wide and reaches from x = 70 to 130. Grabbing it at 80 misses the vase
        // at 100, and the same offset of -20 in the target puts the table's middle on c.to.
        const osg::Vec3f grab(80, 100, 30); // the table top beside the vase
        h.Click(grab);
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{table}) << c.name;
        const std::string tableBefore = Harness::Token(table), vaseBefore = Harness::Token(vase);
        h.Drag(grab, c.to + osg::Vec3f(-20, 0, 30));
        // The room ends at x = 200, so a table dropped at 300 goes back. The vase must return to
        // its old place too, and the attempt leaves neither an undo step nor a message.
        if (!c.accepted) {
            EXPECT_EQ(Harness::Token(table), tableBefore) << c.name;
            EXPECT_EQ(Harness::Token(vase), vaseBefore) << c.name << ": the vase is back on it";
            EXPECT_EQ(h.UndoCount(), 0u) << c.name;
            EXPECT_TRUE(h.coDesign.sends.empty()) << c.name;
            continue;
        }
        ExpectNear(Harness::Position(table), {60, 100, 0.1f}, c.name);
        // At x = 60 the table covers 30 to 90 and no longer reaches the vase at 100. The vase is
        // not carried along but drops from 30.1 to the floor at 0.1.
        ExpectNear(Harness::Position(vase), {100, 100, 0.1f}, std::string(c.name) + ": fallen");
        // The fall of the vase belongs to the table's step, so a single undo puts both back.
        ASSERT_EQ(h.UndoCount(), 1u) << c.name;
        h.Undo();
        EXPECT_EQ(Harness::Token(table), tableBefore) << c.name;
        EXPECT_EQ(Harness::Token(vase), vaseBefore) << c.name;
    }
}

TEST(SelectObjectTest, TheRotateCommandTurnsToTheNextStepAndMarksTheDesign)
{
    // The command goes to the next multiple of 45 above the current heading. From 44.99 that is 45
    // and not 90, while exactly 45 moves on to 90, and 315 comes round to 0.
    struct Case {
        const char* name;
        int kind;
        float heading;
        float expectedHeading, expectedTilt;
    } cases[] = {
        {"44 degrees", 0, 44, 45, 0},
        {"just short of 45 degrees", 0, 44.99f, 45, 0},
        {"exactly 45 degrees", 0, 45, 90, 0},
        {"315 degrees", 0, 315, 0, 0},
        {"a wall lamp turns on its front axis", 4, 30, 30, 45},
    };
    // The usage records of the command, as "operation id type".
    struct RecordingUsage : ModelCacheTest::FakeDownloads {
        void AddUsageObjectRecord(int region, int group, int operation, int id,
                                  const std::string& type) override
        {
            // The text holds five fields in the order region, group, operation, id and type name,
            // which is the layout of the string expected below.
            records.push_back(std::to_string(region) + " " + std::to_string(group) + " " +
                              std::to_string(operation) + " " + std::to_string(id) + " " + type);
        }
        std::vector<std::string> records;
    };
    const Models& m = Models::Get();
    for (const Case& c : cases) {
        Harness h;
        RecordingUsage usage;
        h.AddWalledRoom(0, 0, 200, 200);
        CSceneObject* object = h.AddItem(Item(c.kind, m.table, {100, 100, 0.1f}, c.heading));
        h.Click(osg::Vec3f(100, 100, 30));
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{object}) << c.name;
        g_designModified = false;
        EXPECT_TRUE(h.Select().RotateSelectedObjects()) << c.name;
        const ObjInfo after = RecordOf(object);
        // A heading of 359.995 or 360 has to count as 0. Adding 0.01 before fmod carries 359.995
        // over to 0.005, and taking it off again gives -0.005, which is within the tolerance of 0.
        EXPECT_NEAR(std::fmod(after.rotation[0] + 0.01f, 360.0f) - 0.01f, c.expectedHeading, 0.05f)
            << c.name;
        // For the wall lamp the heading stays at 30 and the turn of 45 shows up in the second
        // angle; the floor objects keep that angle at 0.
        EXPECT_NEAR(after.rotation[1], c.expectedTilt, 0.05f) << c.name;
        EXPECT_EQ(h.UndoCount(), 1u) << c.name;
        EXPECT_TRUE(g_designModified) << c.name << ": a pushed record marks the design";
        // Comparing the whole list also checks that one command leaves exactly one usage record.
        EXPECT_EQ(usage.records,
                  std::vector<std::string>{"5 -1 7 " + std::to_string(m.table) + " " +
                                           RENDERENGINE::GetSceneObjectTypeName(c.kind)})
            << c.name;
    }
}

TEST(SelectObjectTest, InThePlanViewANonLoadBearingWallFollowsAndALoadBearingOneStays)
{
    struct Case {
        const char* name;
        int kind;
        float expectedShift;
    } cases[] = {
        {"non-load-bearing wall", 13, 40},
        {"load-bearing wall", 12, 0},
    };
    for (const Case& c : cases) {
        Harness h;
        auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
        wall->SetKind(c.kind);
        // The plan view is set before the click, since a wall can be dragged in that view alone.
        h.LookDown(osg::Vec3f(100, 100, 0), 1.0f, 2);
        const osg::Vec3f grab(100, 0, 130);
        h.Click(grab);
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{wall.get()}) << c.name;
        h.Drag(grab, grab + osg::Vec3f(0, 40, 0));
        // A wall's position is its middle: 100 is half the length of 200 and 65 half the height of
        // 130, so the drag shows in y only.
        ExpectNear(Harness::Position(wall.get()), {100, c.expectedShift, 65}, c.name);
        // The count is 1 in both cases, so the release records a step for the load-bearing wall
        // too, although it has not moved.
        EXPECT_EQ(h.UndoCount(), 1u) << c.name << ": the release records the step";
        EXPECT_EQ(h.shell.notified, std::vector<int>{1}) << c.name;
    }
}

TEST(SelectObjectTest, TheArrowKeysFollowTheViewInFortyFiveDegreeSectors)
{
    // The direction changes in steps of 45 degrees but not at the midpoints: 29 still counts as
    // straight ahead although 45 is nearer, while 40 already gives the diagonal. Likewise 200
    // falls to 180 and 320 to 315.
    struct Case {
        const char* name;
        float heading; // degrees, counterclockwise from +y, of the screen's up
        osg::Vec3f forward;
    } cases[] = {
        {"29 degrees", 29, {0, 1, 0}},
        {"40 degrees", 40, {-0.7071f, 0.7071f, 0}},
        {"90 degrees", 90, {-1, 0, 0}},
        {"200 degrees", 200, {0, -1, 0}},
        {"320 degrees", 320, {0.7071f, 0.7071f, 0}},
    };
    // One harness serves all cases, because only the camera changes and the calls below compute an
    // offset without moving anything.
    Harness h;
    for (const Case& c : cases) {
        // The up vector (-sin a, cos a) points along +y at 0 degrees and along -x at 90, which
        // matches the counterclockwise headings in the table.
        const float a = osg::DegreesToRadians(c.heading);
        h.Look(osg::Vec3f(0, 0, 1000), osg::Vec3f(0, 0, 0), osg::Vec3f(-std::sin(a), std::cos(a), 0),
               1.0f, 0);
        osg::Vec3f up, left;
        h.Select().ComputeMiniTransXY(65362, 0.5f, up);
        h.Select().ComputeMiniTransXY(65361, 0.5f, left);
        ExpectNear(up, c.forward * 0.5f, std::string(c.name) + " up", 1e-3f);
        // Left is the forward direction turned by 90 degrees counterclockwise, so +y gives -x. On
        // a diagonal each axis gets about 0.354, which keeps the length of the step at 0.5.
        ExpectNear(left, osg::Vec3f(-c.forward.y(), c.forward.x(), 0) * 0.5f,
                   std::string(c.name) + " left", 1e-3f);
    }
}
