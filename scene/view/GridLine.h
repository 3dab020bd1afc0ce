#pragma once
// The ground grid of the plan view: major lines every 50 scene units (1 m) and minor
// lines every 5 (0.1 m) over 100 m x 100 m around the origin, at z = 0.
//
// Render thread. Made by the scene graph and held (osg::ref_ptr) as child 3 of its
// plan-aid group; Instance() finds it while it lives.
#include <osg/Geode>

#include "platform/Singleton.h"

namespace RENDERENGINE {

class CAuxDrawable;

class CGridLine : public osg::Geode, public Platform::Singleton<CGridLine> {
public:
    // Builds both line drawables: drawable 0 the major lines (dark grey, width 1),
    // drawable 1 the minor lines (black, width 0.5).
    CGridLine();

protected:
    ~CGridLine() override = default;

private:
    float m_halfExtentX = 5000.0f;
    float m_halfExtentY = 5000.0f;
    float m_majorSpacingY = 50.0f;
    float m_majorSpacingX = 50.0f;
    float m_minorSpacing = 5.0f;
    osg::ref_ptr<CAuxDrawable> m_majorLines;
    osg::ref_ptr<CAuxDrawable> m_minorLines;
};

} // namespace RENDERENGINE
