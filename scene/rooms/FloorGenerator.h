#pragma once
// Room detection: the outline of the room that holds a point of the ground plane, found
// on the middle lines of the scene's walls. A ray from the point finds the first wall;
// from there the walk goes from wall segment to wall segment, always taking the sharpest
// left turn, until it is back at its start; the point must then lie inside the walked
// polygon. Everything is compared in the x-y plane; z is carried along and ignored.
//
// Render thread only: it reads the scene graph's object and wall groups (borrowed from
// RENDERENGINE::CSceneGraph::Instance(); no scene graph counts as a scene without walls).
// The room-building tool runs it on every mouse move for its preview and before it makes
// or renames a room; the floor runs it to build a room around its seed point. Callers
// make one generator per detection and drop it afterwards: the step counter is its only
// state.
#include <cstdint>
#include <vector>

#include <osg/Array>
#include <osg/Vec3f>

class CFloorGenerator {
public:
    // Entries 2k and 2k+1 are the two ends of one wall segment.
    using SegmentList = std::vector<osg::Vec3f>;
    struct Segment {
        osg::Vec3f start;
        osg::Vec3f end;
    };

    // Tries the directions +x, +y, -x, -y in turn. On success `outline` (handed in empty)
    // holds the room's corners counterclockwise seen from above, without a repeated
    // closing point; on failure it is empty.
    bool DetectFloor(const osg::Vec3f& seed, osg::Vec3Array& outline);
    // One attempt with the ray along direction 0 +x, 1 -x, 2 +y, 3 -y.
    bool DetectFloorWithDirection(int direction, const osg::Vec3f& seed, osg::Vec3Array& outline);
    // The walk from the outline's last corner on, `tolerance` both as the distance within
    // which points meet and as the smallest turn in degrees that is taken.
    bool ComputeCloseVertex(const SegmentList& segments, osg::Vec3Array& outline, float tolerance);
    // The first two corners: the end of the hit segment on the right of the ray, then the
    // one on its left, so the seed lies on the left of the first edge. False (with a
    // diagnostic line, nothing appended) when the segment's start lies on the ray's line.
    bool PushBackFirstSurfaceLineVertex(const Segment& ray, const Segment& hit,
                                        osg::Vec3Array& outline);

    // --- Steps of an attempt ---

    // Every wall's middle line in world space, split at its cut positions, in the wall
    // group's child order.
    void CollectWallSegments(SegmentList& segments) const;
    // Removes dead-end segments (an end that meets no other segment within 5.0) until
    // none is left, so chains of dead ends go too.
    void RemoveDanglingSegments(SegmentList& segments) const;
    // The segment whose crossing with the ray lies nearest to the ray's start; crossings
    // within 1.0 of a segment end and segments along the ray do not count. Sets z to 0 on
    // every segment of the list.
    bool FindFirstHitSegment(const Segment& ray, SegmentList& segments, Segment& hit) const;
    // The segments with an end within `tolerance` of `point`, each turned so that this
    // end comes first.
    bool FindSegmentsAtPoint(const SegmentList& segments, const osg::Vec3f& point,
                             SegmentList& found, float tolerance) const;
    // Same ends within `tolerance`, in either order.
    bool IsSameSegment(const Segment& a, const Segment& b, float tolerance) const;
    // Whether the segment (end1, end2) fails to meet another segment of the list at one
    // of its ends.
    bool IsDanglingSegment(const SegmentList& segments, const osg::Vec3f& end1,
                           const osg::Vec3f& end2, float tolerance) const;
    // The clockwise angle in degrees, in [0, 360], from the direction back along
    // `arriving` to the direction of `candidate`, both seen from their shared end
    // `vertex`: the smallest is the sharpest left turn.
    float ComputeTurnAngle(const Segment& arriving, const Segment& candidate,
                           const osg::Vec3f& vertex, float tolerance) const;
    // Nonzero-winding test on the coordinates truncated toward zero.
    bool IsPointInOutline(const osg::Vec3f& point, const osg::Vec3Array& outline) const;

    // Steps of the walk in the current attempt; the walk gives up at 100.
    std::uint32_t stepCount = 0;
};
