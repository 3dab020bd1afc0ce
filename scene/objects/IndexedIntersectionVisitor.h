#pragma once
// An intersection visitor that finds the same hits, in the same order, as
// osgUtil::IntersectionVisitor, but does not walk every child of a large plain group: it
// asks a box tree over the children's bounding spheres which of them the segments can
// meet and visits only those, in child order. Segments limited to their nearest hit
// (LIMIT_NEAREST) visit them nearest first instead: they find the same nearest hit, and
// of the farther ones they keep only those met before it, which are fewer. Picking and
// measuring in a design of thousands of objects then cost far less than a walk over all
// of them. A plain group's own bound is not asked for (its sphere encloses its
// children's), so a change below it is not followed by a new bound over all children.
//
// Render thread (it reads the live scene graph). Make one on the stack with a
// LineSegmentIntersector or an IntersectorGroup of them, as an IntersectionVisitor;
// any other intersector is served by the ordinary traversal.
//
// The tree of a group is kept between traversals (per thread, for as long as the group
// lives) and checked against the group at each: a changed child list builds it again; a
// child whose bound changed (an object moved) is refitted in place.
#include <osgUtil/IntersectionVisitor>

namespace RENDERENGINE {

class CIndexedIntersectionVisitor : public osgUtil::IntersectionVisitor {
public:
    // Groups with fewer children are walked as usual.
    static constexpr unsigned kIndexedChildren = 64;

    explicit CIndexedIntersectionVisitor(osgUtil::Intersector* intersector)
        : osgUtil::IntersectionVisitor(intersector)
    {
    }

    void apply(osg::Group& group) override;
};

} // namespace RENDERENGINE
