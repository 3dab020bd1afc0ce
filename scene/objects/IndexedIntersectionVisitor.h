#pragma once
// An intersection visitor that finds the same hits, in the same order, as
// osgUtil::IntersectionVisitor, but does not walk every child of a large plain group: it
// asks a box tree over the children's bounding spheres which of them the segments can
// meet and visits only those, in child order. Segments limited to their nearest hit
// (LIMIT_NEAREST) visit them nearest first instead and pass by the children whose box
// lies beyond the hit found already: they find the same nearest hit, and of the farther
// ones they keep only those met before it, which are fewer. Picking and measuring in a
// design of thousands of objects then cost far less than a walk over all of them.
//
// Render thread (it reads the live scene graph). Make one on the stack with a
// LineSegmentIntersector or an IntersectorGroup of them, as an IntersectionVisitor;
// any other intersector is served by the ordinary traversal.
//
// The tree of a group lives with the group: the first indexed traversal gives the group
// a compute-bound callback that computes the library's own bound and brings the tree up
// to date each time the bound is computed again, which the library makes happen after
// any change below the group. A traversal only asks for the group's bound, so a group
// that did not change costs no walk over its children; a group with a compute-bound
// callback of its own is walked as usual.
#include <osg/Group>
#include <osg/ref_ptr>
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

// Gives `group` the bound keeper that an indexed traversal would give it (so every later
// computation of its bound moves SceneChangeCount, SceneChanges.h); false for a null group
// or one that computes its bound some other way. Render thread.
bool KeepIndexedBound(osg::Group* group);

// Says which child of an indexed group changes, so the group's bound and tree take that
// child's new bound alone instead of a walk over all children. Put one on the stack
// around a change of one object (its placement, its outline or labels): `node` is the
// child or a node below it, found through first parents. While it lives nothing else
// below that group may change; without one (or for a group not indexed) the change is
// still followed, by the walk. Both ends move SceneChangeCount. Render thread.
class CIndexedChildChange {
public:
    explicit CIndexedChildChange(osg::Node* node);
    ~CIndexedChildChange();
    CIndexedChildChange(const CIndexedChildChange&) = delete;
    CIndexedChildChange& operator=(const CIndexedChildChange&) = delete;

private:
    osg::ref_ptr<osg::Group> m_group;
    osg::ref_ptr<osg::Node> m_child;
};

} // namespace RENDERENGINE
