#include "tools/walls/WallIntersection.h"

#include <osg/BoundingBox>
#include <osg/Geode>
#include <osg/Matrix>

#include "scene/walls/WallSettings.h"

CWallIntersection::CWallIntersection() : m_workingSegment(new osg::LineSegment)
{
}

void CWallIntersection::ComputeIntersection(osg::Group* wallGroup, const osg::LineSegment* segment)
{
    m_hitTransform = nullptr;
    if (!wallGroup || !segment)
        return;

    const osg::Vec3f start(segment->start());
    const osg::Vec3f d = osg::Vec3f(segment->end()) - start;
    float best = 1.0f;
    // Entries at the height of a wall's top face come in through the top, not a long side.
    const float zLimit = g_wallHeight / 2.0f - 0.01f;

    // The best hit so far is kept in locals and written to the fields once at the end.
    osg::MatrixTransform* hitTransform = nullptr;
    osg::Vec3f localHit, localNormal, hitPoint, hitNormal;
    for (unsigned int i = wallGroup->getNumChildren(); i-- > 0;) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(wallGroup->getChild(i));
        if (!transform || transform->getNumChildren() == 0)
            continue;
        const osg::Geode* wall = transform->getChild(0)->asGeode();
        if (!wall)
            continue;
        const osg::Matrix inverse = osg::Matrix::inverse(transform->getMatrix());
        m_workingSegment->mult(*segment, inverse);
        const osg::BoundingBox& box = wall->getBoundingBox();
        float entry = 0.0f, exit = 0.0f;
        if (!m_workingSegment->intersectAndComputeRatios(box, entry, exit) || !(entry < best))
            continue;
        const osg::Vec3f localStart(m_workingSegment->start());
        const osg::Vec3f localDir = osg::Vec3f(m_workingSegment->end()) - localStart;
        const osg::Vec3f localEntry = localStart + localDir * entry;
        if (!(localEntry.z() < zLimit))
            continue;
        // Only the wall that becomes the best hit gives its entry point: a nearer wall
        // entered through its top, tested later, must not overwrite the hit wall's point
        // (the selection tool reads its y to know the side of the hit wall).
        best = entry;
        hitTransform = transform;
        localHit = localEntry;
        localNormal =
            localDir.y() > 0.0f ? osg::Vec3f(0.0f, -1.0f, 0.0f) : osg::Vec3f(0.0f, 1.0f, 0.0f);
        hitPoint = start + d * entry;
        hitNormal = osg::Matrix::transform3x3(inverse, localNormal);
        hitNormal.normalize();
    }
    m_hitTransform = hitTransform;
    if (!hitTransform)
        return;
    m_localHitPoint = localHit;
    m_localNormal = localNormal;
    m_hitPoint = hitPoint;
    m_hitNormal = hitNormal;
}
