/*
 * Three walks over the scene graph that do their work at the triangle nodes, each using the world
 * matrix of the visitor's current path. One grows world-space boxes from the leaves up, one wraps
 * each triangle node in a light-map model, and one rebuilds vertex normals by first grouping
 * vertices that share a position and then averaging the face normals around them.
 */
#include "radiosity/scenegraph/SGVisitors.h"

#include <cmath>

#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"

namespace LumasolvSG {
namespace {

void Sub(const float a[3], const float b[3], float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}
void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector is left as it is, which avoids dividing by zero for degenerate triangles.
void NormalizeIfLong(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

} // namespace

void SGAABBBuilder::apply(SGRenderable_Triangles& node)
{
    path.push_back(&node);
    const SGMatrix world = GetWorldMatrix(path);
    for (int v = 0; node.m_vertices && v < node.m_numvertexes; ++v) {
        float p[3];
        world.TransformPoint(node.m_vertices + 3 * v, p);
        node.box.Expand(p);
    }
    path.pop_back();
}

// The children must be walked first, since their boxes are merged here. They are already in world
// space, so no matrix is applied.
void SGAABBBuilder::apply(SGNode& node)
{
    traverse(node);
    for (const auto& child : node.children)
        node.box.Expand(child->box);
}

void SGModelCollector::apply(SGRenderable_Triangles& node)
{
    const SGMatrix world = GetWorldMatrix(path);
    int unit = m_unit;
    // The count serves as the index of the unit after the leading textures: a count of 2 picks
    // unit 2. The unit given to the constructor is then ignored, and a node without a state set
    // gains one.
    if (m_unitFromLeadingTextures)
        unit = node.getOrCreateStateSet()->GetLeadingTextureCount();
    m_models.push_back(new LightMapedModel_LumasolvSG(&node, world, unit));
}

void SGVertexNormalBulider::apply(SGRenderable_Triangles& node)
{
    path.push_back(&node);
    BuildWorldVertexNormal(node, BuildAdjacency(node));
    path.pop_back();
}

// Compares positions exactly and in model space, taking quadratic time in the vertex count. If
// vertices 2 and 4 coincide, vertex 2 represents both and the two get triangles 0 and 1.
std::vector<SGVertexNormalBulider::Adjacency>
SGVertexNormalBulider::BuildAdjacency(const SGRenderable_Triangles& node)
{
    const int n = node.m_vertices ? node.m_numvertexes : 0;
    std::vector<Adjacency> adjacency(static_cast<std::size_t>(n));
    const float* p = node.m_vertices;
    for (int i = 0; i < n; ++i) {
        if (adjacency[i].representative != -1)
            continue;
        for (int j = 0; j < n; ++j)
            if (p[3 * j] == p[3 * i] && p[3 * j + 1] == p[3 * i + 1] &&
                p[3 * j + 2] == p[3 * i + 2]) {
                // Vertices are not indexed: each three in a row form a triangle, so vertex j
                // belongs to triangle j / 3.
                adjacency[i].triangles.push_back(j / 3);
                adjacency[j].representative = i;
            }
    }
    for (int i = 0; i < n; ++i)
        if (adjacency[i].representative != i && adjacency[i].representative >= 0)
            adjacency[i].triangles = adjacency[adjacency[i].representative].triangles;
    return adjacency;
}

// `adjacency` must come from this same node and `path` must lead to it. On a size mismatch or
// missing vertices it fails before touching the old normals.
HRESULT SGVertexNormalBulider::BuildWorldVertexNormal(SGRenderable_Triangles& node,
                                                      const std::vector<Adjacency>& adjacency)
{
    const int n = node.m_numvertexes;
    if (static_cast<int>(adjacency.size()) != n || !node.m_vertices) {
        Lumasolv::HostMessageBox(
            "SGVertexNormalBulider::BuildWorldVertexNormal()::VTriAdjList.size() != "
            "tri.m_numvertexes",
            "");
        return E_FAIL;
    }
    const SGMatrix world = GetWorldMatrix(path);
    delete[] node.m_normals;
    node.m_normals = nullptr;
    std::vector<float> face(static_cast<std::size_t>(3 * n), 0.0f);
    for (int t = 0; t < n / 3; ++t) {
        float c[3][3];
        // Corners go to world space before the cross product, so the normals stay perpendicular to
        // the faces even under uneven scaling.
        for (int k = 0; k < 3; ++k)
            world.TransformPoint(node.m_vertices + 3 * (3 * t + k), c[k]);
        float e1[3], e2[3], normal[3];
        Sub(c[1], c[0], e1);
        Sub(c[2], c[0], e2);
        Cross(e1, e2, normal);
        NormalizeIfLong(normal);
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                face[3 * (3 * t + k) + i] = normal[i];
    }
    float* smooth = new float[n > 0 ? 3 * n : 1]();
    for (int v = 0; v < n; ++v) {
        const float* own = &face[3 * v];
        float sum[3] = {0, 0, 0};
        for (int t : adjacency[v].triangles) {
            const float* other = &face[9 * t];
            // Only faces within about 78 degrees of the vertex's own face count (cosine above
            // 0.2). At a cube's edge the cosine is 0, so the edge stays hard.
            if (own[0] * other[0] + own[1] * other[1] + own[2] * other[2] > 0.2f)
                for (int i = 0; i < 3; ++i)
                    sum[i] += other[i];
        }
        // Each accepted face adds a unit normal, whatever its area. A vertex of a degenerate
        // triangle accepts none and keeps a zero normal.
        NormalizeIfLong(sum);
        for (int i = 0; i < 3; ++i)
            smooth[3 * v + i] = sum[i];
    }
    node.m_normals = smooth;
    return S_OK;
}

} // namespace LumasolvSG
