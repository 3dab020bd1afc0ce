// Light-map charts and their packing into one map.
#include <gtest/gtest.h>

#include "platform/Diagnostics.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"
#include "radiosity/unwrap/UVPacker.h"

using namespace LumasolvSG;
using RadiosityTest::MakeTriangles;

namespace {

// A model over its own triangle node, with the light-map channel at unit 1.
struct ModelFixture {
    // Without a world matrix the model stays at the identity, so expected chart sizes can be read
    // straight from the corner coordinates.
    explicit ModelFixture(const std::vector<float>& corners, const SGMatrix& world = SGMatrix())
        : node(MakeTriangles(corners)), model(node.get(), world, 1)
    {
    }
    // Declared before the model on purpose of order: members are built top down and destroyed
    // bottom up, so the node exists before the model takes its pointer and is still there when the
    // model goes.
    ref_ptr<SGRenderable_Triangles> node;
    LightMapedModel_LumasolvSG model;
};

} // namespace

TEST(UnwrapTest, ChartFactorFollowsTheTriangleCount)
{
    struct Case {
        const char* name;
        int triangles;
        float factor;
    };
    // The cases fit the count divided by 100 and held between 0.5 and 2: 150 gives 1.5, while 30
    // is raised from 0.3 and 400 lowered from 4.
    const Case cases[] = {{"30 triangles", 30, 0.5f},
                          {"150 triangles", 150, 1.5f},
                          {"400 triangles", 400, 2.0f},
                          {"100 triangles", 100, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nine zeros per triangle are enough, because the factor comes from the count and not from
        // the shape.
        ModelFixture f(std::vector<float>(static_cast<std::size_t>(9 * c.triangles), 0.0f));
        CModelUnwraper_Box unwraper(&f.model, 0.785f);
        EXPECT_FLOAT_EQ(unwraper.chartFactor, c.factor);
    }
}

TEST(UnwrapTest, CubeMakesSixSquareChartsOfTwoTriangles)
{
    ModelFixture f(RadiosityTest::CubeCorners(10));
    ref_ptr<CModelUnwraper_Box> unwraper = new CModelUnwraper_Box(&f.model, 0.785f);
    ASSERT_EQ(unwraper->Unwrap(), S_OK);
    EXPECT_FLOAT_EQ(unwraper->chartFactor, 0.5f);
    ASSERT_EQ(unwraper->charts.size(), 6u);
    for (const auto& chart : unwraper->charts) {
        EXPECT_EQ(chart->triangles.size(), 2u);
        // The area stays in world units, two triangles of 50 each, although the chart's box is
        // scaled to 5 x 5 = 25.
        EXPECT_FLOAT_EQ(chart->area, 100.0f);
        // A 10 x 10 face, scaled by the chart factor.
        EXPECT_NEAR(chart->boundsMax[0] - chart->boundsMin[0], 5.0f, 1e-4f);
        EXPECT_NEAR(chart->boundsMax[1] - chart->boundsMin[1], 5.0f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(unwraper->totalArea, 600.0f);
}

TEST(UnwrapTest, AdjacencyTests)
{
    auto tri = [](std::vector<float> c) {
        ref_ptr<TRIANGLE_INDEX> t = new TRIANGLE_INDEX;
        std::memcpy(t->corners, c.data(), sizeof t->corners);
        t->cornersRead = 1;
        // The normal is set by hand to +z whatever the winding, so the answers depend on the edges
        // alone until the last check turns one normal.
        t->normal[2] = 1;
        return t;
    };
    auto a = tri({0, 0, 0, 1, 0, 0, 0, 1, 0});
    auto reversed = tri({1, 0, 0, 0, 0, 0, 0, -1, 0}); // shares 1 -> 0 reversed
    auto sameWay = tri({0, 0, 0, 1, 0, 0, 0, -1, 0});  // shares 0 -> 1 the same way
    auto corner = tri({0, 0, 0, -1, 0, 0, -1, -1, 0}); // only (0, 0, 0), edge along x
    auto skew = tri({0, 0, 0, -1, -2, 0, -2, -1, 0});  // only (0, 0, 0), no parallel edge
    // Two triangles wound the same way run along their common edge in opposite directions. The
    // same direction in both, as in the next check, means that one of them is flipped.
    EXPECT_TRUE(ShareReversedEdge(*a, *reversed));
    EXPECT_FALSE(ShareReversedEdge(*a, *sameWay));
    EXPECT_FALSE(ShareReversedEdge(*a, *corner));
    // The edges to (1, 0, 0) and (-1, 0, 0) point opposite ways from the shared vertex, and that
    // still counts as parallel.
    EXPECT_TRUE(ShareVertexWithParallelEdges(*a, *corner));
    // The sides facing the shared vertex both run along (-1, 1, 0), yet the answer is false: only
    // edges that meet at the shared vertex are compared.
    EXPECT_FALSE(ShareVertexWithParallelEdges(*a, *skew));
    corner->normal[2] = 0;
    corner->normal[0] = 1;
    EXPECT_FALSE(ShareVertexWithParallelEdges(*a, *corner)) << "dominant axes differ";
}

TEST(PackTreeTest, ResetReservesTheCornerAndInsertsFillFromIt)
{
    PackTreeNode root;
    root.Reset(64);
    const float texel = 1.0f / 64;
    // The reserved 2 x 2 texels leave a strip to their right and the square above.
    ASSERT_TRUE(root.left && root.right);
    // In a map of 64 the strip covers x from 2/64 to the right and y below 2/64; the region above
    // starts at y = 2/64.
    EXPECT_FLOAT_EQ(root.left->x0, 2 * texel);
    EXPECT_FLOAT_EQ(root.left->y1, 2 * texel);
    EXPECT_FLOAT_EQ(root.right->y0, 2 * texel);

    float pos[2];
    // Starts at a value that Insert does not give, so the 0 checked later must have been written
    // by it.
    int turned = -1;
    // A wide cell does not fit the strip beside the reserved corner: it goes above.
    ASSERT_EQ(root.Insert(0.5f, 0.25f, pos, turned), S_OK);
    EXPECT_FLOAT_EQ(pos[0], 0.0f);
    EXPECT_FLOAT_EQ(pos[1], 2 * texel);
    EXPECT_EQ(turned, 0);
    // A small one fits the strip beside the corner.
    ASSERT_EQ(root.Insert(texel, texel, pos, turned), S_OK);
    EXPECT_FLOAT_EQ(pos[0], 2 * texel);
    EXPECT_FLOAT_EQ(pos[1], 0.0f);
}

TEST(PackTreeTest, ACellThatFitsOnlyTurnedIsTurned)
{
    PackTreeNode root;
    // Set by hand without Reset, so the root has no reserved corner and offers its whole 1 x 0.5
    // area.
    root.x1 = 1.0f;
    root.y1 = 0.5f;
    float pos[2];
    int turned = 0;
    // At a height of 0.75 the cell is too tall for 0.5. Turned it measures 0.75 x 0.25 and fits.
    ASSERT_EQ(root.Insert(0.25f, 0.75f, pos, turned), S_OK);
    EXPECT_EQ(turned, 1);
    // The turned cell is 0.75 wide: the strip right of it is what is left.
    EXPECT_FLOAT_EQ(root.left->x0, 0.75f);
    // A side of 2.0 exceeds both sides of the root, so turning does not help and the insertion
    // fails.
    EXPECT_EQ(root.Insert(2.0f, 0.1f, pos, turned), E_FAIL);
}

TEST(UVPackerTest, ZeroSizeFallsBackToFour)
{
    // Must be in place before the packer is built, because the constructor itself reports the zero
    // size.
    Platform::DiagCapture diag;
    ModelFixture f(RadiosityTest::CubeCorners(1));
    const float extent[3] = {20, 20, 20};
    CUVPacker packer({&f.model}, 0, extent, 0, 4, 1, 0.5f, 0.785f);
    EXPECT_EQ(packer.lightmapsize, 4);
    ASSERT_FALSE(diag.Lines().empty());
    EXPECT_EQ(diag.Lines()[0], "CUVPacker::CUVPacker(int lightmapsize为0");
}

TEST(UVPackerTest, PacksChartsApartAndClearOfTheReservedCorner)
{
    Platform::DiagCapture diag;
    Lumasolv::InstallPlatformHost();
    ModelFixture cube(RadiosityTest::CubeCorners(10));
    // Moved 100 units away, so the floor shares no corner with the cube and its flat grid forms
    // one chart of its own.
    ModelFixture floor(RadiosityTest::GridCorners(4, 5.0f), SGMatrix::Translation(100, 0, 0));
    const int size = 128;
    const float extent[3] = {20, 20, 20};
    CUVPacker packer({&cube.model, &floor.model}, size, extent, 0, 4, 1, 0.5f, 0.785f);
    float density = 0;
    ASSERT_EQ(packer.Pack(&density), S_OK);
    // The first scale asks for four times the map.
    EXPECT_GE(packer.retries, 1);
    EXPECT_GT(density, 0.0f);
    EXPECT_EQ(diag.Lines().front(), "pack开始");
    EXPECT_EQ(diag.Lines().back().rfind("pack完成,耗时: ", 0), 0u);

    // Coordinates run from 0 to 1, so two texels of the 128 are 2 / 128 and the margin of four
    // texels is 0.03125.
    const float corner = 2.0f / size;
    const float margin = 4.0f / size;
    // Six charts from the faces of the cube and one from the floor.
    ASSERT_EQ(packer.charts.size(), 7u);
    for (std::size_t i = 0; i < packer.charts.size(); ++i) {
        const auto& a = *packer.charts[i];
        ASSERT_FALSE(a.collapsed);
        EXPECT_GE(a.boundsMin[0], 0.0f);
        EXPECT_GE(a.boundsMin[1], 0.0f);
        EXPECT_LE(a.boundsMax[0], 1.0f);
        EXPECT_LE(a.boundsMax[1], 1.0f);
        // Both coordinates must lie inside for a clash: a chart may use the strip beside the
        // reserved texels or the space above them.
        EXPECT_FALSE(a.boundsMin[0] < corner && a.boundsMin[1] < corner)
            << "chart " << i << " in the reserved texels";
        for (std::size_t j = i + 1; j < packer.charts.size(); ++j) {
            const auto& b = *packer.charts[j];
            // A gap of the full margin along one axis is enough, on either side. The 1e-5 absorbs
            // float rounding where two charts sit exactly one margin apart.
            const bool apart = a.boundsMax[0] + margin <= b.boundsMin[0] + 1e-5f ||
                               b.boundsMax[0] + margin <= a.boundsMin[0] + 1e-5f ||
                               a.boundsMax[1] + margin <= b.boundsMin[1] + 1e-5f ||
                               b.boundsMax[1] + margin <= a.boundsMin[1] + 1e-5f;
            EXPECT_TRUE(apart) << "charts " << i << " and " << j << " overlap";
        }
    }
    // The UVs reached the models: the floor's first corner sits at its chart's corner.
    float uvs[3][2];
    ASSERT_EQ(floor.model.GetTriangleLightmapUVs(0, uvs), S_OK);
    EXPECT_GT(uvs[0][0] + uvs[1][0] + uvs[2][0], 0.0f);
}

TEST(UVPackerTest, ATinyChartCollapsesOntoTheOrigin)
{
    ModelFixture big(RadiosityTest::GridCorners(1, 100.0f));
    // A sliver far from the big square: 1e-4 of its area.
    ModelFixture tiny({0, 0, 5, 0.01f, 0, 5, 0, 0.01f, 5}, SGMatrix::Translation(500, 0, 0));
    const float extent[3] = {20, 20, 20};
    CUVPacker packer({&big.model, &tiny.model}, 64, extent, 0, 4, 1, 0.5f, 0.785f);
    ASSERT_EQ(packer.Pack(), S_OK);
    float uvs[3][2];
    ASSERT_EQ(tiny.model.GetTriangleLightmapUVs(0, uvs), S_OK);
    // All three corners are exactly 0. That point lies in the texels that the packing tree
    // reserves, so the collapsed triangle does not fall on another chart.
    for (auto& uv : uvs) {
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.0f);
    }
    ASSERT_EQ(big.model.GetTriangleLightmapUVs(0, uvs), S_OK);
    // The large chart keeps real coordinates: its second corner is not at the origin.
    EXPECT_GT(uvs[1][0] + uvs[1][1], 0.0f);
}

TEST(UVPackerTest, AModelWithoutCornersPacksTheOthers)
{
    Platform::DiagCapture diag;
    ModelFixture good(RadiosityTest::CubeCorners(10));
    ModelFixture bad(RadiosityTest::CubeCorners(10));
    delete[] bad.node->m_vertices;
    // Cleared after the delete so that the node no longer points at freed memory. The model reads
    // its corners through the node and from here on finds none.
    bad.node->m_vertices = nullptr;
    const float extent[3] = {20, 20, 20};
    // The broken model comes first, so a packer that stopped at its failure would never reach the
    // good one.
    CUVPacker packer({&bad.model, &good.model}, 64, extent, 0, 4, 1, 0.5f, 0.785f);
    ASSERT_EQ(packer.Pack(), S_OK);
    const auto lines = diag.Lines();
    // The failure appears as a diagnostic line while Pack itself still answers S_OK, so the return
    // value does not say that a model was left out.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "pack():ConvertWorldToUv失败"), lines.end());
    float uvs[3][2];
    ASSERT_EQ(good.model.GetTriangleLightmapUVs(0, uvs), S_OK);
    EXPECT_GT(uvs[0][0] + uvs[0][1], 0.0f);
}

TEST(UnwrapTest, ChartsTurnToTheirTightestBox)
{
    // A square standing on its corner: its box is twice its area until it is turned by
    // 45 degrees.
    std::vector<UVPoint> diamond = {{0, -1}, {1, 0}, {0, 1}, {0, 1}, {-1, 0}, {0, -1}};
    CModelUnwraper::RotateChartToMinimalBox(diamond);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const UVPoint& p : diamond) {
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
    }
    // After the turn the box equals the square itself, 1.414 x 1.414 = 2. Only the box area is
    // checked, so a result turned by a further 90 degrees would pass as well.
    EXPECT_NEAR((hi[0] - lo[0]) * (hi[1] - lo[1]), 2.0f, 1e-4f);

    // A chart that fills most of its box stays as it is.
    std::vector<UVPoint> square = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    const std::vector<UVPoint> before = square;
    CModelUnwraper::RotateChartToMinimalBox(square);
    for (std::size_t i = 0; i < square.size(); ++i) {
        // Compared exactly, without a tolerance: the points must be left alone, not put through a
        // rotation that could change them by rounding.
        EXPECT_EQ(square[i].x, before[i].x);
        EXPECT_EQ(square[i].y, before[i].y);
    }
}
