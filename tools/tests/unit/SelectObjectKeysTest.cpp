// The selection tool's keys driven by scripted key events in a real renderer: Delete of
// several objects at once (ids are positions), of walls (plan view only, neighbours
// refitted), of a border face of a hollowed wall, of a face's material and of a room's
// strip; the arrow nudges. Each change is one undo step that brings back the exact design
// string and whose redo repeats it.
#include "tools/selection/SelectObject.h"

#include <gtest/gtest.h>

#include "scene/rooms/Floor.h"
#include "scene/strips/RoomStrips.h"
#include "scene/strips/StripItem.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSurface.h"
#include "tools/walls/WallCutter.h"
#include "SelectionHarness.h"

using namespace SelectionTest;
using RENDERENGINE::CSceneObject;

namespace {

// The values are X11 key symbols, which OSG also uses as its key codes, so a scripted key event
// can carry them unchanged.
constexpr int kReturn = 65293, kLeft = 65361, kUp = 65362, kDown = 65364, kDelete = 65535;
constexpr unsigned kCtrl = E::MODKEY_LEFT_CTRL;

// The tolerance holds for each axis by itself, not for the distance, and a failure shows the index
// of the axis that is off.
void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const std::string& what,
                float tolerance = 1e-2f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// The undo step restores `before` exactly, its redo `after`.
void ExpectUndoRedo(Harness& h, const std::string& before, const std::string& after,
                    const std::string& what)
{
    // The step to check must be the newest one when this is called. The redo at the end leaves the
    // design in the `after` state again, so a test can carry on from there.
    h.Undo();
    EXPECT_EQ(Harness::Design(), before) << what << ": undo";
    h.Redo();
    EXPECT_EQ(Harness::Design(), after) << what << ": redo";
}

// One token per child in group order, so comparing two lists checks the number of objects, their
// content and their order at once.
std::vector<std::string> Tokens(osg::Group* group)
{
    std::vector<std::string> tokens;
    for (unsigned i = 0; i < group->getNumChildren(); ++i)
        tokens.push_back(Harness::Token(Harness::ObjectAt(group, i)));
    return tokens;
}

// Covers the walls that are in the group at this moment, so it has to run after the room is built
// and before the test deletes anything. The cast relies on the group holding walls alone.
void RegisterWalls(Harness& h)
{
    osg::Group* walls = h.Graph()->wallGroup.get();
    for (unsigned i = 0; i < walls->getNumChildren(); ++i)
        RegisterWallMiddleLine(static_cast<RENDERENGINE::CWall*>(Harness::ObjectAt(walls, i)));
}

} // namespace

TEST(SelectObjectKeysTest, DeleteOfSeveralObjectsRemovesExactlyTheSelectedOnesInAnyOrder)
{
    // Ids are positions in the group: taking out 0 first would turn 2 into 1 and 3 into 2, and the
    // next id sent would name the wrong object. The three cases click the same items, so the
    // outcome must be the same for each order.
    struct Case {
        const char* name;
        std::vector<int> clickOrder; // indices into the furniture group
    } cases[] = {
        {"selected by ascending id", {0, 2, 3}},
        {"selected by descending id", {3, 2, 0}},
        {"mixed order", {2, 0, 3}},
    };
    for (const Case& c : cases) {
        Harness h;
        const Models& m = Models::Get();
        h.AddWalledRoom(0, 0, 300, 200);
        h.StartCoDesign();
        const std::vector<osg::Vec3f> at = {{40, 50, 0.1f}, {120, 50, 0.1f}, {200, 50, 0.1f},
                                            {260, 150, 0.1f}};
        // The index of an item here equals its index in the furniture group, which clickOrder and
        // the ids in the expected messages rely on. The fourth has kind 2 but lands in the same
        // group.
        std::vector<CSceneObject*> items = {
            h.AddItem(Item(0, m.chair, at[0])), h.AddItem(Item(0, m.table, at[1])),
            h.AddItem(Item(0, m.vase, at[2])), h.AddItem(Item(2, m.chair, at[3]))};
        // The table moves from index 1 to index 0 when the item before it goes, yet its token has
        // to stay the same.
        const std::string kept = Harness::Token(items[1]);
        CSceneObject* lamp = h.AddItem(Item(3, m.lamp, {40, 150, 0.1f}));
        const std::string lampToken = Harness::Token(lamp);

        bool first = true;
        for (int index : c.clickOrder) {
            // The first click goes without Ctrl and selects its object alone; the later ones add
            // to it. The aim is 5 above the object's position, into its body, because the position
            // itself lies at floor level.
            h.Click(Harness::Position(items[index]) + osg::Vec3f(0, 0, 5), first ? 0 : kCtrl);
            first = false;
        }
        // A floor lamp can join floor furniture in one selection, although it sits in the light
        // group and is numbered there from 0.
        h.Click(Harness::Position(lamp) + osg::Vec3f(0, 0, 5), kCtrl);
        ASSERT_EQ(h.Selected().size(), 4u) << c.name;
        const std::string before = Harness::Design();
        g_designModified = false;
        // Sharing began before the items were placed, so the list is emptied here; what it holds
        // further down comes from the deletion alone.
        h.coDesign.sends.clear();

        // While an in-view box is open it has the keys; a key an earlier handler took
        // otherwise still acts.
        h.inView.modal = true;
        // The key counts as handled even though it deletes nothing while the box is open.
        EXPECT_TRUE(h.Key(kDelete, true)) << c.name;
        EXPECT_EQ(h.Selected().size(), 4u) << c.name << ": nothing deleted behind the box";
        EXPECT_EQ(h.UndoCount(), 0u) << c.name;
        h.inView.modal = false;
        EXPECT_TRUE(h.Key(kDelete, true)) << c.name;
        EXPECT_EQ(Tokens(h.Graph()->furnitureGroup.get()), std::vector<std::string>{kept})
            << c.name << ": the unselected table stays, nothing else";
        EXPECT_EQ(h.Graph()->lightGroup->getNumChildren(), 0u) << c.name;
        EXPECT_TRUE(h.Selected().empty()) << c.name;
        EXPECT_TRUE(g_designModified) << c.name;
        EXPECT_EQ(h.UndoCount(), 1u) << c.name;
        EXPECT_EQ(h.shell.notified, std::vector<int>{1}) << c.name << ": a lamp went";
        // Highest id first in each group: every id names the object it removes.
        EXPECT_EQ(h.coDesign.sends,
                  (std::vector<std::string>{"remove 0 3", "remove 0 2", "remove 0 0",
                                            "remove 1 0"}))
            << c.name;
        const std::string after = Harness::Design();
        ExpectUndoRedo(h, before, after, c.name);
        // The check above ended on the deleted state with an empty light group, so one more undo
        // is needed before child 0 can be read.
        h.Undo();
        EXPECT_EQ(Harness::Token(Harness::ObjectAt(h.Graph()->lightGroup.get(), 0)), lampToken);
    }
}

TEST(SelectObjectKeysTest, AWallIsDeletedInEveryViewWithItsNeighboursRefitted)
{
    struct Case {
        const char* name;
        bool planView;
    } cases[] = {{"design view", false}, {"plan view", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.AddWalledRoom(0, 0, 200, 200, false);
        RegisterWalls(h);
        osg::Group* walls = h.Graph()->wallGroup.get();
        // The middle of the top of the wall along y = 0. The same point can be clicked in the
        // design view and from straight above, so the two cases differ in the view alone.
        const osg::Vec3f top(100, 0, 130);
        // Started once the walls stand, so the three messages expected below need no clearing
        // first.
        h.StartCoDesign();
        if (c.planView)
            h.LookDown(osg::Vec3f(100, 100, 0), 1.0f, 2);
        h.Click(top);
        ASSERT_EQ(h.Selected().size(), 1u);
        const std::string before = Harness::Design();
        g_designModified = false;
        EXPECT_TRUE(h.Key(kDelete));
        EXPECT_EQ(walls->getNumChildren(), 3u);
        EXPECT_TRUE(h.Selected().empty());
        EXPECT_TRUE(g_designModified);
        EXPECT_EQ(h.UndoCount(), 1u);
        // The wall, then each of its two neighbours refitted at the freed ends.
        ASSERT_EQ(h.coDesign.sends.size(), 3u);
        EXPECT_EQ(h.coDesign.sends[0], "remove 2 0");
        // rfind with start position 0 tests for a prefix. The token of the refitted wall behind it
        // is left open, as is which neighbour comes first.
        EXPECT_EQ(h.coDesign.sends[1].rfind("modify 3 ", 0), 0u);
        EXPECT_EQ(h.coDesign.sends[2].rfind("modify 3 ", 0), 0u);
        const std::string after = Harness::Design();
        ExpectUndoRedo(h, before, after, "wall");
    }
}

TEST(SelectObjectKeysTest, DeleteOnABorderOfAHollowedRegionRestoresTheWholeWall)
{
    Harness h;
    auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
    ASSERT_TRUE(CWallCutter::CutRectangleByWorldPoints(wall.get(), {60, 5, 30}, {140, 5, 100}));
    const std::string hollowed = Harness::Design();
    // From above the front, through the opening onto its bottom reveal.
    h.Look(osg::Vec3f(100, 1000, 630), osg::Vec3f(100, 0, 30), osg::Vec3f(0, 0, 1), 0.5f, 0);
    // The line of sight drops 0.6 per unit of y, so it crosses the front face at y = 5 at height
    // 33, inside the opening that runs from 30 to 100, and meets the reveal at height 30.
    h.Click(osg::Vec3f(100, 0, 30));
    auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(h.Select().GetSelectedDrawable());
    // The three checks make sure that the click hit a border of the opening. On the wall's own
    // top, Delete would take the whole wall instead of restoring it.
    ASSERT_TRUE(face);
    ASSERT_EQ(face->kind, 1);
    ASSERT_FALSE(wall->IsTopOrEndSurface(face));
    g_designModified = false;

    EXPECT_TRUE(h.Key(kDelete));
    EXPECT_EQ(h.Graph()->wallGroup->getNumChildren(), 1u) << "the wall stays";
    EXPECT_TRUE(h.inView.Saw("box 提示 墙体已被重置。"));
    EXPECT_TRUE(g_designModified);
    EXPECT_TRUE(h.Selected().empty());
    const std::string restored = Harness::Design();
    // Without this, a Delete that changed nothing would still pass the undo and redo comparison,
    // since both strings would be equal.
    EXPECT_NE(restored, hollowed);
    ExpectUndoRedo(h, hollowed, restored, "border");
}

TEST(SelectObjectKeysTest, TheArrowKeysNudgeByHalfAUnitWithinTheWallHeight)
{
    Harness h;
    const Models& m = Models::Get();
    h.AddWalledRoom(0, 0, 200, 200);
    CSceneObject* chair = h.AddItem(Item(0, m.chair, {100, 100, 0.1f}));
    CSceneObject* lamp = h.AddItem(Item(4, m.lamp, {100, 10, 129.2f}));

    h.Click(Harness::Position(chair) + osg::Vec3f(0, 0, 5));
    const osg::Vec3f start = Harness::Position(chair);
    const std::string before = Harness::Design();
    g_designModified = false;
    EXPECT_TRUE(h.Key(kUp));
    ExpectNear(Harness::Position(chair), start + osg::Vec3f(0, 0.5f, 0), "chair up");
    EXPECT_TRUE(h.Key(kLeft));
    ExpectNear(Harness::Position(chair), start + osg::Vec3f(-0.5f, 0.5f, 0), "chair left");
    EXPECT_EQ(h.Selected(), std::vector<CSceneObject*>{chair}) << "the selection stays";
    EXPECT_EQ(h.UndoCount(), 2u);
    EXPECT_TRUE(g_designModified);
    const std::string after = Harness::Design();
    // Two nudges are on the list. This undo takes back the left one, so the design passed as
    // `after` is the state between them; the helper then checks the first nudge alone, and the
    // redo below brings back the second.
    h.Undo();
    ExpectUndoRedo(h, before, Harness::Design(), "first nudge");
    h.Redo();
    EXPECT_EQ(Harness::Design(), after);

    // A wall lamp goes up and down only, never past the wall's top band.
    h.Click(osg::Vec3f(450, 450, 0));
    // The aim is at height 199.2, clear of the walls, which end at 130.
    h.Click(Harness::Position(lamp) + osg::Vec3f(0, 0, 70));
    ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{lamp});
    EXPECT_TRUE(h.Key(kUp));
    ExpectNear(Harness::Position(lamp), {100, 10, 129.7f}, "first press");
    // A second step would reach 130.2, above the 130 high wall. It is refused as a whole, so the
    // lamp stays at 129.7 and is not moved up to the limit. The key still counts as handled.
    EXPECT_TRUE(h.Key(kUp));
    ExpectNear(Harness::Position(lamp), {100, 10, 129.7f}, "above the band");
    EXPECT_TRUE(h.Key(kLeft));
    ExpectNear(Harness::Position(lamp), {100, 10, 129.7f}, "left does nothing");
    EXPECT_TRUE(h.Key(kDown));
    ExpectNear(Harness::Position(lamp), {100, 10, 129.2f}, "down");

    EXPECT_FALSE(h.Key('a')) << "other keys are passed on";
    h.Click(osg::Vec3f(450, 450, 0));
    // With an empty selection even an arrow is passed on, unlike the arrows above that were taken
    // without moving the lamp.
    EXPECT_FALSE(h.Key(kUp)) << "nothing selected";
    EXPECT_FALSE(h.Key(kReturn));
}

TEST(SelectObjectKeysTest, DeleteOnAFaceWithAMaterialRemovesOnlyTheMaterialAndItsPrice)
{
    Harness h;
    auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
    h.LookFromFront(osg::Vec3f(100, 0, 65));
    const osg::Vec3f onFace(60, 5, 80);
    h.Click(onFace);
    // The first click serves to get hold of the face, which is needed to put a material on it.
    auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(h.Select().GetSelectedDrawable());
    ASSERT_TRUE(face);
    ObjPartInfo colour;
    colour.materialId = 77;
    colour.code = 10;
    colour.unitPrice = 50.0f;
    wall->ModifySurface(face, &colour);
    const float wallPrice = wall->GetTotalPrice();
    ASSERT_GT(wallPrice, 0.0f);
    // This wall is the one priced object in the design, so setting the total to its price lets the
    // test compare the total with the wall's own price after the deletion.
    g_totalPrice = wallPrice;
    // Clicked again so that the selection takes up the material that was put on the face after the
    // first click.
    h.Click(onFace);
    ASSERT_EQ(h.Select().GetSelectedMaterialId(), 77);
    const std::string coloured = Harness::Design();
    g_designModified = false;

    EXPECT_TRUE(h.Key(kDelete));
    EXPECT_EQ(h.Graph()->wallGroup->getNumChildren(), 1u) << "the wall stays";
    ASSERT_TRUE(wall->GetSurfacePart(face));
    EXPECT_EQ(wall->GetSurfacePart(face)->materialId, 0);
    EXPECT_NEAR(g_totalPrice, wall->GetTotalPrice(), 1e-3f);
    EXPECT_LT(g_totalPrice, wallPrice) << "its price went with it";
    EXPECT_TRUE(h.inView.Saw("price"));
    EXPECT_TRUE(g_designModified);
    EXPECT_EQ(h.shell.notified, std::vector<int>{2});
    EXPECT_EQ(h.UndoCount(), 1u);
    const std::string plain = Harness::Design();
    // Its closing redo leaves the face plain again, which the second half of the test builds on.
    ExpectUndoRedo(h, coloured, plain, "material");

    // The plain face now: Delete means the wall, which goes in this view too.
    h.Click(onFace);
    ASSERT_EQ(h.Select().GetSelectedMaterialId(), 0);
    EXPECT_TRUE(h.Key(kDelete));
    EXPECT_EQ(h.Graph()->wallGroup->getNumChildren(), 0u);
    EXPECT_EQ(h.UndoCount(), 2u);
}

// A clicked skirting, waist line or top line: Delete takes every strip of that kind from
// the room, and its price, as one undo step; the other kinds stay.
TEST(SelectObjectKeysTest, DeleteOnAStripRemovesThatKindOfTheRoom)
{
    struct Case {
        const char* name;
        int part; // the room's part record of the kind
    } cases[] = {{"skirting", 2}, {"waist line", 3}, {"top line", 4}};
    // Declared outside the loop, so the pictures outlast the harness of each case.
    ModelCacheTest::ScopedCacheFiles pictures;
    // Indexed by part number; the two zeros fill the places of parts 0 and 1, which get no strip
    // here.
    const int ids[5] = {0, 0, ModelCacheTest::TestId(925), ModelCacheTest::TestId(926),
                        ModelCacheTest::TestId(927)};
    pictures.AddPicture(ids[2], 300, 50);
    pictures.AddPicture(ids[3], 200, 40);
    pictures.AddPicture(ids[4], 100, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.AddWalledRoom(0, 0, 300, 200, false);
        ObjInfo room = Room(5, 5, 295, 195);
        for (int part = 2; part <= 4; ++part) {
            room.parts[part].materialId = ids[part];
            // The prices are 20, 30 and 40, so each kind adds to the room's price and the total
            // must drop whichever one is deleted.
            room.parts[part].unitPrice = 10.0f * part;
        }
        room.parts[3].size.x() = 50.0f; // the waist line's height
        room.parts[4].size.x() = 1.0f;  // the top line's distance below the ceiling
        ExecuteAddSceneObject(room);
        auto* floor =
            static_cast<RENDERENGINE::CFloor*>(Harness::ObjectAt(h.Graph()->floorGroup.get(), 0));
        // Forgets the step that adding the room may have recorded, so the count of 1 below is the
        // deletion's own.
        ROLL_BACK::CRollBackList::Instance()->Clear();
        g_totalPrice = floor->GetTotalPrice();
        const float fullPrice = g_totalPrice;

        // The strip of the kind along the wall at y = 0, clicked from inside the room.
        auto stripsOf = [&](int part) {
            // Gathered anew on each call, because Delete changes the floor's drawables. Those that
            // are no strips, such as the floor face, are skipped by the cast.
            std::vector<RENDERENGINE::CStripItem*> strips;
            for (unsigned i = 0; i < floor->getNumDrawables(); ++i)
                if (auto* strip = dynamic_cast<RENDERENGINE::CStripItem*>(floor->getDrawable(i)))
                    if (RENDERENGINE::StripPartIndex(strip) == part)
                        strips.push_back(strip);
            return strips;
        };
        RENDERENGINE::CStripItem* clicked = nullptr;
        // The room spans y from 5 to 195: strips on the side walls have their centre near 100 and
        // those on the far wall near 195, so a centre below 10 picks the wall at y = 0.
        for (RENDERENGINE::CStripItem* strip : stripsOf(c.part))
            if (strip->getBound().center().y() < 10.0f) {
                clicked = strip;
            }
        ASSERT_TRUE(clicked);
        const osg::Vec3f at = clicked->getBound().center();
        // The eye stands inside the room, level with the strip, and looks straight at the wall.
        // The three kinds hang at different heights, so the height is taken from the strip itself.
        h.Look(osg::Vec3f(150, 150, at.z()), osg::Vec3f(150, 0, at.z()), osg::Vec3f(0, 0, 1), 0.5f,
               0);
        h.Click(osg::Vec3f(150, at.y(), at.z()));
        ASSERT_EQ(h.Select().GetSelectedDrawable(), clicked);
        ASSERT_EQ(h.Select().GetSelectedMaterialId(), ids[c.part]);
        const std::string before = Harness::Design();
        g_designModified = false;

        EXPECT_TRUE(h.Key(kDelete));
        EXPECT_EQ(floor->partRecords[c.part].materialId, 0);
        // Exactly one kind may be gone: the list must be empty for the deleted part and filled for
        // the other two.
        for (int part : {2, 3, 4})
            EXPECT_EQ(stripsOf(part).empty(), part == c.part) << "part " << part;
        EXPECT_NEAR(g_totalPrice, floor->GetTotalPrice(), 1e-3f);
        EXPECT_LT(g_totalPrice, fullPrice) << "its price went with it";
        EXPECT_TRUE(h.inView.Saw("price"));
        EXPECT_TRUE(g_designModified);
        ASSERT_EQ(h.UndoCount(), 1u);
        const std::string after = Harness::Design();
        // Rules out a Delete without effect, for which the undo and redo comparison would prove
        // nothing.
        EXPECT_NE(after, before);
        ExpectUndoRedo(h, before, after, c.name);
    }
}
