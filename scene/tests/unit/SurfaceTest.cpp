// Faces: packed colours, the look switches, texture coordinates and areas; wall faces:
// cache pictures, the download placeholder, projected coordinates, normals.
#include "scene/objects/Surface.h"
#include "scene/walls/WallSurface.h"

#include <gtest/gtest.h>

#include <osg/Material>
#include <osg/TexMat>
#include <osg/Texture2D>

#include "platform/Diagnostics.h"
#include "WallTestSupport.h"

using namespace RENDERENGINE;

namespace {

// The callers pass the result on with .get() from a temporary, which lives to the end of that
// statement; a face that keeps the array must hold its own reference.
osg::ref_ptr<osg::Vec3Array> Points(std::initializer_list<osg::Vec3f> points)
{
    return new osg::Vec3Array(points.begin(), points.end());
}

// Tests the ON bit alone, since a mode value can also carry override or protected flags. A mode
// that was never set reads as INHERIT, which lacks this bit and so counts as off.
bool TextureOn(const osg::Geometry& face)
{
    return face.getStateSet()->getTextureMode(0, GL_TEXTURE_2D) & osg::StateAttribute::ON;
}

osg::Vec4 Diffuse(const CSurface& face)
{
    return face.GetMaterial()->getDiffuse(osg::Material::FRONT);
}

} // namespace

TEST(Surface, PackedColoursReadLowByteAsRedAndIgnoreTheTopByte)
{
    struct Case {
        const char* name;
        // Signed, so a value with its top byte set is negative and needs the explicit cast; a
        // braced initializer refuses the narrowing.
        int packed;
        osg::Vec4 rgba;
    } cases[] = {
        {"red", 0x000000FF, {1, 0, 0, 1}},
        {"blue", 0x00FF0000, {0, 0, 1, 1}},
        {"top byte ignored", static_cast<int>(0xFF00FF00u), {0, 1, 0, 1}},
    };
    // For 0xFF00FF00 the low byte 00 gives red 0, the next byte FF gives green 1, the third byte
    // 00 gives blue 0, and the top FF is dropped. Alpha is 1 in each case.
    for (const Case& c : cases)
        EXPECT_EQ(IntToColor(c.packed), c.rgba) << c.name;
}

TEST(Surface, VerticesMakeOneTextureCoordinateEachAndNeverFewer)
{
    osg::ref_ptr<CSurface> face = new CSurface;
    face->Reset();
    face->SetVertices(Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).get(), GL_POLYGON);
    auto* coords = dynamic_cast<osg::Vec2Array*>(face->getTexCoordArray(0));
    ASSERT_TRUE(coords);
    EXPECT_EQ(coords->size(), 4u);
    for (const osg::Vec2f& c : *coords)
        EXPECT_EQ(c, osg::Vec2f(0, 0));
    // SetVertices also makes the primitive, with the mode passed in and a count equal to the
    // number of vertices.
    auto* primitive = dynamic_cast<osg::DrawArrays*>(face->getPrimitiveSet(0));
    EXPECT_EQ(primitive->getMode(), GLenum(GL_POLYGON));
    EXPECT_EQ(primitive->getCount(), 4);

    // After a Reset the coordinates shrink to one entry; new vertices must not be drawn
    // with a coordinate array shorter than themselves.
    face->Reset();
    face->SetVertices(Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}}).get(),
                      GL_POLYGON);
    // More coordinates than vertices would be harmless, hence at least five and not exactly five;
    // with fewer, drawing would read past the end of the array.
    EXPECT_GE(face->getTexCoordArray(0)->getNumElements(), 5u);
}

TEST(Surface, ATextureIsShownOverWhiteAndANullPictureChangesNothing)
{
    osg::ref_ptr<CSurface> face = new CSurface;
    face->Reset();
    EXPECT_FALSE(TextureOn(*face));
    // Red is set first so that the null picture has a colour it could wrongly overwrite with
    // white.
    face->SetColor(osg::Vec4(1, 0, 0, 1));
    face->SetImage(nullptr);
    EXPECT_EQ(Diffuse(*face), osg::Vec4(1, 0, 0, 1));
    EXPECT_FALSE(TextureOn(*face));

    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    face->SetImage(image.get());
    // The material turns white because a texture is by default multiplied with the lit colour; the
    // earlier red would tint the picture.
    EXPECT_EQ(Diffuse(*face), osg::Vec4(1, 1, 1, 1));
    EXPECT_TRUE(TextureOn(*face));
    EXPECT_EQ(face->GetTexture()->getImage(), image.get());

    // A colour ends the picture completely: the mode goes off and the texture lets go of its
    // image.
    face->SetColor(osg::Vec4(0, 1, 0, 1));
    EXPECT_FALSE(TextureOn(*face));
    EXPECT_EQ(face->GetTexture()->getImage(), nullptr);
}

// The plane number picks the two coordinates that are measured: 2 takes x and z, 0 takes x and y.
// The rectangles give 100 x 130 = 13000 and 10 x 20 = 200. The triangle's true area is 0.5 x 1 x
// 0.1 = 0.05, which is small enough to be reported as 0. The edge-on face has x = 0 at each
// corner, so nothing is left of it in the x-z plane.
TEST(Surface, AreaInAPlane)
{
    struct Case {
        const char* name;
        std::initializer_list<osg::Vec3f> points;
        int plane;
        float area;
    } cases[] = {
        {"x-z rectangle", {{0, 0, 0}, {100, 0, 0}, {100, 0, 130}, {0, 0, 130}}, 2, 13000.0f},
        {"x-y rectangle", {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}, {0, 20, 0}}, 0, 200.0f},
        {"tiny triangle", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0.1f}}, 2, 0.0f},
        {"edge-on", {{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}}, 2, 0.0f},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CSurface> face = new CSurface;
        face->Reset();
        face->SetVertices(Points(c.points).get(), GL_POLYGON);
        EXPECT_FLOAT_EQ(face->GetArea(c.plane), c.area) << c.name;
    }

    osg::ref_ptr<CSurface> face = new CSurface;
    face->Reset();
    face->SetVertices(Points({{0, 0, 0}, {100, 0, 0}, {100, 0, 130}}).get(), GL_POLYGON);
    // Opened after the face is built, so the captured line can only come from the GetArea call
    // with plane 3, a number it does not handle.
    Platform::DiagCapture capture;
    EXPECT_EQ(face->GetArea(3), 0.0f);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"CSurface::GetArea()出现异常！"});
}

// The fifth argument, 2, is the kind that openings have; it also becomes the drawable's name.
TEST(WallSurface, OpeningsKeepTheirCornersButDrawNothing)
{
    osg::ref_ptr<CWallSurface> face = new CWallSurface;
    face->CreateQuad({0, 5, 0}, {10, 5, 0}, {10, 5, 10}, {0, 5, 10}, 2, osg::Vec4(1, 1, 1, 1));
    EXPECT_EQ(face->getVertexArray()->getNumElements(), 4u);
    // The four corners stay in the vertex array, but the primitive draws none of them.
    EXPECT_EQ(dynamic_cast<osg::DrawArrays*>(face->getPrimitiveSet(0))->getCount(), 0);
    EXPECT_EQ(face->getName(), "2");
    // The bounds must come from the stored corners, because a primitive with no vertices would
    // give an empty box.
    EXPECT_TRUE(face->getBoundingBox().valid());
}

TEST(WallSurface, NormalFollowsTheFirstVertexSideAndAreaIsInSquareMetres)
{
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
    // The top face starts at y -5: it reports the negative side, whatever its stored normal.
    EXPECT_EQ(wall->topSurface->GetNormal(), osg::Vec3f(0, -1, 0));
    // The qualified call goes to the base class and reads the stored normal, which points up; the
    // wall face's own answer looks at the side on which its first vertex lies.
    EXPECT_EQ(wall->topSurface->CSurface::GetNormal(), osg::Vec3f(0, 0, 1));

    // Starts at a value no area can have, so a call that forgets to write its result is noticed.
    float area = -1.0f;
    std::vector<CWallSurface*> sides = WallTest::FacesOfKind(*wall, 0);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0]->GetNormal(), osg::Vec3f(0, 1, 0));
    EXPECT_TRUE(sides[0]->GetAreaInSquareMeters(area));
    // The side is 300 x 130 = 39000 square units, and at 2500 square units to the square metre
    // that is 15.6.
    EXPECT_NEAR(area, 15.6f, 1e-4f);
    // An end face has no area to report: the call returns false and also overwrites the earlier
    // 15.6 with 0.
    EXPECT_FALSE(wall->startSurface->GetAreaInSquareMeters(area));
    EXPECT_EQ(area, 0.0f);
}

// GoogleTest builds a new fixture for each test, so the lists of queued and detached downloads
// start empty every time.
class WallSurfaceTexture : public ::testing::Test {
protected:
    WallTest::RecordingDownloads downloads;
    WallTest::CachePictures pictures;
};

TEST_F(WallSurfaceTexture, MaterialZeroIsPlainWhite)
{
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
    CWallSurface* face = WallTest::FacesOfKind(*wall, 0)[0];
    // Red comes first so that the white checked below must come from SetTexture with material 0.
    // The code 5 passed with it has no effect on the result, and no download is asked for.
    face->SetColor(0x0000FF);
    face->SetTexture(0, 5);
    EXPECT_FALSE(TextureOn(*face));
    EXPECT_EQ(Diffuse(*face), osg::Vec4(1, 1, 1, 1));
    EXPECT_TRUE(downloads.queued.empty());
}

TEST_F(WallSurfaceTexture, PicturesComeFromTheirGroupFolder)
{
    // 1023 still belongs to group 1, so the boundary between the first two groups lies above it
    // and not at 1000.
    struct Case {
        const char* name;
        int id;
        const char* folder;
    } cases[] = {{"id 1500 in group 2", 1500, "modelfiles/2/"},
                 {"id 1023 in group 1", 1023, "modelfiles/1/"}};
    for (const Case& c : cases) {
        // The file is written before the face asks for it, so the picture is found in the cache
        // and nothing gets queued. Its width of 8 is checked below to show that this very picture
        // is on the face.
        pictures.Add(c.id, 8, 8);
        EXPECT_NE(ModelCacheFile(c.id, "png").find(c.folder), std::string::npos) << c.name;
        osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
        CWallSurface* face = WallTest::FacesOfKind(*wall, 0)[0];
        face->SetTexture(c.id, 0);
        EXPECT_TRUE(TextureOn(*face)) << c.name;
        EXPECT_EQ(face->GetTexture()->getImage()->s(), 8) << c.name;
    }
    EXPECT_TRUE(downloads.queued.empty());
}

TEST_F(WallSurfaceTexture, AMissingPictureShowsThePlaceholderAndAsksOncePerCall)
{
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
    CWallSurface* face = WallTest::FacesOfKind(*wall, 0)[0];
    // No picture is written under this id until later in the test, so the first SetTexture has to
    // fall back on the placeholder.
    const int missing = 987001;
    face->SetTexture(missing, 2);
    ASSERT_EQ(downloads.queued.size(), 1u);
    EXPECT_EQ(downloads.queued[0].id, missing);
    EXPECT_EQ(downloads.queued[0].fileType, 1);
    // The request names the face that waits, so that the picture can be put on it when the file
    // arrives.
    EXPECT_EQ(downloads.queued[0].waiting, face);
    EXPECT_TRUE(TextureOn(*face)); // the placeholder picture
    auto* texMat = dynamic_cast<osg::TexMat*>(
        face->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXMAT));
    ASSERT_TRUE(texMat);
    // A copy of the matrix, not a reference, so the comparison further down would notice a change
    // made in place.
    const osg::Matrix turned = texMat->getMatrix();
    EXPECT_FALSE(turned.isIdentity());

    // The picture arrives: re-textured with code -1, the 90-degree turn stays.
    pictures.Add(missing, 64, 64);
    // Code -1 means that the code given earlier still holds: the picture is replaced, the texture
    // matrix is left alone, and no second request is queued because the file is now there.
    face->SetTexture(missing, -1);
    EXPECT_EQ(downloads.queued.size(), 1u);
    EXPECT_EQ(texMat->getMatrix(), turned);
    EXPECT_EQ(face->GetTexture()->getImage()->s(), 64);

    // A colour chosen while a picture is still on its way ends the wait, so the late
    // file cannot paint over it.
    face->SetTexture(987003, 0);
    // Cleared so that only the detaching done by SetColor is counted; it must name this face
    // exactly once.
    downloads.detached.clear();
    face->SetColor(0x00FF00);
    EXPECT_EQ(downloads.detached, std::vector<const osg::Referenced*>{face});
}

TEST_F(WallSurfaceTexture, CoordinatesAreMeasuredFromTheWallBoxAtFourMillimetresAPixel)
{
    const int id = 987002;
    // At 4 mm a pixel, 250 pixels cover 1000 mm. A scene unit is 20 mm, so the picture spans 50
    // units and fits the 50 x 50 pieces below exactly once.
    pictures.Add(id, 250, 250);
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
    ObjPartInfo part;
    part.materialId = id;
    part.code = 0;
    // A 50 x 50 piece at the wall's lower start corner on each side.
    CWallSurface* negative = wall->CreateWallSurface({-125, -5, -40}, {50, 50}, &part);
    CWallSurface* positive = wall->CreateWallSurface({-125, 5, -40}, {50, 50}, &part);

    // Looks a vertex up by its exact position, so the test does not depend on the order in which a
    // face stores its corners. When nothing matches it records a failure and returns (0, 0), which
    // alone would look like a proper coordinate.
    const auto coordAt = [](CWallSurface* face, const osg::Vec3f& vertex) {
        const auto* vertices = dynamic_cast<const osg::Vec3Array*>(face->getVertexArray());
        const auto* coords = dynamic_cast<const osg::Vec2Array*>(face->getTexCoordArray(0));
        for (std::size_t i = 0; i < vertices->size(); ++i)
            if ((*vertices)[i] == vertex)
                return (*coords)[i];
        ADD_FAILURE() << "no such vertex";
        return osg::Vec2f();
    };
    EXPECT_EQ(coordAt(negative, {-150, -5, -65}), osg::Vec2f(0, 0));
    // The opposite corner is 50 units away in both directions, one full picture, hence (1, 1).
    EXPECT_EQ(coordAt(negative, {-100, -5, -15}), osg::Vec2f(1, 1));
    // The positive side runs mirrored along x.
    EXPECT_GT(coordAt(positive, {-150, 5, -65}).x(), coordAt(positive, {-100, 5, -65}).x());
}

// Faces with an equal look point to one state set, so a setter may not edit that set in place: it
// has to move its own face to another one. The table runs each setter on one of two equal faces
// and checks that the other still has the same objects with the same contents.
TEST(Surface, FacesThatLookAlikeShareTheirStateAndAChangeReachesOnlyItsFace)
{
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    picture->allocateImage(2, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. The image is passed to
        // all of them, though only the picture case uses it.
        void (*change)(CSurface&, osg::Image*);
    };
    const Case cases[] = {
        {"colour", [](CSurface& f, osg::Image*) { f.SetColor(osg::Vec4(0, 1, 0, 1)); }},
        {"picture", [](CSurface& f, osg::Image* p) { f.SetImage(p); }},
        {"culling", [](CSurface& f, osg::Image*) { f.SetCullFaceMode(GL_FRONT); }},
        {"texture matrix",
         [](CSurface& f, osg::Image*) { f.SetTexMatrix(osg::Matrix::rotate(1.0, 0, 0, 1)); }},
        {"emission", [](CSurface& f, osg::Image*) { f.SetEmission(osg::Vec4(1, 1, 1, 1)); }},
        {"filtering", [](CSurface& f, osg::Image*) { f.SetLinearFiltering(); }},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CSurface> changed = new CSurface, other = new CSurface;
        for (CSurface* face : {changed.get(), other.get()}) {
            face->Reset();
            face->SetColor(osg::Vec4(1, 0, 0, 1));
        }
        // The rest of the round means nothing unless the two faces share their state at the start,
        // so a difference here stops the test.
        ASSERT_EQ(changed->getStateSet(), other->getStateSet()) << c.name;
        const osg::StateSet* shared = other->getStateSet();
        const osg::Material* material = other->GetMaterial();
        const osg::Texture2D* texture = other->GetTexture();
        // Copied by value: the pointer check alone would miss a setter that writes into the shared
        // material.
        osg::ref_ptr<osg::Material> before = new osg::Material(*material);

        c.change(*changed, picture.get());
        EXPECT_NE(changed->getStateSet(), shared) << c.name;
        EXPECT_EQ(other->getStateSet(), shared) << c.name;
        EXPECT_EQ(other->GetMaterial(), material) << c.name;
        // A result of 0 means equal, attribute by attribute, to the copy taken before the change.
        EXPECT_EQ(material->compare(*before), 0) << c.name;
        EXPECT_EQ(other->GetTexture(), texture) << c.name;
        EXPECT_EQ(texture->getImage(), nullptr) << c.name;
        // This is the filter a texture has after Reset, so the linear filtering case must not have
        // reached the shared texture.
        EXPECT_EQ(texture->getFilter(osg::Texture::MIN_FILTER),
                  osg::Texture::LINEAR_MIPMAP_LINEAR)
            << c.name;
        EXPECT_FALSE(TextureOn(*other)) << c.name;
        EXPECT_FALSE(shared->getMode(GL_CULL_FACE) & osg::StateAttribute::ON) << c.name;

        // The same change on the other face brings the two together again.
        c.change(*other, picture.get());
        // The second face must find the state the first one already uses, not build an equal copy
        // of it.
        EXPECT_EQ(changed->getStateSet(), other->getStateSet()) << c.name;
    }
}

// SetColor replaces the diffuse colour but must carry the emission over to the new look; Reset
// alone brings it back to black.
TEST(Surface, TheEmissionStaysThroughColourChangesUntilAReset)
{
    osg::ref_ptr<CSurface> face = new CSurface;
    face->Reset();
    const osg::Vec4 glow(0.5f, 0.5f, 0.5f, 1.0f);
    face->SetEmission(glow);
    face->SetColor(osg::Vec4(0, 0, 1, 1));
    EXPECT_EQ(face->GetMaterial()->getEmission(osg::Material::FRONT), glow);
    EXPECT_EQ(Diffuse(*face), osg::Vec4(0, 0, 1, 1));
    face->Reset();
    EXPECT_EQ(face->GetMaterial()->getEmission(osg::Material::FRONT), osg::Vec4(0, 0, 0, 1));
}
