// The surface-cutting tool driven by scripted pointer events in a real renderer, looking
// at a wall's +y face: a click lays the rectangle, its handles move and resize it, the
// rectangle-size box sets its size, Return splits or hollows the wall in one undo step;
// what the tool refuses; the right-click menus and the cursors. Also the resizable rectangle's own
// geometry.
#include "tools/surfaces/CutSurface.h"

#include <gtest/gtest.h>

#include "hud/boxes/InputBox.h"
#include "hud/manager/Compass.h"
#include "hud/widgets/MyNumInput.h"
#include "hud/widgets/WidgetMouseEventHandler.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/surfaces/ChangableRectangle.h"
#include "tools/tests/unit/SelectionHarness.h"
#include "tools/tests/unit/ToolTestSupport.h"

using namespace SelectionTest;
using DWELLIX::CChangableRectangle;
using DWELLIX::CCutSurface;
using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;

namespace {

constexpr float kTolerance = 1e-2f;

void ExpectNear(const osg::Vec3f& actual, const osg::Vec3f& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}

const osg::Vec3Array& Points(const osg::Drawable* drawable)
{
    static const osg::ref_ptr<osg::Vec3Array> none = new osg::Vec3Array;
    const osg::Geometry* geometry = drawable ? drawable->asGeometry() : nullptr;
    const auto* points =
        geometry ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    return points ? *points : *none;
}

// The extent of the rectangle's face drawable, from its first and third point.
void FaceExtent(const CChangableRectangle& rectangle, osg::Vec3f& min, osg::Vec3f& max)
{
    const osg::Vec3Array& face = Points(rectangle.getDrawable(0));
    ASSERT_EQ(face.size(), 4u);
    min = face[0];
    max = face[2];
}

// The faces of one kind on one side of the wall, as "[x0,x1]x[z0,z1]", in face-map order.
std::vector<std::string> Faces(const CWall& wall, int kind, float side)
{
    std::vector<std::string> list;
    for (const auto& entry : wall.faceMap) {
        osg::Vec3f min, max;
        entry.face->GetExtents(min, max);
        if (entry.face->kind == kind && min.y() * side > 0.0f)
            list.push_back(Platform::FormatC("[%.1f,%.1f]x[%.1f,%.1f]", min.x(), max.x(), min.z(),
                                             max.z()));
    }
    return list;
}

std::string LabelText(const CCutSurface& tool, int label)
{
    return static_cast<const osgText::Text*>(tool.GetDimensionGeode()->getDrawable(label))
        ->getText()
        .createUTF8EncodedString();
}

// A 200 x 130 wall along x from (0, 0) to (200, 0), seen from the +y side, with the cutting
// tool current. Points are given in the wall's frame on its +y face (x -100..100, z
// -65..65) and sent at the world point they show at.
class CutView {
public:
    explicit CutView(int cutType)
    {
        wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {200, 0, 0});
        h.LookFromFront(osg::Vec3f(100, 0, 65));
        Tool().SetCutType(cutType);
        h.Manager().SetCurrentOperation(&Tool());
    }
    static CCutSurface& Tool() { return *CCutSurface::Instance(); }
    static osg::Vec3f World(float x, float z) { return {x + 100.0f, 5.0f, z + 65.0f}; }

    bool Move(float x, float z) { return h.SendAt(E::MOVE, h.PixelOf(World(x, z)), 0, 0, 0); }
    bool Press(float x, float z) { return h.Press(World(x, z)); }
    bool DragTo(float x, float z) { return h.DragTo(World(x, z)); }
    bool Release(float x, float z) { return h.Release(World(x, z)); }
    bool Click(float x, float z) { return h.Click(World(x, z)); }
    // Hover, press, drag through the points, release at the last one.
    void DragAlong(float x, float z, std::initializer_list<osg::Vec2f> path)
    {
        Move(x, z);
        Press(x, z);
        for (const osg::Vec2f& p : path)
            DragTo(p.x(), p.y());
        const osg::Vec2f last = *(path.end() - 1);
        Release(last.x(), last.y());
    }
    void ExpectRectangle(const osg::Vec3f& min, const osg::Vec3f& max, const std::string& what)
    {
        osg::Vec3f a = Tool().GetCornerA(), b = Tool().GetCornerB(), m, M;
        GeometryMath::GetMinMax(a, b, m, M);
        ExpectNear(m, min, what + ": smallest corner");
        ExpectNear(M, max, what + ": largest corner");
    }

    Harness h;
    osg::ref_ptr<CWall> wall;
};

// The rectangle-size box as the shell opens it for the cutting menu's "设置尺寸": the
// current size in millimetres, then typed values and its OK.
void TypeRectangleSize(const std::string& width, const std::string& height)
{
    osg::ref_ptr<USERINTERFACE::CCompass> compass = new USERINTERFACE::CCompass;
    compass->CreateInterface(nullptr);
    compass->SetProjectionSize(1024, 768);
    osg::ref_ptr<USERINTERFACE::WidgetMouseEventHandler> keys =
        new USERINTERFACE::WidgetMouseEventHandler(compass->GetWindowManager());
    float w = 0, h = 0;
    CCutSurface::Instance()->GetRectangleSize(w, h);
    osg::ref_ptr<USERINTERFACE::CInputRect> box =
        new USERINTERFACE::CInputRect("hbox_rect", osgWidget::Box::VERTICAL, false);
    box->CreateInputs(CUnitManager::GetUnitValue(w, 5), CUnitManager::GetUnitValue(h, 5));
    box->BuildContent(compass->GetWindowManager());
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
    auto type = [&](int key) {
        osg::ref_ptr<E> ea = new E;
        ea->setEventType(E::KEYDOWN);
        ea->setKey(key);
        keys->handle(*ea, *view, nullptr, nullptr);
    };
    // The height field is active first; Tab moves to the width.
    for (char c : height)
        type(c);
    type(E::KEY_Tab);
    for (char c : width)
        type(c);
    box->ApplyInput();
}

} // namespace

TEST(ChangableRectangleTest, FaceHandlesAndRegions)
{
    osg::ref_ptr<CChangableRectangle> r = new CChangableRectangle;
    int region = -1;
    EXPECT_FALSE(r->HitRegion({10, -6, 0}, region)) << "empty";

    r->SetCorners({10, -5, 6}, {0, -5, 0});
    const osg::Vec3Array& face = Points(r->getDrawable(0));
    ASSERT_EQ(face.size(), 4u);
    const osg::Vec3f expected[] = {{0, -5.1f, 0}, {10, -5.1f, 0}, {10, -5.1f, 6}, {0, -5.1f, 6}};
    for (int i = 0; i < 4; ++i)
        ExpectNear(face[i], expected[i], "face point " + std::to_string(i));
    EXPECT_EQ(Points(r->getDrawable(1)).size(), 4u) << "the outline follows the face";
    EXPECT_FALSE(r->HitRegion({10, -6, 0}, region)) << "no handles before UpdateHandles";

    r->UpdateHandles();
    osg::Vec3f min, max;
    GeometryMath::GetArrayMinMax(Points(r->getDrawable(7)), min, max);
    ExpectNear(min, {9, -6.1f, -1}, "corner handle 7 min");
    ExpectNear(max, {11, -6.1f, 1}, "corner handle 7 max");
    EXPECT_TRUE(r->HitRegion({10.5f, 40, 0.5f}, region)) << "y is not tested";
    EXPECT_EQ(region, 7);
    region = -1;
    EXPECT_FALSE(r->HitRegion({11, -6, 0}, region)) << "a border is outside";
    EXPECT_EQ(region, -1);
    EXPECT_FALSE(r->HitRegion({5, -6, 3}, region)) << "the middle holds no handle";

    // 2 x 2: the edge handles overlap the corners; the lower region wins.
    r->SetCorners({0, 5, 0}, {2, 5, 2});
    r->UpdateHandles();
    EXPECT_NEAR(Points(r->getDrawable(0))[0].y(), 5.1f, kTolerance);
    EXPECT_NEAR(Points(r->getDrawable(9))[0].y(), 6.1f, kTolerance);
    EXPECT_TRUE(r->HitRegion({0.5f, 6, 1.5f}, region));
    EXPECT_EQ(region, 2) << "edge at smallest x before corner 6";

    r->Clear();
    for (unsigned i = 0; i < r->getNumDrawables(); ++i)
        EXPECT_TRUE(Points(r->getDrawable(i)).empty()) << i;
    EXPECT_FALSE(r->HitRegion({0.5f, 6, 1.5f}, region));
}

TEST(CutSurfaceTest, AClickedRectangleIsMovedResizedSizedAndCutInOneUndoStep)
{
    struct Case {
        int cutType;
        const char* name;
    };
    for (const Case c : {Case{0, "split"}, Case{1, "hollow"}}) {
        CutView v(c.cutType);
        CCutSurface& tool = CutView::Tool();
        const std::string designBefore = Harness::Design();

        // A click lays 24 x 24 from the click towards larger x and z.
        ASSERT_TRUE(v.Click(-40, 15));
        EXPECT_EQ(tool.GetTargetWall(), v.wall.get()) << c.name;
        v.ExpectRectangle({-40, 5, 15}, {-16, 5, 39}, std::string(c.name) + " click");
        osg::Vec3f min, max;
        FaceExtent(*tool.GetRectangle(), min, max);
        ExpectNear(min, {-40, 5.1f, 15}, "face in front of the wall");
        EXPECT_TRUE(Points(tool.GetRectangle()->getDrawable(2)).empty()) << "no handles yet";
        // Gaps to the ends less half the thickness, to top and bottom, width, height.
        const char* labels[] = {"1100mm", "2220mm", "520mm", "1600mm", "480mm", "480mm"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(LabelText(tool, 4 + i), labels[i]) << c.name << " label " << 4 + i;

        // Moved by its middle past the wall's end: pulled back 0.1 + half the thickness
        // inside on the release.
        v.DragAlong(-28, 27, {{30, 27}, {95, 27}});
        v.ExpectRectangle({70.9f, 5, 15}, {94.9f, 5, 39}, std::string(c.name) + " move");
        EXPECT_FALSE(Points(tool.GetRectangle()->getDrawable(2)).empty()) << "handles shown";

        // The top edge dragged down stops 4 above the bottom; below 2 above it the bottom
        // edge takes the drag from the next event on.
        v.Move(82.9f, 39);
        EXPECT_EQ(tool.GetModifyType(), CCutSurface::kTopEdge) << c.name;
        v.DragAlong(82.9f, 39, {{82.9f, 18}, {82.9f, 16}, {82.9f, 5}});
        v.ExpectRectangle({70.9f, 5, 5}, {94.9f, 5, 19}, std::string(c.name) + " top edge");
        EXPECT_EQ(tool.GetModifyType(), CCutSurface::kBottomEdge) << c.name;

        // On the +y face the corner at the smallest x names the largest-x edge; the first
        // step hands the drag to the edge under the pointer.
        v.Move(70.9f, 19);
        EXPECT_EQ(tool.GetModifyType(), CCutSurface::kMaxXEdge | CCutSurface::kTopEdge) << c.name;
        v.DragAlong(70.9f, 19, {{60.9f, 29}, {60.9f, 29}});
        EXPECT_EQ(tool.GetModifyType(), CCutSurface::kMinXEdge | CCutSurface::kTopEdge) << c.name;
        v.ExpectRectangle({60.9f, 5, 5}, {94.9f, 5, 29}, std::string(c.name) + " corner");

        // 1200 x 1000 mm typed in: 60 x 50 about the same centre, shifted back inside.
        TypeRectangleSize("1200", "1000");
        v.ExpectRectangle({34.9f, 5, -8}, {94.9f, 5, 42}, std::string(c.name) + " typed size");

        ASSERT_TRUE(v.h.Key(E::KEY_Return));
        EXPECT_EQ(tool.GetTargetWall(), nullptr) << "reset after the cut";
        EXPECT_TRUE(Points(tool.GetRectangle()->getDrawable(0)).empty()) << c.name;
        EXPECT_TRUE(g_designModified) << c.name;
        ASSERT_EQ(v.h.UndoCount(), 1u) << c.name;
        const std::vector<std::string> around = {
            "[-100.0,34.9]x[-65.0,65.0]", "[34.9,94.9]x[-65.0,-8.0]", "[34.9,94.9]x[42.0,65.0]",
            "[94.9,100.0]x[-65.0,65.0]"};
        std::vector<std::string> positive = Faces(*v.wall, 0, 1);
        std::sort(positive.begin(), positive.end());
        const std::vector<std::string> whole = {"[-100.0,100.0]x[-65.0,65.0]"};
        if (c.cutType == 0) {
            std::vector<std::string> expected = around;
            expected.push_back("[34.9,94.9]x[-8.0,42.0]");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(positive, expected) << "the rectangle is a face of its own";
            EXPECT_EQ(Faces(*v.wall, 0, -1), whole) << "the other side stays whole";
        } else {
            std::vector<std::string> expected = around;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(positive, expected);
            EXPECT_EQ(Faces(*v.wall, 2, 1), std::vector<std::string>{"[34.9,94.9]x[-8.0,42.0]"});
            EXPECT_EQ(Faces(*v.wall, 2, -1), std::vector<std::string>{"[34.9,94.9]x[-8.0,42.0]"});
        }
        const std::string designAfter = Harness::Design();
        EXPECT_NE(designAfter, designBefore) << c.name;

        v.h.Undo();
        EXPECT_EQ(Harness::Design(), designBefore) << c.name << " undone";
        v.h.Redo();
        EXPECT_EQ(Harness::Design(), designAfter) << c.name << " redone";
    }
}

TEST(CutSurfaceTest, WhatTheToolRefuses)
{
    {
        CutView v(0);
        CCutSurface& tool = CutView::Tool();
        // A press beside the wall, or on its top face, starts no rectangle.
        ASSERT_TRUE(v.h.Click(osg::Vec3f(-50, 5, 65)));
        EXPECT_EQ(tool.GetTargetWall(), nullptr);
        EXPECT_TRUE(Points(tool.GetRectangle()->getDrawable(0)).empty()) << "nothing to lay it on";
        v.h.LookDown(osg::Vec3f(100, 0, 130));
        v.h.Click(osg::Vec3f(100, 0, 130));
        EXPECT_EQ(tool.GetTargetWall(), nullptr) << "the top is no plain face";
        TypeRectangleSize("600", "600");
        EXPECT_TRUE(Points(tool.GetRectangle()->getDrawable(0)).empty()) << "no size without one";
        g_designModified = false;
        ASSERT_TRUE(v.h.Key(E::KEY_Return));
        EXPECT_EQ(v.h.UndoCount(), 0u) << "no cut and no undo step without a rectangle";
        EXPECT_TRUE(g_designModified);
    }
    {
        // A drag that leaves the target for another wall changes nothing.
        CutView v(0);
        WallTest::PlaceWall(v.h.Graph()->wallGroup.get(), {200, -5, 0}, {300, -5, 0});
        v.DragAlong(-40, 15, {{-20, 30}, {150, 30}});
        v.ExpectRectangle({-40, 5, 15}, {-20, 5, 30}, "dragged onto the other wall");
    }
    for (int cutType : {0, 1}) {
        // Typed 0 wide: no cut at all (the cutter would split the faces into bands across
        // the whole wall), and no undo step.
        CutView v(cutType);
        const std::string token = Harness::Token(v.wall.get());
        v.Click(-40, 15);
        TypeRectangleSize("0", "1000");
        v.ExpectRectangle({-28, 5, 2}, {-28, 5, 52}, "0 wide about the same centre");
        ASSERT_TRUE(v.h.Key(E::KEY_Return));
        EXPECT_EQ(Harness::Token(v.wall.get()), token) << cutType;
        EXPECT_EQ(v.h.UndoCount(), 0u) << cutType;
    }
    {
        // A hollow taller than the wall is refused by the cutter: the wall stays as it was.
        CutView v(1);
        const std::string token = Harness::Token(v.wall.get());
        v.Click(-40, 15);
        TypeRectangleSize("800", "3000");
        v.ExpectRectangle({-48, 5, -85.1f}, {-8, 5, 64.9f}, "shifted down, not shrunk");
        ASSERT_TRUE(v.h.Key(E::KEY_Return));
        EXPECT_EQ(Harness::Token(v.wall.get()), token);
        EXPECT_TRUE(Faces(*v.wall, 2, 1).empty());
    }
}

TEST(CutSurfaceTest, ARightClickOpensTheCuttingMenuOnTheRectangleAndTheGeneralOneElsewhere)
{
    CutView v(0);
    v.Click(-40, 15);
    struct Case {
        const char* name;
        osg::Vec2f press, release;
        const char* menu; // null: none
    };
    const Case cases[] = {
        {"on the rectangle", {-30, 25}, {-30, 25}, "menu 2"},
        {"beside it", {50, 0}, {50, 0}, "menu 0"},
        {"moved more than a pixel", {-30, 25}, {-28, 25}, nullptr},
    };
    for (const Case& c : cases) {
        v.h.inView.calls.clear();
        const auto at = [](const osg::Vec2f& p) { return CutView::World(p.x(), p.y()); };
        EXPECT_FALSE(v.h.Press(at(c.press), 0, E::RIGHT_MOUSE_BUTTON)) << c.name;
        EXPECT_TRUE(v.h.Release(at(c.release), 0, E::RIGHT_MOUSE_BUTTON)) << c.name;
        EXPECT_EQ(v.h.inView.calls,
                  c.menu ? std::vector<std::string>{c.menu} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(CutSurfaceTest, TheCursorShowsWhatALeftDragWouldDo)
{
    CutView v(1);
    ToolTest::CursorHost host;
    host.Create();
    CCursorManager cursors(host.GetSafeHwnd(), nullptr);
    for (int slot : {DWELLIX::kCursorMakeHole, DWELLIX::kCursorRightUp, DWELLIX::kCursorLeftUp})
        ASSERT_NE(cursors.Get(slot), nullptr) << "cursor files beside the tests";
    v.Click(-40, 15); // x -40..-16, z 15..39
    v.Press(-28, 27); // the handles appear
    v.Release(-28, 27);
    struct Case {
        const char* name;
        float x, z;
        int cursor;
    };
    // On the +y face a corner's cursor is that of the corner mirrored in x.
    const Case cases[] = {
        {"beside the rectangle", 50, 0, DWELLIX::kCursorMakeHole},
        {"inside it", -28, 27, DWELLIX::kCursorHand},
        {"edge at the smallest x", -40, 27, DWELLIX::kCursorLeftRight},
        {"top edge", -28, 39, DWELLIX::kCursorUpDown},
        {"corner at the smallest x and top", -40, 39, DWELLIX::kCursorRightUp},
        {"corner at the smallest x and bottom", -40, 15, DWELLIX::kCursorLeftUp},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(v.Move(c.x, c.z)) << c.name;
        EXPECT_EQ(cursors.GetCurrent(), cursors.Get(c.cursor)) << c.name;
    }
    host.Destroy();
}
