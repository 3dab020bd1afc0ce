// The wall-drawing tool driven by scripts of mouse and key events in a plan view: chains
// of walls with their corners, walls crossing and ending on other walls, typed lengths,
// snapping and guides, leaving the tool, and undo and redo of every click.
#include "tools/walls/DrawWall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <osg/Point>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/records/DesignState.h"
#include "tools/walls/WallContour.h"
#include "tools/walls/WallCutter.h"
#include "tools/tests/unit/DrawWallHarness.h"

using DrawWallTest::Harness;
using DWELLIX::CDrawWall;
using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;

namespace {

constexpr int kEsc = osgGA::GUIEventAdapter::KEY_Escape;
constexpr int kEnter = osgGA::GUIEventAdapter::KEY_Return;
constexpr int kF7 = osgGA::GUIEventAdapter::KEY_F7;

// The plain faces of a wall in its own frame, positive side first, each side by x:
// "+[-150,150] -[-155,155]".
std::string Layout(const CWall& wall)
{
    struct Piece {
        int side;
        float x0, x1;
    };
    std::vector<Piece> pieces;
    for (unsigned int i = 0; i < wall.getNumDrawables(); ++i) {
        const auto* face = dynamic_cast<const CWallSurface*>(wall.getDrawable(i));
        if (!face || face->kind != 0)
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        pieces.push_back({face->FirstVertex().y() > 0.0f ? 0 : 1, min.x(), max.x()});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.side != b.side ? a.side < b.side : a.x0 < b.x0;
    });
    std::string text;
    for (const Piece& p : pieces)
        text += (text.empty() ? "" : " ") +
                Platform::FormatC("%c[%.0f,%.0f]", p.side == 0 ? '+' : '-', p.x0, p.x1);
    return text;
}

std::vector<std::string> Layouts(const Harness& h)
{
    std::vector<std::string> layouts;
    for (unsigned int i = 0; i < h.WallCount(); ++i)
        layouts.push_back(Layout(*h.WallAt(i)));
    return layouts;
}

std::string Text(const CDrawWall& tool, int index)
{
    const auto* text = static_cast<const osgText::Text*>(tool.GetOverlay()->getDrawable(index));
    return text->getText().createUTF8EncodedString();
}

unsigned int VertexCount(const CDrawWall& tool, int index)
{
    const auto* drawable = tool.GetOverlay()->getDrawable(index)->asGeometry();
    return drawable->getVertexArray() ? drawable->getVertexArray()->getNumElements() : 0;
}

float MarkerSize(const CDrawWall& tool)
{
    const auto* point =
        dynamic_cast<const osg::Point*>(tool.GetOverlay()
                                            ->getDrawable(CDrawWall::kSnapMarker)
                                            ->getStateSet()
                                            ->getAttribute(osg::StateAttribute::POINT));
    return point ? point->getSize() : 0.0f;
}

void ExpectPointXY(const osg::Vec3f& got, float x, float y, const std::string& what)
{
    EXPECT_NEAR(got.x(), x, 1e-3) << what;
    EXPECT_NEAR(got.y(), y, 1e-3) << what;
}

// The closed room of several tests: four clicks round a 300 x 200 rectangle, counter-
// clockwise from the origin, the last one near the first wall's start.
void DrawRoom(Harness& h)
{
    h.Click(0, 0);
    h.Click(300, 0);
    h.Click(300, 200);
    h.Click(0, 200);
    h.Click(2, 3);
}

TEST(DrawWallTest, AChainOfClicksClosesARoomWithItsOuterFacesMeetingAtTheCorners)
{
    Harness h;
    DrawRoom(h);

    ASSERT_EQ(h.WallCount(), 4u);
    // Inner faces (+, the chain runs counter-clockwise) stay whole; each outer face reaches
    // half a thickness past both ends of its middle line, to the outer corner.
    EXPECT_EQ(Layouts(h),
              (std::vector<std::string>{"+[-150,150] -[-155,155]", "+[-100,100] -[-105,105]",
                                        "+[-150,150] -[-155,155]", "+[-100,100] -[-105,105]"}));
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.WallAt(i)->startJoint, 1) << i;
        EXPECT_EQ(h.WallAt(i)->endJoint, 1) << i;
        EXPECT_TRUE(h.WallAt(i)->cutList.empty()) << i;
    }
    // The last click snapped onto the first wall's start and drawing goes on from there.
    EXPECT_EQ(h.Tool().GetClickState(), 1);
    ExpectPointXY(h.Tool().GetStartPoint(), 0, 0, "next start");
    EXPECT_EQ(ROLL_BACK::CRollBackList::Instance()->UndoCount(), 4u);
    EXPECT_EQ(RegisteredWallLines().size(), 4u);
}

TEST(DrawWallTest, AWallDrawnThroughAnotherSplitsBothOnBothSides)
{
    Harness h;
    h.Click(0, 0);
    h.Click(300, 0);
    h.Key(kEsc);
    h.StartDrawing();
    h.Click(150, -100);
    h.Click(150, 100);

    EXPECT_EQ(Layouts(h), (std::vector<std::string>{"+[-150,0] +[0,150] -[-150,0] -[0,150]",
                                                    "+[-100,0] +[0,100] -[-100,0] -[0,100]"}));
    for (unsigned int i = 0; i < 2; ++i) {
        ASSERT_EQ(h.WallAt(i)->cutList.size(), 1u) << i;
        EXPECT_NEAR(h.WallAt(i)->cutList[0], 0.0f, 1e-3) << i;
    }
    // The crossing is marked while the tool stays active.
    ASSERT_EQ(h.Tool().GetCrossingPoints().size(), 1u);
    ExpectPointXY(h.Tool().GetCrossingPoints()[0], 150, 0, "crossing");
    EXPECT_EQ(VertexCount(h.Tool(), CDrawWall::kCrossingMarkers), 1u);
    EXPECT_EQ(ROLL_BACK::CRollBackList::Instance()->UndoCount(), 2u);
}

TEST(DrawWallTest, AWallEndingNearAnotherSnapsOntoItsMiddleLineAndSplitsOnlyTheSideItMeets)
{
    Harness h;
    h.Click(0, 0);
    h.Click(300, 0);
    h.Key(kEsc);
    h.StartDrawing();
    h.Click(150, 200);
    // 8 units off the wall's middle line, slightly off vertical: lands where the vertical
    // through the start point crosses the middle line.
    h.Move(152, 8);
    EXPECT_EQ(h.Tool().GetSnapKind(), 2);
    EXPECT_EQ(MarkerSize(h.Tool()), 20.0f);
    ExpectPointXY(h.Tool().GetEndPoint(), 150, 0, "snapped end");
    h.Press(152, 8);
    h.Release(152, 8);

    ASSERT_EQ(h.WallCount(), 2u);
    EXPECT_EQ(Layouts(h), (std::vector<std::string>{"+[-150,0] +[0,150] -[-150,150]",
                                                    "+[-100,100] -[-100,100]"}));
    ASSERT_EQ(h.WallAt(0)->cutList.size(), 1u);
    EXPECT_NEAR(h.WallAt(0)->cutList[0], 0.0f, 1e-3);
    EXPECT_TRUE(h.WallAt(1)->cutList.empty());
    EXPECT_EQ(h.WallAt(0)->startJoint + h.WallAt(0)->endJoint, 0) << "a T has no corner";
}

TEST(DrawWallTest, TypedLengthsBuildWallsAlongTheRubberBandAndDrawingGoesOn)
{
    Harness h;
    h.Click(0, 0);
    h.Move(100, 0);
    h.Tool().AddWallWithLength(3000.0f); // 150 units
    ASSERT_EQ(h.WallCount(), 1u);
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment(*FindWallMiddleLine(h.WallAt(0)));
    ExpectPointXY(line->start(), 0, 0, "typed wall start");
    ExpectPointXY(line->end(), 150, 0, "typed wall end");
    EXPECT_EQ(h.Tool().GetClickState(), 1);
    ExpectPointXY(h.Tool().GetStartPoint(), 150, 0, "next start");

    // The second typed wall turns the corner at the first one's end.
    h.Move(150, 100);
    h.Tool().AddWallWithLength(2000.0f);
    ASSERT_EQ(h.WallCount(), 2u);
    EXPECT_EQ(Layouts(h), (std::vector<std::string>{"+[-75,75] -[-75,80]", "+[-50,50] -[-55,50]"}));
    EXPECT_EQ(ROLL_BACK::CRollBackList::Instance()->UndoCount(), 2u);
}

TEST(DrawWallTest, ATypedLengthWithoutARubberBandDirectionOrOfZeroMakesNoWall)
{
    // A wall of no length would have no direction, and its placement no angle.
    struct Case {
        const char* name;
        std::function<void(Harness&)> before;
        float millimetres;
    };
    const Case cases[] = {
        {"idle tool", [](Harness&) {}, 3000.0f},
        {"right after a typed wall, before the pointer moved",
         [](Harness& h) {
             h.Click(0, 0);
             h.Move(100, 0);
             h.Tool().AddWallWithLength(3000.0f);
         },
         1000.0f},
        {"a length of zero",
         [](Harness& h) {
             h.Click(0, 0);
             h.Move(100, 0);
         },
         0.0f},
    };
    for (const Case& c : cases) {
        Harness h;
        c.before(h);
        const unsigned int walls = h.WallCount();
        const std::size_t records = ROLL_BACK::CRollBackList::Instance()->UndoCount();
        h.Tool().AddWallWithLength(c.millimetres);
        EXPECT_EQ(h.WallCount(), walls) << c.name;
        EXPECT_EQ(ROLL_BACK::CRollBackList::Instance()->UndoCount(), records) << c.name;
    }
}

TEST(DrawWallTest, ThePointerSnapsToAxesDiagonalsAndWallLines)
{
    struct Case {
        const char* name;
        bool verticalWall; // a wall from (200, -100) to (200, 100) exists
        bool autoAlignOff; // F7 pressed first
        float x, y;        // pointer, drawing from the origin
        float endX, endY;  // the rubber band's end
        int snapKind;
        float markerSize; // 0: marker hidden
    };
    const Case cases[] = {
        {"10 degrees off horizontal", false, false, 100, 17.6f, 100, 0, 3, 6},
        {"20 degrees off horizontal", false, false, 100, 36.4f, 100, 36.4f, 0, 0},
        {"near 45 degrees, x kept", false, false, 100, 90, 100, 100, 3, 6},
        {"near 135 degrees, y kept", false, false, -90, 100, -100, 100, 3, 6},
        {"auto-align off", false, true, 100, 17.6f, 100, 17.6f, 0, 0},
        {"8 degrees off horizontal towards a wall", true, false, 195, 27.4f, 200, 0, 2, 20},
        {"near a wall end", true, false, 191, 95, 200, 100, 1, 20},
        // Without auto-align the end does not snap, the wall's middle line still does.
        {"near a wall end, auto-align off", true, true, 191, 95, 200, 95, 2, 20},
        {"near a wall's middle line, auto-align off", true, true, 193, 60, 200, 60, 2, 20},
    };
    for (const Case& c : cases) {
        Harness h;
        if (c.verticalWall) {
            h.Tool().AddWall({200, -100, 130.5f}, {200, 100, 130.5f}, 10, 130);
            h.StartDrawing();
        }
        if (c.autoAlignOff)
            h.Key(kF7);
        h.Move(0, 0);
        h.Press(0, 0);
        h.Release(0, 0);
        h.Move(c.x, c.y);
        EXPECT_EQ(h.Tool().GetSnapKind(), c.snapKind) << c.name;
        ExpectPointXY(h.Tool().GetEndPoint(), c.endX, c.endY, c.name);
        if (c.markerSize == 0.0f) {
            EXPECT_EQ(VertexCount(h.Tool(), CDrawWall::kSnapMarker), 0u) << c.name;
        } else {
            EXPECT_EQ(VertexCount(h.Tool(), CDrawWall::kSnapMarker), 1u) << c.name;
            EXPECT_EQ(MarkerSize(h.Tool()), c.markerSize) << c.name;
        }
        EXPECT_EQ(Text(h.Tool(), CDrawWall::kLengthLabel),
                  Platform::FormatC("L:%0.0fmm", std::hypot(c.endX, c.endY) * 20.0f))
            << c.name;
    }
}

TEST(DrawWallTest, TheFirstClickWithoutWallsIsThePlainPointerPoint)
{
    Harness h;
    h.Move(12.5f, 7.25f);
    EXPECT_EQ(h.Tool().GetSnapKind(), 0);
    h.Press(12.5f, 7.25f);
    EXPECT_EQ(h.Tool().GetClickState(), 1);
    ExpectPointXY(h.Tool().GetStartPoint(), 12.5f, 7.25f, "start");
    EXPECT_NEAR(h.Tool().GetStartPoint().z(), 130.5f, 1e-3);
}

TEST(DrawWallTest, GuidesMeasureToTheSurroundingWallsOrAlongTheMiddleLineUnderThePointer)
{
    Harness h;
    DrawRoom(h);
    h.Key(kEsc);
    h.StartDrawing();
    struct Case {
        const char* name;
        float x, y;
        const char* labels[4]; // guide labels 8 to 11
    };
    const Case cases[] = {
        // To the inner faces of the four walls: left, right, below, above.
        {"free spot in the room", 100, 50, {"1900mm ", "3900mm ", "900mm ", "2900mm "}},
        // Snapped onto the first wall's middle line: to its two ends.
        {"on a middle line", 100, 3, {"2000mm ", "4000mm ", "", ""}},
        {"free again", 250, 150, {"4900mm ", "900mm ", "2900mm ", "900mm "}},
    };
    for (const Case& c : cases) {
        h.Move(c.x, c.y);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Text(h.Tool(), CDrawWall::kFirstGuideLabel + i), c.labels[i])
                << c.name << " label " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(VertexCount(h.Tool(), CDrawWall::kFirstGuideLine + i),
                      c.labels[i][0] ? 2u : 0u)
                << c.name << " line " << i;
    }
}

TEST(DrawWallTest, EscAndEnterReturnToTheSelectionToolAndF7OnlyTogglesAutoAlign)
{
    struct Case {
        const char* name;
        int key;
        bool leaves;
    };
    const Case cases[] = {{"Esc", kEsc, true}, {"Enter", kEnter, true}, {"F7", kF7, false}};
    for (const Case& c : cases) {
        Harness h;
        h.Click(0, 0);
        h.Move(50, 0);
        EXPECT_TRUE(h.Key(c.key)) << c.name;
        if (c.leaves) {
            EXPECT_EQ(h.Manager().GetCurrentOperation(), DWELLIX::SelectObject::Instance())
                << c.name;
            EXPECT_EQ(h.View()->getEventHandlers().back().get(), DWELLIX::SelectObject::Instance())
                << c.name;
            EXPECT_EQ(h.Tool().GetClickState(), 0) << c.name;
            EXPECT_EQ(VertexCount(h.Tool(), CDrawWall::kRubberBand), 0u) << c.name;
            EXPECT_TRUE(h.Tool().IsAutoAlign()) << c.name;
        } else {
            EXPECT_EQ(h.Manager().GetCurrentOperation(), &h.Tool()) << c.name;
            EXPECT_EQ(h.Tool().GetClickState(), 1) << c.name;
            EXPECT_FALSE(h.Tool().IsAutoAlign()) << c.name;
        }
    }
}

TEST(DrawWallTest, ClicksTooCloseMakeNoWallAndReleasesAndRightClicksShowTheBars)
{
    Harness h;
    h.Click(0, 0);
    EXPECT_EQ(h.inView.calls.back(), "confirm bar");
    h.Release(0, 0, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(h.inView.calls.back(), "menu 1");
    g_designModified = false;
    h.Click(4, 0); // at most half a thickness away
    EXPECT_EQ(h.WallCount(), 0u);
    EXPECT_TRUE(g_designModified);
    h.Click(6, 0);
    ASSERT_EQ(h.WallCount(), 1u);
    osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
    h.WallAt(0)->LocalMiddleLine(*middle);
    EXPECT_NEAR(middle->end().x() - middle->start().x(), 6.0, 1e-3);
    // Drags with the left button stay with the tool; the middle button's go to the camera.
    EXPECT_TRUE(h.Drag(20, 0, osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON));
    EXPECT_FALSE(h.Drag(20, 0, osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON));
    h.Key(kEsc);
    h.StartDrawing();
    h.Release(0, 0, osgGA::GUIEventAdapter::RIGHT_MOUSE_BUTTON);
    EXPECT_EQ(h.inView.calls.back(), "menu 0");
}

TEST(DrawWallTest, EveryClickUndoesAndRedoesToTheExactWalls)
{
    // Each script's steps are user actions; a snapshot of all walls is taken after each.
    struct Case {
        const char* name;
        std::vector<std::function<void(Harness&)>> steps;
    };
    const auto click = [](float x, float y) { return [x, y](Harness& h) { h.Click(x, y); }; };
    const auto newChain = [](float x, float y) {
        return [x, y](Harness& h) {
            h.Key(kEsc);
            h.StartDrawing();
            h.Click(x, y);
        };
    };
    const Case cases[] = {
        {"a room closed onto its first wall",
         {click(0, 0), click(300, 0), click(300, 200), click(0, 200), click(2, 3)}},
        {"a wall through another and one ending on it",
         {click(0, 0), click(300, 0), newChain(150, -100), click(150, 100), newChain(80, 150),
          click(81, 7)}},
        {"typed lengths round a corner",
         {click(0, 0),
          [](Harness& h) {
              h.Move(100, 0);
              h.Tool().AddWallWithLength(3000.0f);
          },
          [](Harness& h) {
              h.Move(150, 100);
              h.Tool().AddWallWithLength(2000.0f);
          }}},
        {"a closing wall that shifts its start and shortens the wall before",
         {click(0, 0), click(300, 0), click(300, 200), click(-8, 200), click(2, 3)}},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<std::vector<std::string>> snapshots{h.Snapshot()};
        for (const auto& step : c.steps) {
            const std::size_t records = ROLL_BACK::CRollBackList::Instance()->UndoCount();
            step(h);
            if (ROLL_BACK::CRollBackList::Instance()->UndoCount() != records)
                snapshots.push_back(h.Snapshot());
        }
        ASSERT_GT(snapshots.size(), 2u) << c.name;
        for (std::size_t n = snapshots.size() - 1; n-- > 0;) {
            h.Undo();
            EXPECT_EQ(h.Snapshot(), snapshots[n]) << c.name << ", undo to step " << n;
        }
        for (std::size_t n = 1; n < snapshots.size(); ++n) {
            h.Redo();
            EXPECT_EQ(h.Snapshot(), snapshots[n]) << c.name << ", redo to step " << n;
        }
    }
}

TEST(DrawWallTest, ClosingOntoAWallEndMakesTheLastWallExactlyVertical)
{
    // The third wall ends 8 units short; the closing click snaps onto the first wall's
    // start, so the closing wall's start moves onto the vertical through it and the third
    // wall is lengthened to meet it.
    Harness h;
    h.Click(0, 0);
    h.Click(300, 0);
    h.Click(300, 200);
    h.Click(8, 200);
    h.Click(2, 3);
    ASSERT_EQ(h.WallCount(), 4u);
    osg::ref_ptr<osg::LineSegment> closing = new osg::LineSegment(*FindWallMiddleLine(h.WallAt(3)));
    ExpectPointXY(closing->start(), 0, 200, "closing wall start");
    ExpectPointXY(closing->end(), 0, 0, "closing wall end");
    osg::ref_ptr<osg::LineSegment> third = new osg::LineSegment(*FindWallMiddleLine(h.WallAt(2)));
    ExpectPointXY(third->end(), 0, 200, "third wall end");
    EXPECT_EQ(Layout(*h.WallAt(2)), "+[-146,154] -[-151,159]");
}

// The wall of the resize tests: from the origin to (300, 0), its sides split at x = 290
// (local 140), so the end piece of each side is [140, 150].
struct ResizeCase {
    const char* name;
    float lineX; // the new line runs vertically through x
    const char* layout;
    float middleEnd; // local x of the middle line's end afterwards
};

TEST(DrawWallTest, ResizingAnEndLeavesNoFaceBeyondTheNewEnd)
{
    const ResizeCase cases[] = {
        // The end pieces lie wholly beyond the new end: they leave the wall.
        {"shortened past a cut", 280, "+[-150,130] -[-150,130]", 130},
        {"shortened inside the end piece", 295, "+[-150,140] +[140,145] -[-150,140] -[140,145]",
         145},
        {"shortened onto the cut", 290, "+[-150,140] -[-150,140]", 140},
        {"lengthened", 320, "+[-150,140] +[140,170] -[-150,140] -[140,170]", 170},
    };
    for (const ResizeCase& c : cases) {
        Harness h;
        CWall* wall = h.Tool().AddWall({0, 0, 130.5f}, {300, 0, 130.5f}, 10, 130);
        CWallCutter::CutWallVertically(wall, osg::Vec3f(140, 0, 0), 0, 1);
        const ObjInfo before = [&] {
            ObjInfo record;
            wall->GetObjInfo(record);
            return record;
        }();
        h.Tool().ResizeWallLength(wall, {c.lineX, 100, 130.5f}, {c.lineX, -100, 130.5f}, 1);
        EXPECT_EQ(Layout(*wall), c.layout) << c.name;
        osg::ref_ptr<osg::LineSegment> middle = new osg::LineSegment;
        wall->LocalMiddleLine(*middle);
        EXPECT_NEAR(middle->end().x(), c.middleEnd, 1e-3) << c.name;
        // The top follows the sides, and the registry the new end.
        osg::Vec3f min, max;
        wall->topSurface->GetExtents(min, max);
        EXPECT_NEAR(max.x(), c.middleEnd, 1e-3) << c.name;
        ExpectPointXY(FindWallMiddleLine(wall)->end(), c.lineX, 0, c.name);
        // Every face left is one of the wall's drawables and the other way round.
        unsigned int faces = 0;
        for (unsigned int i = 0; i < wall->getNumDrawables(); ++i)
            if (auto* face = dynamic_cast<CWallSurface*>(wall->getDrawable(i))) {
                ++faces;
                EXPECT_TRUE(wall->faceMap.Contains(face)) << c.name;
            }
        EXPECT_EQ(wall->faceMap.size(), faces) << c.name;
        // Its record before the resize gives the wall back as it was.
        ExecuteModifySceneObject(before, 3);
        EXPECT_EQ(Layout(*h.WallAt(0)), "+[-150,140] +[140,150] -[-150,140] -[140,150]") << c.name;
    }
}

TEST(DrawWallTest, ResizingWithALineParallelToTheWallChangesNothing)
{
    Harness h;
    CWall* wall = h.Tool().AddWall({0, 0, 130.5f}, {300, 0, 130.5f}, 10, 130);
    const std::vector<std::string> before = h.Snapshot();
    h.Tool().ResizeWallLength(wall, {0, 50, 130.5f}, {300, 50, 130.5f}, 1);
    EXPECT_EQ(h.Snapshot(), before);
}

TEST(DrawWallTest, DirectionAnglesAreDegreesFromTheXAxis)
{
    struct Case {
        const char* name;
        osg::Vec3f to;
        float degrees;
    };
    const Case cases[] = {
        {"along x", {100, 0, 0}, 0},
        {"along y", {0, 100, 0}, 90},
        {"against y", {0, -100, 0}, -90},
        {"2.3 degrees off -x", {-100, 4, 0}, 180},
        {"3 degrees off -x", {-100, 5.24f, 0}, 177.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CDrawWall::GetDirectionAngle({0, 0, 0}, c.to), c.degrees, 0.01) << c.name;
}

TEST(WallContourTest, OutlinesOfACornerAreMitredAtTheOuterCorner)
{
    osg::ref_ptr<RENDERENGINE::CWallContour2D> a =
        new RENDERENGINE::CWallContour2D({0, 0, 0}, {100, 0, 0}, 10);
    osg::ref_ptr<RENDERENGINE::CWallContour2D> b =
        new RENDERENGINE::CWallContour2D({100, 0, 0}, {100, 100, 0}, 10);
    ExpectPointXY(a->GetOutline()[1], 0, -5, "a 1");
    ExpectPointXY(a->GetOutline()[4], 100, 5, "a 4");
    a->UpdateJointEdge(*b);
    ExpectPointXY(a->GetOutline()[2], 105, -5, "a's outer corner");
    ExpectPointXY(b->GetOutline()[1], 105, -5, "b's outer corner");

    // Walls in a straight run have no corner to mitre; walls apart have no joint.
    for (const osg::Vec3f& start : {osg::Vec3f(100, 0, 0), osg::Vec3f(500, 500, 0)}) {
        osg::ref_ptr<RENDERENGINE::CWallContour2D> c =
            new RENDERENGINE::CWallContour2D({0, 0, 0}, {100, 0, 0}, 10);
        osg::ref_ptr<RENDERENGINE::CWallContour2D> d =
            new RENDERENGINE::CWallContour2D(start, start + osg::Vec3f(100, 0, 0), 10);
        Platform::DiagCapture diag;
        c->UpdateJointEdge(*d);
        EXPECT_EQ(diag.Lines(),
                  std::vector<std::string>{"CWallContour2D::UpdateJointEdge()出现异常！"});
        ExpectPointXY(c->GetOutline()[2], 100, -5, "unchanged");
    }
}

TEST(WallContourTest, TheWallToolMakesTheManager)
{
    Harness h;
    EXPECT_NE(CWallContourManager::Instance(), nullptr);
}

} // namespace
