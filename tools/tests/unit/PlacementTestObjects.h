#pragma once
// Furniture-like objects and walls for the placement tests: a box of triangles under its
// own transform in a group of the scene graph.
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include "scene/furniture/InDoorObject.h"

namespace ToolTest {

// An object of `kind` whose own box runs from `min` to `max`, placed at `at` in `group`.
inline osg::ref_ptr<RENDERENGINE::CInDoorObject> PlaceBox(osg::Group* group, int kind,
                                                          const osg::Vec3& min,
                                                          const osg::Vec3& max, const osg::Vec3& at)
{
    osg::ref_ptr<RENDERENGINE::CInDoorObject> object = new RENDERENGINE::CInDoorObject;
    object->SetKind(kind);
    const osg::Vec3 size = max - min;
    object->addDrawable(
        new osg::ShapeDrawable(new osg::Box((min + max) / 2.0f, size.x(), size.y(), size.z())));
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    transform->setMatrix(osg::Matrix::translate(at));
    transform->addChild(object.get());
    group->addChild(transform.get());
    return object;
}

inline osg::Vec3 Translation(const osg::Node* object)
{
    return osg::Vec3(
        static_cast<const osg::MatrixTransform*>(object->getParent(0))->getMatrix().getTrans());
}

} // namespace ToolTest
