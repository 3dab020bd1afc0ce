#pragma once
// Axis-aligned bounding box of a subgraph, in the frame of the node where the traversal
// starts: transforms below that node are applied, transforms above it are not.
//
// Render thread (it reads the live scene graph). Usage: make one on the stack, let a
// node accept it, read getBoundingBox. A second traversal without reset adds to the box.
#include <vector>

#include <osg/BoundingBox>
#include <osg/ClipNode>
#include <osg/Matrixd>
#include <osg/NodeVisitor>

namespace RENDERENGINE {

class ComputeAABBVisitor : public osg::NodeVisitor {
public:
    ComputeAABBVisitor();

    // Clears the matrix stack and the box.
    void reset() override;
    void apply(osg::Transform& transform) override;
    void apply(osg::Geode& geode) override;
    void apply(osg::Node& node) override;

    // Invalid until a traversal met a drawable with a valid box.
    const osg::BoundingBox& getBoundingBox() const { return m_box; }

    // Adds to `clipNode` six clip planes enclosing the box grown by factor x its radius
    // on every side: z >= zmin - g, z <= zmax + g, x >= xmin - g, x <= xmax + g,
    // y >= ymin - g, y <= ymax + g, in that order, numbered after the node's planes.
    // Nothing with an invalid box.
    void AddBoxClipping(osg::ClipNode* clipNode, float factor) const;
    // Adds only the first of those planes (z >= zmin - g).
    void AddBottomClipping(osg::ClipNode* clipNode, float factor) const;

private:
    std::vector<osg::Matrixd> m_matrixStack;
    osg::BoundingBox m_box;
};

} // namespace RENDERENGINE
