#pragma once
// Gives the textures of a loaded model linear filtering: for every osg::Geometry of its
// geodes, the 2D texture at each unit that has a texture-coordinate array gets min and
// mag filter GL_LINEAR. A geometry without a state set gets an empty one.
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
