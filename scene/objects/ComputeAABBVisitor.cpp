/*
 * Gathers one bounding box over the drawables of a visited subtree and derives clip planes from
 * it. Transforms stack their accumulated matrices on the way down, and geodes expand the box
 * through the top one. The box keeps growing over successive walks until reset, so the clipping
 * methods belong after the walk; they add nothing while the box is invalid.
 */
#include "scene/objects/ComputeAABBVisitor.h"

#include <osg/ClipPlane>
#include <osg/Geode>
#include <osg/Transform>

namespace RENDERENGINE {

ComputeAABBVisitor::ComputeAABBVisitor() : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
}

void ComputeAABBVisitor::reset()
{
    m_matrixStack.clear();
    m_box.init();
}

void ComputeAABBVisitor::apply(osg::Transform& transform)
{
    // Starts from the parent's matrix, so nested transforms accumulate. The pop after traversal
    // gives siblings the parent's matrix again.
    osg::Matrixd matrix = m_matrixStack.empty() ? osg::Matrixd::identity() : m_matrixStack.back();
    transform.computeLocalToWorldMatrix(matrix, this);
    m_matrixStack.push_back(matrix);
    traverse(transform);
    m_matrixStack.pop_back();
}

void ComputeAABBVisitor::apply(osg::Geode& geode)
{
    // The drawables are the geode's children here: they are measured directly and not
    // traversed, so each counts once.
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        const osg::Drawable* drawable = geode.getDrawable(i);
        if (!drawable)
            continue;
        const osg::BoundingBox& box = drawable->getBoundingBox();
        if (m_matrixStack.empty()) {
            m_box.expandBy(box); // an invalid box adds nothing
            continue;
        }
        // An invalid box has its minimum above its maximum, and its transformed corners would blow
        // up the result.
        if (!box.valid())
            continue;
        const osg::Matrixd& matrix = m_matrixStack.back();
        // Under rotation a different corner can become the extreme one, so all eight are needed. A
        // 2 by 2 square turned 45 degrees about z measures about 2.83 across.
        for (unsigned int corner = 0; corner < 8; ++corner)
            m_box.expandBy(box.corner(corner) * matrix);
    }
}

void ComputeAABBVisitor::apply(osg::Node& node)
{
    traverse(node);
}

void ComputeAABBVisitor::AddBoxClipping(osg::ClipNode* clipNode, float factor) const
{
    if (!clipNode || !m_box.valid())
        return;
    // The radius is half the diagonal: sides 2, 4 and 4 give 3, so a factor of 0.1 widens each
    // side by 0.3.
    const double g = static_cast<double>(factor) * m_box.radius();
    // Normals point inwards, as GL keeps points where the plane equation is not negative. With
    // zMin 0 and g 0.3 the first plane keeps z >= -0.3.
    const osg::Plane planes[6] = {
        osg::Plane(0.0, 0.0, 1.0, -(m_box.zMin() - g)),
        osg::Plane(0.0, 0.0, -1.0, m_box.zMax() + g),
        osg::Plane(1.0, 0.0, 0.0, -(m_box.xMin() - g)),
        osg::Plane(-1.0, 0.0, 0.0, m_box.xMax() + g),
        osg::Plane(0.0, 1.0, 0.0, -(m_box.yMin() - g)),
        osg::Plane(0.0, -1.0, 0.0, m_box.yMax() + g),
    };
    // The current count serves as the next plane number, continuing after planes the node already
    // holds.
    for (const osg::Plane& plane : planes)
        clipNode->addClipPlane(new osg::ClipPlane(clipNode->getNumClipPlanes(), plane));
}

void ComputeAABBVisitor::AddBottomClipping(osg::ClipNode* clipNode, float factor) const
{
    if (!clipNode || !m_box.valid())
        return;
    const double g = static_cast<double>(factor) * m_box.radius();
    clipNode->addClipPlane(new osg::ClipPlane(clipNode->getNumClipPlanes(),
                                              osg::Plane(0.0, 0.0, 1.0, -(m_box.zMin() - g))));
}

} // namespace RENDERENGINE
