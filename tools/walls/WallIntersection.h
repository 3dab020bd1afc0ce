#pragma once
// Finds the wall that a world-space line segment meets first, with the world point where
// it enters and the outward direction of the long face it arrives on. The object-placing
// and selection tools keep one each and use it to put doors, windows and other
// wall-mounted objects on the face under the pointer.
//
// Render thread only (it reads the live wall group). Reference counted; the owner holds it
// by osg::ref_ptr. The hit transform is borrowed from the wall group: it is valid only
// while that group keeps it, so callers read it right after ComputeIntersection.
#include <osg/Group>
#include <osg/LineSegment>
#include <osg/MatrixTransform>
#include <osg/Referenced>
#include <osg/Vec3f>
#include <osg/ref_ptr>

class CWallIntersection : public osg::Referenced {
public:
    // Nothing hit, every point and normal zero.
    CWallIntersection();

    // Tests `segment` (world space) against every wall of `wallGroup`, whose children are
    // the walls' osg::MatrixTransforms, each holding its CWall as first child. Walls are
    // tested from the last child to the first; the one with the smallest entry ratio wins
    // (the first tested among equals). A wall the segment enters through its top (at or
    // above g_wallHeight / 2 - 0.01 in the wall's frame) does not count, so a wall behind
    // it can still be hit. Null arguments, or nothing hit, leave GetHitTransform null.
    void ComputeIntersection(osg::Group* wallGroup, const osg::LineSegment* segment);

    // The transform of the wall hit first; null when nothing was hit.
    osg::MatrixTransform* GetHitTransform() const { return m_hitTransform; }
    // World point where the segment enters that wall.
    const osg::Vec3f& GetHitPoint() const { return m_hitPoint; }
    // The hit long face's outward direction in world space, normalised: it faces the
    // segment's start.
    const osg::Vec3f& GetHitNormal() const { return m_hitNormal; }
    // The entry point in the hit wall's own frame; its y tells the side the segment
    // arrived on.
    const osg::Vec3f& GetLocalHitPoint() const { return m_localHitPoint; }

protected:
    ~CWallIntersection() override = default;

private:
    osg::ref_ptr<osg::LineSegment> m_workingSegment; // the query in the tested wall's frame
    osg::MatrixTransform* m_hitTransform = nullptr;  // borrowed from the wall group
    osg::Vec3f m_localHitPoint;
    osg::Vec3f m_hitPoint;
    osg::Vec3f m_localNormal; // (0, +-1, 0) in the hit wall's frame
    osg::Vec3f m_hitNormal;
};
