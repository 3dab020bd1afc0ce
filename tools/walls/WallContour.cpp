#include "tools/walls/WallContour.h"

#include <osg/LineSegment>

#include "platform/Diagnostics.h"
#include "scene/objects/GeometryMath.h"

namespace RENDERENGINE {

namespace {

constexpr float kTouchTolerance = 0.1f;
constexpr float kExtension = 10000.0f;

osg::Vec3f Flat(const osg::Vec3f& p)
{
    return osg::Vec3f(p.x(), p.y(), 0.0f);
}

// The side line from `from` to `to`, lengthened by kExtension beyond each end that lies
// near the joint, so that two side lines meeting at a joint always cross.
osg::ref_ptr<osg::LineSegment> ExtendedSideLine(const osg::Vec3f& from, const osg::Vec3f& to,
                                                const osg::Vec3f& joint, float nearDistance)
{
    osg::Vec3f a = Flat(from), b = Flat(to);
    osg::Vec3f direction = b - a;
    direction.normalize();
    const osg::Vec3f j = Flat(joint);
    if (GeometryMath::IsSamePointXY(a, j, nearDistance))
        a -= direction * kExtension;
    if (GeometryMath::IsSamePointXY(b, j, nearDistance))
        b += direction * kExtension;
    return new osg::LineSegment(a, b);
}

} // namespace

CWallContour2D::CWallContour2D(const osg::Vec3f& start, const osg::Vec3f& end, float thickness)
    : m_start(start), m_end(end), m_thickness(thickness)
{
    osg::Vec3f d = end - start;
    osg::Vec3f a(-d.y(), d.x(), 0.0f);
    a.normalize();
    a *= thickness / 2.0f;
    m_outline = {start, start - a, end - a, end, end + a, start + a};
}

void CWallContour2D::UpdateJointEdge(CWallContour2D& other)
{
    // Which ends touch: 1 start-start, 2 start-end, 3 end-start, 4 end-end.
    const auto touch = [](const osg::Vec3f& p, const osg::Vec3f& q) {
        return GeometryMath::IsSamePointXY(p, q, kTouchTolerance);
    };
    int relation = 0;
    if (touch(m_start, other.m_start))
        relation = 1;
    else if (touch(m_start, other.m_end))
        relation = 2;
    else if (touch(m_end, other.m_start))
        relation = 3;
    else if (touch(m_end, other.m_end))
        relation = 4;
    if (relation == 0) {
        Platform::Diag("CWallContour2D::UpdateJointEdge()出现异常！");
        return;
    }

    const bool atMyStart = relation <= 2;
    const bool atOtherStart = relation == 1 || relation == 3;
    const osg::Vec3f joint = atMyStart ? m_start : m_end;
    const float nearDistance = 1.5f * m_thickness;
    // This outline's +a side (5 -> 4) at its start, its -a side (1 -> 2) at its end; the
    // other's -a side at its start, its +a side (5 -> 4) at its end.
    osg::ref_ptr<osg::LineSegment> mine =
        atMyStart ? ExtendedSideLine(m_outline[5], m_outline[4], joint, nearDistance)
                  : ExtendedSideLine(m_outline[1], m_outline[2], joint, nearDistance);
    osg::ref_ptr<osg::LineSegment> theirs =
        atOtherStart
            ? ExtendedSideLine(other.m_outline[1], other.m_outline[2], joint, nearDistance)
            : ExtendedSideLine(other.m_outline[5], other.m_outline[4], joint, nearDistance);
    osg::Vec3f corner;
    if (GeometryMath::IntersectSegmentsXY(*mine, *theirs, kTouchTolerance, corner) != 1) {
        Platform::Diag("CWallContour2D::UpdateJointEdge()出现异常！");
        return;
    }
    m_outline[atMyStart ? 5 : 2] = corner;
    other.m_outline[atOtherStart ? 1 : 4] = corner;
}

} // namespace RENDERENGINE

CWallContourManager& CWallContourManager::Create()
{
    static CWallContourManager manager;
    return manager;
}

CWallContourManager::CWallContourManager()
{
    ms_instance = this;
}

CWallContourManager::~CWallContourManager()
{
    ms_instance = nullptr;
}
