/*
 * Runs the whole replacement, clearing, sharing and adding extras, once per geode met, without
 * traversing below it.
 */
#include "scene/objects/DrawableMerger.h"

#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

visitor_DrawableMerger::visitor_DrawableMerger(CSceneObject* target)
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN), m_target(target)
{
    // The override is ORed with each node's mask, so even a node with mask 0 passes the visitor's
    // test.
    setNodeMaskOverride(0xFFFFFFFF);
}

void visitor_DrawableMerger::apply(osg::Geode& geode)
{
    // The target inside the model would empty itself before copying its own drawables.
    if (!m_target || &geode == m_target)
        return;
    // Clearing comes before the copy, so a geode without drawables still discards what an earlier
    // one supplied.
    if (m_target->getNumDrawables() > 0)
        m_target->removeDrawables(0, m_target->getNumDrawables());
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        if (osg::Drawable* drawable = geode.getDrawable(i))
            m_target->addDrawable(drawable);
    }
    if (m_target->GetKind() == 0)
        AddShadowQuad(m_target);
    m_target->CreateAuxDrawables();
}

} // namespace RENDERENGINE
