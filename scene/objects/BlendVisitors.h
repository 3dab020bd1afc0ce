#pragma once
// Translucent walls: visitor_EnableBlend gives every geode it meets that is not a floor
// a half-grey constant blend colour with the blend function constant colour / one;
// visitor_DisableBlend takes the blend colour, blend function and blend equation off
// those geodes again. Meant for a walk over the wall group (wallGroup->accept(visitor)).
//
// Render thread. Made on the stack. All geodes share one blend colour and one blend
// function, made on first use and kept for the rest of the program.
#include <osg/NodeVisitor>

namespace RENDERENGINE {

class visitor_EnableBlend : public osg::NodeVisitor {
public:
    visitor_EnableBlend();
    void apply(osg::Geode& geode) override;
};

class visitor_DisableBlend : public osg::NodeVisitor {
public:
    visitor_DisableBlend();
    void apply(osg::Geode& geode) override;
};

} // namespace RENDERENGINE
