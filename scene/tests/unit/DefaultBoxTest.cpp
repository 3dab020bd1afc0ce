// The placeholder box: six faces of a 30-unit cube on z = 0, each showing the download
// picture once.
#include "scene/furniture/DefaultBox.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include "ModelCacheTestSupport.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/Surface.h"

using namespace RENDERENGINE;

namespace {

TEST(DefaultBox, SixFacesFaceOutwardAndShowTheDownloadPictureOnce)
{
    // Comes before the box is built, since the faces are later expected to carry this picture.
    ModelCacheTest::EnsureDownloadPicture();
    osg::ref_ptr<CDefaultBox> box = new CDefaultBox;
    // Stops the test on another count, because the loop below fetches drawables 0 to 5 by index.
    ASSERT_EQ(box->getNumDrawables(), 6u);
    struct Face {
        const char* name;
        osg::Vec3f normal;
        osg::Vec3f firstCorner;
        osg::Vec2f firstCoord;
    };
    // The rows follow the order of the box's drawables. A first coordinate of (1, 0) marks a face
    // whose first corner is at the right when seen from outside. On the -x face, for example, y =
    // -15 is on the viewer's right, so u starts at 1 and the picture is not mirrored.
    const Face faces[6] = {
        {"top", {0, 0, 1}, {-15, -15, 30}, {0, 0}}, {"bottom", {0, 0, -1}, {-15, -15, 0}, {1, 0}},
        {"-x", {-1, 0, 0}, {-15, -15, 0}, {1, 0}},  {"+x", {1, 0, 0}, {15, -15, 0}, {0, 0}},
        {"-y", {0, -1, 0}, {-15, -15, 0}, {0, 0}},  {"+y", {0, 1, 0}, {-15, 15, 0}, {1, 0}},
    };
    for (unsigned int i = 0; i < 6; ++i) {
        const Face& f = faces[i];
        auto* face = dynamic_cast<CSurface*>(box->getDrawable(i));
        ASSERT_TRUE(face) << f.name;
        // The plane check below relies on this direction: for the top corner (-15, -15, 30), the
        // offset from the centre is (-15, -15, 15), and its product with (0, 0, 1) is 15. A normal
        // pointing inward would give -15.
        EXPECT_EQ(face->GetNormal(), f.normal) << f.name;
        const auto* vertices = static_cast<const osg::Vec3Array*>(face->getVertexArray());
        ASSERT_EQ(vertices->size(), 4u) << f.name;
        EXPECT_EQ((*vertices)[0], f.firstCorner) << f.name;
        // Every corner lies in the face's plane, half the cube from its centre.
        for (const osg::Vec3f& corner : *vertices)
            EXPECT_FLOAT_EQ((corner - osg::Vec3f(0, 0, 15)) * f.normal, 15.0f) << f.name;
        const auto* coords = static_cast<const osg::Vec2Array*>(face->getTexCoordArray(0));
        EXPECT_EQ((*coords)[0], f.firstCoord) << f.name;
        EXPECT_EQ(dynamic_cast<const osg::DrawArrays*>(face->getPrimitiveSet(0))->getMode(),
                  GLenum(GL_QUADS))
            << f.name;
        ASSERT_TRUE(face->GetTexture() && face->GetTexture()->getImage()) << f.name;
        // The width ties the texture to the download picture rather than to just any image.
        EXPECT_EQ(face->GetTexture()->getImage()->s(), ModelCacheTest::DownloadPictureWidth());
    }
}

TEST(DefaultBox, ScaledByItsTransformItCoversTheScaledCube)
{
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setMatrix(osg::Matrix::scale(2, 2, 2));
    transform->addChild(new CDefaultBox);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(transform.get());
    ComputeAABBVisitor visitor;
    // The visit starts above the transform, so its matrix counts. Scaling is about the origin: x
    // and y from -15 to 15 become -30 to 30, while z from 0 to 30 becomes 0 to 60 and the base
    // stays on the ground.
    root->accept(visitor);
    const osg::BoundingBox& box = visitor.getBoundingBox();
    EXPECT_EQ(box._min, osg::Vec3(-30, -30, 0));
    EXPECT_EQ(box._max, osg::Vec3(30, 30, 60));
}

} // namespace
