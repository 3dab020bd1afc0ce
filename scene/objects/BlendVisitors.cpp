/*
 * Switches constant-colour blending on and off for the geodes a walk reaches, leaving floors
 * alone. Enabling attaches two shared attributes to a geode's state set; disabling removes
 * attributes by type, whoever attached them. Neither apply traverses further, so the walk ends at
 * the geode.
 */
#include "scene/objects/BlendVisitors.h"

#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/Geode>

#include "scene/objects/SceneObject.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {
namespace {

constexpr int kFloorType = 3; // record type of floors

// A geode that is not a CSceneObject counts as no floor and is therefore blended.
bool IsFloor(osg::Geode& geode)
{
    auto* object = dynamic_cast<CSceneObject*>(&geode);
    return object && object->GetType() == kFloorType;
}

} // namespace

visitor_EnableBlend::visitor_EnableBlend() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
{
}

void visitor_EnableBlend::apply(osg::Geode& geode)
{
    RENDERENGINE::NoteSceneChange();
    if (IsFloor(geode))
        return;
    static const osg::ref_ptr<osg::BlendColor> s_color =
        new osg::BlendColor(osg::Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    // The source is scaled by 0.5 and added to what is already drawn: 0.8 over 0.3 gives 0.4 + 0.3
    // = 0.7.
    static const osg::ref_ptr<osg::BlendFunc> s_function =
        new osg::BlendFunc(osg::BlendFunc::CONSTANT_COLOR, osg::BlendFunc::ONE);
    osg::StateSet* state = geode.getOrCreateStateSet();
    state->setAttributeAndModes(s_color.get(), osg::StateAttribute::ON);
    state->setAttributeAndModes(s_function.get(), osg::StateAttribute::ON);
}

visitor_DisableBlend::visitor_DisableBlend() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
{
}

void visitor_DisableBlend::apply(osg::Geode& geode)
{
    RENDERENGINE::NoteSceneChange();
    // Uses getStateSet so that a geode without state is not given an empty set.
    osg::StateSet* state = geode.getStateSet();
    if (IsFloor(geode) || !state)
        return;
    // Removing an attribute also takes back the modes it switched on (GL_BLEND).
    state->removeAttribute(osg::StateAttribute::BLENDCOLOR);
    state->removeAttribute(osg::StateAttribute::BLENDFUNC);
    state->removeAttribute(osg::StateAttribute::BLENDEQUATION);
}

} // namespace RENDERENGINE
