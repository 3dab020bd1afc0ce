#pragma once
// The hemicube renderer of the library's scene graph: it deep-copies the scene (state
// sets and textures included), gives the copy its world box and the black caps above and
// below it, prepares it for drawing in its own GL context and draws it unlit from a
// texel's hemicube views, reading each view back as RGBA bytes.
//
// Thread: the entry's. The renderer owns its copy of the scene and its pixel buffer; the
// root it was given is borrowed only during construction.
#include <vector>

#include "radiosity/gather/RTTSceneRenderer_OpenGL.h"
#include "radiosity/interface/SceneGraph.h"

namespace LumasolvSG {

class RTTSceneRenderer_LumasolvSG_Opengl : public RTTSceneRenderer_OpenGL {
public:
    RTTSceneRenderer_LumasolvSG_Opengl(SGNode* root, int resolution, bool exact, int* windowX,
                                       int* windowY, const float background[4], void* lock,
                                       bool showWindow, bool ownContext);
    ~RTTSceneRenderer_LumasolvSG_Opengl() override;

    void SetCamera(float ex, float ey, float ez, float cx, float cy, float cz, float ux,
                   float uy, float uz, float fovy, int face) override;
    HRESULT renderSceneImplement(SGImage& out) override;
    // The views of one texel under one switch of the context.
    HRESULT GatherAtTexel(float out[4]) override;

    SGNode* RenderRoot() const { return m_root.get(); }
    float FarPlane() const { return m_far; }
    float NearPlane() const { return m_near; }

private:
    std::vector<unsigned char> m_pixels;
    ref_ptr<SGNode> m_root;
    float m_far = 1.0f;
    float m_near = 0.000001f;
};

} // namespace LumasolvSG
