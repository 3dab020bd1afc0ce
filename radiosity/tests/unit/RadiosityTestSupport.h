#pragma once
// Small scene-graph fixtures of the library's tests.
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "radiosity/interface/LightSources.h"
#include "radiosity/interface/PlatformHost.h"
#include "radiosity/interface/RadiosityParam.h"
#include "radiosity/interface/SGImage.h"
#include "radiosity/interface/SceneGraph.h"

namespace RadiosityTest {

// The library's platform host, installed once for each test process before its cases (the
// program installs it when it loads the library).
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Lumasolv::InstallPlatformHost(); }
};
inline const ::testing::Environment* const kHostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Hands out one RGBA byte buffer for the light maps and counts its calls (from any thread).
struct CountingAllocation : AllocTextureImageCallBack {
    LumasolvSG::SGImage AllocTextureImage(int width, int height) override
    {
        ++calls;
        LumasolvSG::SGImage image;
        image.allocate(width, height, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0);
        delete[] buffer;
        buffer = image.pixels;
        return image;
    }
    ~CountingAllocation() override { delete[] buffer; }
    std::atomic<int> calls{0};
    unsigned char* buffer = nullptr;
};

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

// The inside of an axis-aligned box from `lo` to `hi`: the 12 triangles of its six faces
// wound so that their normals point into the box (a room seen from within).
inline std::vector<float> RoomCorners(const float lo[3], const float hi[3])
{
    const float p[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                           {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                           {hi[0], hi[1], hi[2]}, {lo[0], hi[1], hi[2]}};
    // The outward winding of CubeCorners, reversed.
    const int faces[6][4] = {{1, 2, 3, 0}, {7, 6, 5, 4}, {4, 5, 1, 0},
                             {6, 7, 3, 2}, {5, 6, 2, 1}, {3, 7, 4, 0}};
    std::vector<float> out;
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 2, 3, 0})
            out.insert(out.end(), p[f[k]], p[f[k]] + 3);
    return out;
}

// A material of `colour` (normal flags) on the node's state set.
inline void SetColour(LumasolvSG::SGNode& node, float r, float g, float b, float a = 1.0f)
{
    auto* material = new LumasolvSG::SGMaterial;
    material->color[0] = r, material->color[1] = g, material->color[2] = b, material->color[3] = a;
    node.getOrCreateStateSet()->attributes[0] = material;
}

// Blocks segments that cross the horizontal plate z = `z` over [x0, x1] x [y0, y1].
class PlateIntersecter : public CSceneIntersecter {
public:
    PlateIntersecter(float x0, float x1, float y0, float y1, float z)
        : m_x0(x0), m_x1(x1), m_y0(y0), m_y1(y1), m_z(z)
    {
    }
    bool Intersect(LumasolvVec3 from, LumasolvVec3 to, float* transmission) override
    {
        if (transmission)
            for (int i = 0; i < 4; ++i)
                transmission[i] = 0;
        if ((from.z - m_z) * (to.z - m_z) >= 0)
            return false;
        const float t = (m_z - from.z) / (to.z - from.z);
        const float x = from.x + t * (to.x - from.x), y = from.y + t * (to.y - from.y);
        return x >= m_x0 && x <= m_x1 && y >= m_y0 && y <= m_y1;
    }
    bool IntersectRay(LumasolvVec3, LumasolvVec3, float*) override { return false; }
    bool IntersectAlternate(LumasolvVec3 from, LumasolvVec3 to, float* transmission) override
    {
        return Intersect(from, to, transmission);
    }

private:
    float m_x0, m_x1, m_y0, m_y1, m_z;
};

// A lamp of `intensity` at `position`: intensity x cos / d^2, blocked through the
// intersecter. `calls` counts its evaluations (any thread may read it).
class TestPointLight : public Local_LightSource {
public:
    TestPointLight(LumasolvVec3 position, float intensity) : m_position(position), m_intensity(intensity)
    {
    }
    float* ComputeIllumination(float* color, LumasolvVec3 P, LumasolvVec3 N,
                               CSceneIntersecter* intersecter) override
    {
        ++calls;
        for (int i = 0; i < 4; ++i)
            color[i] = 0;
        const float d[3] = {m_position.x - P.x, m_position.y - P.y, m_position.z - P.z};
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (d2 <= 0)
            return color;
        const float cosine = (d[0] * N.x + d[1] * N.y + d[2] * N.z) / std::sqrt(d2);
        if (cosine <= 0 || (intersecter && intersecter->Intersect(P, m_position, nullptr)))
            return color;
        for (int i = 0; i < 3; ++i)
            color[i] = m_intensity * cosine / d2;
        color[3] = 1;
        if (onCall)
            onCall(calls.load());
        return color;
    }
    std::atomic<int> calls{0};
    // Called after every lit evaluation with the count so far (the render thread's).
    void (*onCall)(int) = nullptr;

private:
    LumasolvVec3 m_position;
    float m_intensity;
};

} // namespace RadiosityTest
