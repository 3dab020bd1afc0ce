// The indexed intersection visitor finds exactly the hits of the scene-graph library's own
// visitor, in the same order, on a large group of objects, also after the objects were
// moved, hidden, taken out or added (the kept tree follows the group). Segments that keep
// their nearest hit only find the same nearest hit (what else they keep is what the
// traversal met before it, which depends on the order of the visits). Changes announced
// for one object keep the library's own bound of the group.
#include "scene/objects/IndexedIntersectionVisitor.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>
#include <osgUtil/LineSegmentIntersector>

namespace {

using RENDERENGINE::CIndexedIntersectionVisitor;
using Intersection = osgUtil::LineSegmentIntersector::Intersection;

osg::ref_ptr<osg::MatrixTransform> Box(const osg::Vec3& at, float size)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), size)));
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setMatrix(osg::Matrix::translate(at));
    transform->addChild(geode.get());
    return transform;
}

// The hits of both visitors for one segment, or for six nearest-only segments in one
// intersector group.
struct Hits {
    std::vector<std::vector<Intersection>> perSegment;
};

template <typename Visitor>
Hits Cast(osg::Node& root, const std::vector<std::pair<osg::Vec3d, osg::Vec3d>>& segments,
          bool nearestOnly)
{
    osg::ref_ptr<osgUtil::IntersectorGroup> group = new osgUtil::IntersectorGroup;
    std::vector<osg::ref_ptr<osgUtil::LineSegmentIntersector>> lines;
    for (const auto& [from, to] : segments) {
        lines.push_back(new osgUtil::LineSegmentIntersector(from, to));
        if (nearestOnly)
            lines.back()->setIntersectionLimit(osgUtil::Intersector::LIMIT_NEAREST);
        group->addIntersector(lines.back().get());
    }
    Hits hits;
    if (lines.size() == 1) {
        Visitor visitor(lines.front().get());
        root.accept(visitor);
    } else {
        Visitor visitor(group.get());
        root.accept(visitor);
    }
    for (const auto& line : lines)
        hits.perSegment.emplace_back(line->getIntersections().begin(),
                                     line->getIntersections().end());
    return hits;
}

void ExpectSameHits(osg::Node& root,
                    const std::vector<std::pair<osg::Vec3d, osg::Vec3d>>& segments,
                    bool nearestOnly, const std::string& what)
{
    const Hits expected = Cast<osgUtil::IntersectionVisitor>(root, segments, nearestOnly);
    const Hits actual = Cast<CIndexedIntersectionVisitor>(root, segments, nearestOnly);
    ASSERT_EQ(actual.perSegment.size(), expected.perSegment.size()) << what;
    for (std::size_t s = 0; s < expected.perSegment.size(); ++s) {
        const auto& want = expected.perSegment[s];
        const auto& got = actual.perSegment[s];
        ASSERT_EQ(got.empty(), want.empty()) << what << ", segment " << s;
        if (!nearestOnly) {
            ASSERT_EQ(got.size(), want.size()) << what << ", segment " << s;
        }
        for (std::size_t k = 0; k < (nearestOnly ? std::min<std::size_t>(1, want.size()) : want.size());
             ++k) {
            // Of hits at the same point, a nearest-only segment keeps the one it met first,
            // and the visits come in another order.
            const bool tied = nearestOnly && want.size() > 1 && want[1].ratio == want[0].ratio;
            if (!tied) {
                EXPECT_EQ(got[k].nodePath, want[k].nodePath) << what << ", segment " << s;
                EXPECT_EQ(got[k].drawable, want[k].drawable) << what << ", segment " << s;
            }
            EXPECT_EQ(got[k].ratio, want[k].ratio) << what << ", segment " << s;
            EXPECT_EQ(got[k].getWorldIntersectPoint(), want[k].getWorldIntersectPoint())
                << what << ", segment " << s;
        }
    }
}

class IndexedIntersectionVisitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The objects' group lies below a transform, so the visitor works with a copy of
        // the segments in the group's frame; a small group beside it is walked as usual.
        root = new osg::Group;
        auto* lifted = new osg::MatrixTransform(osg::Matrix::translate(5, -3, 2));
        root->addChild(lifted);
        objects = new osg::Group;
        lifted->addChild(objects.get());
        for (int k = 0; k < 400; ++k)
            objects->addChild(Box(osg::Vec3(float(k % 20) * 10.0f, float(k / 20) * 10.0f, 0), 6).get());
        auto* few = new osg::Group;
        few->addChild(Box(osg::Vec3(50, 50, 30), 8).get());
        root->addChild(few);
    }

    // Straight down through object centres and gaps, slanted across the grid, and along
    // rows and columns (as the labels measure), each alone and the last six as one group.
    std::vector<std::vector<std::pair<osg::Vec3d, osg::Vec3d>>> Segments() const
    {
        std::vector<std::vector<std::pair<osg::Vec3d, osg::Vec3d>>> all;
        std::mt19937 random(11);
        std::uniform_real_distribution<double> across(-20.0, 220.0);
        for (int k = 0; k < 40; ++k) {
            const double x = across(random), y = across(random);
            all.push_back({{{x, y, 100.0}, {x, y, -100.0}}});
            all.push_back({{{x, y, 80.0}, {across(random), across(random), -80.0}}});
        }
        all.push_back({{{-50.0, 48.0, 2.0}, {300.0, 48.0, 2.0}}}); // along a row
        std::vector<std::pair<osg::Vec3d, osg::Vec3d>> measure;
        const osg::Vec3d centre(95.0, 97.0, 2.0);
        for (const osg::Vec3d& d : {osg::Vec3d(-1, 0, 0), osg::Vec3d(1, 0, 0), osg::Vec3d(0, -1, 0),
                                    osg::Vec3d(0, 1, 0), osg::Vec3d(0, 0, -1), osg::Vec3d(0, 0, 1)})
            measure.emplace_back(centre + d * 4.0, centre + d * 999.0);
        all.push_back(measure);
        return all;
    }

    void ExpectSame(const std::string& what)
    {
        for (const auto& segments : Segments())
            for (bool nearestOnly : {false, true})
                ExpectSameHits(*root, segments, nearestOnly,
                               what + (nearestOnly ? " (nearest only)" : ""));
    }

    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osg::Group> objects;
};

TEST_F(IndexedIntersectionVisitorTest, FindsTheSameHitsAsTheLibrarysVisitorAsTheGroupChanges)
{
    ExpectSame("the grid as built");
    ExpectSame("the grid asked again");

    // Objects moved, one of them far: their kept bounds follow.
    for (int k : {0, 37, 210, 399}) {
        auto* transform = static_cast<osg::MatrixTransform*>(objects->getChild(k));
        transform->setMatrix(osg::Matrix::translate(95.0, 103.0 + k * 0.01, 0.0));
    }
    static_cast<osg::MatrixTransform*>(objects->getChild(5))
        ->setMatrix(osg::Matrix::translate(-15, 190, 0));
    ExpectSame("objects moved");

    // A drawable grown inside one object (its bound changes below the transform).
    auto* geode = static_cast<osg::Geode*>(
        static_cast<osg::MatrixTransform*>(objects->getChild(120))->getChild(0));
    geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 0), 30)));
    ExpectSame("an object grown");

    objects->getChild(150)->setNodeMask(0);
    objects->getChild(151)->setCullingActive(false);
    ExpectSame("an object hidden, one not culled");

    objects->removeChildren(10, 3);
    objects->insertChild(2, Box(osg::Vec3(60, 20, 0), 9).get());
    objects->addChild(new osg::Group); // no bound at all
    ExpectSame("objects taken out and added");

    // Many moves in turn (a long drag) until the tree is built again.
    auto* dragged = static_cast<osg::MatrixTransform*>(objects->getChild(200));
    for (int step = 0; step < 500; ++step) {
        dragged->setMatrix(osg::Matrix::translate(step * 0.4, 97.0, 0.0));
        if (step % 97 == 0)
            ExpectSame("a drag, step " + std::to_string(step));
    }
    ExpectSame("after the drag");

    // The group gone and another in its place.
    root = new osg::Group;
    objects = new osg::Group;
    root->addChild(objects.get());
    for (int k = 0; k < 100; ++k)
        objects->addChild(Box(osg::Vec3(float(k) * 2.0f, 97.0f, 0), 1.5f).get());
    ExpectSame("a new group");
}

// Changes announced through CIndexedChildChange keep the group's bound without a walk:
// it stays exactly the library's own, whether the moved object stays inside, reaches the
// edge, goes past it, or was the farthest and comes in; and the hits follow.
TEST_F(IndexedIntersectionVisitorTest, AnnouncedChangesKeepTheLibrarysBound)
{
    ExpectSame("the grid as built");
    struct Case {
        const char* name;
        int child;
        osg::Vec3 to;
    };
    const Case cases[] = {
        {"inside", 210, {95.0f, 103.0f, 0.0f}},
        {"onto the edge", 211, {190.0f, 97.0f, 0.0f}},
        {"past the edge", 212, {260.0f, 40.0f, 5.0f}},
        {"the farthest back in", 212, {100.0f, 100.0f, 0.0f}},
        {"a corner object in", 399, {101.0f, 99.0f, 0.0f}},
        {"below the floor", 5, {30.0f, 30.0f, -12.0f}},
    };
    for (const Case& c : cases) {
        auto* transform = static_cast<osg::MatrixTransform*>(objects->getChild(c.child));
        {
            RENDERENGINE::CIndexedChildChange change(transform);
            transform->setMatrix(osg::Matrix::translate(c.to));
        }
        const osg::BoundingSphere kept = objects->getBound();
        const osg::BoundingSphere library = objects->osg::Group::computeBound();
        EXPECT_EQ(kept.center(), library.center()) << c.name;
        EXPECT_EQ(kept.radius(), library.radius()) << c.name;
        ExpectSame(c.name);
    }
    // A grown object below a transform, announced from its geode.
    auto* geode = static_cast<osg::Geode*>(
        static_cast<osg::MatrixTransform*>(objects->getChild(77))->getChild(0));
    {
        RENDERENGINE::CIndexedChildChange change(geode);
        geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(0, 0, 0), 40)));
    }
    EXPECT_EQ(objects->getBound().radius(), objects->osg::Group::computeBound().radius());
    ExpectSame("an object grown");
}

} // namespace
