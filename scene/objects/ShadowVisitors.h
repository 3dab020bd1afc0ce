#pragma once
// Visitors that take the soft-shadow quads of the floor-standing objects (kind 0,
// "地上物体") away and build them again, around the photo-level walk-through.
//
// Render thread (they edit the live scene graph). Made on the stack and run by letting
// a node accept them; geodes that are not scene objects, or not of kind 0, are skipped.
#include <osg/NodeVisitor>

namespace RENDERENGINE {

// Every floor-standing scene object builds its shadow quad (AddShadowQuad) again.
class addShadowDrawable : public osg::NodeVisitor {
public:
    addShadowDrawable();
    void apply(osg::Geode& geode) override;
    void apply(osg::Node& node) override;
};

// Every CShadowSurface drawable of every floor-standing scene object is removed, through
// the object's own remove-drawable operation.
class removeShadowDrawable : public osg::NodeVisitor {
public:
    removeShadowDrawable();
    void apply(osg::Geode& geode) override;
    void apply(osg::Node& node) override;
};

} // namespace RENDERENGINE
