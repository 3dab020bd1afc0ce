/*
 * Gives bounds-checked access to the arrays of one triangle list, by vertex or by triangle, and
 * converts points between its model space and the world. The setters write straight into the
 * renderable's arrays, so changes show in the scene at once. Light-map coordinates live in the
 * texture unit given at construction, and all access to them goes through UVs. The coordinate and
 * normal setters fail until the matching array exists, so allocation comes first.
 */
#include "radiosity/scenegraph/LightMapedModel.h"

#include <cstring>

namespace LumasolvSG {

LightMapedModel::~LightMapedModel() = default;

LightMapedModel_LumasolvSG::LightMapedModel_LumasolvSG(SGRenderable_Triangles* renderable,
                                                       const SGMatrix& world, int lightmapUnit)
    : m_renderable(renderable), m_unit(lightmapUnit), m_world(world)
{
}

// Null covers a missing renderable, a unit out of range and an array not yet allocated, so callers
// need one test. The pointer is stale after AllocLightmapUVs.
float* LightMapedModel_LumasolvSG::UVs() const
{
    if (!m_renderable || m_unit < 0 || m_unit >= kTextureUnits)
        return nullptr;
    return m_renderable->m_texcoords[m_unit];
}

// Without a renderable the count is -1, which makes the triangle range checks below reject every
// index.
int LightMapedModel_LumasolvSG::GetTriangleCount()
{
    return m_renderable ? m_renderable->m_numvertexes / 3 : -1;
}

int LightMapedModel_LumasolvSG::GetVertexCount()
{
    return m_renderable ? m_renderable->m_numvertexes : -1;
}

HRESULT LightMapedModel_LumasolvSG::GetVertex(int vertex, float out[3])
{
    // VertexOk has to come first: the second test dereferences m_renderable and relies on it being
    // present.
    if (!VertexOk(vertex) || !m_renderable->m_vertices)
        return E_FAIL;
    std::memcpy(out, m_renderable->m_vertices + 3 * vertex, 3 * sizeof(float));
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::GetLightmapUV(int vertex, float out[2])
{
    float* uv = UVs();
    if (!VertexOk(vertex) || !uv)
        return E_FAIL;
    out[0] = uv[2 * vertex];
    out[1] = uv[2 * vertex + 1];
    return S_OK;
}

// Replaces the unit's array with zeros, so earlier coordinates are lost. m_numvertexes is not
// changed and still bounds the accessors, so n must be at least that count.
HRESULT LightMapedModel_LumasolvSG::AllocLightmapUVs(int n)
{
    if (!m_renderable || m_unit < 0 || m_unit >= kTextureUnits || n < 0)
        return E_FAIL;
    delete[] m_renderable->m_texcoords[m_unit];
    m_renderable->m_texcoords[m_unit] = new float[n > 0 ? 2 * n : 1]();
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::getTriangleVertex(int triangle, float out[3][3])
{
    if (!m_renderable || !m_renderable->m_vertices || triangle < 0 ||
        triangle >= GetTriangleCount())
        return E_FAIL;
    // Nine floats make a triangle: triangle 2 starts at float 18, which is vertex 6.
    std::memcpy(out, m_renderable->m_vertices + 9 * triangle, 9 * sizeof(float));
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::GetTriangleLightmapUVs(int triangle, float out[3][2])
{
    float* uv = UVs();
    if (!uv || triangle < 0 || triangle >= GetTriangleCount())
        return E_FAIL;
    std::memcpy(out, uv + 6 * triangle, 6 * sizeof(float));
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::SetTriangleLightmapUVs(int triangle, float u0, float v0,
                                                           float u1, float v1, float u2, float v2)
{
    float* uv = UVs();
    if (!uv || triangle < 0 || triangle >= GetTriangleCount())
        return E_FAIL;
    const float values[6] = {u0, v0, u1, v1, u2, v2};
    // Six floats make a triangle here, two for each corner, so triangle 2 fills floats 12 to 17.
    std::memcpy(uv + 6 * triangle, values, sizeof values);
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::SetLightmapUV(int vertex, float u, float v)
{
    float* uv = UVs();
    if (!VertexOk(vertex) || !uv)
        return E_FAIL;
    uv[2 * vertex] = u;
    uv[2 * vertex + 1] = v;
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::SetVertex(int vertex, float x, float y, float z)
{
    if (!VertexOk(vertex) || !m_renderable->m_vertices)
        return E_FAIL;
    float* p = m_renderable->m_vertices + 3 * vertex;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::TransformToWorld(float x, float y, float z, float out[3])
{
    const float p[3] = {x, y, z};
    m_world.TransformPoint(p, out);
    return S_OK;
}

// The inverse is computed anew on each call, which adds up in a loop over many points. On failure
// out is left unwritten.
HRESULT LightMapedModel_LumasolvSG::TransformToModel(float x, float y, float z, float out[3])
{
    SGMatrix inverse;
    if (!m_world.Invert(inverse))
        return E_FAIL;
    const float p[3] = {x, y, z};
    inverse.TransformPoint(p, out);
    return S_OK;
}

// For directions such as normals: only the rotation of the world matrix is applied, so its
// translation does not shift them.
HRESULT LightMapedModel_LumasolvSG::RotateToWorld(float x, float y, float z, float out[3])
{
    const float p[3] = {x, y, z};
    SGMatrix::FromQuat(m_world.GetRotate()).TransformPoint(p, out);
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::getVertexNormal(int vertex, float out[3])
{
    if (!VertexOk(vertex) || !m_renderable->m_normals)
        return E_FAIL;
    std::memcpy(out, m_renderable->m_normals + 3 * vertex, 3 * sizeof(float));
    return S_OK;
}

HRESULT LightMapedModel_LumasolvSG::SetVertexNormal(int vertex, float x, float y, float z)
{
    if (!VertexOk(vertex) || !m_renderable->m_normals)
        return E_FAIL;
    float* n = m_renderable->m_normals + 3 * vertex;
    n[0] = x;
    n[1] = y;
    n[2] = z;
    return S_OK;
}

// The new normals are zero vectors until SetVertexNormal fills them. As with the coordinates, n
// must cover m_numvertexes, because cloning and the accessors go by that count.
HRESULT LightMapedModel_LumasolvSG::AllocVertexNormals(int n)
{
    if (!m_renderable || n < 0)
        return E_FAIL;
    // The previous array is released: it belongs to the renderable, which would leak it.
    delete[] m_renderable->m_normals;
    m_renderable->m_normals = new float[n > 0 ? 3 * n : 1]();
    return S_OK;
}

} // namespace LumasolvSG
