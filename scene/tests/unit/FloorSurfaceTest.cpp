// Floor and ceiling faces: the outline, grey and coloured looks, cache pictures sized in
// plan units, the pattern's turn, the download wait and the area in square metres.
#include "scene/rooms/FloorSurface.h"

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/TexMat>
#include <osg/Texture2D>

#include "ModelCacheTestSupport.h"
#include "platform/Diagnostics.h"
#include "scene/furniture/DownloadFinished.h"

using namespace RENDERENGINE;

namespace {

// Puts a floor face through its outline, look and area calls and reads the outcome back from its
// OSG state: vertices, texture, texture matrix and material. The fixture writes cache pictures of
// known sizes and puts a fake queue in place of downloads, so a missing picture shows up as a
// queued request naming the face. Tests that complete a download pass the finished record on to
// the render-thread half, or call the posting half for requests that were detached. A face is
// reset and given its outline before a look is applied, because texture coordinates are computed
// from its vertices.
osg::ref_ptr<osg::Vec3Array> Points(std::initializer_list<osg::Vec3f> points)
{
    return new osg::Vec3Array(points.begin(), points.end());
}

// Cache ids of these tests (in the test process's own cache folder).
const int kWide = ModelCacheTest::TestId(30);    // 256 x 128 pixels
const int kSquare = ModelCacheTest::TestId(31);  // 32 x 32
const int kBroken = ModelCacheTest::TestId(32);  // not a picture
const int kMissing = ModelCacheTest::TestId(33); // never written (until a test lets it arrive)

// The corners run counterclockwise from the lower left, an order the texture coordinate checks
// rely on. Their height of 7 differs from the face height and has to be replaced by z.
osg::ref_ptr<CFloorSurface> SquareFace(float size, float z = 0.0f)
{
    osg::ref_ptr<CFloorSurface> face = new CFloorSurface;
    face->Reset();
    osg::ref_ptr<osg::Vec3Array> outline =
        Points({{0, 0, 7}, {size, 0, 7}, {size, size, 7}, {0, size, 7}});
    face->SetOutline(outline.get(), z);
    return face;
}

// A mode that was never set reads as INHERIT, which does not contain the ON bit, so such a face
// counts as untextured.
bool TextureOn(const osg::Geometry& face)
{
    return face.getStateSet()->getTextureMode(0, GL_TEXTURE_2D) & osg::StateAttribute::ON;
}

// The test pictures are 256, 32 and 48 pixels wide, so the width tells which one is shown. Zero
// stands for a missing texture as well as for a texture without an image.
int PictureWidth(const CFloorSurface& face)
{
    const osg::Texture2D* texture = face.GetTexture();
    return texture && texture->getImage() ? texture->getImage()->s() : 0;
}

// Nothing is checked here: the face must already have coordinates on unit 0, and i must be below
// its vertex count.
osg::Vec2 CoordAt(const CFloorSurface& face, unsigned int i)
{
    return (*static_cast<const osg::Vec2Array*>(face.getTexCoordArray(0)))[i];
}

const osg::TexMat* TexMatOf(const CFloorSurface& face)
{
    return dynamic_cast<const osg::TexMat*>(
        face.getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXMAT));
}

void ExpectMatrixNear(const osg::Matrix& actual, const osg::Matrix& expected, const char* name)
{
    // A tolerance is needed because a quarter turn computed in floating point leaves tiny
    // remainders where the exact matrix has zeros.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), 1e-9) << name << " (" << r << "," << c << ")";
}

class FloorSurfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The picture shown while a download is pending has to be in place before a test asks for
        // a missing one.
        ModelCacheTest::EnsureDownloadPicture();
        files.AddPicture(kWide, 256, 128);
        files.AddPicture(kSquare, 32, 32);
        files.AddBroken(kBroken, "png");
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

TEST_F(FloorSurfaceTest, TheOutlineTakesTheFaceHeightAndIsOnePolygon)
{
    // Three different heights, so a face that took over one of them or left them alone would be
    // noticed.
    osg::ref_ptr<osg::Vec3Array> outline = Points({{0, 0, 3}, {10, 0, 4}, {10, 10, 5}});
    osg::ref_ptr<CFloorSurface> face = new CFloorSurface;
    face->Reset();
    face->SetOutline(outline.get(), 130.0f);
    for (const osg::Vec3& vertex : *outline)
        EXPECT_EQ(vertex.z(), 130.0f); // the caller's array is changed too
    const auto* vertices = static_cast<const osg::Vec3Array*>(face->getVertexArray());
    ASSERT_EQ(vertices->size(), 3u);
    EXPECT_EQ((*vertices)[2], osg::Vec3(10, 10, 130));
    const auto* polygon = dynamic_cast<const osg::DrawArrays*>(face->getPrimitiveSet(0));
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->getMode(), GLenum(GL_POLYGON));
    EXPECT_EQ(polygon->getCount(), 3);
}

TEST_F(FloorSurfaceTest, MaterialZeroIsGreyAndUntextured)
{
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    // A picture is applied first, so the check after material 0 shows that texturing was switched
    // off, not that it had never been on.
    face->ModifyTexture(kSquare, 0);
    ASSERT_TRUE(TextureOn(*face));
    face->ModifyTexture(0, 3);
    EXPECT_FALSE(TextureOn(*face));
    const float grey = 128.0f / 255.0f;
    EXPECT_EQ(face->GetMaterial()->getDiffuse(osg::Material::FRONT),
              osg::Vec4(grey, grey, grey, 1.0f));
    face->SetColor(0x00FF8000); // packed: red 0x00, green 0x80, blue 0xFF
    EXPECT_EQ(face->GetMaterial()->getDiffuse(osg::Material::FRONT),
              osg::Vec4(0.0f, 128.0f / 255.0f, 1.0f, 1.0f));
    // Neither a cached picture, nor material 0, nor a plain colour may ask for a download.
    EXPECT_TRUE(downloads.queue.empty());
}

TEST_F(FloorSurfaceTest, OnePicturePixelCoversAFifthOfAUnitFromTheLowerLeftCorner)
{
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    face->ModifyTexture(kWide, 0);
    EXPECT_EQ(PictureWidth(*face), 256);
    // 256 x 128 pixels are 51.2 x 25.6 units: 1.953125 and 3.90625 repeats on 100 x 100.
    const osg::Vec2 expected[4] = {{0, 0}, {1.953125f, 0}, {1.953125f, 3.90625f}, {0, 3.90625f}};
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_NEAR(CoordAt(*face, i).x(), expected[i].x(), 1e-5f) << i;
        EXPECT_NEAR(CoordAt(*face, i).y(), expected[i].y(), 1e-5f) << i;
    }
    // Position within the box times the repeats: (30 - 10) / 40 * 2 = 1 and (70 - 20) / 100 * 4 =
    // 2.
    EXPECT_EQ(CFloorSurface::ComputeTexCoord({30, 70, 0}, {10, 20, 0}, {50, 120, 0}, 2, 4),
              osg::Vec2f(1.0f, 2.0f));
}

TEST_F(FloorSurfaceTest, TheTurnCodeTurnsThePatternAndMinusOneKeepsIt)
{
    // Read from left to right: scale to pixels, turn, scale back. Turning the unscaled coordinates
    // would distort a picture that is not square. For the s axis, (1, 0) becomes (256, 0), then
    // (0, 256), then (0, 2).
    const osg::Matrix quarterTurn = osg::Matrix::scale(256, 128, 1) *
                                    osg::Matrix::rotate(osg::PI_2, 0, 0, 1) *
                                    osg::Matrix::scale(1.0 / 256, 1.0 / 128, 1);
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    face->ModifyTexture(kWide, 2);
    ASSERT_TRUE(TexMatOf(*face));
    ExpectMatrixNear(TexMatOf(*face)->getMatrix(), quarterTurn, "code 2");
    // A 90-degree turn maps the texture's s axis onto t, in pixel proportions.
    const osg::Vec3d s = osg::Vec3d(1, 0, 0) * TexMatOf(*face)->getMatrix();
    EXPECT_NEAR(s.x(), 0.0, 1e-9);
    EXPECT_NEAR(s.y(), 2.0, 1e-9);

    // Codes -1 and 0 are different requests: the first keeps the quarter turn, the second resets
    // it to none.
    face->ModifyTexture(kWide, -1);
    ExpectMatrixNear(TexMatOf(*face)->getMatrix(), quarterTurn, "then -1");
    face->ModifyTexture(kWide, 0);
    ExpectMatrixNear(TexMatOf(*face)->getMatrix(), osg::Matrix::identity(), "then 0");
}

TEST_F(FloorSurfaceTest, AnUnreadablePictureIsLoggedAndChangesNothing)
{
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    // Gives the face a picture and a turn to lose, so that the failed call below has something to
    // leave unchanged.
    face->ModifyTexture(kSquare, 1);
    const osg::Matrix turned = TexMatOf(*face)->getMatrix();
    Platform::DiagCapture diag;
    // Its turn code differs from the current one, so a turn applied before the picture proved
    // unreadable would show in the matrix.
    face->ModifyTexture(kBroken, 3);
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{"读入位图错误！"});
    EXPECT_EQ(PictureWidth(*face), 32);
    EXPECT_EQ(TexMatOf(*face)->getMatrix(), turned);
    // The broken file exists in the cache, and an existing file is not requested again.
    EXPECT_TRUE(downloads.queue.empty());
}

TEST_F(FloorSurfaceTest, AMissingPictureShowsTheDownloadPictureUntilItArrives)
{
    osg::ref_ptr<osg::Geode> room = new osg::Geode;
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    // The face needs a parent, because the render-thread half refuses a geometry that is not in
    // the scene.
    room->addDrawable(face.get());
    face->ModifyTexture(kMissing, 2);
    ASSERT_EQ(downloads.queue.size(), 1u);
    EXPECT_EQ(downloads.queue[0].modelId, kMissing);
    EXPECT_EQ(downloads.queue[0].fileType, 1);
    EXPECT_EQ(downloads.WaitingAt(0), face.get());
    EXPECT_TRUE(TextureOn(*face));
    EXPECT_EQ(PictureWidth(*face), ModelCacheTest::DownloadPictureWidth());

    const osg::Matrix turned = TexMatOf(*face)->getMatrix();
    // Written before the record is executed, since the handler checks that the file exists before
    // it swaps the picture.
    files.AddPicture(kMissing, 48, 24);
    Platform::DiagCapture diag;
    ExecuteDownloadFinished(*downloads.FinishFront());
    EXPECT_TRUE(diag.Lines().empty());
    EXPECT_EQ(PictureWidth(*face), 48);
    EXPECT_EQ(TexMatOf(*face)->getMatrix(), turned); // the turn stays as it was
    EXPECT_TRUE(downloads.queue.empty());            // the arrived file asks for nothing more
}

// A face given another look while its picture downloads must not take the old picture
// when that file arrives later.
TEST_F(FloorSurfaceTest, ANewerLookEndsTheWaitForAnOlderPicture)
{
    struct Case {
        const char* name;
        void (*change)(CFloorSurface&);
        int pictureWidth; // after the change; 0 none
    };
    const Case cases[] = {
        {"another cached picture", [](CFloorSurface& f) { f.ModifyTexture(kSquare, 0); }, 32},
        {"a colour", [](CFloorSurface& f) { f.SetColor(0x0000FF); }, 0},
        {"no material", [](CFloorSurface& f) { f.ModifyTexture(0, 0); }, 0},
    };
    for (const Case& c : cases) {
        downloads.queue.clear();
        osg::ref_ptr<osg::Geode> room = new osg::Geode;
        osg::ref_ptr<CFloorSurface> face = SquareFace(100);
        room->addDrawable(face.get());
        face->ModifyTexture(kMissing, 0);
        ASSERT_EQ(downloads.queue.size(), 1u) << c.name;
        c.change(*face);
        // The face is still alive here, so the empty pointer comes from the change of look and not
        // from the object being freed.
        EXPECT_EQ(downloads.WaitingAt(0), nullptr) << c.name;
        EXPECT_EQ(PictureWidth(*face), c.pictureWidth) << c.name;

        Platform::DiagCapture diag;
        PostDownloadFinished(); // the download thread drops the detached request
        EXPECT_EQ(diag.Lines(), std::vector<std::string>{"pvoid 0"}) << c.name;
        // Checked again after the old download has finished, which is the moment when an outdated
        // picture would otherwise appear.
        EXPECT_EQ(PictureWidth(*face), c.pictureWidth) << c.name;
    }
}

TEST_F(FloorSurfaceTest, AskingAgainWhileWaitingLeavesOneRequestWaiting)
{
    osg::ref_ptr<CFloorSurface> face = SquareFace(100);
    face->ModifyTexture(kMissing, 0);
    face->ModifyTexture(kMissing, 2); // the texture-turn command while it downloads
    // The first request stays queued but no longer names the face, so the face is updated once, by
    // the newer request.
    ASSERT_EQ(downloads.queue.size(), 2u);
    EXPECT_EQ(downloads.WaitingAt(0), nullptr);
    EXPECT_EQ(downloads.WaitingAt(1), face.get());
}

TEST_F(FloorSurfaceTest, AreaIsInSquareMetresAboveOneSquareUnit)
{
    struct Case {
        const char* name;
        float side;
        bool counted;
        float squareMetres;
    };
    // A square unit is 0.0004 square metres, so 50 x 50 = 2500 units make 1. The limit is strict:
    // exactly 1 square unit is not counted, while 1.01 x 1.01 = 1.0201 is, giving about 0.000408.
    const Case cases[] = {
        {"50 x 50 units", 50.0f, true, 1.0f},
        {"1 square unit", 1.0f, false, 0.0f},
        {"a little more than 1", 1.01f, true, 1.01f * 1.01f * 0.0004f},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CFloorSurface> face = SquareFace(c.side, 130.0f);
        // Starts at -1 so that the expected 0 proves the result is written even when the function
        // returns false.
        float area = -1.0f;
        EXPECT_EQ(face->GetAreaInSquareMeters(area), c.counted) << c.name;
        EXPECT_NEAR(area, c.squareMetres, 1e-6f) << c.name;
    }
    osg::ref_ptr<CFloorSurface> empty = new CFloorSurface;
    empty->Reset();
    float area = -1.0f;
    EXPECT_FALSE(empty->GetAreaInSquareMeters(area));
    EXPECT_EQ(area, 0.0f);
    empty->ModifyTexture(kSquare, 0); // no vertices: no coordinates to compute
    EXPECT_EQ(PictureWidth(*empty), 32);
}

} // namespace
