#pragma once
// The light-map algorithms' view of one receiving triangle mesh: triangles with corner
// positions, vertex normals, a light-map UV channel and a world matrix.
// LightMapedModel_LumasolvSG wraps one triangle node of the library's scene graph.
//
// Thread: the entry's. The model borrows its renderable (the scene graph owns it).
#include "radiosity/interface/SceneGraph.h"
#include "radiosity/interface/Status.h"

namespace LumasolvSG {

class PerPixelData;

class LightMapedModel {
public:
    virtual int GetTriangleCount() = 0;
    virtual int GetVertexCount() = 0;
    virtual HRESULT GetVertex(int vertex, float out[3]) = 0;
    virtual HRESULT GetLightmapUV(int vertex, float out[2]) = 0;
    virtual HRESULT AllocLightmapUVs(int n) = 0;
    virtual HRESULT getTriangleVertex(int triangle, float out[3][3]) = 0;
    virtual HRESULT GetTriangleLightmapUVs(int triangle, float out[3][2]) = 0;
    virtual HRESULT SetTriangleLightmapUVs(int triangle, float u0, float v0, float u1, float v1,
                                           float u2, float v2) = 0;
    virtual HRESULT SetLightmapUV(int vertex, float u, float v) = 0;
    virtual HRESULT SetVertex(int vertex, float x, float y, float z) = 0;
    virtual HRESULT TransformToWorld(float x, float y, float z, float out[3]) = 0;
    virtual HRESULT TransformToModel(float x, float y, float z, float out[3]) = 0;
    virtual HRESULT RotateToWorld(float x, float y, float z, float out[3]) = 0;
    virtual HRESULT getVertexNormal(int vertex, float out[3]) = 0;
    virtual HRESULT SetVertexNormal(int vertex, float x, float y, float z) = 0;
    virtual HRESULT AllocVertexNormals(int n) = 0;
    virtual ~LightMapedModel();

    // Rasterises the model's triangles into the texel rows of a width x height map by
    // their light-map UVs: each covered texel gets state -2, the world position of its
    // centre lifted by `offset` along the normal, and the interpolated normal. A texel
    // covered by several triangles keeps the last one's values.
    HRESULT buildPerPixelData(int width, int height, PerPixelData** rows, float tolerance,
                              float offset);

    int lightmapHeight = 0;
    int lightmapWidth = 0;
};

class LightMapedModel_LumasolvSG : public LightMapedModel {
public:
    LightMapedModel_LumasolvSG(SGRenderable_Triangles* renderable, const SGMatrix& world,
                               int lightmapUnit);

    int GetTriangleCount() override;
    int GetVertexCount() override;
    HRESULT GetVertex(int vertex, float out[3]) override;
    HRESULT GetLightmapUV(int vertex, float out[2]) override;
    HRESULT AllocLightmapUVs(int n) override;
    HRESULT getTriangleVertex(int triangle, float out[3][3]) override;
    HRESULT GetTriangleLightmapUVs(int triangle, float out[3][2]) override;
    HRESULT SetTriangleLightmapUVs(int triangle, float u0, float v0, float u1, float v1, float u2,
                                   float v2) override;
    HRESULT SetLightmapUV(int vertex, float u, float v) override;
    HRESULT SetVertex(int vertex, float x, float y, float z) override;
    HRESULT TransformToWorld(float x, float y, float z, float out[3]) override;
    HRESULT TransformToModel(float x, float y, float z, float out[3]) override;
    HRESULT RotateToWorld(float x, float y, float z, float out[3]) override;
    HRESULT getVertexNormal(int vertex, float out[3]) override;
    HRESULT SetVertexNormal(int vertex, float x, float y, float z) override;
    HRESULT AllocVertexNormals(int n) override;

    SGRenderable_Triangles* renderable() const { return m_renderable; }
    const SGMatrix& worldMatrix() const { return m_world; }

private:
    bool VertexOk(int vertex) const
    {
        return m_renderable && vertex >= 0 && vertex < m_renderable->m_numvertexes;
    }
    float* UVs() const;

    SGRenderable_Triangles* m_renderable;
    int m_unit;
    SGMatrix m_world;
};

} // namespace LumasolvSG
