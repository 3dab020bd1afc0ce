#pragma once
// Small scene-graph fixtures of the library's tests.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "radiosity/interface/PlatformHost.h"
#include "radiosity/interface/SceneGraph.h"

namespace RadiosityTest {

// A triangle node over `corners` (3 floats a vertex, a multiple of 3 vertices), with a
// light-map channel at `unit` when `uvs` is set.
inline LumasolvSG::SGRenderable_Triangles* MakeTriangles(const std::vector<float>& corners)
{
    auto* node = new LumasolvSG::SGRenderable_Triangles;
    node->m_numvertexes = static_cast<int>(corners.size() / 3);
    node->m_vertices = new float[corners.size()];
    std::memcpy(node->m_vertices, corners.data(), corners.size() * sizeof(float));
    return node;
}

// The 12 triangles of an axis-aligned cube of edge `size` at the origin, wound outwards,
// with shared corners.
inline std::vector<float> CubeCorners(float size)
{
    const float s = size;
    const float p[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    std::vector<float> out;
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 2, 3, 0})
            out.insert(out.end(), p[f[k]], p[f[k]] + 3);
    return out;
}

// A flat grid of n x n unit squares (2 n^2 triangles) in the plane z = 0, facing +z.
inline std::vector<float> GridCorners(int n, float cell = 1.0f)
{
    std::vector<float> out;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float x0 = x * cell, y0 = y * cell, x1 = x0 + cell, y1 = y0 + cell;
            const float quad[6][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0},
                                      {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}};
            for (const auto& v : quad)
                out.insert(out.end(), v, v + 3);
        }
    return out;
}

} // namespace RadiosityTest
