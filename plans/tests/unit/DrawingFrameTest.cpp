// The page layout, the dimension chains and the floor plan's symbols, in page pixels.
#include <gtest/gtest.h>

#include <cmath>

#include <osg/Camera>
#include <osg/Node>

#include "platform/Diagnostics.h"
#include "plans/capture/CaptureSceneImage.h"
#include "plans/drawings/DrawingFrame.h"

namespace {

using namespace EXPORTER;

// At 2.5 pixels a unit, 400 x 300 gives a plan of 1000 x 750. The page adds 240 to the width and
// 340 to the height. The centre is half the page width across and 120 plus half the plan height
// down: 120 + 375 = 495.
TEST(DrawingFrame, PageLayoutOfAWallBox)
{
    struct Case {
        const char* name;
        float width, depth;
        // Plan size, page size and the plan's centre on the page, all in whole pixels. For 401.3
        // units the 1003.25 pixels become 1003, and half of 1243 becomes 621.
        int W, H, pageW, pageH, cx, cy;
    };
    const Case cases[] = {
        {"400 x 300", 400, 300, 1000, 750, 1240, 1090, 620, 495},
        {"401.3 wide", 401.3f, 300, 1003, 750, 1243, 1090, 621, 495},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageLayout layout;
        // The box starts at (-50, 10) and is 280 high; neither the offset nor the height enters
        // the expected values.
        ASSERT_TRUE(ComputePageLayout(osg::BoundingBox(-50, 10, 0, -50 + c.width, 10 + c.depth, 280), layout));
        EXPECT_EQ(layout.planWidth, c.W);
        EXPECT_EQ(layout.planHeight, c.H);
        EXPECT_EQ(layout.pageWidth, c.pageW);
        EXPECT_EQ(layout.pageHeight, c.pageH);
        EXPECT_EQ(layout.cx, c.cx);
        EXPECT_EQ(layout.cy, c.cy);
        // The scale is taken back from the whole-pixel width, so it fits the plan as drawn and is
        // a little under 2.5 when a fraction was cut.
        EXPECT_DOUBLE_EQ(layout.scale, c.W / static_cast<double>(c.width));
    }
    PageLayout layout;
    // The same rule against a fixed number: 1003 / 401.3 = 2.4994.
    ASSERT_TRUE(ComputePageLayout(osg::BoundingBox(0, 0, 0, 401.3f, 300, 1), layout));
    EXPECT_NEAR(layout.scale, 2.4994, 1e-4);
}

TEST(DrawingFrame, NoPageWithoutAWallBox)
{
    PageLayout layout;
    // A default osg::BoundingBox is invalid, its minimum above its maximum, which is how a plan
    // with no walls arrives here.
    EXPECT_FALSE(ComputePageLayout(osg::BoundingBox(), layout)) << "no walls";
    EXPECT_FALSE(ComputePageLayout(osg::BoundingBox(0, 0, 0, 0, 300, 10), layout)) << "no width";
    EXPECT_FALSE(ComputePageLayout(osg::BoundingBox(0, 5, 0, 300, 5, 10), layout)) << "no depth";
    // 0.2 units at 2.5 pixels are half a pixel, which leaves no whole pixel to draw in, though the
    // box itself is valid.
    EXPECT_FALSE(ComputePageLayout(osg::BoundingBox(0, 0, 0, 0.2f, 300, 10), layout)) << "under a pixel";
}

// In these cases a last digit of 1 goes down by one, and a 4 or 9 goes up by one, to land on a
// multiple of 5; a 7 stays. Two-digit values are left alone, so 99 keeps its 9 while 101 becomes
// 100.
TEST(DimensionChains, RoundingOfChainValues)
{
    struct Case {
        int in, out;
        bool logged;
    };
    const Case cases[] = {{1231, 1230, true}, {1234, 1235, true}, {1239, 1240, true},
                          {799, 800, true},   {1237, 1237, false}, {99, 99, false},
                          {1230, 1230, false}, {1235, 1235, false}, {100, 100, false}, {101, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // A new capture for each case, so that a line logged by an earlier value is not counted.
        Platform::DiagCapture diag;
        // The value is changed in place, so the table's entry is copied first.
        int v = c.in;
        RoundDimensionValue(v);
        EXPECT_EQ(v, c.out);
        if (c.logged) {
            // Must stop the test here when nothing was logged, because the next check reads the
            // first line.
            ASSERT_EQ(diag.Lines().size(), 1u);
            EXPECT_EQ(diag.Lines()[0], std::to_string(c.in) + "->" + std::to_string(c.out));
        } else {
            EXPECT_TRUE(diag.Lines().empty());
        }
    }
}

TEST(DimensionChains, ValuesAreTheNearestMillimetre)
{
    // 100 pixels at 2.5 a unit are 40 units, and a unit counts 20 mm: 800. A result a hair under
    // 800 has to be rounded, as cutting it would give 799.
    EXPECT_EQ(DimensionValue(200, 300, 2.5), 800); // 799.99998... with the float constant
    EXPECT_EQ(DimensionValue(0, 0, 2.5), 0);
    // Half a pixel is 0.2 units, so 4 mm.
    EXPECT_EQ(DimensionValue(10, 10.5f, 2.5), 4);
    EXPECT_EQ(DimensionValue(10, 10.4f, 2.5), 3); // 3.2 mm
}

// Ticks are sorted first, and the gap is measured from the last tick kept, not from the last one
// seen. From 10, 11, 12 with a gap of 1.5, 11 is dropped for being 1 from 10, while 12 stays
// because it is 2 from 10.
TEST(DimensionChains, TicksMergeWithinTheirGap)
{
    struct Case {
        const char* name;
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {"run collapses into its first", {12, 10, 11}, {10, 12}},
        {"1.2 apart", {100, 101.2f}, {100}},
        {"1.6 apart", {101.6f, 100}, {100, 101.6f}},
        {"duplicates", {5, 5, 5}, {5}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> v = c.in;
        SortAndMergeTicks(v, 1.5f);
        // Exact comparison of floats works because a merge keeps one of the input values and never
        // averages them.
        EXPECT_EQ(v, c.out);
    }
}

// Each corner is put on two sides: its x on the top or bottom, its y on the left or right, by the
// half of the page it lies in. A corner exactly on a centre line counts as top or left.
TEST(DimensionChains, CornersGoToTheSidesOfTheirQuarter)
{
    // cx = 620, cy = 495 (the 400 x 300 page); R = 1240, B = 990.
    osg::ref_ptr<osg::Vec2Array> list = new osg::Vec2Array;
    osg::Vec2Array& corners = *list;
    corners.push_back({120, 120});  // top left
    corners.push_back({1120, 120}); // top right
    corners.push_back({1120, 870}); // bottom right
    corners.push_back({120, 870});  // bottom left
    corners.push_back({620, 495});  // on both centre lines: top and left
    // Merging joins positions on a side, not corners: the bottom chain keeps only 120, but this
    // corner still gets its own two extension lines below.
    corners.push_back({120.5f, 870}); // merges with 120 on the bottom
    const DimensionChains chains = CollectDimensionChains(corners, 620, 495);
    EXPECT_EQ(chains.top, (std::vector<float>{120, 620, 1120}));
    EXPECT_EQ(chains.bottom, (std::vector<float>{120, 1120}));
    EXPECT_EQ(chains.left, (std::vector<float>{120, 495, 870}));
    EXPECT_EQ(chains.right, (std::vector<float>{120, 870}));
    // Two lines for each of the six corners and two for the overall line of each of the four
    // sides, 20 in all. It has to hold before single entries are read.
    ASSERT_EQ(chains.extensions->size(), 6u * 2 + 4 * 2);
    // A corner's two extension lines are stored together, the one to the top or bottom first.
    // Entry 5 is thus the third corner's line to the right, and entry 6 the fourth corner's line
    // to the bottom.
    EXPECT_EQ((*chains.extensions)[0], osg::Vec4(120, 120, 120, 90));
    EXPECT_EQ((*chains.extensions)[5], osg::Vec4(1120, 870, 1150, 870)); // R - 90
    EXPECT_EQ((*chains.extensions)[6], osg::Vec4(120, 870, 120, 900));   // B - 90
    // Chains: (k - 1) stubs and segments per side, and one overall line.
    EXPECT_EQ(chains.dimensions->size(), 5u + 3 + 5 + 3);
    // Top and left have three positions, so two stubs, two segments and the overall line, 5 each;
    // bottom and right have two positions and 3 each. The top chain comes first and runs at y =
    // 90.
    EXPECT_EQ((*chains.dimensions)[0], osg::Vec4(120, 90, 120, 85));
    EXPECT_EQ((*chains.dimensions)[1], osg::Vec4(120, 90, 620, 90));
    // Ticks: one per chain stub, three per side.
    EXPECT_EQ(chains.ticks->size(), (2u + 1 + 2 + 1) + 4 * 3);
    // A tick is a slanted stroke of 5 pixels each way around its point, here (120, 90).
    EXPECT_EQ((*chains.ticks)[0], osg::Vec4(115, 85, 125, 95));
}

// One corner fills only the top and left sides. Sides without positions must add nothing at all,
// not even an overall line, or the counts below would be higher.
TEST(DimensionChains, AnEmptySideHasNoLines)
{
    osg::ref_ptr<osg::Vec2Array> list = new osg::Vec2Array;
    osg::Vec2Array& corners = *list;
    corners.push_back({200, 100}); // top left only
    const DimensionChains chains = CollectDimensionChains(corners, 620, 495);
    EXPECT_TRUE(chains.bottom.empty());
    EXPECT_TRUE(chains.right.empty());
    // A single position: an overall line of length 0 and its extension and three ticks.
    EXPECT_EQ(chains.dimensions->size(), 2u);
    // The overall line runs at y = 60, 30 pixels further out than the chain's 90, and starts and
    // ends at the only position.
    EXPECT_EQ((*chains.dimensions)[0], osg::Vec4(200, 60, 200, 60));
    EXPECT_EQ(chains.ticks->size(), 6u);
    // Two lines for the corner, then two for each of the two sides in use.
    EXPECT_EQ(chains.extensions->size(), 2u + 4);
}

// The size texts along furniture size lines read upright whichever way a piece is
// turned: a line that runs leftwards is read from its other end.
TEST(FurniturePlanSymbols, SizeTextsReadUpright)
{
    // Page y grows downwards, and angles lie between 0 and 360, so a line up to the right is 315
    // and not -45. Leftward lines are turned by 180: from (300, 300) to (100, 100) the direction
    // is 225, and the text gets 45.
    struct Case {
        const char* name;
        osg::Vec4 line;
        float angle;
    };
    const Case cases[] = {
        {"width line of an unturned piece", {100, 200, 350, 200}, 0},
        {"width line of a piece turned by 180", {350, 200, 100, 200}, 0},
        {"depth line of an unturned piece, read upwards", {100, 100, 100, 350}, 90},
        {"width line of a piece turned by 90, read downwards", {100, 350, 100, 100}, 270},
        {"down and to the right", {100, 100, 300, 300}, 45},
        {"down and to the left", {300, 100, 100, 300}, 315},
        {"up and to the left", {300, 300, 100, 100}, 45},
        {"up and to the right", {100, 300, 300, 100}, 315},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SizeText text = FurnitureSizeText(c.line);
        EXPECT_NEAR(text.angle, c.angle, 0.01);
        // Both vertical directions, 90 and 270, are allowed, so the forbidden range starts and
        // ends half a degree inside them.
        EXPECT_FALSE(text.angle > 90.5f && text.angle < 269.5f) << "upside down";
        // At the line's middle, whichever end it starts from.
        EXPECT_EQ(text.x, static_cast<int>((c.line.x() + c.line.z()) / 2));
        EXPECT_EQ(text.y, static_cast<int>((c.line.y() + c.line.w()) / 2));
    }
    // 250 pixels at 2.5 a unit: a 2000 mm edge reads 2000, rounded to the millimetre; so
    // do the catalogue's 1200, 2100 and 1600 mm pieces.
    struct Length {
        float pixels;
        int millimetres;
    };
    // A pixel is 8 mm here, so 250.1 pixels are 2000.8 and read 2001. The lines are given from
    // right to left, which must not change the length.
    for (const Length& l : {Length{250, 2000}, Length{150, 1200}, Length{262.5f, 2100},
                            Length{200, 1600}, Length{250.5f, 2004}, Length{250.1f, 2001}})
        EXPECT_EQ(FurnitureSizeText({100 + l.pixels, 200, 100, 200}).value, l.millimetres)
            << l.pixels;
}

// A size text (40 x 16 pixels) stands beside its line, centred on the line's middle and
// clear of it, on the side of its piece's middle; where a drawn line crosses that side
// it goes to the other side.
TEST(FurniturePlanSymbols, SizeTextsStandBesideTheirLines)
{
    struct Case {
        const char* name;
        osg::Vec4 line;
        // A point on the piece's side of the line; only the side it lies on matters.
        osg::Vec2 inside;
        osg::ref_ptr<osg::Vec4Array> drawn; // besides the line itself
        bool insideSide;                    // ends on the piece's side of the line
    };
    // Returns a ref_ptr, so the arrays in the table stay alive as long as the table does.
    auto segments = [](std::initializer_list<osg::Vec4> list) {
        return osg::ref_ptr<osg::Vec4Array>(new osg::Vec4Array(list.begin(), list.end()));
    };
    const Case cases[] = {
        {"width line, piece above", {100, 200, 350, 200}, {225, 120}, segments({}), true},
        {"width line, piece below", {100, 200, 350, 200}, {225, 280}, segments({}), true},
        {"turned by 180, piece below", {350, 200, 100, 200}, {225, 280}, segments({}), true},
        {"depth line, piece right", {100, 100, 100, 350}, {180, 225}, segments({}), true},
        {"depth line, piece left", {100, 100, 100, 350}, {20, 225}, segments({}), true},
        {"turned by 90, piece left", {100, 350, 100, 100}, {20, 225}, segments({}), true},
        {"slanted", {100, 100, 300, 300}, {250, 150}, segments({}), true},
        {"a line across the piece's side", {100, 200, 350, 200}, {225, 120},
         segments({{150, 190, 300, 190}}), false},
        {"lines across both sides", {100, 200, 350, 200}, {225, 120},
         segments({{150, 190, 300, 190}, {150, 210, 300, 210}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text gets its angle, value and middle first; placing it then moves it, which is why
        // it is not const.
        SizeText text = FurnitureSizeText(c.line);
        osg::ref_ptr<osg::Vec4Array> line = segments({c.line});
        // The size line is passed among the drawn lines too. The list holds plain pointers, so the
        // arrays must be kept by their ref_ptrs during the call.
        PlaceSizeText(text, c.line, c.inside, 40, 16, {line.get(), c.drawn.get()});
        const SizeTextBox box = BoxOfSizeText(text, 40, 16);
        EXPECT_FALSE(box.Meets(c.line, 1.0f)) << "clear of its line";
        // Half of 40 along the text and half of 16 across it lead from the box's corner to its
        // centre, whatever the angle.
        const osg::Vec2 centre = box.corner + box.along * 20 + box.down * 8;
        const osg::Vec2 middle((c.line.x() + c.line.z()) / 2, (c.line.y() + c.line.w()) / 2);
        // The line's direction turned by a quarter. The sign of a product with it tells the side:
        // for the line at y = 200, across is (0, 250), and a point at y = 120 gives 250 * -80,
        // which is negative.
        const osg::Vec2 across(c.line.y() - c.line.w(), c.line.z() - c.line.x());
        // Together with the check above, this holds the distance between two limits: more than one
        // pixel off the line, but no further than the gap plus one.
        EXPECT_TRUE(box.Meets(c.line, kSizeTextGap + 1.0f)) << "the gap off the line";
        osg::Vec2 direction(c.line.z() - c.line.x(), c.line.w() - c.line.y());
        direction.normalize();
        // Vec2 times Vec2 is the dot product. With a direction of length 1 it gives pixels, and
        // one pixel is allowed because text positions are whole numbers.
        EXPECT_NEAR((centre - middle) * direction, 0, 1.0) << "centred on the middle";
        EXPECT_EQ(((centre - middle) * across > 0) == ((c.inside - middle) * across > 0),
                  c.insideSide);
    }
}

TEST(FloorPlanSymbols, LabelOfARoom)
{
    // The area has one decimal even when it is whole, and the separator stays when the name is
    // empty.
    EXPECT_EQ(FloorLabelText("客厅", 12.0f), "客厅：12.0平米");
    EXPECT_EQ(FloorLabelText("", 0), "：0.0平米");
}

// The scale and centre of the 400 x 300 page. The object's origin lands on (620, 495), x runs
// right and y runs up the page, so 12 units of depth end at 495 - 30 = 465.
ObjectToPage UnitMap()
{
    ObjectToPage map;
    map.factor = 2.5f;
    map.cx = 620;
    map.cy = 495;
    return map;
}

// 60 x 12 units become 150 x 30 pixels, from x 620 to 770 and y 465 to 495. The two thin lines
// divide the depth in three, 10 pixels each.
TEST(FloorPlanSymbols, WindowIsARectangleWithTwoLines)
{
    osg::ref_ptr<osg::Vec4Array> thick = new osg::Vec4Array, thin = new osg::Vec4Array;
    CollectWindowSymbol(osg::BoundingBox(0, 0, 0, 60, 12, 100), UnitMap(), *thick, *thin);
    ASSERT_EQ(thick->size(), 4u);
    EXPECT_EQ((*thick)[0], osg::Vec4(770, 465, 770, 495));
    EXPECT_EQ((*thick)[1], osg::Vec4(770, 495, 620, 495));
    ASSERT_EQ(thin->size(), 2u);
    EXPECT_FLOAT_EQ((*thin)[0].y(), 475); // 10 pixels in from the far long side
    EXPECT_FLOAT_EQ((*thin)[1].y(), 485);
    EXPECT_FLOAT_EQ((*thin)[0].x() - (*thin)[0].z(), 150);
}

// 40 x 12 units are 100 x 30 pixels. The hinge is at (620, 485) and the leaf 100 long, so it opens
// to y = 385; the third thick line is 110 long, as it starts at the lower edge.
TEST(FloorPlanSymbols, DoorLeafAndSwing)
{
    osg::ref_ptr<osg::Vec4Array> thick = new osg::Vec4Array, thin = new osg::Vec4Array,
                                 arcs = new osg::Vec4Array;
    CollectDoorSymbol(osg::BoundingBox(0, 0, 0, 40, 12, 200), UnitMap(), *thick, *thin, *arcs);
    ASSERT_EQ(thick->size(), 3u);
    EXPECT_EQ((*thick)[0], osg::Vec4(620, 495, 720, 495)); // lower edge
    EXPECT_EQ((*thick)[2], osg::Vec4(620, 495, 620, 385)); // through the hinge to the open end
    ASSERT_EQ(thin->size(), 1u);
    EXPECT_EQ((*thin)[0], osg::Vec4(620, 485, 720, 485)); // the closed leaf, hinge 10 above
    // One arc takes two entries: the square around its full circle, then its two end points. The
    // square is the hinge plus and minus 100 both ways.
    ASSERT_EQ(arcs->size(), 2u);
    EXPECT_EQ((*arcs)[0], osg::Vec4(520, 385, 720, 585)); // square of half side 100
    EXPECT_EQ((*arcs)[1], osg::Vec4(620, 385, 720, 485)); // open end, closed end
}

// 1000 x 600 shrinks to 300 wide, and 600 * 300 / 1000 = 180 high. With one side zero there is no
// aspect to keep, and both results are 0.
TEST(Screenshot, LongerSideBecomesTheSizeAndTheAspectStays)
{
    struct Case {
        double w, h;
        int width, height;
    };
    const Case cases[] = {{1000, 600, 300, 180}, {600, 1000, 180, 300}, {800, 800, 300, 300},
                          {0, 600, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that both results are written even in the zero case.
        int width = -1, height = -1;
        ScreenshotSize(c.w, c.h, 300, width, height);
        EXPECT_EQ(width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(height, c.height) << c.w << " x " << c.h;
    }
}

TEST(Screenshot, CaptureRefusesSidesUnderTen)
{
    osg::ref_ptr<osg::Node> node = new osg::Node;
    osg::ref_ptr<osg::Camera> camera = new osg::Camera;
    // 9 is the largest refused side, tried once as the width and once as the height. A missing
    // node or camera is refused the same way, with false, so a caller has to look at the result.
    EXPECT_FALSE(CaptureSceneImage(node.get(), camera.get(), 9, 100, "a.png"));
    EXPECT_FALSE(CaptureSceneImage(node.get(), camera.get(), 100, 9, "a.png"));
    EXPECT_FALSE(CaptureSceneImage(nullptr, camera.get(), 100, 100, "a.png"));
    EXPECT_FALSE(CaptureSceneImage(node.get(), nullptr, 100, 100, "a.png"));
}

} // namespace
