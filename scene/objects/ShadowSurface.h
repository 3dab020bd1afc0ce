#pragma once
// The soft-shadow quad under a floor-standing object (built by AddShadowQuad,
// SceneObject.h). Its type is what lets the shadow visitors find and remove it.
//
// Render thread only; held by the scene object it is added to. All quads show one state
// set: the shadow picture (GetShadowImageFile) read once, one texture, blended in the
// transparent bin.
#include <osg/Geometry>
#include <osg/StateSet>
#include <osg/ref_ptr>

namespace RENDERENGINE {

class CShadowSurface : public osg::Geometry {
public:
    CShadowSurface() = default;

    // The state set every shadow quad shows: the picture at GetShadowImageFile() on unit 0
    // (clamped at its edges, linear filtering, on and override), blending on, the
    // transparent bin, shared by up to 256 quads (the next ones get a copy that shares the
    // texture). Shared while any quad holds it; made again for another picture
    // file. Null when the picture is missing or cannot be read (checked each time no
    // state set of that file is held).
    static osg::ref_ptr<osg::StateSet> SharedState();
    // The arrays all quads share: one normal (0, 0, 1) and the texture coordinates of
    // their four corners, (0, 0), (1, 0), (1, 1), (0, 1). Never changed.
    static osg::Vec3Array* SharedNormals();
    static osg::Vec2Array* SharedTexCoords();

protected:
    ~CShadowSurface() override = default;
};

} // namespace RENDERENGINE
