// The placement tool driven by scripted pointer events in a real renderer: an item
// placed into a room (priced, recorded, sent to partners, back to selection), refused
// outside every room with the message that fits the design, a lamp standing on a table,
// a window set into the wall under the pointer, copies that keep the copied object's
// turn, and a release over nothing.
#include "tools/selection/AddObject.h"

#include <gtest/gtest.h>

#include "SelectionHarness.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"

using namespace SelectionTest;
using RENDERENGINE::CSceneObject;

namespace {

// Compares axis by axis, so a failure names the axis that is off. The tolerance is an absolute
// distance in world units: 0.01 unless the caller widens it, as the window case does with 0.6.
void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const std::string& what,
                float tolerance = 1e-2f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// The catalogue drop: the item pending and the tool current.
void Drop(Harness& h, const ObjInfo& item, int type, bool copy = false)
{
    h.Add().SetItem(item, type);
    h.Add().SetCopyMode(copy);
    // The item is already pending when the tool becomes current, so a single release is enough to
    // place it; these tests send no press first.
    h.Manager().SetCurrentOperation(&h.Add());
}

} // namespace

TEST(AddObjectTest, AnItemReleasedInARoomIsPlacedPricedRecordedAndSent)
{
    Harness h;
    const Models& m = Models::Get();
    h.AddWalledRoom(0, 0, 200, 200);
    h.StartCoDesign();
    Drop(h, Item(0, m.chair, {}, 0, 250), 0);
    EXPECT_TRUE(h.Release(osg::Vec3f(100, 60, 0)));

    osg::Group* furniture = h.Graph()->furnitureGroup.get();
    ASSERT_EQ(furniture->getNumChildren(), 1u);
    CSceneObject* chair = Harness::ObjectAt(furniture, 0);
    // Released at z 0 and standing at z 0.1: an object rests 0.1 above what carries it.
    ExpectNear(Harness::Position(chair), {100, 60, 0.1f}, "on the floor");
    // The chair is the only priced item in the design, so the total equals its own 250.
    EXPECT_FLOAT_EQ(g_totalPrice, 250.0f);
    EXPECT_TRUE(h.inView.Saw("price"));
    EXPECT_EQ(h.UndoCount(), 1u);
    EXPECT_TRUE(g_designModified);
    // The token is taken from the chair as it stands after placing, so the one message sent must
    // describe the final object, not the catalogue record.
    EXPECT_EQ(h.coDesign.sends, std::vector<std::string>{"add " + Harness::Token(chair)});
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    EXPECT_FALSE(h.Add().IsItemPending());
    EXPECT_TRUE(h.shell.notified.empty()) << "furniture leaves the lights alone";

    // The undo takes the chair out of the group. The plain pointer above holds no reference to it,
    // so only the group is looked at from here on.
    h.Undo();
    EXPECT_EQ(furniture->getNumChildren(), 0u);
}

TEST(AddObjectTest, AnItemOutsideEveryRoomIsRefusedWithTheMessageThatFits)
{
    // The message depends on what the design already has: no walls, walls but no rooms, or both
    // with the point outside. The rooms flag counts only where walls is true.
    struct Case {
        const char* name;
        bool walls, rooms;
        const char* message;
    } cases[] = {
        {"empty design", false, false, "box 警告 请先使用 建墙 按钮画墙!"},
        {"walls without rooms", true, false, "box 警告 请先使用 建房 按钮生成房间!"},
        {"outside the rooms", true, true, "box 警告 只能将家具放到房间内部!"},
    };
    const Models& m = Models::Get();
    for (const Case& c : cases) {
        // A new harness for each case, so walls, recorded calls and undo steps do not carry over.
        Harness h;
        if (c.walls)
            h.AddWalledRoom(0, 0, 200, 200, c.rooms);
        // Something to drop onto outside the walls.
        h.AddItem(Item(0, m.table, {350, 100, 0.1f}));
        Drop(h, Item(0, m.chair, {}), 0);
        // x 350 lies well beyond the room's edge at 200, and z 30 is the height of the table's
        // top, so the pointer does hit an object and the refusal comes from the missing room.
        EXPECT_TRUE(h.Release(osg::Vec3f(350, 100, 30))) << c.name;
        EXPECT_EQ(h.inView.calls.back(), c.message) << c.name;
        // The one child is the table. It was put in through the harness, which records no undo
        // step, so the count below must stay 0.
        EXPECT_EQ(h.Graph()->furnitureGroup->getNumChildren(), 1u) << c.name;
        EXPECT_EQ(h.UndoCount(), 0u) << c.name;
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select()) << c.name;
    }
}

TEST(AddObjectTest, WhereEachKindOfItemLands)
{
    const Models& m = Models::Get();
    {
        Harness h;
        h.AddWalledRoom(0, 0, 200, 200);
        h.AddItem(Item(0, m.table, {100, 100, 0.1f}));
        Drop(h, Item(3, m.lamp, {}), 3);
        ASSERT_TRUE(h.Release(osg::Vec3f(110, 100, 30)));
        osg::Group* lights = h.Graph()->lightGroup.get();
        ASSERT_EQ(lights->getNumChildren(), 1u);
        // The table's top is at 30, plus the 0.1 gap. x 110 is off the table's centre at 100,
        // which shows that the lamp keeps the release point.
        ExpectNear(Harness::Position(Harness::ObjectAt(lights, 0)), {110, 100, 30.1f},
                   "a floor lamp stands on the table");
        EXPECT_EQ(h.shell.notified, std::vector<int>{1}) << "a lamp moves the lights";
    }
    {
        Harness h;
        WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
        h.LookFromFront(osg::Vec3f(100, 0, 65));
        Drop(h, Item(8, m.window, {}), 8);
        // The point is on the wall's +y face, 5 in front of its middle plane, and at height 80.
        // Only x 60 survives into the expected position: y becomes 0 and z the sill height.
        ASSERT_TRUE(h.Release(osg::Vec3f(60, 5, 80)));
        osg::Group* furniture = h.Graph()->furnitureGroup.get();
        ASSERT_EQ(furniture->getNumChildren(), 1u);
        CSceneObject* window = Harness::ObjectAt(furniture, 0);
        // The model is there: the window goes into the wall's middle plane at the sill
        // height, where it was dropped, with its opening cut.
        ExpectNear(Harness::Position(window), {60, 0, g_windowSillHeight},
                   "a window in the wall at the sill height", 0.6f);
        // Faces of kind 2 are the edges of an opening's cut area on the wall's sides. Entries
        // without a face are skipped before their kind is read.
        std::size_t openings = 0;
        for (const auto& entry : static_cast<RENDERENGINE::CWall*>(
                                     h.Graph()->wallGroup->getChild(0)->asGroup()->getChild(0))
                                     ->faceMap)
            openings += entry.face && entry.face->kind == 2;
        EXPECT_EQ(openings, 2u) << "one opening on each side";
        const osg::Matrix& matrix =
            static_cast<osg::MatrixTransform*>(window->getParent(0))->getMatrix();
        // Only the rotation part of the matrix is applied, so the window's place does not affect
        // the direction. Its own +y axis must still point to +y, the side it was dropped on.
        ExpectNear(osg::Vec3f(osg::Matrix::transform3x3(osg::Vec3d(0, 1, 0), matrix)), {0, 1, 0},
                   "facing out of the face");
    }
    {
        Harness h;
        h.AddWalledRoom(0, 0, 200, 200);
        Drop(h, Item(0, m.chair, {}), 0);
        EXPECT_TRUE(h.Release(osg::Vec3f(450, 450, 0))) << "nothing under the pointer";
        // rfind with position 0 matches only at the start of the string, so other recorded calls
        // are allowed and just message boxes fail.
        for (const std::string& call : h.inView.calls)
            EXPECT_NE(call.rfind("box", 0), 0u) << "no message: " << call;
        EXPECT_EQ(h.Graph()->furnitureGroup->getNumChildren(), 0u);
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
    }
}

TEST(AddObjectTest, CopiesKeepTheTurnAndEachIsOneStepUntilEsc)
{
    Harness h;
    const Models& m = Models::Get();
    h.AddWalledRoom(0, 0, 200, 200);
    // The copied record is never added to the scene, so the two children counted below are both
    // copies. Its position is not used for them; its turn of 90 is.
    ObjInfo copied = Item(0, m.chair, {50, 50, 0.1f}, 90);
    Drop(h, copied, 0, true);
    for (float x : {60.0f, 120.0f}) {
        ASSERT_TRUE(h.Release(osg::Vec3f(x, 150, 0)));
        // In copy mode the tool stays current after a placement, where a single drop goes back to
        // selection.
        EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Add()) << x;
    }
    osg::Group* furniture = h.Graph()->furnitureGroup.get();
    ASSERT_EQ(furniture->getNumChildren(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        ObjInfo record;
        Harness::ObjectAt(furniture, i)->GetObjInfo(record);
        EXPECT_NEAR(record.rotation[0], 90.0f, 0.01f) << i;
    }
    EXPECT_EQ(h.UndoCount(), 2u);
    osg::ref_ptr<E> esc = new E;
    esc->setEventType(E::KEYDOWN);
    esc->setKey(E::KEY_Escape);
    // Esc goes straight to the tool's own handler, which must itself hand control back to the
    // selection tool.
    EXPECT_TRUE(h.Add().handle(*esc, *h.View()));
    EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Select());
}
