// The light map's texel grid: rasterising models, the result image and its fill.
#include <gtest/gtest.h>

#include "platform/Diagnostics.h"
#include "radiosity/scenegraph/LightMapedModel.h"
#include "radiosity/tests/unit/RadiosityTestSupport.h"
#include "radiosity/unwrap/LightMapInfo.h"

using namespace LumasolvSG;

// A texel starts as kEmpty with colour (0, 0, 0, 1), and the far corner is read to show that the
// last row and column got storage too. CopyFrom is checked by value, and += is then run on the
// copy, so a doubled channel proves both steps.
TEST(LightMapInfoTest, AllocateMakesNewTexels)
{
    LightMapInfo map;
    map.Allocate(128, 128);
    ASSERT_NE(map.ppdata, nullptr);
    EXPECT_EQ(map.width, 128);
    EXPECT_EQ(map.height, 128);
    const PerPixelData& t = map.ppdata[127][127];
    EXPECT_EQ(t.state, PerPixelData::kEmpty);
    EXPECT_EQ(t.color[0], 0.0f);
    EXPECT_EQ(t.color[3], 1.0f);

    LightMapInfo copy;
    // Green goes from 2 in the copy to 2 + 2 = 4 after +=. Alpha is summed like the other channels
    // and empty texels take part, which is why the untouched texel (0, 0) ends with alpha 1 + 1 =
    // 2.
    map.ppdata[3][4].color[1] = 2;
    copy.CopyFrom(map);
    EXPECT_EQ(copy.ppdata[3][4].color[1], 2.0f);
    copy += map;
    EXPECT_EQ(copy.ppdata[3][4].color[1], 4.0f);
    EXPECT_EQ(copy.ppdata[0][0].color[3], 2.0f);
}

// Three kinds of misuse each leave one diagnostic line, in call order: adding maps of different
// heights, indexing outside the grid, and asking a map without storage about a texel.
TEST(LightMapInfoTest, MisuseIsReportedAndHarmless)
{
    Platform::DiagCapture diag;
    LightMapInfo a, b;
    a.Allocate(4, 4);
    b.Allocate(4, 2);
    a += b;
    // Row 4 is one past the end of a 4-row map, so GetDataRef hands back texel (0, 0) and the
    // write of 9 lands there.
    a.GetDataRef(4, 0).color[0] = 9;
    EXPECT_EQ(a.ppdata[0][0].color[0], 9.0f);
    EXPECT_FALSE(LightMapInfo().IsPixellegal(0, 0));
    EXPECT_EQ(
        (std::vector<std::string>{"LightMapInfo::operator+=操作失败",
                                  "LightMapInfo::GetDataRef,参数越界", "IsPixellegal::!ppdata"}),
        diag.Lines());
    // Alpha still has its initial 1, so the refused addition left this texel alone.
    EXPECT_EQ(a.ppdata[2][2].color[3], 1.0f);
}

// The same two-texel map, one covered and one empty, goes through ToImage as bytes, as RGBA floats
// and as RGB floats. Colour channels are mapped by 1 - e^(-exposure * value), while alpha is
// copied without the curve.
TEST(LightMapInfoTest, ToImageToneMapsCoveredTexels)
{
    LightMapInfo map;
    map.Allocate(2, 1);
    map.ppdata[0][0] = PerPixelData();
    map.ppdata[0][0].state = PerPixelData::kComputed;
    map.ppdata[0][0].color[0] = 10;
    map.ppdata[0][0].color[1] = 0;
    map.ppdata[0][0].color[2] = 1000;
    // With exposure 0.1, red 10 gives 0.632 and byte 161, and blue 1000 saturates at 255. Alpha
    // 0.5 gives 127.5, which the added 0.5 rounds up to 128.
    map.ppdata[0][0].color[3] = 0.5f;
    SGImage image;
    ASSERT_EQ(image.allocate(2, 1, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0), S_OK);
    image.pixels[4] = 77; // the empty texel's pixel stays
    ASSERT_EQ(map.ToImage(0.1f, image), S_OK);
    EXPECT_EQ(image.pixels[0], 161); // 1 - e^-1
    EXPECT_EQ(image.pixels[1], 0);
    EXPECT_EQ(image.pixels[2], 255);
    EXPECT_EQ(image.pixels[3], 128);
    EXPECT_EQ(image.pixels[4], 77);
    delete[] image.pixels;

    SGImage floats;
    ASSERT_EQ(floats.allocate(2, 1, GL_RGBA, GL_RGBA, GL_FLOAT, 0), S_OK);
    ASSERT_EQ(map.ToImage(0.1f, floats), S_OK);
    EXPECT_NEAR(reinterpret_cast<float*>(floats.pixels)[0], 0.632f, 1e-3f);
    delete[] floats.pixels;

    // Three floats a pixel in an RGB float image: nothing is written past its pixels.
    std::vector<float> rgb(2 * 3 + 4, -7.0f);
    // The image is put together by hand around the vector's memory, so the vector owns the pixels
    // and no delete[] follows. Its four extra floats are sentinels: a write of four values for a
    // pixel would show up as a changed -7, in the next pixel or beyond the image.
    SGImage threeFloats;
    threeFloats.format = GL_RGB;
    threeFloats.type = GL_FLOAT;
    threeFloats.width = 2;
    threeFloats.height = 1;
    threeFloats.bytes_per_pixel = 12;
    threeFloats.pixels = reinterpret_cast<unsigned char*>(rgb.data());
    ASSERT_EQ(map.ToImage(0.1f, threeFloats), S_OK);
    EXPECT_NEAR(rgb[0], 0.632f, 1e-3f);
    EXPECT_NEAR(rgb[2], 1.0f, 1e-3f);
    EXPECT_EQ(rgb[3], -7.0f) << "the empty texel's pixel stays";
    for (std::size_t i = 6; i < rgb.size(); ++i)
        EXPECT_EQ(rgb[i], -7.0f) << "past the image, float " << i;

    // An image without pixels is refused even though the map itself has data.
    SGImage none;
    EXPECT_EQ(map.ToImage(0.1f, none), E_FAIL);
}

// Pixels of empty texels take the mean of their covered neighbours among the eight around them, or
// the fill colour when there are none.
TEST(LightMapInfoTest, FillImageFromCoveredNeighboursOrTheFillColour)
{
    // Row 0: covered 100, empty, covered 200; row 1: empty, empty, empty;
    // row 2 and 3 empty: (3, 0) has no covered neighbour.
    LightMapInfo map;
    map.Allocate(3, 4);
    map.ppdata[0][0].state = PerPixelData::kComputed;
    map.ppdata[0][2].state = PerPixelData::kComputed;
    SGImage image;
    ASSERT_EQ(image.allocate(3, 4, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0), S_OK);
    // Zeroing first means that any other value found later in an empty texel's pixel was written
    // by FillImage.
    std::memset(image.pixels, 0, static_cast<std::size_t>(image.ByteSize()));
    image.GetPixel(0, 0)[0] = 100;
    image.GetPixel(0, 2)[0] = 200;
    const float fill[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    ASSERT_EQ(map.FillImage(image, fill), S_OK);
    // Both covered texels touch (0, 1), so it gets (100 + 200) / 2 = 150. The pixel at (1, 0)
    // stays at 100 although (0, 1) beside it was filled with 150 just before, because filled
    // pixels don't count as covered.
    EXPECT_EQ(image.GetPixel(0, 1)[0], 150);
    EXPECT_EQ(image.GetPixel(1, 0)[0], 100); // its one covered neighbour
    EXPECT_EQ(image.GetPixel(0, 0)[0], 100); // covered: untouched
    const unsigned char* far = image.GetPixel(3, 0);
    // The fill colour is scaled by 255 and rounded: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(far[0], 51);
    EXPECT_EQ(far[1], 102);
    EXPECT_EQ(far[2], 153);
    EXPECT_EQ(far[3], 255);
    delete[] image.pixels;
}

// A texel is on a boundary when the darker value divided by the brighter one is at or below the
// threshold in some channel, here 0.5: 0.4 / 1 = 0.4 is, 0.4 / 0.6 = 0.67 is not.
TEST(LightMapInfoTest, ShadowBoundaryTable)
{
    struct Case {
        const char* name;
        float own, neighbour;
        short neighbourState;
        bool boundary;
    };
    const Case cases[] = {
        {"0.4 beside 1", 0.4f, 1.0f, PerPixelData::kComputed, true},
        {"0.4 beside 0.6", 0.4f, 0.6f, PerPixelData::kComputed, false},
        {"empty neighbour counts with its colour", 0.4f, 1.0f, PerPixelData::kEmpty, true},
        {"both black", 0.0f, 0.0f, PerPixelData::kComputed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightMapInfo map;
        map.Allocate(2, 1);
        // Alpha is 1 on both sides, a ratio of 1, so only the grey value v can decide the result.
        auto set = [](PerPixelData& t, float v, short state) {
            t.color[0] = t.color[1] = t.color[2] = v;
            t.color[3] = 1;
            t.state = state;
        };
        set(map.ppdata[0][0], c.own, PerPixelData::kComputed);
        set(map.ppdata[0][1], c.neighbour, c.neighbourState);
        EXPECT_EQ(map.IsShadowBoundary(0, 0, 0.5f), c.boundary);
    }
    LightMapInfo map;
    map.Allocate(1, 1);
    EXPECT_FALSE(map.IsShadowBoundary(0, 0, 0.5f)) << "an empty texel";
}

// The average counts kComputed and kToCompute texels alike. The later steps share the same map, so
// each expectation builds on the states and colours left by the one before.
TEST(LightMapInfoTest, AverageExposedOverCoveredTexelsAndOverNone)
{
    LightMapInfo map;
    map.Allocate(2, 2);
    // The nines show that a map with no covered texel really writes zeros to the output, alpha
    // included.
    float out[4] = {9, 9, 9, 9};
    map.AverageExposed(0.1f, out);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    map.ppdata[0][0].state = PerPixelData::kComputed;
    map.ppdata[0][0].color[0] = 10;
    map.ppdata[1][1].state = PerPixelData::kToCompute;
    map.AverageExposed(0.1f, out);
    // Exposure is applied before averaging: (0.632 + 0) / 2 = 0.316. Averaging first would give 1
    // - e^-0.5 = 0.393.
    EXPECT_NEAR(out[0], 0.316f, 1e-3f);
    EXPECT_EQ(out[3], 1.0f);

    const float add[4] = {1, 1, 1, 1};
    map.AddConstant(add);
    EXPECT_EQ(map.ppdata[0][1].color[0], 0.0f) << "empty texels get nothing";
    EXPECT_EQ(map.ppdata[1][1].color[0], 1.0f);
    map.ResetStates();
    // IsPixellegal accepts only kToCompute, so this passes only because ResetStates turned the
    // kComputed texel back.
    EXPECT_TRUE(map.IsPixellegal(0, 0));
    map.SetChannelA(0.25f);
    EXPECT_EQ(map.ppdata[0][1].color[3], 0.25f);
    EXPECT_EQ(map.ClearColour(), S_OK);
    EXPECT_EQ(map.ppdata[1][1].color[0], 0.0f);
}

// A point exactly on an edge counts as inside, so texel centres on an edge shared by two triangles
// are not lost. The tolerance moves each edge outwards: x = -0.01 passes with 0.02 because -0.01 +
// 0.02 is still on the inner side.
TEST(TexelInTriangleTest, EdgesAreInside)
{
    const float a[2] = {0, 0}, b[2] = {1, 0}, c[2] = {0, 1};
    struct Case {
        const char* name;
        float q[2];
        float tolerance;
        bool inside;
    };
    const Case cases[] = {{"centre", {0.2f, 0.2f}, 0, true},
                          {"on the slanted edge", {0.5f, 0.5f}, 0, true},
                          {"on the vertical edge", {0.0f, 0.5f}, 0, true},
                          {"outside", {0.6f, 0.6f}, 0, false},
                          {"outside within tolerance", {-0.01f, 0.5f}, 0.02f, true}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(TexelInTriangle(t.q, a, b, c, t.tolerance), t.inside);
    }
}

// Two triangles share the diagonal of the square and together cover all 16 texel centres, so no
// texel may stay empty.
TEST(BuildPerPixelDataTest, CoveredTexelsLearnPositionAndNormal)
{
    // A unit square in z = 0 facing +z, mapped onto the whole 4 x 4 map, under a move of
    // (10, 0, 0).
    ref_ptr<SGRenderable_Triangles> node =
        RadiosityTest::MakeTriangles({0, 0, 0, 1, 0, 0, 1, 1, 0, /**/ 1, 1, 0, 0, 1, 0, 0, 0, 0});
    node->m_normals = new float[18];
    for (int v = 0; v < 6; ++v) {
        node->m_normals[3 * v] = node->m_normals[3 * v + 1] = 0;
        node->m_normals[3 * v + 2] = 1;
    }
    LightMapedModel_LumasolvSG model(node.get(), SGMatrix::Translation(10, 0, 0), 1);
    model.AllocLightmapUVs(6);
    model.SetTriangleLightmapUVs(0, 0, 0, 1, 0, 1, 1);
    model.SetTriangleLightmapUVs(1, 1, 1, 0, 1, 0, 0);
    LightMapInfo map;
    map.Allocate(4, 4);
    ASSERT_EQ(model.buildPerPixelData(4, 4, map.ppdata, 0, 1.0f), S_OK);
    EXPECT_EQ(model.lightmapWidth, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(map.ppdata[r][c].state, PerPixelData::kToCompute);
    // Row 1, column 2 has its centre at u = 2.5 / 4 and v = 1.5 / 4, below the diagonal and so in
    // the first triangle. The move adds 10 to x, and the offset of 1 along +z sets the height.
    const PerPixelData& t = map.ppdata[1][2]; // centre (0.625, 0.375)
    EXPECT_NEAR(t.position[0], 10.625f, 1e-5f);
    EXPECT_NEAR(t.position[1], 0.375f, 1e-5f);
    EXPECT_NEAR(t.position[2], 1.0f, 1e-5f); // lifted along the normal
    EXPECT_NEAR(t.normal[2], 1.0f, 1e-5f);

    // The diagonal texels' centres lie on the shared edge: the later triangle claims them.
    node->m_normals[9 + 2] = node->m_normals[12 + 2] = node->m_normals[15 + 2] = -1;
    // A fresh grid drops the results of the first run, so the normals checked next come from this
    // one.
    map.Allocate(4, 4);
    ASSERT_EQ(model.buildPerPixelData(4, 4, map.ppdata, 0, 0.0f), S_OK);
    EXPECT_NEAR(map.ppdata[1][1].normal[2], -1.0f, 1e-5f);
    EXPECT_NEAR(map.ppdata[1][2].normal[2], 1.0f, 1e-5f);
}

// Each call gets one stage further: first there are no UVs, then UVs but no normals. A null texel
// array is reported too, yet returns S_OK.
TEST(BuildPerPixelDataTest, MissingDataStopsAtTheTriangle)
{
    Platform::DiagCapture diag;
    ref_ptr<SGRenderable_Triangles> node =
        RadiosityTest::MakeTriangles({0, 0, 0, 1, 0, 0, 1, 1, 0});
    LightMapedModel_LumasolvSG model(node.get(), SGMatrix(), 1);
    LightMapInfo map;
    map.Allocate(4, 4);
    EXPECT_EQ(model.buildPerPixelData(4, 4, map.ppdata, 0, 1), E_FAIL);
    model.AllocLightmapUVs(3);
    EXPECT_EQ(model.buildPerPixelData(4, 4, map.ppdata, 0, 1), E_FAIL);
    EXPECT_EQ(model.buildPerPixelData(4, 4, nullptr, 0, 1), S_OK);
    EXPECT_EQ((std::vector<std::string>{"buildPerPixelData::获得纹理坐标错误",
                                        "buildPerPixelData::getVertexNormal失败",
                                        "IsPixellegal::!per_pixel_data"}),
              diag.Lines());
}

// The comparison is strict, so a ratio equal to the threshold is not similar. A component that is
// zero in both colours is skipped instead of dividing 0 by 0.
TEST(ColoursSimilarTest, RatioOfEveryComponentAgainstTheThreshold)
{
    struct Case {
        const char* name;
        float a[4], b[4];
        bool similar;
    };
    const Case cases[] = {
        {"0.6 of the other", {0.6f, 1, 1, 1}, {1, 1, 1, 1}, true},
        {"exactly the threshold", {0.5f, 1, 1, 1}, {1, 1, 1, 1}, false},
        {"black against black", {0, 0, 0, 0}, {0, 0, 0, 0}, true},
        {"black against light", {0, 1, 1, 1}, {0.1f, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColoursSimilar(c.a, c.b, 0.5f), c.similar);
    }
    const float x[4] = {1, 1, 1, 1}, y[4] = {0.9f, 1, 1, 1}, z[4] = {0.3f, 1, 1, 1};
    EXPECT_TRUE(ColoursSimilar4(x, y, x, y, 0.5f));
    // One odd colour is enough to fail: z against x is 0.3, and against y 0.3 / 0.9 = 0.33, both
    // under 0.5.
    EXPECT_FALSE(ColoursSimilar4(x, y, x, z, 0.5f));
}
