/*
 * Stores a light map as a grid of texels and carries it from rasterised triangles to a finished
 * image. buildPerPixelData marks the texels a model covers as kToCompute and gives them a position
 * and normal; the colours are then summed, shifted or averaged per texel. ToImage writes the
 * covered texels, and FillImage afterwards fills the remaining pixels from those, so it needs that
 * order. The texel state links these steps: kEmpty means that no triangle claimed the texel, and
 * most passes skip it. The grid is an owned array of row arrays, indexed [row][column].
 */
#include "radiosity/unwrap/LightMapInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "radiosity/interface/Host.h"
#include "radiosity/scenegraph/LightMapedModel.h"

namespace LumasolvSG {

LightMapInfo::~LightMapInfo()
{
    Free();
}

// The row count comes from height, so the dimensions may be cleared only after the rows are
// deleted. Resetting everything makes a second call, or the destructor after it, do nothing.
void LightMapInfo::Free()
{
    if (ppdata) {
        for (int r = 0; r < height; ++r)
            delete[] ppdata[r];
        delete[] ppdata;
    }
    ppdata = nullptr;
    width = height = 0;
}

// Old texels are dropped before the size is checked, so a zero or negative size leaves an empty
// map with null ppdata and 0 x 0 dimensions, not the previous contents.
void LightMapInfo::Allocate(int w, int h)
{
    Free();
    if (w <= 0 || h <= 0)
        return;
    ppdata = new PerPixelData*[h];
    for (int r = 0; r < h; ++r)
        ppdata[r] = new PerPixelData[w];
    width = w;
    height = h;
}

void LightMapInfo::CopyFrom(const LightMapInfo& other)
{
    // Allocate frees this map's rows first, so copying a map onto itself would destroy the source
    // without this check.
    if (&other == this)
        return;
    Allocate(other.width, other.height);
    if (!ppdata || !other.ppdata)
        return;
    for (int r = 0; r < height; ++r)
        std::copy(other.ppdata[r], other.ppdata[r] + width, ppdata[r]);
}

// Sums all four channels, alpha included, whatever the texel states are; the states of this map
// don't change. Maps of different size are refused as a whole, before any texel is touched.
LightMapInfo& LightMapInfo::operator+=(const LightMapInfo& other)
{
    if (!ppdata || !other.ppdata || width != other.width || height != other.height) {
        Lumasolv::Print("LightMapInfo::operator+=操作失败\n");
        return *this;
    }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int i = 0; i < 4; ++i)
                ppdata[r][c].color[i] += other.ppdata[r][c].color[i];
    return *this;
}

// Returns a usable reference even for bad indices: texel (0, 0) when the map has storage, so a
// stray write changes that texel.
PerPixelData& LightMapInfo::GetDataRef(int row, int column)
{
    if (!ppdata || row < 0 || column < 0 || row >= height || column >= width) {
        Lumasolv::Print("LightMapInfo::GetDataRef,参数越界");
        // A map without storage has no (0, 0) either: a scratch texel takes the write.
        static PerPixelData scratch;
        // The scratch texel is static and shared by such calls, so it is reset each time to keep
        // an earlier write from showing up in a later read.
        if (!ppdata)
            return scratch = PerPixelData();
        return ppdata[0][0];
    }
    return ppdata[row][column];
}

// True only for a texel inside the grid that still waits for its light, state kToCompute. A map
// without storage is reported, but an index outside the grid just gives false.
bool LightMapInfo::IsPixellegal(int row, int column) const
{
    if (!ppdata) {
        Lumasolv::Print("IsPixellegal::!ppdata");
        return false;
    }
    return row >= 0 && column >= 0 && row < height && column < width &&
           ppdata[row][column].state == PerPixelData::kToCompute;
}

// Sets alpha to 0 as well, unlike a newly allocated texel, whose alpha is 1. States, positions and
// normals stay, so the map can be lit again without rasterising.
HRESULT LightMapInfo::ClearColour()
{
    if (!ppdata)
        return E_FAIL;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            std::fill(ppdata[r][c].color, ppdata[r][c].color + 4, 0.0f);
    return S_OK;
}

// Makes computed texels eligible again for IsPixellegal. Empty ones stay empty, since they have no
// position or normal to light.
void LightMapInfo::ResetStates()
{
    for (int r = 0; ppdata && r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (ppdata[r][c].state == PerPixelData::kComputed)
                ppdata[r][c].state = PerPixelData::kToCompute;
}

void LightMapInfo::SetChannelA(float value)
{
    for (int r = 0; ppdata && r < height; ++r)
        for (int c = 0; c < width; ++c)
            ppdata[r][c].color[3] = value;
}

void LightMapInfo::AddConstant(const float colour[4])
{
    for (int r = 0; ppdata && r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (ppdata[r][c].state != PerPixelData::kEmpty)
                for (int i = 0; i < 4; ++i)
                    ppdata[r][c].color[i] += colour[i];
}

// Applies the exposure curve to each texel before averaging, so one very bright texel contributes
// at most 1 per channel for non-negative colours. Alpha is averaged as it is.
void LightMapInfo::AverageExposed(float exposure, float out[4]) const
{
    double sum[4] = {0, 0, 0, 0};
    long long count = 0;
    for (int r = 0; ppdata && r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const PerPixelData& texel = ppdata[r][c];
            if (texel.state == PerPixelData::kEmpty)
                continue;
            for (int i = 0; i < 3; ++i)
                sum[i] += 1.0 - std::exp(-exposure * texel.color[i]);
            sum[3] += texel.color[3];
            ++count;
        }
    // With no covered texel the result is zero in all four channels instead of a division by zero.
    for (int i = 0; i < 4; ++i)
        out[i] = count > 0 ? static_cast<float>(sum[i] / count) : 0.0f;
}

// Positions past the map's size, and every position of a map without storage, count as empty. That
// lets ToImage and FillImage walk an image larger than the map. Negative indices are not tested
// here, so callers must rule them out first.
bool LightMapInfo::Empty(int row, int column) const
{
    return !ppdata || row >= height || column >= width ||
           ppdata[row][column].state == PerPixelData::kEmpty;
}

HRESULT LightMapInfo::ToImage(float exposure, SGImage& image) const
{
    if (!ppdata || !image.pixels)
        return E_FAIL;
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c) {
            // The pixel of an empty texel keeps what it had, which leaves it for FillImage.
            if (Empty(r, c))
                continue;
            const PerPixelData& texel = ppdata[r][c];
            float value[4];
            for (int i = 0; i < 3; ++i)
                value[i] = 1.0f - std::exp(-exposure * texel.color[i]);
            value[3] = texel.color[3];
            unsigned char* pixel = image.GetPixel(r, c);
            if (image.type == GL_FLOAT) {
                // GL_RGB float pixels hold three values, GL_RGBA four.
                const int floats = std::clamp(image.bytes_per_pixel / 4, 0, 4);
                std::memcpy(pixel, value, sizeof(float) * static_cast<std::size_t>(floats));
            } else {
                for (int i = 0; i < 4 && i < image.bytes_per_pixel; ++i)
                    pixel[i] = static_cast<unsigned char>(
                        std::clamp(static_cast<int>(255 * value[i] + 0.5f), 0, 255));
            }
        }
    return S_OK;
}

// Reads covered pixels and writes only empty ones, so it can work in place and the scan order
// doesn't affect the result. It also means that neighbour colours spread just one texel outwards;
// anything farther gets the fill colour.
HRESULT LightMapInfo::FillImage(SGImage& image, const float fill[4]) const
{
    if (!image.pixels)
        return E_FAIL;
    // The missing grid is reported but is no failure: Empty is then true everywhere, so the whole
    // image receives the fill colour.
    if (!ppdata)
        Lumasolv::Print("IsPixellegal::!ppdata");
    static constexpr int kOffsets[8][2] = {{0, 1},   {0, -1}, {1, 0}, {-1, 0},
                                           {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const bool floats = image.type == GL_FLOAT;
    const int components = std::min(4, floats ? image.bytes_per_pixel / 4 : image.bytes_per_pixel);
    // Both pixel types are averaged as floats, with bytes scaled to 0..1. The memcpy reads a float
    // from a byte buffer without an aliasing cast.
    auto read = [&](const unsigned char* pixel, int i) {
        if (floats) {
            float v;
            std::memcpy(&v, pixel + 4 * i, sizeof v);
            return v;
        }
        return pixel[i] / 255.0f;
    };
    auto write = [&](unsigned char* pixel, int i, float v) {
        if (floats)
            std::memcpy(pixel + 4 * i, &v, sizeof v);
        else
            pixel[i] =
                static_cast<unsigned char>(std::clamp(static_cast<int>(255 * v + 0.5f), 0, 255));
    };
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c) {
            if (!Empty(r, c))
                continue;
            float sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (const auto& offset : kOffsets) {
                const int nc = c + offset[0], nr = r + offset[1];
                // The bounds are tested before Empty, which relies on non-negative indices, and
                // against the image, because GetPixel is called for the neighbour next.
                if (nc < 0 || nr < 0 || nc >= image.width || nr >= image.height || Empty(nr, nc))
                    continue;
                const unsigned char* neighbour = image.GetPixel(nr, nc);
                for (int i = 0; i < components; ++i)
                    sum[i] += read(neighbour, i);
                ++count;
            }
            unsigned char* pixel = image.GetPixel(r, c);
            for (int i = 0; i < components; ++i)
                write(pixel, i, count > 0 ? sum[i] / count : fill[i]);
        }
    return S_OK;
}

// Compares the texel with its four direct neighbours, channel by channel. Neighbours count by
// colour even when they are empty, so a covered texel beside an unlit one can be a boundary.
bool LightMapInfo::IsShadowBoundary(int row, int column, float threshold) const
{
    if (!ppdata || row < 0 || column < 0 || row >= height || column >= width ||
        ppdata[row][column].state == PerPixelData::kEmpty)
        return false;
    static constexpr int kOffsets[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    const float* own = ppdata[row][column].color;
    for (const auto& offset : kOffsets) {
        // At the border the clamp makes the texel its own neighbour. Its ratio is then 1 in every
        // non-zero channel, which can't be a boundary for a threshold below 1.
        const int nc = std::clamp(column + offset[0], 0, width - 1);
        const int nr = std::clamp(row + offset[1], 0, height - 1);
        const float* other = ppdata[nr][nc].color;
        for (int i = 0; i < 4; ++i) {
            const float hi = std::max(own[i], other[i]), lo = std::min(own[i], other[i]);
            // Dark over bright makes the test symmetric and independent of brightness: 0.4 beside
            // 1 gives 0.4, as does 4 beside 10. Two zeros are skipped because they have no ratio.
            if (hi != 0 && lo / hi <= threshold)
                return true;
        }
    }
    return false;
}

bool ColoursSimilar(const float a[4], const float b[4], float threshold)
{
    for (int i = 0; i < 4; ++i) {
        const float hi = std::max(a[i], b[i]), lo = std::min(a[i], b[i]);
        if (hi != 0 && lo / hi <= threshold)
            return false;
    }
    return true;
}

// Tests all six pairs, because similarity doesn't carry over: with threshold 0.5, 1 is similar to
// 0.6 and 0.6 to 0.35, but 1 and 0.35 are not.
bool ColoursSimilar4(const float a[4], const float b[4], const float c[4], const float d[4],
                     float threshold)
{
    return ColoursSimilar(a, b, threshold) && ColoursSimilar(a, c, threshold) &&
           ColoursSimilar(a, d, threshold) && ColoursSimilar(b, c, threshold) &&
           ColoursSimilar(b, d, threshold) && ColoursSimilar(c, d, threshold);
}

namespace {

// Signed offset of p from the line through a and b: p.y - (m p.x + k), or for a vertical
// line p.x - a.x.
float LineOffset(const float a[2], const float b[2], const float p[2])
{
    if (b[0] == a[0])
        return p[0] - a[0];
    const float m = (b[1] - a[1]) / (b[0] - a[0]);
    const float k = a[1] - m * a[0];
    return p[1] - (m * p[0] + k);
}

// Decides which side is the inner one from the triangle's third corner, so either winding works.
// The tolerance pushes q towards that side before the signs are compared, and an offset of exactly
// 0 passes as inside.
bool InsideOfEdge(const float a[2], const float b[2], const float third[2], const float q[2],
                  float tolerance)
{
    const float s = LineOffset(a, b, third);
    const float t = LineOffset(a, b, q) + (s > 0 ? tolerance : -tolerance);
    return !((t > 0 && s < 0) || (t < 0 && s > 0));
}

} // namespace

bool TexelInTriangle(const float q[2], const float a[2], const float b[2], const float c[2],
                     float tolerance)
{
    return InsideOfEdge(a, b, c, q, tolerance) && InsideOfEdge(a, c, b, q, tolerance) &&
           InsideOfEdge(b, c, a, q, tolerance);
}

// Rasterises each triangle in UV space and gives every texel centre inside it a world position and
// a normal. rows must hold height rows of width texels. Texels outside all triangles are not
// touched, so a clean result needs a freshly allocated grid. A failure returns at once, leaving
// the texels of earlier triangles written.
HRESULT LightMapedModel::buildPerPixelData(int width, int height, PerPixelData** rows,
                                           float tolerance, float offset)
{
    if (!rows) {
        Lumasolv::Print("IsPixellegal::!per_pixel_data");
        return S_OK;
    }
    // A negative tolerance would shrink the triangles and leave gaps along shared edges.
    tolerance = std::max(tolerance, 0.0f);
    lightmapWidth = width;
    lightmapHeight = height;
    const int triangles = GetTriangleCount();
    for (int t = 0; t < triangles; ++t) {
        float uv[3][2], p[3][3], n[3][3];
        HRESULT hr = GetTriangleLightmapUVs(t, uv);
        if (hr != S_OK) {
            Lumasolv::Print("buildPerPixelData::获得纹理坐标错误\n");
            return hr;
        }
        hr = getTriangleVertex(t, p);
        if (hr != S_OK) {
            Lumasolv::Print("buildPerPixelData::getTriangleVertex失败");
            return hr;
        }
        for (int k = 0; k < 3; ++k) {
            hr = getVertexNormal(3 * t + k, n[k]);
            if (hr != S_OK) {
                Lumasolv::Print("buildPerPixelData::getVertexNormal失败");
                return hr;
            }
        }
        const float umin = std::min({uv[0][0], uv[1][0], uv[2][0]});
        const float umax = std::max({uv[0][0], uv[1][0], uv[2][0]});
        const float vmin = std::min({uv[0][1], uv[1][1], uv[2][1]});
        const float vmax = std::max({uv[0][1], uv[1][1], uv[2][1]});
        // The box limits the scan to centres that can lie in the triangle, with c1 and r1
        // exclusive. For width 4 and u from 0.25 to 0.75, c0 is 0 and c1 is 3; column 0, centre
        // 0.125, is then rejected by TexelInTriangle. Clamping to the grid keeps UVs outside 0..1
        // from indexing past rows.
        const int c0 = std::max(0, static_cast<int>(width * umin - 0.5f));
        const int c1 = std::min(width, static_cast<int>(width * umax + 0.5f));
        const int r0 = std::max(0, static_cast<int>(height * vmin - 0.5f));
        const int r1 = std::min(height, static_cast<int>(height * vmax + 0.5f));
        auto cross = [](const float a[2], const float b[2]) { return a[0] * b[1] - a[1] * b[0]; };
        const float e1[2] = {uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]};
        const float e2[2] = {uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]};
        // D is twice the signed area of the UV triangle. The weights below are divided by it, so
        // its sign cancels and both windings give positive weights inside.
        const float D = cross(e1, e2);
        if (D == 0)
            continue; // a degenerate UV triangle has no point to map
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c) {
                const float q[2] = {(c + 0.5f) / width, (r + 0.5f) / height};
                if (!TexelInTriangle(q, uv[0], uv[1], uv[2], tolerance))
                    continue;
                const float d0[2] = {uv[0][0] - q[0], uv[0][1] - q[1]};
                const float d1[2] = {uv[1][0] - q[0], uv[1][1] - q[1]};
                const float d2[2] = {uv[2][0] - q[0], uv[2][1] - q[1]};
                // Each weight is the share of the triangle opposite its corner, and the three add
                // up to 1. For UVs (0, 0), (1, 0), (1, 1) and q = (0.625, 0.375) they are 0.375,
                // 0.25 and 0.375.
                const float w[3] = {cross(d1, d2) / D, cross(d2, d0) / D, cross(d0, d1) / D};
                PerPixelData& texel = rows[r][c];
                // There is no check for an earlier claim, so where triangles overlap or share an
                // edge through a centre, the last one in index order wins.
                texel.state = PerPixelData::kToCompute;
                float model[3];
                float normal[3];
                for (int i = 0; i < 3; ++i) {
                    model[i] = w[0] * p[0][i] + w[1] * p[1][i] + w[2] * p[2][i];
                    normal[i] = w[0] * n[0][i] + w[1] * n[1][i] + w[2] * n[2][i];
                }
                const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] +
                                               normal[2] * normal[2]);
                // Opposing corner normals can cancel to zero length; the normal then stays zero
                // rather than becoming NaN, and the offset has no effect.
                if (length > 0)
                    for (float& x : normal)
                        x /= length;
                // The position is transformed before the offset is added, so the lift off the
                // surface is a distance in world units and isn't scaled with the model.
                TransformToWorld(model[0], model[1], model[2], texel.position);
                for (int i = 0; i < 3; ++i) {
                    texel.normal[i] = normal[i];
                    texel.position[i] += normal[i] * offset;
                }
            }
    }
    return S_OK;
}

} // namespace LumasolvSG
