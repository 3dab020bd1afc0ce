#pragma once
// Gives the textures of a loaded model linear filtering: for every osg::Geometry of its
// geodes, the 2D texture at each unit that has a texture-coordinate array gets min and
// mag filter GL_LINEAR. A geometry without a state set gets an empty one.
//
// Faces (CSurface) switch to a linear look instead, since their state is shared with the
// faces that look alike. A geometry that the geode shares with another scene object (a
// model shown by several pieces of furniture) and that still needs a change is first
// replaced in this geode by its own copy (state set and textures copied, arrays shared),
// so the change reaches only the geode visited; one shared with anything else (the model
// it was read as) is changed in place.
//
// Render thread (or whichever thread owns the model before it enters the scene). Made
// on the stack and run by letting the model accept it.
#include <osg/NodeVisitor>

namespace RENDERENGINE {

class CProcessingTextureVisitor : public osg::NodeVisitor {
public:
    CProcessingTextureVisitor();
    void apply(osg::Geode& geode) override;
};

} // namespace RENDERENGINE
