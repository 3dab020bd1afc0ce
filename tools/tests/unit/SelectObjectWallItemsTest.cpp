// Doors, windows and balconies with the selection tool, driven by scripted events in a
// real renderer: sliding along the wall under the pointer with the jump onto a near
// opening, the plan-view slide to another wall, and Return cutting the opening (or
// fitting an L-shaped balcony into its corner) as one undo step that brings back the
// exact design string.
#include "tools/selection/SelectObject.h"

#include <gtest/gtest.h>

#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/walls/WallCutter.h"
#include "SelectionHarness.h"

using namespace SelectionTest;
using RENDERENGINE::CSceneObject;

namespace {

constexpr int kReturn = 65293;

void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const std::string& what,
                float tolerance = 1e-2f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

osg::Vec3f Front(const osg::Node* object)
{
    const osg::Matrix& m = static_cast<const osg::MatrixTransform*>(object->getParent(0))->getMatrix();
    osg::Vec3f front = osg::Matrix::transform3x3(osg::Vec3f(0, 1, 0), m);
    front.normalize();
    return front;
}

std::size_t Openings(const RENDERENGINE::CWall& wall)
{
    std::size_t n = 0;
    for (const auto& entry : wall.faceMap)
        n += entry.face && entry.face->kind == 2;
    return n;
}

} // namespace

TEST(SelectObjectWallItemsTest, ADoorSlidesAlongTheWallJumpsOntoANearOpeningAndReturnCutsItsOwn)
{
    struct Case {
        const char* name;
        float toX;      // where the pointer takes the door's grab point
        float expectedX; // the door's origin after the release
        float expectedY;
        bool embed = false;   // then Return cuts its opening
        bool command = false; // the place-door/window command instead of Return
    } cases[] = {
        {"far from the opening: where the pointer left it", 100, 100, 5, true},
        {"the same, set in by the place command", 100, 100, 5, true, true},
        {"within 0.7 widths: onto the opening's centre", 205, 220, 0},
        {"within 1.2 widths: it stays", 180, 180, 5},
    };
    for (const Case& c : cases) {
        Harness h;
        const Models& m = Models::Get();
        auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {300, 0, 0});
        ASSERT_TRUE(CWallCutter::CutRectangleByWorldPoints(wall.get(), {200, 5, 30}, {240, 5, 110}));
        CSceneObject* door = h.AddItem(Item(7, m.window, {60, 7, 0.2f}));
        ASSERT_TRUE(door->openingReady);
        h.LookFromFront(osg::Vec3f(150, 0, 65));
        const osg::Vec3f grab(60, 9, 20);
        h.Click(grab);
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{door}) << c.name;
        const std::string before = Harness::Design();
        h.Drag(grab, osg::Vec3f(c.toX, 9, 20));
        EXPECT_EQ(h.Select().GetDragMode(), 0) << c.name;
        ExpectNear(Harness::Position(door), {c.expectedX, c.expectedY, 0.2f}, c.name, 0.6f);
        ExpectNear(Front(door), {0, 1, 0}, c.name);
        EXPECT_EQ(h.UndoCount(), 1u) << c.name << ": the release records the slide";
        const std::string slid = Harness::Design();
        h.Undo();
        EXPECT_EQ(Harness::Design(), before) << c.name;
        h.Redo();
        EXPECT_EQ(Harness::Design(), slid) << c.name;

        if (!c.embed)
            continue;
        // Return: an opening of the door's own is cut behind it and the door goes into
        // the wall's middle plane.
        h.Click(Harness::Position(door) + osg::Vec3f(0, 4, 20));
        ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{door}) << c.name;
        g_designModified = false;
        if (c.command)
            h.Select().EmbedSelectedDoorWindow();
        else
            EXPECT_TRUE(h.Key(kReturn)) << c.name;
        EXPECT_EQ(h.shell.posted, c.command ? std::vector<int>{3} : std::vector<int>{}) << c.name;
        EXPECT_TRUE(h.Selected().empty()) << c.name;
        EXPECT_TRUE(g_designModified) << c.name;
        EXPECT_EQ(Openings(*wall), 4u) << c.name << ": two openings, one on each side";
        ExpectNear(Harness::Position(door), {c.expectedX, 0, 0.2f}, c.name, 0.6f);
        EXPECT_EQ(h.UndoCount(), 2u) << c.name;
        const std::string embedded = Harness::Design();
        h.Undo();
        EXPECT_EQ(Harness::Design(), slid) << c.name << ": undo of the cut";
        h.Redo();
        EXPECT_EQ(Harness::Design(), embedded) << c.name << ": redo of the cut";
    }
}

TEST(SelectObjectWallItemsTest, InThePlanViewAWindowGoesToTheNearestWallAndFacesAwayFromIt)
{
    Harness h;
    const Models& m = Models::Get();
    WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {300, 0, 0});
    WallTest::PlaceWall(h.Graph()->wallGroup.get(), {300, 0, 0}, {300, 200, 0});
    CSceneObject* window = h.AddItem(Item(8, m.window, {100, 7, g_windowSillHeight}));
    h.LookDown(osg::Vec3f(150, 100, 0), 1.0f, 2);
    h.Click(osg::Vec3f(100, 7, 80));
    ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{window});
    const std::string before = Harness::Design();

    h.Drag(osg::Vec3f(100, 7, 80), osg::Vec3f(280, 100, 80));
    const osg::Vec3f at = Harness::Position(window);
    EXPECT_NEAR(at.x(), 295, 0.6f) << "on the other wall's face";
    EXPECT_NEAR(at.y(), 100, 3.0f);
    EXPECT_NEAR(at.z(), g_windowSillHeight, 1e-3f) << "at its height";
    ExpectNear(Front(window), {-1, 0, 0}, "facing away from the wall");
    const std::string moved = Harness::Design();
    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    h.Redo();
    EXPECT_EQ(Harness::Design(), moved);

    // With the pointer on top of a wall the window waits.
    const osg::Vec3f grab = at + osg::Vec3f(-1.5f, 0, 40);
    h.Click(grab);
    ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{window});
    h.Press(grab);
    h.DragTo(grab + osg::Vec3f(0, 2, 0));
    const osg::Vec3f waiting = Harness::Position(window);
    h.DragTo(osg::Vec3f(300, 150, 80));
    h.DragTo(osg::Vec3f(302, 180, 80));
    h.Release(osg::Vec3f(302, 180, 80));
    ExpectNear(Harness::Position(window), waiting, "over the wall");
}

TEST(SelectObjectWallItemsTest, ReturnFitsAnLShapedBalconyIntoItsCornerAsOneUndoStep)
{
    Harness h;
    const Models& m = Models::Get();
    h.StartCoDesign();
    osg::Group* walls = h.Graph()->wallGroup.get();
    // The corner at (150, -30): wall A runs up +y from it, wall B along +x. The
    // balcony's back edge probe meets A, its side edge probe B.
    auto a = WallTest::PlaceWall(walls, {150, -30, 0}, {150, 200, 0});
    auto b = WallTest::PlaceWall(walls, {150, -30, 0}, {400, -30, 0});
    CSceneObject* balcony = h.AddItem(Item(10, m.table, {150, -40, 0.2f}));
    ASSERT_TRUE(balcony->openingReady);
    h.Click(osg::Vec3f(165, -50, 30));
    ASSERT_EQ(h.Selected(), std::vector<CSceneObject*>{balcony});
    const std::string before = Harness::Design();
    const std::string aBefore = Harness::Token(a.get()), bBefore = Harness::Token(b.get());
    h.coDesign.sends.clear();
    g_designModified = false;

    EXPECT_TRUE(h.Key(kReturn));
    EXPECT_TRUE(h.Selected().empty());
    EXPECT_TRUE(g_designModified);
    // Half a thickness into A from the corner, along A and away from the side hit;
    // 0.1 above the walls' bottom.
    ExpectNear(Harness::Position(balcony), {155, -25, 0.1f}, "the balcony in its corner");
    EXPECT_NE(Harness::Token(a.get()), aBefore) << "wall A cut off";
    EXPECT_NE(Harness::Token(b.get()), bBefore) << "wall B cut off";
    EXPECT_EQ(h.UndoCount(), 1u) << "one undo step";
    const std::string after = Harness::Design();
    EXPECT_EQ(h.coDesign.sends.size(), 3u) << "partners get the balcony and both walls";
    h.Undo();
    EXPECT_EQ(Harness::Design(), before);
    h.Redo();
    EXPECT_EQ(Harness::Design(), after);
}
