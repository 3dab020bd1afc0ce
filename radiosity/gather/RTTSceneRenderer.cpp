/*
 * Estimates the light arriving at one texel by rendering views from it and averaging their pixels
 * with cosine weights. The constructor fills one weight table per face, indexed by the renderer's
 * own resolution. For each texel SetCameraForTexel must run first, because it stores the eye and
 * axes that the gathering methods read. GatherAtTexel then takes five 90-degree views or a single
 * wide one. Each view passes through SetCamera, renderSceneImplement and computeHemiCubeAverage in
 * that order.
 */
#include "radiosity/gather/RTTSceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "radiosity/interface/Host.h"

namespace LumasolvSG {

// Only the constructor changes this, so it counts renderers ever made, not those still alive.
std::atomic<int> RTTSceneRenderer::s_constructed{0};

namespace {

// A zero vector is left as it is, which avoids a division by zero.
void Normalize3(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

// out must not be the same array as a or b, since its components are written while the inputs are
// still being read.
void Cross3(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

// A resolution of zero or less becomes 1, so the divisions by R are defined. A null background
// means all zeros.
RTTSceneRenderer::RTTSceneRenderer(int resolution, bool exact, const float background[4],
                                   void* lock, bool showWindow)
    : m_resolution(resolution > 0 ? resolution : 1), m_lock(lock), m_exact(exact),
      m_showWindow(showWindow)
{
    for (int i = 0; i < 4; ++i)
        m_background[i] = background ? background[i] : 0.0f;
    BuildWeights();
    ++s_constructed;
}

RTTSceneRenderer::~RTTSceneRenderer()
{
    for (float*& table : m_weights) {
        delete[] table;
        table = nullptr;
    }
}

void RTTSceneRenderer::SetFlag(int)
{
}

void RTTSceneRenderer::WriteDebugImage(const char*)
{
}

HRESULT RTTSceneRenderer::renderSceneImplement(SGImage&)
{
    // Reached only when a subclass has not overridden the method; the failure then ends the
    // gathering of that texel.
    Lumasolv::Print("pure virtural call to renderSceneImplement\n");
    return E_FAIL;
}

// Halves are cut by integer division. With 5 columns, face 1 takes columns 2 to 4 and face 2 takes
// 0 and 1; the centre column lies on the horizon and has weight 0. An unknown face returns false
// with the region still set to the whole image.
bool RTTSceneRenderer::FaceRegion(int face, int rows, int columns, Region& region)
{
    // The halves of the side faces that lie above the surface (see the face cameras in
    // renderSceneHemiCubeToPixel: row 0 is the bottom row of a view).
    region = {0, rows, 0, columns};
    switch (face) {
    case 0:
        return true;
    case 1:
        region.colBegin = columns / 2;
        return true;
    case 2:
        region.colEnd = columns / 2;
        return true;
    case 3:
        region.rowEnd = rows / 2;
        return true;
    case 4:
        region.rowBegin = rows / 2;
        return true;
    default:
        return false;
    }
}

// The result is not normalised, and t = 0 is the upper edge of the view. Neighbouring faces meet
// without a gap: face 1 at s = 1, t = 0.5 gives (-0.5, 0, 0.5), the same point as face 0 at s = 0,
// t = 0.5.
HRESULT RTTSceneRenderer::getHemiCubeCoordFromFaceUV(float s, float t, int face, float out[3])
{
    switch (face) {
    case 0:
        out[0] = s - 0.5f, out[1] = 0.5f - t, out[2] = 0.5f;
        return S_OK;
    case 1:
        out[0] = -0.5f, out[1] = 0.5f - t, out[2] = s - 0.5f;
        return S_OK;
    case 2:
        out[0] = 0.5f, out[1] = 0.5f - t, out[2] = 0.5f - s;
        return S_OK;
    case 3:
        out[0] = s - 0.5f, out[1] = 0.5f, out[2] = t - 0.5f;
        return S_OK;
    case 4:
        out[0] = 0.5f - s, out[1] = -0.5f, out[2] = 0.5f - t;
        return S_OK;
    default:
        Lumasolv::Print("RTTSceneRenderer::getHemiCubeCoordFromFaceUV() :direction参数无效");
        return E_FAIL;
    }
}

void RTTSceneRenderer::BuildWeights()
{
    const int R = m_resolution;
    for (int face = 0; face < kFaces; ++face) {
        // The trailing parentheses zero the table, so pixels outside the active region keep weight
        // 0.
        m_weights[face] = new float[static_cast<std::size_t>(R) * R]();
        Region region;
        if (!FaceRegion(face, R, R, region)) {
            Lumasolv::Print("RTTSceneRenderer::computeHemiCubeAverage失败");
            return;
        }
        for (int r = region.rowBegin; r < region.rowEnd; ++r)
            for (int c = region.colBegin; c < region.colEnd; ++c) {
                // Samples are taken at pixel centres. With R = 2, each pixel of face 0 has both
                // offsets at 0.25 in size, both cosines at about 0.816 and so a weight of about
                // 0.667.
                const float s = (c + 0.5f) / R, t = (r + 0.5f) / R;
                const float ds = s - 0.5f, dt = t - 0.5f;
                // Cosine between the pixel's ray and the face's own axis ...
                const float a = std::fabs(0.5f / std::sqrt(ds * ds + dt * dt + 0.25f));
                // ... times the cosine to the surface normal.
                float d[3];
                getHemiCubeCoordFromFaceUV(s, t, face, d);
                Normalize3(d);
                // The absolute value is needed because r counts from the bottom while t = 0 means
                // the top edge. In the active rows of faces 3 and 4 d[2] is therefore negative:
                // face 3, R = 4, row 0 has t = 0.125 and z = -0.375 before normalising. Mirroring
                // t changes only the sign, not the size.
                m_weights[face][r * R + c] = a * std::fabs(d[2]);
            }
    }
}

HRESULT RTTSceneRenderer::computeHemiCubeAverage(const SGImage& image, float out[4],
                                                 int face) const
{
    if (!image.pixels || image.height == 0)
        return E_FAIL;
    Region region;
    // Faces 1 and 2 split the image's columns, faces 3 and 4 the renderer's rows.
    if (!FaceRegion(face, m_resolution, face == 1 || face == 2 ? image.width : m_resolution,
                    region)) {
        Lumasolv::Print("RTTSceneRenderer::computeHemiCubeAverage() :direction参数无效");
        return E_FAIL;
    }
    if (image.type != GL_UNSIGNED_BYTE && image.type != GL_FLOAT) {
        Lumasolv::Print("computeHemiCubeAverage:像素格式不支持");
        return E_FAIL;
    }
    const int R = m_resolution;
    const float* weights = m_weights[face];
    const bool rgba = image.format == GL_RGBA;
    // Any format other than GL_RGBA is read as three tightly packed components.
    const int components = rgba ? 4 : 3;
    // Never beyond the image nor the table.
    const int rowEnd = std::min(region.rowEnd, std::min(image.height, R));
    const int colEnd = std::min(region.colEnd, std::min(image.width, R));
    double sum[4] = {0, 0, 0, 0};
    for (int r = region.rowBegin; r < rowEnd; ++r)
        for (int c = region.colBegin; c < colEnd; ++c) {
            const double w = weights[r * R + c];
            // Pixels are addressed by the image's width but weights by R, so the two indices
            // differ when the sizes do.
            const std::size_t at = (static_cast<std::size_t>(r) * image.width + c) * components;
            if (image.type == GL_UNSIGNED_BYTE) {
                const unsigned char* p = image.pixels + at;
                for (int i = 0; i < 3; ++i)
                    sum[i] += w * p[i] / 255.0;
                // The fourth sum is only carried along: the pipeline sets every texel's
                // fourth component to 1 before the final image.
                sum[3] += rgba ? w * p[3] + 0.5 : 1.0;
            } else {
                const float* p = reinterpret_cast<const float*>(image.pixels) + at;
                for (int i = 0; i < 3; ++i)
                    sum[i] += w * p[i];
                sum[3] += rgba ? w * p[3] : 1.0;
            }
        }
    // The divisor is the full face even for half regions, so the averages of the faces can simply
    // be added. A white face 0 at R = 2 gives 4 * 0.667 / 4 = 0.667.
    const double area = static_cast<double>(R) * R;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>(sum[i] / area);
    return S_OK;
}

// Builds an orthonormal frame around the normal. For (0, 0, 1) the reference is +y, giving right
// (-1, 0, 0) and up (0, 1, 0); for (1, 0, 0) it is +z, giving right (0, -1, 0) and up (0, 0, 1). A
// zero normal leaves all the axes zero.
void RTTSceneRenderer::SetCameraForTexel(const float position[3], const float normal[3])
{
    for (int i = 0; i < 3; ++i) {
        m_eye[i] = position[i];
        m_normal[i] = normal[i];
    }
    Normalize3(m_normal);
    // A nearly vertical normal takes +y as the reference up.
    const bool vertical = std::fabs(std::fabs(m_normal[2]) - 1.0f) <= 0.01f;
    const float up0[3] = {0, vertical ? 1.0f : 0.0f, vertical ? 0.0f : 1.0f};
    Cross3(m_normal, up0, m_right);
    Normalize3(m_right);
    Cross3(m_right, m_normal, m_up);
    Normalize3(m_up);
    for (int i = 0; i < 3; ++i) {
        m_left[i] = -m_right[i];
        m_down[i] = -m_up[i];
    }
}

// A failed render returns at once and leaves out untouched. A failed average only drops that face
// from the sum, and the call still returns S_OK.
HRESULT RTTSceneRenderer::renderSceneHemiCubeToPixel(float out[4])
{
    const float* E = m_eye;
    float total[4] = {0, 0, 0, 0};
    for (int face = 0; face < kFaces; ++face) {
        float centre[3];
        const float* up = m_up;
        const float* along = m_normal;
        switch (face) {
        case 0:
            along = m_normal;
            break;
        case 1:
            along = m_left;
            break;
        case 2:
            along = m_right;
            break;
        case 3:
            along = m_up;
            up = m_normal; // negated below
            break;
        default:
            along = m_down;
            up = m_normal;
            break;
        }
        float upVector[3];
        for (int i = 0; i < 3; ++i) {
            centre[i] = E[i] + along[i];
            // Face 3 looks along up, so the normal points to the bottom of its view and its lower
            // rows are the ones above the surface. Face 4 has the normal at the top and uses its
            // upper rows.
            upVector[i] = face == 3 ? -up[i] : up[i];
        }
        SetCamera(E[0], E[1], E[2], centre[0], centre[1], centre[2], upVector[0], upVector[1],
                  upVector[2], 90.0f, face);
        SGImage image;
        const HRESULT hr = renderSceneImplement(image);
        if (hr != S_OK) {
            Lumasolv::Print("renderSceneHemiCubeToPixel: renderSceneImplement失败");
            return hr;
        }
        float average[4] = {0, 0, 0, 0};
        // Averaged before the next view is drawn, because the pixels belong to the renderer and
        // may be overwritten.
        if (computeHemiCubeAverage(image, average, face) != S_OK) {
            Lumasolv::Print("renderSceneHemiCubeToPixel: computeHemiCubeAverage失败\n");
            continue;
        }
        for (int i = 0; i < 4; ++i)
            total[i] += average[i];
    }
    for (int i = 0; i < 4; ++i)
        out[i] = total[i];
    return S_OK;
}

// Unlike the five-view path, a failed average is returned as an error here; out is written only on
// success.
HRESULT RTTSceneRenderer::renderSceneHemiCubeToPixelSingle(float out[4])
{
    const float* E = m_eye;
    SetCamera(E[0], E[1], E[2], E[0] + m_normal[0], E[1] + m_normal[1], E[2] + m_normal[2],
              m_up[0], m_up[1], m_up[2], 130.0f, 0);
    SGImage image;
    HRESULT hr = renderSceneImplement(image);
    if (hr != S_OK) {
        Lumasolv::Print("renderSceneHemiCubeToPixel: renderSceneImplement失败");
        return hr;
    }
    float average[4] = {0, 0, 0, 0};
    hr = computeHemiCubeAverage(image, average, 0);
    if (hr != S_OK) {
        Lumasolv::Print("renderSceneHemiCubeToPixel: computeHemiCubeAverage失败");
        return hr;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = average[i];
    return S_OK;
}

HRESULT RTTSceneRenderer::GatherAtTexel(float out[4])
{
    return m_exact ? renderSceneHemiCubeToPixel(out) : renderSceneHemiCubeToPixelSingle(out);
}

void QuatFromAxisAngle(float angle, float ax, float ay, float az, float out[4])
{
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    if (length < 0.0000001f) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    // Dividing by the length here normalises the axis as well. A turn of pi about (0, 0, 2) gives
    // s = 0.5 and the quaternion (0, 0, 1, 0).
    const float s = std::sin(angle / 2) / length;
    out[0] = ax * s;
    out[1] = ay * s;
    out[2] = az * s;
    out[3] = std::cos(angle / 2);
}

} // namespace LumasolvSG
