#pragma once
// Attaches a loaded model to its scene object: the drawables of each geode of the model
// replace the target's drawables (so after a model of several geodes the target holds
// the last geode's drawables); a floor-standing target (kind 0) gets its shadow quad
// again, and every target its outline, dimension lines and labels.
//
// Render thread. Made on the stack with the target and run by letting the model accept
// it; hidden nodes of the model are visited too. The target is borrowed: it must
// outlive the traversal. The model's drawables become shared with the target (held by
// both through osg::ref_ptr); the geodes' own transforms are not applied.
#include <osg/NodeVisitor>

namespace RENDERENGINE {

class CSceneObject;

class visitor_DrawableMerger : public osg::NodeVisitor {
public:
    explicit visitor_DrawableMerger(CSceneObject* target);
    void apply(osg::Geode& geode) override;

private:
    CSceneObject* m_target;
};

} // namespace RENDERENGINE
