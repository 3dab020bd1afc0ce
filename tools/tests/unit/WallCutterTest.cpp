// The wall cutter: vertical and horizontal splits of the long faces, cutting off a wall's
// end, carving rectangles and turning them into openings through the wall.
#include "tools/walls/WallCutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <osg/Material>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/tests/unit/WallTestSupport.h"

using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;
using WallTest::FacesOfKind;
using WallTest::PlaceWall;

namespace {

// The wall of most tests: from x = -150 to 150 along the world x axis, thickness 10,
// height 130 standing on z = 0, so its frame is the world moved down by half the height.
constexpr float kHalfHeight = 65.0f;

// Turns a point of that wall's frame into the world point the cutter's world-point calls take.
// Only z moves: World(50, 5, 30) is (50, 5, 95). x and y carry over because the wall is centred on
// the origin and runs along world x, so this does not fit a wall that is turned or stands
// elsewhere.
osg::Vec3f World(float x, float y, float z)
{
    return osg::Vec3f(x, y, z + kHalfHeight);
}

// An exact comparison, component for component: a shade that is merely close to the palette's grey
// does not count.
bool IsGrey(const CWallSurface* face)
{
    return face->GetMaterial()->getDiffuse(osg::Material::FRONT) == CColorPalette::GetGray();
}

// The plain faces of one side (sign of y) as "[x0,x1]x[z0,z1]" sorted by x then z; a
// trailing "*" marks a grey face.
std::string Layout(CWall& wall, int side)
{
    // Extents are copied out of the faces first, so that sorting does not disturb the wall's own
    // order of faces.
    struct Piece {
        osg::Vec3f min, max;
        bool grey;
    };
    std::vector<Piece> pieces;
    for (CWallSurface* face : FacesOfKind(wall, 0)) {
        // A long face lies in one plane, at y = 5 or y = -5 here, so its first vertex tells the
        // side of the whole face. A y of exactly 0 would count as the negative side.
        if ((face->FirstVertex().y() > 0.0f) != (side > 0))
            continue;
        Piece piece{{}, {}, IsGrey(face)};
        face->GetExtents(piece.min, piece.max);
        pieces.push_back(piece);
    }
    // Sorting makes the text independent of the order of the face map. Pieces stacked above each
    // other share their min x, and z decides between them. The x values are compared exactly, so
    // stacked pieces whose x differed by a rounding error would be ordered by x instead.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return a.min.x() != b.min.x() ? a.min.x() < b.min.x() : a.min.z() < b.min.z();
    });
    std::string text;
    // %g drops trailing zeros and keeps six significant digits: -150.0f prints as -150, and a tiny
    // rounding error does not show in the text.
    for (const Piece& p : pieces)
        text +=
            (text.empty() ? "" : " ") + Platform::FormatC("[%g,%g]x[%g,%g]%s", p.min.x(), p.max.x(),
                                                          p.min.z(), p.max.z(), p.grey ? "*" : "");
    return text;
}

// Every face-map entry is one of the wall's drawables and every face drawable is in the
// map: nothing split, removed or rebuilt was left half-registered.
void ExpectMapMatchesDrawables(CWall& wall)
{
    // Two checks together prove the match: each face drawable must be found in the map, and the
    // sizes must agree. The loop alone would miss a map entry whose drawable is gone, because such
    // a face is no longer visited; the count at the end catches it.
    unsigned int faces = 0;
    for (unsigned int i = 0; i < wall.getNumDrawables(); ++i)
        if (auto* face = dynamic_cast<CWallSurface*>(wall.getDrawable(i))) {
            ++faces;
            EXPECT_TRUE(wall.faceMap.Contains(face));
        }
    EXPECT_EQ(wall.faceMap.size(), faces);
}

// One uncut side of the fixture's wall, 300 long and 130 high, as Layout() prints it.
const char* const kWhole = "[-150,150]x[-65,65]";

// Gives each test its own group and each call of Wall() a new wall, so that table-driven tests
// start every case uncut. The same group goes to PlaceWall() and to the cutter's world-point
// calls.
class WallCutterFixture : public ::testing::Test {
protected:
    osg::ref_ptr<CWall> Wall() { return PlaceWall(group.get(), {-150, 0, 0}, {150, 0, 0}); }

    // Declared before the group, so it is constructed first and destroyed after it.
    WallTest::RecordingDownloads downloads;
    osg::ref_ptr<osg::Group> group = new osg::Group;
};

} // namespace

// Each case makes its earlier cuts on a fresh wall, performs one cut and compares both sides.
// "Strictly" is the point: a cut on an existing edge or on the wall's border must not leave pieces
// of zero width or height.
TEST_F(WallCutterFixture, CutsSplitOnlyFacesStrictlyContainingThePointOnTheChosenSides)
{
    struct Case {
        const char* name;
        std::vector<float> earlierX; // vertical cuts made first, both sides
        std::vector<float> earlierZ; // horizontal cuts made first, both sides
        bool vertical;
        // In the wall's frame. y = 5 and y = -5 are the two side faces of the 10 thick wall; with
        // side mode 0 the sign of y picks the side to cut.
        osg::Vec3f p;
        // Cut mode 0 ignores where along the wall a horizontal cut's point lies, so the cut at x =
        // 100 also splits the piece from -150 to 0. Cut mode 2 is used here for vertical cuts,
        // where z must fall inside the piece too.
        int cutMode, sideMode;
        const char* positive;
        const char* negative;
    };
    // In the second cut mode 2 case the wall is first split at z = 0. The point's z of 30 lies in
    // the upper piece, so [0,65] is split at x = 40 while [-65,0] stays 300 long.
    const Case cases[] = {
        {"a vertical cut exactly on a face edge splits nothing",
         {0},
         {},
         true,
         {0, 5, 0},
         0,
         1,
         "[-150,0]x[-65,65] [0,150]x[-65,65]",
         "[-150,0]x[-65,65] [0,150]x[-65,65]"},
        {"a vertical cut on the wall's end splits nothing",
         {},
         {},
         true,
         {150, 5, 0},
         0,
         1,
         kWhole,
         kWhole},
        {"side mode 0 above the middle plane splits the positive side only",
         {},
         {},
         true,
         {40, 5, 0},
         0,
         0,
         "[-150,40]x[-65,65] [40,150]x[-65,65]",
         kWhole},
        {"side mode 0 below the middle plane splits the negative side only",
         {},
         {},
         true,
         {40, -5, 0},
         0,
         0,
         kWhole,
         "[-150,40]x[-65,65] [40,150]x[-65,65]"},
        {"side mode 1 splits both sides",
         {},
         {},
         true,
         {40, 5, 0},
         0,
         1,
         "[-150,40]x[-65,65] [40,150]x[-65,65]",
         "[-150,40]x[-65,65] [40,150]x[-65,65]"},
        {"cut mode 2 needs the point strictly inside in z as well",
         {},
         {},
         true,
         {40, 5, 65},
         2,
         1,
         kWhole,
         kWhole},
        {"cut mode 2 splits only the piece holding the point",
         {},
         {0},
         true,
         {40, 5, 30},
         2,
         1,
         "[-150,150]x[-65,0] [-150,40]x[0,65] [40,150]x[0,65]",
         "[-150,150]x[-65,0] [-150,40]x[0,65] [40,150]x[0,65]"},
        {"a horizontal cut in mode 0 splits every piece at its height",
         {0},
         {},
         false,
         {100, -5, 20},
         0,
         1,
         "[-150,0]x[-65,20] [-150,0]x[20,65] [0,150]x[-65,20] [0,150]x[20,65]",
         "[-150,0]x[-65,20] [-150,0]x[20,65] [0,150]x[-65,20] [0,150]x[20,65]"},
        {"a horizontal cut on the top edge splits nothing",
         {},
         {},
         false,
         {0, 5, 65},
         0,
         1,
         kWhole,
         kWhole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        // Side mode 1 makes these cuts on both sides although the point has y = 5. They are
        // asserted because the expected layouts mean nothing without them.
        for (float x : c.earlierX)
            ASSERT_TRUE(CWallCutter::CutWallVertically(wall.get(), {x, 5, 0}, 0, 1));
        for (float z : c.earlierZ)
            ASSERT_TRUE(CWallCutter::CutWallHorizontally(wall.get(), {0, 5, z}, 0, 1));
        const bool ok =
            c.vertical ? CWallCutter::CutWallVertically(wall.get(), c.p, c.cutMode, c.sideMode)
                       : CWallCutter::CutWallHorizontally(wall.get(), c.p, c.cutMode, c.sideMode);
        // The cutter answers true even where nothing is split, so the result does not tell whether
        // a cut took place; only the layouts do.
        EXPECT_TRUE(ok);
        EXPECT_EQ(Layout(*wall, 1), c.positive);
        EXPECT_EQ(Layout(*wall, -1), c.negative);
        ExpectMapMatchesDrawables(*wall);
    }
}

// Paints and prices one side, splits it at x = 40 and checks that both pieces carry the face's
// record and colour, and that the total price stays the same.
TEST_F(WallCutterFixture, PiecesKeepTheLookAndPriceOfTheFaceTheyCameFrom)
{
    osg::ref_ptr<CWall> wall = Wall();
    CWallSurface* positive = nullptr;
    // An uncut wall has one plain face per side, so at most one face matches here.
    for (CWallSurface* face : FacesOfKind(*wall, 0))
        if (face->FirstVertex().y() > 0.0f)
            positive = face;
    ASSERT_NE(positive, nullptr);
    ObjPartInfo red;
    red.code = 10 + 0x0000FF;
    red.unitPrice = 50.0f;
    red.reflection = 3;
    wall->ModifySurfaceColor(positive, &red);
    // The total equals the price of this one side, so the wall's other faces add nothing to it.
    const float price = wall->GetTotalPrice(); // 50 x 300 x 130 x 0.0004
    ASSERT_NEAR(price, 780.0f, 1e-2);

    ASSERT_TRUE(CWallCutter::CutWallVertically(wall.get(), {40, 5, 0}, 0, 1));

    // The pieces are 190 and 110 wide: 50 x 190 x 130 x 0.0004 = 494 and 50 x 110 x 130 x 0.0004 =
    // 286, together 780 again. The price follows each piece's own area; a copied price would
    // double the total.
    EXPECT_NEAR(wall->GetTotalPrice(), price, 1e-2);
    std::vector<osg::Vec3f> centres;
    for (CWallSurface* face : FacesOfKind(*wall, 0)) {
        if (face->FirstVertex().y() < 0.0f)
            continue;
        centres.push_back(face->storedCentre);
        const RENDERENGINE::CSceneObjectPart* record = wall->GetSurfacePart(face);
        // Asserted, not expected: the lines below dereference the record.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->code, 10 + 0x0000FF);
        EXPECT_EQ(record->unitPrice, 50.0f);
        EXPECT_EQ(record->reflection, 3);
        EXPECT_EQ(face->GetMaterial()->getDiffuse(osg::Material::FRONT), osg::Vec4(1, 0, 0, 1));
    }
    // Each piece has a centre of its own: (-150 + 40) / 2 = -55 and (40 + 150) / 2 = 95. The list
    // is not sorted, so this also fixes the order, left piece before right.
    EXPECT_EQ(centres, (std::vector<osg::Vec3f>{{-55, 5, 0}, {95, 5, 0}}));
}

// Calls the local-point functions directly with cut mode 1, which neither direction accepts.
TEST_F(WallCutterFixture, AnUnknownCutModeWritesOneLinePerPlainFaceAndSplitsNothing)
{
    struct Case {
        const char* name;
        bool vertical;
        const char* line;
    };
    const Case cases[] = {
        {"vertical", true, "CWallCutter::VerticalCutWallByLocalPoint()出现异常！"},
        {"horizontal", false, "CWallCutter::HorizontalCutWallByLocalPoint()出现异常！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        // Created after the wall and anew for each case, so it holds just the lines written by
        // this cut.
        Platform::DiagCapture diag;
        CWallCutter::SplitMap splits;
        if (c.vertical)
            CWallCutter::VerticalCutWallByLocalPoint(wall.get(), {0, 5, 0}, 1, 1, splits);
        else
            CWallCutter::HorizontalCutWallByLocalPoint(wall.get(), {0, 5, 0}, 1, 1, splits);
        EXPECT_TRUE(splits.empty());
        // Two lines, one for each of the uncut wall's two plain faces.
        EXPECT_EQ(diag.Lines(), (std::vector<std::string>{c.line, c.line}));
        EXPECT_EQ(Layout(*wall, 1), kWhole);
    }
}

TEST_F(WallCutterFixture, WorldPointCutsWorkInTheTurnedWallsFrame)
{
    // Drawn towards +y: the wall's x runs along world y (local x = world y - 150) and its
    // positive side faces world -x.
    osg::ref_ptr<CWall> wall = PlaceWall(group.get(), {0, 0, 0}, {0, 300, 0});
    // World y 200 becomes local x 50, world z 65 becomes local z 0, and world x -5 is the positive
    // side. With side mode 0 the negative side therefore stays whole.
    EXPECT_TRUE(
        CWallCutter::VerticalCutWallByWorldPoint(wall.get(), {-5, 200, 65}, 0, 0, group.get()));
    EXPECT_EQ(Layout(*wall, 1), "[-150,50]x[-65,65] [50,150]x[-65,65]");
    EXPECT_EQ(Layout(*wall, -1), kWhole);

    // World z 100 becomes local z 35. The point lies on the middle plane at local x -50, yet both
    // sides are cut, and so is the piece from 50 to 150.
    EXPECT_TRUE(
        CWallCutter::HorizontalCutWallByWorldPoint(wall.get(), {0, 100, 100}, 0, group.get()));
    EXPECT_EQ(Layout(*wall, 1),
              "[-150,50]x[-65,35] [-150,50]x[35,65] [50,150]x[-65,35] [50,150]x[35,65]");
    EXPECT_EQ(Layout(*wall, -1), "[-150,150]x[-65,35] [-150,150]x[35,65]");
}

TEST_F(WallCutterFixture, CuttingOffRemovesTheFacesTowardsOneEndOverTheHeight)
{
    struct Case {
        const char* name;
        osg::Vec3f p;
        // Measured from the point's z, with its sign giving the direction: from -65 a height of 50
        // reaches up to -15, from 65 a height of -50 reaches down to 15.
        float height;
        int type;
        bool result;
        const char* layout; // both sides
        std::vector<std::string> diag;
    };
    const std::string refused = "CWallCutter::CutOffWallByLocalPoint()不处理 5 类型的切分！";
    // Both sides lose the same faces, whichever side the point is on. The horizontal cut is
    // confined to the end that is cut off: for type 3 the stretch from -150 to 100 keeps its full
    // height, and just [100,150]x[-65,-15] disappears.
    const Case cases[] = {
        {"type 3 goes towards +x, upwards from the bottom",
         {100, 5, -65},
         50,
         3,
         true,
         "[-150,100]x[-65,65] [100,150]x[-15,65]",
         {}},
        {"type 4 goes towards -x, downwards from the top",
         {-100, -5, 65},
         -50,
         4,
         true,
         "[-150,-100]x[-65,15] [-100,150]x[-65,65]",
         {}},
        {"type 5 is refused", {100, 5, -65}, 50, 5, false, kWhole, {refused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        Platform::DiagCapture diag;
        EXPECT_EQ(CWallCutter::CutOffWallByLocalPoint(wall.get(), c.p, c.height, c.type), c.result);
        EXPECT_EQ(Layout(*wall, 1), c.layout);
        EXPECT_EQ(Layout(*wall, -1), c.layout);
        // Successful cuts must write nothing; the refused type writes exactly one line.
        EXPECT_EQ(diag.Lines(), c.diag);
        ExpectMapMatchesDrawables(*wall);
    }
}

TEST_F(WallCutterFixture, CuttingOffAcrossAnOpeningTakesItsRevealsAlong)
{
    osg::ref_ptr<CWall> wall = Wall();
    ASSERT_TRUE(CWallCutter::CutRectangleByWorldPoints(wall.get(), World(110, 5, -50),
                                                       World(140, 5, -20), group.get()));
    ASSERT_EQ(FacesOfKind(*wall, 2).size(), 2u);

    // Takes away x from 100 to 150 and z from -65 to 5, which encloses the whole opening of 110 to
    // 140 by -50 to -20.
    EXPECT_TRUE(CWallCutter::CutOffWallByLocalPoint(wall.get(), {100, 5, -65}, 70, 3));

    EXPECT_TRUE(FacesOfKind(*wall, 2).empty());
    // Only the top and the two ends are left of the auxiliary faces.
    EXPECT_EQ(FacesOfKind(*wall, 1).size(), 3u);
    ExpectMapMatchesDrawables(*wall);
}

TEST_F(WallCutterFixture, ARectangleOpeningLeavesOneOpeningPerSideWithFourReveals)
{
    struct Case {
        const char* name;
        std::vector<float> earlierX; // vertical cuts made first, both sides
        // Two opposite corners in either order. The sign of y does not matter, since the opening
        // goes through both sides.
        osg::Vec3f a, b;             // wall frame
        const char* layout;          // both sides
    };
    const char* const around = "[-150,-50]x[-65,65] [-50,50]x[-65,-30] [-50,50]x[30,65] "
                               "[50,150]x[-65,65]";
    // In the last case the strips below and above the opening keep their earlier splits at -20 and
    // 20, while the opening itself is still one face from -50 to 50 on each side.
    const Case cases[] = {
        {"lower left to upper right", {}, {-50, 5, -30}, {50, 5, 30}, around},
        {"upper right to lower left", {}, {50, -5, 30}, {-50, -5, -30}, around},
        {"over a stretch already split",
         {-20, 20},
         {-50, 5, -30},
         {50, 5, 30},
         "[-150,-50]x[-65,65] [-50,-20]x[-65,-30] [-50,-20]x[30,65] [-20,20]x[-65,-30] "
         "[-20,20]x[30,65] [20,50]x[-65,-30] [20,50]x[30,65] [50,150]x[-65,65]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        for (float x : c.earlierX)
            ASSERT_TRUE(CWallCutter::CutWallVertically(wall.get(), {x, 5, 0}, 0, 1));
        ASSERT_TRUE(
            CWallCutter::CutRectangleByWorldPoints(wall.get(), World(c.a.x(), c.a.y(), c.a.z()),
                                                   World(c.b.x(), c.b.y(), c.b.z()), group.get()));

        EXPECT_EQ(Layout(*wall, 1), c.layout);
        EXPECT_EQ(Layout(*wall, -1), c.layout);
        std::vector<CWallSurface*> openings = FacesOfKind(*wall, 2);
        ASSERT_EQ(openings.size(), 2u);
        std::vector<float> sides;
        for (CWallSurface* opening : openings) {
            osg::Vec3f min, max;
            opening->GetExtents(min, max);
            const float y = min.y();
            sides.push_back(y);
            // Comparing min and max with the same y also proves that the opening is flat in its
            // side's plane.
            EXPECT_EQ(min, osg::Vec3f(-50, y, -30));
            EXPECT_EQ(max, osg::Vec3f(50, y, 30));
            EXPECT_EQ(opening->storedCentre, osg::Vec3f(0, y, 0));
            ASSERT_NE(wall->GetSurfacePart(opening), nullptr);
            // A material id of -1 marks an opening in its record; the count over the wall's parts
            // below relies on the same mark.
            EXPECT_EQ(wall->GetSurfacePart(opening)->materialId, -1);
            ASSERT_EQ(opening->borders.size(), 4u);
            // Top, bottom, at min x, at max x: each reaches from the side to the middle.
            const osg::Vec3f normals[4] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
            for (int i = 0; i < 4; ++i) {
                CWallSurface* reveal = opening->borders[i].get();
                EXPECT_EQ(reveal->kind, 1);
                EXPECT_TRUE(wall->containsDrawable(reveal));
                // The qualified name calls CSurface's own GetNormal(), bypassing an override in a
                // derived class.
                EXPECT_EQ(reveal->CSurface::GetNormal(), normals[i]);
                osg::Vec3f rMin, rMax;
                reveal->GetExtents(rMin, rMax);
                // For the side at y = 5 a reveal spans 0 to 5, for the side at y = -5 it spans -5
                // to 0, so the two halves meet at the middle plane.
                EXPECT_EQ(rMin.y(), std::min(y, 0.0f)) << "reveal " << i;
                EXPECT_EQ(rMax.y(), std::max(y, 0.0f)) << "reveal " << i;
            }
        }
        std::sort(sides.begin(), sides.end());
        EXPECT_EQ(sides, (std::vector<float>{-5, 5}));
        ExpectMapMatchesDrawables(*wall);

        ObjInfo info;
        ASSERT_TRUE(wall->GetObjInfo(info));
        EXPECT_EQ(std::count_if(info.parts.begin(), info.parts.end(),
                                [](const ObjPartInfo& part) { return part.materialId == -1; }),
                  2);
        // The record carries the cut faces: a wall rebuilt from it has the same pieces and
        // openings.
        osg::ref_ptr<CWall> copy = new CWall;
        copy->SetWallByObjInfo(&info);
        EXPECT_EQ(Layout(*copy, 1), c.layout);
        EXPECT_EQ(Layout(*copy, -1), c.layout);
        EXPECT_EQ(FacesOfKind(*copy, 2).size(), 2u);
    }
}

// A refused rectangle must leave the wall untouched, so the limits of both sides have to be
// checked before the first cut is made.
TEST_F(WallCutterFixture, ARectangleWithACornerOutsideEitherSideIsRefused)
{
    struct Case {
        const char* name;
        bool lengthenPositiveStart; // the positive side reaches to x = -155 (a joint)
        osg::Vec3f a, b;            // wall frame
    };
    // The last case starts at x = -152: inside the lengthened positive side, which begins at -155,
    // but outside the negative one, which begins at -150. One side failing is enough to refuse.
    const Case cases[] = {
        {"a corner beyond the wall's end", false, {-160, 5, -30}, {50, 5, 30}},
        {"a corner above the top", false, {-50, 5, -30}, {50, 5, 75}},
        {"a corner below the bottom", false, {-50, 5, -70}, {50, 5, 30}},
        {"a corner beyond the negative side only", true, {-152, 5, -30}, {50, 5, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        if (c.lengthenPositiveStart)
            wall->LengthenSideSurfaces(1, {-155, 5, 0});
        // Taken after the lengthening, because the positive side is then no longer kWhole.
        const std::string positive = Layout(*wall, 1), negative = Layout(*wall, -1);
        const unsigned int drawables = wall->getNumDrawables();

        EXPECT_FALSE(
            CWallCutter::CutRectangleByWorldPoints(wall.get(), World(c.a.x(), c.a.y(), c.a.z()),
                                                   World(c.b.x(), c.b.y(), c.b.z()), group.get()));

        EXPECT_EQ(Layout(*wall, 1), positive);
        EXPECT_EQ(Layout(*wall, -1), negative);
        EXPECT_EQ(wall->getNumDrawables(), drawables);
        EXPECT_TRUE(FacesOfKind(*wall, 2).empty());
    }
}

// Unlike an opening, the rectangle's inside stays a plain face and turns grey, so it remains in
// the layout with a "*".
TEST_F(WallCutterFixture, RectanglesOnFacesSplitEveryPieceBetweenAtBothHeights)
{
    struct Case {
        const char* name;
        // Side mode 0 cuts just the side its point lies on, which is why a split through both
        // sides needs one point with y = 5 and another with y = -5.
        std::vector<osg::Vec3f> earlier; // vertical cuts made first, side mode 0 at the point
        int sideMode;
        const char* positive;
        const char* negative;
    };
    const char* const plain = "[-150,-50]x[-65,65] [-50,50]x[-65,-30] [-50,50]x[-30,30]* "
                              "[-50,50]x[30,65] [50,150]x[-65,65]";
    // With splits at -20, 0 and 20 the rectangle covers four columns of three pieces each; with
    // the two uncut ends that makes 14 pieces per side. The last case splits the negative side
    // alone, and the positive one must still come out as plain.
    const Case cases[] = {
        {"a whole side is cut at both edges and both heights", {}, 1, plain, plain},
        {"side mode 0 leaves the other side whole", {}, 0, plain, kWhole},
        {"a stretch already split on both sides",
         {{-20, 5, 0}, {0, 5, 0}, {20, 5, 0}, {-20, -5, 0}, {0, -5, 0}, {20, -5, 0}},
         1,
         "[-150,-50]x[-65,65] [-50,-20]x[-65,-30] [-50,-20]x[-30,30]* [-50,-20]x[30,65] "
         "[-20,0]x[-65,-30] [-20,0]x[-30,30]* [-20,0]x[30,65] [0,20]x[-65,-30] "
         "[0,20]x[-30,30]* [0,20]x[30,65] [20,50]x[-65,-30] [20,50]x[-30,30]* "
         "[20,50]x[30,65] [50,150]x[-65,65]",
         "[-150,-50]x[-65,65] [-50,-20]x[-65,-30] [-50,-20]x[-30,30]* [-50,-20]x[30,65] "
         "[-20,0]x[-65,-30] [-20,0]x[-30,30]* [-20,0]x[30,65] [0,20]x[-65,-30] "
         "[0,20]x[-30,30]* [0,20]x[30,65] [20,50]x[-65,-30] [20,50]x[-30,30]* "
         "[20,50]x[30,65] [50,150]x[-65,65]"},
        {"a stretch split on the other side only",
         {{0, -5, 0}},
         1,
         plain,
         "[-150,-50]x[-65,65] [-50,0]x[-65,-30] [-50,0]x[-30,30]* [-50,0]x[30,65] "
         "[0,50]x[-65,-30] [0,50]x[-30,30]* [0,50]x[30,65] [50,150]x[-65,65]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CWall> wall = Wall();
        for (const osg::Vec3f& p : c.earlier)
            ASSERT_TRUE(CWallCutter::CutWallVertically(wall.get(), p, 0, 0));
        CWallCutter::CutRectangleOnFaces(wall.get(), World(-50, 5, -30), World(50, 5, 30),
                                         c.sideMode, group.get());
        EXPECT_EQ(Layout(*wall, 1), c.positive);
        EXPECT_EQ(Layout(*wall, -1), c.negative);
        ExpectMapMatchesDrawables(*wall);
    }
}
