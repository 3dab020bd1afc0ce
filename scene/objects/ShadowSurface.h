#pragma once
// The soft-shadow quad under a floor-standing object (built by AddShadowQuad,
// SceneObject.h). It has no behaviour of its own: its type is what lets the shadow
// visitors find and remove it.
//
// Render thread only; held by the scene object it is added to.
#include <osg/Geometry>

namespace RENDERENGINE {

class CShadowSurface : public osg::Geometry {
public:
    CShadowSurface() = default;

protected:
    ~CShadowSurface() override = default;
};

} // namespace RENDERENGINE
