/*
 * Runs the bounding box visitor over small scenes built by hand and compares the box it gathers
 * with corners worked out beforehand. A test builds nodes, sends the visitor through them with
 * accept() and reads the box. The visitor keeps its box between runs until reset(), so most tests
 * start with a new one. The clipping test uses that kept box again: the planes it adds to a clip
 * node are derived from the box and its radius.
 */
#include "scene/objects/ComputeAABBVisitor.h"

#include "SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>

#include <osg/ClipPlane>
#include <osg/Geode>
#include <osg/Group>
#include <osg/MatrixTransform>

namespace {

using RENDERENGINE::ComputeAABBVisitor;

osg::ref_ptr<osg::Geode> BoxGeode(const osg::Vec3& min, const osg::Vec3& max)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(SceneTest::BoxGeometry(min, max).get());
    return geode;
}

// The ASSERT leaves only this helper, not the test that called it; it keeps the corner comparison
// from running on an invalid box.
void ExpectBox(const osg::BoundingBox& box, const osg::Vec3& min, const osg::Vec3& max)
{
    ASSERT_TRUE(box.valid());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box._min[i], min[i], 1e-5);
        EXPECT_NEAR(box._max[i], max[i], 1e-5);
    }
}

TEST(ComputeAABBVisitor, EmptyGroupGivesAnInvalidBox)
{
    osg::ref_ptr<osg::Group> group = new osg::Group;
    ComputeAABBVisitor visitor;
    group->accept(visitor);
    EXPECT_FALSE(visitor.getBoundingBox().valid());
}

// Transforms below the start node count, the ones above it do not.
TEST(ComputeAABBVisitor, AppliesTransformsBelowTheStartNodeOnly)
{
    // The visitor is started at the child, so it does not pass this node. If its shift counted,
    // the box would lie around x = 100.
    osg::ref_ptr<osg::MatrixTransform> above =
        new osg::MatrixTransform(osg::Matrix::translate(100, 0, 0));
    osg::ref_ptr<osg::Group> start = new osg::Group;
    // OSG applies the left matrix first: the unit box is scaled to (2, 3, 1) and then raised by 5,
    // so it spans z 5 to 6. Joined with the untransformed box from -1 to 0, that gives (-1, -1,
    // -1) to (2, 3, 6).
    osg::ref_ptr<osg::MatrixTransform> scaled =
        new osg::MatrixTransform(osg::Matrix::scale(2, 3, 1) * osg::Matrix::translate(0, 0, 5));
    above->addChild(start.get());
    start->addChild(scaled.get());
    scaled->addChild(BoxGeode({0, 0, 0}, {1, 1, 1}).get());
    start->addChild(BoxGeode({-1, -1, -1}, {0, 0, 0}).get());

    ComputeAABBVisitor visitor;
    start->accept(visitor);
    ExpectBox(visitor.getBoundingBox(), {-1, -1, -1}, {2, 3, 6});
}

TEST(ComputeAABBVisitor, RunsAddUpUntilReset)
{
    osg::ref_ptr<osg::Geode> a = BoxGeode({0, 0, 0}, {1, 1, 1});
    osg::ref_ptr<osg::Geode> b = BoxGeode({5, 5, 5}, {6, 6, 6});
    ComputeAABBVisitor visitor;
    a->accept(visitor);
    b->accept(visitor);
    ExpectBox(visitor.getBoundingBox(), {0, 0, 0}, {6, 6, 6});
    visitor.reset();
    EXPECT_FALSE(visitor.getBoundingBox().valid());
    // Without the reset the box would still begin at 0 from the first geode.
    b->accept(visitor);
    ExpectBox(visitor.getBoundingBox(), {5, 5, 5}, {6, 6, 6});
}

TEST(ComputeAABBVisitor, ClipPlanesEncloseTheGrownBox)
{
    ComputeAABBVisitor visitor;
    BoxGeode({0, 0, 0}, {2, 2, 2})->accept(visitor);
    osg::ref_ptr<osg::ClipNode> clip = new osg::ClipNode;
    clip->addClipPlane(new osg::ClipPlane(0, 0, 0, 1, 0)); // one already there
    visitor.AddBoxClipping(clip.get(), 0.5f);
    // The box has sides of 2, so its diagonal is sqrt(12) and its radius about 1.732; the factor
    // 0.5 makes the margin about 0.866.
    const double g = 0.5 * std::sqrt(12.0) / 2.0; // half the radius
    // A plane keeps the points where ax + by + cz + d is not negative. (0, 0, 1, g) keeps z >= -g
    // and (0, 0, -1, 2 + g) keeps z <= 2 + g. The pairs come in the order z, x, y.
    const osg::Vec4d expected[6] = {{0, 0, 1, g},      {0, 0, -1, 2 + g}, {1, 0, 0, g},
                                    {-1, 0, 0, 2 + g}, {0, 1, 0, g},      {0, -1, 0, 2 + g}};
    ASSERT_EQ(clip->getNumClipPlanes(), 7u);
    for (unsigned int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const osg::ClipPlane* plane = clip->getClipPlane(i + 1);
        // The numbers go on after the plane already in the node, which holds number 0; a number
        // used twice would make two planes share one OpenGL clip plane.
        EXPECT_EQ(plane->getClipPlaneNum(), i + 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(plane->getClipPlane()[k], expected[i][k], 1e-5);
    }
    osg::ref_ptr<osg::ClipNode> bottom = new osg::ClipNode;
    visitor.AddBottomClipping(bottom.get(), 0.5f);
    ASSERT_EQ(bottom->getNumClipPlanes(), 1u);
    // Only the distance is compared here, with the same margin as above.
    EXPECT_NEAR(bottom->getClipPlane(0)->getClipPlane()[3], g, 1e-5);
}

} // namespace
