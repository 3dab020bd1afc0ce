#pragma once
// Light-map coordinates for every receiving model: the triangles of each model are
// sorted into six box directions, grouped into charts of adjacent triangles, projected
// along their dominant axis, turned to their tightest box and scaled to one texel density;
// then the charts of all models are packed into one square map with a gutter between
// them, shrinking the scale a little after each overflow until everything fits. The
// result goes into each model's light-map UV channel.
//
// Thread: the entry's. The packer owns its unwrappers; unwrappers and packer share the
// charts (counted), charts share their triangle records. Models are borrowed.
#include <memory>
#include <vector>

#include "radiosity/interface/Refobj.h"
#include "radiosity/interface/Status.h"

namespace LumasolvSG {

class LightMapedModel;

struct UVPoint {
    float x = 0, y = 0;
};

// One model triangle with its world corners.
struct TRIANGLE_INDEX : Refobj {
    int index = 0;
    float normal[3] = {0, 0, 0};
    float corners[3][3] = {};
    unsigned char cornersRead = 0;
    LightMapedModel* m_pmodel = nullptr;

    // Reads triangle `triangle` of `model` in world space and its unit normal.
    HRESULT GetTriangleWorldCoords(LightMapedModel* model, int triangle);
    // (0, 0, 0) and E_FAIL without corners.
    HRESULT GetTriangleNormal(float out[3]) const;
};

// One chart.
struct ADJACENT_TRIANGLE_GROUP : Refobj {
    std::vector<UVPoint> chartPoints; // three per triangle entry
    std::vector<UVPoint> uvs;         // the final light-map UVs
    float position[2] = {0, 0};
    float boundsMin[2] = {0, 0};
    float boundsMax[2] = {0, 0};
    int turned = 0;
    int collapsed = 0;
    float area = 0;
    // A triangle may stand more than once (charts merged through it).
    std::vector<ref_ptr<TRIANGLE_INDEX>> triangles;
    float normal[3] = {0, 0, 0}; // of the first triangle added

    void AddTriangle(const ref_ptr<TRIANGLE_INDEX>& triangle);
    void Clear() { triangles.clear(); }
    // Sum of the world areas of the triangle list (duplicates count again).
    float ChartArea() const;
    void ComputeBounds(const std::vector<UVPoint>& points);
};

float TriangleArea(const float c0[3], const float c1[3], const float c2[3]);
// 0 X, 1 Y, 2 Z; -1 when the components do not compare.
int DominantAxis(const float n[3]);
bool ShareReversedEdge(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b);
bool ShareVertexWithParallelEdges(const TRIANGLE_INDEX& a, const TRIANGLE_INDEX& b);

// A node of the packing tree over the unit square.
struct PackTreeNode {
    std::unique_ptr<PackTreeNode> left, right;
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;

    // A cell of w x h (or, when only that fits, h x w with `turned` 1) at its lower corner.
    HRESULT Insert(float w, float h, float position[2], int& turned);
    // The whole square, with the 2 x 2 texels at the origin of a size x size map taken.
    void Reset(int size);
};

class CModelUnwraper : public Refobj {
public:
    CModelUnwraper(LightMapedModel* model, float angle);
    virtual HRESULT BuildAndSortAdjacentGroup(std::vector<ref_ptr<TRIANGLE_INDEX>>& triangles) = 0;
    virtual HRESULT ConvertWorldToUv(ADJACENT_TRIANGLE_GROUP& chart, std::vector<UVPoint>& points);

    HRESULT Unwrap();
    static void RotateChartToMinimalBox(std::vector<UVPoint>& points);

    LightMapedModel* model;
    std::vector<ref_ptr<ADJACENT_TRIANGLE_GROUP>> charts;
    float totalArea = 0;
    float chartFactor = 1;
    float angle = 0;
};

class CModelUnwraper_Box : public CModelUnwraper {
public:
    using CModelUnwraper::CModelUnwraper;
    HRESULT BuildAndSortAdjacentGroup(std::vector<ref_ptr<TRIANGLE_INDEX>>& triangles) override;
};

class CUVPacker {
public:
    CUVPacker(const std::vector<LightMapedModel*>& models, int lightmapsize, const float extent[3],
              int reserved, float marginTexels, int kind, float minAreaFactor, float angle);
    ~CUVPacker();
    CUVPacker(const CUVPacker&) = delete;
    CUVPacker& operator=(const CUVPacker&) = delete;

    // 0 or E_FAIL; `density`, when given, gets (1 / size^2) / scale^2.
    HRESULT Pack(float* density = nullptr);

    std::vector<ref_ptr<CModelUnwraper>> unwrapers;
    float m_current_uv_scale = 1.0f;
    int lightmapsize = 4;
    float minAreaFactor = 0.5f;
    float angle = 0;
    int kind = 1;
    PackTreeNode root;
    std::vector<ref_ptr<ADJACENT_TRIANGLE_GROUP>> charts;
    float margin = 0;
    // How many times the last Pack started again after an overflow.
    int retries = 0;
};

} // namespace LumasolvSG
