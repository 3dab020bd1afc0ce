#pragma once
// The light map's texel grid. Once the charts are packed, every model rasterises its
// triangles into it (LightMapedModel::buildPerPixelData): a covered texel learns the
// world position of its centre and its normal. The light steps write colours into the
// covered texels; the grid turns into the result image through 1 - exp(-exposure x c).
//
// Thread: the entry's. The map owns its rows.
#include "radiosity/interface/SGImage.h"
#include "radiosity/interface/Status.h"

namespace LumasolvSG {

// One texel.
class PerPixelData {
public:
    static constexpr short kEmpty = -1;     // no triangle covers it
    static constexpr short kToCompute = -2; // covered, still to be computed in this pass
    static constexpr short kComputed = -3;

    virtual ~PerPixelData() = default;

    float color[4] = {0, 0, 0, 1}; // linear, unbounded
    float normal[3] = {0, 0, 0};
    float position[3] = {0, 0, 0}; // world space
    short state = kEmpty;
};

class LightMapInfo {
public:
    LightMapInfo() = default;
    virtual ~LightMapInfo();
    LightMapInfo(const LightMapInfo&) = delete;
    LightMapInfo& operator=(const LightMapInfo&) = delete;

    virtual void CopyFrom(const LightMapInfo& other);
    // Rows of `width` new texels (any old rows go first).
    virtual void Allocate(int width, int height);
    // Adds the other's colours texel by texel when both have storage of one size.
    virtual LightMapInfo& operator+=(const LightMapInfo& other);

    void Free();
    // The texel at (row, column); outside the map the one at (0, 0), with a message.
    PerPixelData& GetDataRef(int row, int column);
    // Storage, inside, and state -2.
    bool IsPixellegal(int row, int column) const;
    HRESULT ClearColour();
    void ResetStates();
    void SetChannelA(float value);
    void AddConstant(const float colour[4]);
    // Mean over the covered texels of 1 - exp(-exposure x c) for r, g, b and of the plain
    // a; (0, 0, 0, 0) when no texel is covered.
    void AverageExposed(float exposure, float out[4]) const;
    // Covered texels into their pixels of `image` (GL_UNSIGNED_BYTE or GL_FLOAT, RGBA).
    HRESULT ToImage(float exposure, SGImage& image) const;
    // Pixels of empty texels from their covered neighbours, or `fill` without any.
    HRESULT FillImage(SGImage& image, const float fill[4]) const;
    bool IsShadowBoundary(int row, int column, float threshold) const;

    int width = 0;
    int height = 0;
    PerPixelData** ppdata = nullptr;

private:
    bool Empty(int row, int column) const;
};

// No component pair with max != 0 and min / max <= threshold.
bool ColoursSimilar(const float a[4], const float b[4], float threshold);
bool ColoursSimilar4(const float a[4], const float b[4], const float c[4], const float d[4],
                     float threshold);
// q inside the UV triangle a, b, c, on its edges included, `tolerance` outside counting
// in.
bool TexelInTriangle(const float q[2], const float a[2], const float b[2], const float c[2],
                     float tolerance);

} // namespace LumasolvSG
