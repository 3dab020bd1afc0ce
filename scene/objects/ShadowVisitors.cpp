#include "scene/objects/ShadowVisitors.h"

#include "scene/objects/SceneObject.h"
#include "scene/objects/ShadowSurface.h"

namespace RENDERENGINE {
namespace {

CSceneObject* FloorStandingObject(osg::Geode& geode)
{
    auto* object = dynamic_cast<CSceneObject*>(&geode);
    return object && object->GetKind() == 0 ? object : nullptr;
}

} // namespace

addShadowDrawable::addShadowDrawable() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
}

void addShadowDrawable::apply(osg::Geode& geode)
{
    if (CSceneObject* object = FloorStandingObject(geode))
        AddShadowQuad(object);
}

void addShadowDrawable::apply(osg::Node& node)
{
    traverse(node);
}

removeShadowDrawable::removeShadowDrawable()
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
}

void removeShadowDrawable::apply(osg::Geode& geode)
{
    CSceneObject* object = FloorStandingObject(geode);
    if (!object)
        return;
    // Ascending index; after a removal the next drawable has moved into this index, so
    // the index only advances past drawables that stay (two quads in a row both go).
    unsigned int i = 0;
    while (i < object->getNumDrawables()) {
        osg::Drawable* drawable = object->getDrawable(i);
        if (dynamic_cast<CShadowSurface*>(drawable) && object->removeDrawable(drawable))
            continue;
        ++i;
    }
}

void removeShadowDrawable::apply(osg::Node& node)
{
    traverse(node);
}

} // namespace RENDERENGINE
