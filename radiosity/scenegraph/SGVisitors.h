#pragma once
// The library's walks over its scene graph: world boxes, the collection of the
// light-mapped models, and the smoothed world-space vertex normals of the receivers.
//
// Thread: the entry's. Visitors borrow the nodes they walk.
#include <vector>

#include "radiosity/interface/SceneGraph.h"
#include "radiosity/interface/Status.h"

namespace LumasolvSG {

class LightMapedModel;

// World-space boxes, bottom-up. Boxes only grow: walk fresh copies.
class SGAABBBuilder : public SGVisitor {
public:
    void apply(SGRenderable_Triangles& node) override;
    void apply(SGNode& node) override;
    using SGVisitor::apply;
};

// One LightMapedModel_LumasolvSG per triangle node, appended to `models` (which then owns
// them: the caller deletes them).
class SGModelCollector : public SGVisitor {
public:
    SGModelCollector(std::vector<LightMapedModel*>& models, int lightmapUnit,
                     bool unitFromLeadingTextures = false)
        : m_models(models), m_unitFromLeadingTextures(unitFromLeadingTextures), m_unit(lightmapUnit)
    {
    }
    void apply(SGRenderable_Triangles& node) override;
    using SGVisitor::apply;

private:
    std::vector<LightMapedModel*>& m_models;
    bool m_unitFromLeadingTextures;
    int m_unit;
};

// Replaces the normals of every triangle node by smoothed world-space normals (the
// vertices stay in model space).
class SGVertexNormalBulider : public SGVisitor {
public:
    struct Adjacency {
        std::vector<int> triangles;
        int representative = -1;
    };

    void apply(SGRenderable_Triangles& node) override;
    using SGVisitor::apply;

    // One entry per vertex: the triangles meeting at its exact position.
    static std::vector<Adjacency> BuildAdjacency(const SGRenderable_Triangles& node);
    // The normals of `node` from `adjacency`, with the current path's world matrix.
    HRESULT BuildWorldVertexNormal(SGRenderable_Triangles& node,
                                   const std::vector<Adjacency>& adjacency);
};

} // namespace LumasolvSG
