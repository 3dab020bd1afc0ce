/*
 * Checks regions built from rectangles and polygons: which points they hold, how they combine, and
 * how they are handed out as a block of rectangles. Handles are wrapped in an owning pointer as
 * soon as they are created, then examined in two ways, by asking for single points and by reading
 * back the whole rectangle list. The list is compared exactly, so the tests also fix its order,
 * top to bottom and then left to right, and the merging of equal rows into one rectangle.
 * Coordinates are half-open throughout: right and bottom edges lie outside.
 */
#include "platform/Region.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

using Platform::CombineRgn;
using Platform::CreatePolygonRgn;
using Platform::CreateRectRgn;
using Platform::GetRegionData;
using Platform::PtInRegion;

using Region = std::unique_ptr<HRGN__, decltype(&Platform::DeleteObject)>;
using Box = std::array<LONG, 4>; // left, top, right, bottom

// Takes over the handle, so callers must not delete it themselves. A null handle from a refused
// creation is fine: unique_ptr does not call its deleter for null.
Region Own(HRGN region)
{
    return Region(region, &Platform::DeleteObject);
}

Region Polygon(const std::vector<POINT>& points, int fillMode)
{
    return Own(CreatePolygonRgn(points.data(), static_cast<int>(points.size()), fillMode));
}

// The region's rectangles as GetRegionData hands them out, in its order.
std::vector<Box> Rects(HRGN region)
{
    // Without a buffer the call only reports the number of bytes needed; the second call then
    // fills a block of that size.
    const DWORD size = GetRegionData(region, 0, nullptr);
    // Elements of max_align_t give the block an alignment fit for RGNDATA, which a plain byte
    // vector does not promise. The division rounds down, so one is added: 72 bytes in 16-byte
    // elements need 5, not 4.
    std::vector<std::max_align_t> block(size / sizeof(std::max_align_t) + 1);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    EXPECT_EQ(GetRegionData(region, size, data), size);
    std::vector<Box> boxes;
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < data->rdh.nCount; ++i)
        boxes.push_back({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return boxes;
}

struct PointCase {
    const char* name;
    int x;
    int y;
    bool inside;
};

void ExpectPoints(HRGN region, const std::vector<PointCase>& cases, const char* label)
{
    // Comparing with FALSE turns the BOOL into a bool, so any non-zero answer counts as inside.
    for (const PointCase& c : cases)
        EXPECT_EQ(PtInRegion(region, c.x, c.y) != FALSE, c.inside) << label << ": " << c.name;
}

TEST(RegionTest, RectangleHoldsItsLeftAndTopEdgesOnly)
{
    // Ten units from 0 to 10 hold the cells 0 to 9, so 9 is the last one inside and 10 is already
    // out.
    const std::vector<PointCase> cases = {
        {"top-left corner", 0, 0, true},
        {"last cell", 9, 9, true},
        {"top edge", 5, 0, true},
        {"left edge", 0, 5, true},
        {"right edge", 10, 5, false},
        {"bottom edge", 5, 10, false},
        {"bottom-right corner", 10, 10, false},
        {"left of it", -1, 5, false},
        {"above it", 5, -1, false},
    };
    const Region straight = Own(CreateRectRgn(0, 0, 10, 10));
    const Region reversed = Own(CreateRectRgn(10, 10, 0, 0));
    // A polygon along the same corners is the same region, whichever way it runs.
    const Region ring = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, WINDING);
    const Region backwards = Polygon({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, ALTERNATE);
    ExpectPoints(straight.get(), cases, "rectangle");
    ExpectPoints(reversed.get(), cases, "corners swapped");
    ExpectPoints(ring.get(), cases, "polygon");
    ExpectPoints(backwards.get(), cases, "polygon backwards");
    // The ten equal rows of the polygon must come back as one rectangle, not as one for each row.
    EXPECT_EQ(Rects(ring.get()), (std::vector<Box>{{0, 0, 10, 10}}));
}

TEST(RegionTest, WindingLShapeLeavesItsNotchOut)
{
    // (0,0)-(20,0)-(20,10)-(10,10)-(10,20)-(0,20): the cells x >= 10, y >= 10 are the notch.
    const Region shape = Polygon({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, WINDING);
    ExpectPoints(shape.get(),
                 {
                     {"arm along x", 19, 9, true},
                     {"arm along y", 9, 19, true},
                     {"inner corner", 10, 10, false},
                     {"left of inner corner", 9, 10, true},
                     {"above inner corner", 10, 9, true},
                     {"inside the notch", 15, 15, false},
                     {"past the arm's end", 20, 5, false},
                     {"below the arm's end", 5, 20, false},
                 },
                 "L shape");
    // Rows 0 to 9 reach x = 20 and rows 10 to 19 only x = 10, so the shape splits into two bands
    // at y = 10.
    EXPECT_EQ(Rects(shape.get()), (std::vector<Box>{{0, 0, 20, 10}, {0, 10, 10, 20}}));
}

TEST(RegionTest, SelfOverlappingOutlineDiffersByFillMode)
{
    struct Case {
        const char* name;
        std::vector<POINT> outline;
        int x;
        int y;
        bool winding;
        bool alternate;
    };
    // Two overlapping squares traced the same way round in one outline cover their common
    // part twice; a pentagram's centre is wound around twice.
    const std::vector<POINT> squares = {{0, 0},   {20, 0},  {20, 20}, {0, 20},  {0, 0},
                                        {10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
    // To the right of (15, 15) the outline is crossed at x = 20 and x = 23.75, both times towards
    // larger y. That is a winding number of 2 but an even count of crossings. At (15, 5), inside
    // the tip, only one edge lies to the right.
    const std::vector<POINT> star = {{0, 10}, {30, 10}, {5, 30}, {15, 0}, {25, 30}};
    // WINDING takes a point as inside when its winding number is not zero, ALTERNATE when the
    // number of crossings is odd. In the squares' outline the step from (0, 0) to (10, 10) is
    // walked once each way, so it cancels out and adds no area.
    const Case cases[] = {
        {"squares' common part", squares, 15, 15, true, false},
        {"first square alone", squares, 5, 5, true, true},
        {"second square alone", squares, 25, 25, true, true},
        {"outside both squares", squares, 25, 5, false, false},
        {"pentagram centre", star, 15, 15, true, false},
        {"pentagram point", star, 15, 5, true, true},
    };
    for (const Case& c : cases) {
        const Region winding = Polygon(c.outline, WINDING);
        const Region alternate = Polygon(c.outline, ALTERNATE);
        EXPECT_EQ(PtInRegion(winding.get(), c.x, c.y) != FALSE, c.winding) << c.name;
        EXPECT_EQ(PtInRegion(alternate.get(), c.x, c.y) != FALSE, c.alternate) << c.name;
    }
}

TEST(RegionTest, PolygonWithoutAreaOrValidArgumentsIsEmptyOrRefused)
{
    const POINT two[] = {{0, 0}, {10, 10}};
    // No area: an empty region, so XOR-ing it into another changes nothing.
    const Region none = Own(CreatePolygonRgn(two, 0, WINDING));
    // Two points make a line walked out and back, which encloses nothing.
    const Region line = Own(CreatePolygonRgn(two, 2, ALTERNATE));
    // An empty region is still a real handle, unlike the null pointer of the refused calls below.
    ASSERT_NE(none.get(), nullptr);
    ASSERT_NE(line.get(), nullptr);
    EXPECT_TRUE(Rects(none.get()).empty());
    EXPECT_TRUE(Rects(line.get()).empty());

    // Refused are a negative count, a missing array with a non-zero count, and a fill mode that is
    // neither ALTERNATE nor WINDING.
    EXPECT_EQ(CreatePolygonRgn(two, -1, WINDING), nullptr);
    EXPECT_EQ(CreatePolygonRgn(nullptr, 2, WINDING), nullptr);
    EXPECT_EQ(CreatePolygonRgn(two, 2, 0), nullptr);
}

// Points from outside input can lie anywhere in the int range. A rectangle is held at the
// region's extent (its width stays an int); a polygon, which costs memory by its height,
// is refused beyond its extent in y and beyond the region's in x, at once.
TEST(RegionTest, FarCornersAreHeldOrRefusedAtOnce)
{
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    // The distance from kMin to kMax does not fit in a LONG, so both sides are pulled in to the
    // extent while y stays as given.
    const Region wide = Own(CreateRectRgn(kMin, 0, kMax, 10));
    EXPECT_EQ(Rects(wide.get()),
              (std::vector<Box>{{-Platform::kMaxRegionExtent, 0, Platform::kMaxRegionExtent, 10}}));

    struct Case {
        const char* name;
        std::vector<POINT> outline;
        bool refused;
    } cases[] = {
        {"tall to the int's top", {{0, 0}, {100, 0}, {100, kMax}, {0, kMax}}, true},
        {"tall to the int's bottom", {{0, kMin}, {100, kMin}, {100, 80}, {0, 80}}, true},
        {"across the whole int range in x", {{kMin, 0}, {kMax, 0}, {kMax, 80}, {kMin, 80}}, true},
        {"just beyond the extent in y",
         {{0, 0}, {100, 0}, {100, Platform::kMaxPolygonExtent + 1}, {0, Platform::kMaxPolygonExtent + 1}},
         true},
        {"at the extent in y",
         {{0, 0}, {100, 0}, {100, Platform::kMaxPolygonExtent}, {0, Platform::kMaxPolygonExtent}},
         false},
    };
    // The last two outlines differ by one unit in y, which fixes the limit as inclusive: the
    // extent itself is accepted, one more is refused.
    for (const Case& c : cases) {
        const Region region = Polygon(c.outline, ALTERNATE);
        EXPECT_EQ(region == nullptr, c.refused) << c.name;
        // Each outline starts at its top-left corner and has the bottom-right one at index 2, so
        // these two points give the expected rectangle.
        if (region) {
            EXPECT_EQ(Rects(region.get()),
                      (std::vector<Box>{{c.outline[0].x, c.outline[0].y, c.outline[2].x,
                                         c.outline[2].y}}))
                << c.name;
        }
    }
}

TEST(RegionTest, XorCutsFloorsOutOfTheGroundAndOverlapsBack)
{
    struct Case {
        const char* name;
        std::vector<std::vector<POINT>> floors;
        int kind;
        std::vector<Box> ground;
    };
    // A floor splits the ground into bands. For the single floor, rows above 0 and from 10 down
    // keep the full width, while rows 0 to 9 fall into a left and a right part. With two floors,
    // rows 5 to 9 have x from 5 to 10 toggled twice, which makes it ground again. The last floor
    // removes x from 4990 to 5000 and adds 5000 to 5010.
    const Case cases[] = {
        {"no floor", {}, SIMPLEREGION, {{-5000, -5000, 5000, 5000}}},
        {"one floor",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
         COMPLEXREGION,
         {{-5000, -5000, 5000, 0}, {-5000, 0, 0, 10}, {10, 0, 5000, 10}, {-5000, 10, 5000, 5000}}},
        {"two overlapping floors: common part is ground",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 5}, {15, 5}, {15, 15}, {5, 15}}},
         COMPLEXREGION,
         {{-5000, -5000, 5000, 0},
          {-5000, 0, 0, 5},
          {10, 0, 5000, 5},
          {-5000, 5, 0, 10},
          {5, 5, 10, 10},
          {15, 5, 5000, 10},
          {-5000, 10, 5, 15},
          {15, 10, 5000, 15},
          {-5000, 15, 5000, 5000}}},
        {"floor beyond the working area adds its outside part",
         {{{4990, 0}, {5010, 0}, {5010, 10}, {4990, 10}}},
         COMPLEXREGION,
         {{-5000, -5000, 5000, 0},
          {-5000, 0, 4990, 10},
          {5000, 0, 5010, 10},
          {-5000, 10, 5000, 5000}}},
    };
    for (const Case& c : cases) {
        // As the ground is built: S = R XOR floor, then R := S.
        const Region ground = Own(CreateRectRgn(-5000, -5000, 5000, 5000));
        // Its first extent does not matter, as each combination replaces the whole destination.
        const Region scratch = Own(CreateRectRgn(-100, -100, 100, 100));
        // Gives kind a value for the case without floors, where the loop below does not run: a
        // copy of one rectangle is a SIMPLEREGION.
        int kind = CombineRgn(scratch.get(), ground.get(), nullptr, RGN_COPY);
        for (const std::vector<POINT>& floor : c.floors) {
            const Region polygon = Polygon(floor, ALTERNATE);
            kind = CombineRgn(scratch.get(), ground.get(), polygon.get(), RGN_XOR);
            // Copying back must report the same kind as the XOR did, and it makes the result the
            // ground for the next floor.
            EXPECT_EQ(CombineRgn(ground.get(), scratch.get(), nullptr, RGN_COPY), kind) << c.name;
        }
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(Rects(ground.get()), c.ground) << c.name;
    }
}

TEST(RegionTest, CombineIntoASourceAndRefusals)
{
    const Region a = Own(CreateRectRgn(0, 0, 10, 10));
    const Region b = Own(CreateRectRgn(0, 0, 10, 10));
    // The destination is also a source, so its old content must be read before it is replaced. Two
    // equal rectangles cancel out completely.
    EXPECT_EQ(CombineRgn(a.get(), a.get(), b.get(), RGN_XOR), NULLREGION);
    EXPECT_TRUE(Rects(a.get()).empty());

    struct Case {
        const char* name;
        HRGN dest;
        HRGN src1;
        HRGN src2;
        int mode;
    };
    // A missing second source is an error only for XOR; RGN_COPY is used without one in the test
    // above.
    const Case refused[] = {
        {"no destination", nullptr, b.get(), b.get(), RGN_XOR},
        {"no first source", a.get(), nullptr, b.get(), RGN_COPY},
        {"no second source for XOR", a.get(), b.get(), nullptr, RGN_XOR},
        {"mode not supported", a.get(), b.get(), b.get(), 2},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(CombineRgn(c.dest, c.src1, c.src2, c.mode), RGN_ERROR) << c.name;
        // The destination was left empty above while b is not, so a source copied in before the
        // refusal would show up here.
        EXPECT_TRUE(Rects(a.get()).empty()) << c.name << ": destination changed";
    }
}

TEST(RegionTest, RegionDataBlock)
{
    const Region shape = Polygon({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, WINDING);
    const DWORD size = GetRegionData(shape.get(), 0, nullptr);
    // The L shape has two rectangles, and the size is the header plus exactly those.
    ASSERT_EQ(size, sizeof(RGNDATAHEADER) + 2 * sizeof(RECT));

    // One element more than in Rects, because a call below passes size + 8 and the block must
    // really have that room.
    std::vector<std::max_align_t> block(size / sizeof(std::max_align_t) + 2);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    // A buffer even one byte short is refused with 0.
    EXPECT_EQ(GetRegionData(shape.get(), size - 1, data), 0u);
    // On success the return value is the size passed in, not the size needed.
    EXPECT_EQ(GetRegionData(shape.get(), size + 8, data), size + 8);
    EXPECT_EQ(data->rdh.dwSize, sizeof(RGNDATAHEADER));
    EXPECT_EQ(data->rdh.iType, RDH_RECTANGLES);
    EXPECT_EQ(data->rdh.nCount, 2u);
    EXPECT_EQ(data->rdh.nRgnSize, 2 * sizeof(RECT));
    // A reference into the block, not a copy: the later call for the empty region refills the
    // block, and the same name then shows the new bounds.
    const RECT& bound = data->rdh.rcBound;
    EXPECT_EQ((Box{bound.left, bound.top, bound.right, bound.bottom}), (Box{0, 0, 20, 20}));

    // Left equals right, so there is no area in spite of the height of 4. The data is then the
    // header alone, and the bounds are all zero, not the corners given here.
    const Region empty = Own(CreateRectRgn(5, 5, 5, 9));
    ASSERT_EQ(GetRegionData(empty.get(), 0, nullptr), sizeof(RGNDATAHEADER));
    EXPECT_EQ(GetRegionData(empty.get(), size, data), size);
    EXPECT_EQ(data->rdh.nCount, 0u);
    EXPECT_EQ((Box{bound.left, bound.top, bound.right, bound.bottom}), (Box{0, 0, 0, 0}));

    // Zero marks a failure, since even an empty region needs the bytes of its header.
    EXPECT_EQ(GetRegionData(nullptr, 0, nullptr), 0u);
}

} // namespace
