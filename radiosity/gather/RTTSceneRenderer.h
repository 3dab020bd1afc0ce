#pragma once
// The hemicube side of the library's off-screen renderers: the camera frame at a texel,
// the five 90-degree views (or one 130-degree view) of the hemicube, the cosine weight
// tables and the weighted average of the rendered pixels. A subclass sets the camera of
// one view and renders and reads it back (RTTSceneRenderer_LumasolvSG_Opengl).
//
// Thread: the entry's; the subclass makes its own GL context current for each call. The
// renderer owns its weight tables; the image records it averages are borrowed.
#include <atomic>

#include "radiosity/interface/SGImage.h"
#include "radiosity/interface/Status.h"

namespace LumasolvSG {

class RTTSceneRenderer {
public:
    static constexpr int kFaces = 5;

    // `resolution` is the edge R of one face; `exact` chooses five faces, else one wide
    // face. `lock` serialises error texts when set (never in this system).
    RTTSceneRenderer(int resolution, bool exact, const float background[4], void* lock,
                     bool showWindow);
    virtual ~RTTSceneRenderer();
    RTTSceneRenderer(const RTTSceneRenderer&) = delete;
    RTTSceneRenderer& operator=(const RTTSceneRenderer&) = delete;

    virtual void SetFlag(int flag);
    virtual void WriteDebugImage(const char* path);
    // Exact mode: the sum of the five face averages.
    virtual HRESULT renderSceneHemiCubeToPixel(float out[4]);
    // Single-face mode: one 130-degree view averaged with the face-0 weights.
    virtual HRESULT renderSceneHemiCubeToPixelSingle(float out[4]);
    // One view: an R x R viewport, a perspective of `fovy` degrees (aspect 1) and a
    // look-at from eye to centre.
    virtual void SetCamera(float ex, float ey, float ez, float cx, float cy, float cz, float ux,
                           float uy, float uz, float fovy, int face) = 0;
    // Renders the current view and describes the read-back RGBA bytes in `out` (row 0 the
    // bottom row; the pixels stay the renderer's).
    virtual HRESULT renderSceneImplement(SGImage& out);

    // The point of the unit hemicube around the eye (normal +z) seen through pixel (s, t)
    // of `face`.
    static HRESULT getHemiCubeCoordFromFaceUV(float s, float t, int face, float out[3]);
    // The weighted sum over the face's active region, divided by R squared.
    HRESULT computeHemiCubeAverage(const SGImage& image, float out[4], int face) const;
    // Eye at `position`, view along the normalised `normal`, with the up and right vectors
    // of the hemicube's side faces.
    void SetCameraForTexel(const float position[3], const float normal[3]);
    // The light arriving at the current camera frame, by the renderer's mode.
    virtual HRESULT GatherAtTexel(float out[4]);

    // The active rows and columns of a face's region: [rowBegin, rowEnd) x [colBegin, colEnd).
    struct Region {
        int rowBegin, rowEnd, colBegin, colEnd;
    };
    static bool FaceRegion(int face, int rows, int columns, Region& region);

    int Resolution() const { return m_resolution; }
    bool Exact() const { return m_exact; }
    const float* Weights(int face) const { return m_weights[face]; }
    const float* Up() const { return m_up; }
    const float* Right() const { return m_right; }
    const float* Eye() const { return m_eye; }
    const float* ViewDirection() const { return m_normal; }
    const float* Background() const { return m_background; }
    bool ShowWindow() const { return m_showWindow; }

    // Renderers constructed in this module so far.
    static int ConstructedCount() { return s_constructed.load(); }

protected:
    float* m_weights[kFaces] = {};
    int m_resolution;
    void* m_lock;
    float m_up[3] = {0, 0, 0};
    float m_right[3] = {0, 0, 0};
    float m_left[3] = {0, 0, 0};
    float m_down[3] = {0, 0, 0};
    float m_eye[3] = {0, 0, 0};
    float m_normal[3] = {0, 0, 0};
    bool m_exact;
    bool m_showWindow;
    float m_background[4];

private:
    void BuildWeights();
    static std::atomic<int> s_constructed;
};

// The rotation of `angle` radians about the axis as a quaternion (x, y, z, w); the
// identity for an axis shorter than 1e-7.
void QuatFromAxisAngle(float angle, float ax, float ay, float az, float out[4]);

} // namespace LumasolvSG
