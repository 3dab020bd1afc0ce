#pragma once
// 2D outlines of wall footprints in the plan, with the corners at joints mitred against
// the neighbouring wall's outline, and the process-wide manager that would keep them.
//
// Render thread only. The wall tool makes the manager with its first construction
// (CWallContourManager::Create); it then lives until program exit. Nothing in the program
// registers outlines yet, so the manager holds none; the outline class and its joint
// computation stand on their own.
#include <array>

#include <osg/Referenced>
#include <osg/Vec3f>

namespace RENDERENGINE {

// Outline of one wall: the middle line from start to end with half the thickness on each
// side. With a the direction start -> end turned 90 degrees about z (flattened, length
// thickness / 2), the six points are 0 start, 1 start - a, 2 end - a, 3 end, 4 end + a,
// 5 start + a. z plays no part. Reference counted (osg::ref_ptr).
class CWallContour2D : public osg::Referenced {
public:
    CWallContour2D(const osg::Vec3f& start, const osg::Vec3f& end, float thickness);

    // Mitres this outline and `other` where their middle lines touch end to end (within
    // 0.1 in the plan): the two side lines that meet on the outer side of the joint are
    // extended and crossed, and the crossing replaces the matching corner of each outline.
    // Outlines that do not touch or whose side lines do not cross in one point write
    // "CWallContour2D::UpdateJointEdge()出现异常！" and stay as they are.
    void UpdateJointEdge(CWallContour2D& other);

    const osg::Vec3f& GetStart() const { return m_start; }
    const osg::Vec3f& GetEnd() const { return m_end; }
    float GetThickness() const { return m_thickness; }
    const std::array<osg::Vec3f, 6>& GetOutline() const { return m_outline; }

protected:
    ~CWallContour2D() override = default;

private:
    osg::Vec3f m_start;
    osg::Vec3f m_end;
    float m_thickness;
    std::array<osg::Vec3f, 6> m_outline;
};

} // namespace RENDERENGINE

// The registry of wall outlines: one instance from the wall tool's first construction to
// program exit.
class CWallContourManager {
public:
    // Makes the one manager on first call (a function-local static destroyed at exit) and
    // answers it on every call.
    static CWallContourManager& Create();
    // The manager, or null before Create and after its destruction at exit.
    static CWallContourManager* Instance() { return ms_instance; }

    CWallContourManager(const CWallContourManager&) = delete;
    CWallContourManager& operator=(const CWallContourManager&) = delete;

private:
    CWallContourManager();
    ~CWallContourManager();

    inline static CWallContourManager* ms_instance = nullptr;
};
