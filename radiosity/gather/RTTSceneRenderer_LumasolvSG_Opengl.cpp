// GLEW before any other GL header.
#include <GL/glew.h>
#include <GL/glu.h>

#include "radiosity/gather/RTTSceneRenderer_LumasolvSG_Opengl.h"

#include <cmath>

#include "radiosity/gather/SGRenderer.h"
#include "radiosity/scenegraph/SGVisitors.h"

namespace LumasolvSG {

// With a null root the constructor stops early and m_root stays null, which makes every later
// renderSceneImplement return E_FAIL.
RTTSceneRenderer_LumasolvSG_Opengl::RTTSceneRenderer_LumasolvSG_Opengl(
    SGNode* root, int resolution, bool exact, int* windowX, int* windowY,
    const float background[4], void* lock, bool showWindow, bool ownContext)
    : RTTSceneRenderer_OpenGL(resolution, exact, windowX, windowY, ownContext, background, lock,
                              showWindow)
{
    if (!root)
        return;
    ContextScope scope(*this);
    // Without a context of its own the renderer works on the caller's root itself, so the caps
    // added below become children of the caller's graph.
    m_root = ownContext ? root->clone(255) : root;
    SGAABBBuilder boxes;
    m_root->accept(boxes);
    const SGBoundingBox& box = m_root->box;
    if (!box.Empty()) {
        m_root->addChild(MakeOccluderCaps(box.min, box.max));
        const float dx = box.max[0] - box.min[0], dy = box.max[1] - box.min[1],
                    dz = box.max[2] - box.min[2];
        // Twice the box diagonal, so geometry inside the box stays within range from a texel in
        // it. A 3 x 4 x 12 box has diagonal 13, far 26 and near 0.000026. An empty box keeps the
        // default planes.
        m_far = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz);
        m_near = m_far * 0.000001f;
    }
    // Textures are made in the renderer's own context, the one that draws them.
    if (HasContext()) {
        SGPreRenderProcessor prepare;
        m_root->accept(prepare);
    }
    m_pixels.assign(static_cast<std::size_t>(m_resolution) * m_resolution * 4, 0);
}

RTTSceneRenderer_LumasolvSG_Opengl::~RTTSceneRenderer_LumasolvSG_Opengl()
{
    // The copy's textures delete their GL names in the context that made them.
    ContextScope scope(*this);
    // Released here by hand: a member's own destructor would run after the scope had already
    // restored the caller's context.
    m_root = nullptr;
}

// Leaves the viewport and matrices in the context for the following renderSceneImplement. Without
// a context it does nothing, and the failure shows up in that later call.
void RTTSceneRenderer_LumasolvSG_Opengl::SetCamera(float ex, float ey, float ez, float cx,
                                                   float cy, float cz, float ux, float uy,
                                                   float uz, float fovy, int)
{
    if (!HasContext())
        return;
    ContextScope scope(*this);
    glViewport(0, 0, m_resolution, m_resolution);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovy, 1.0, m_near, m_far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

HRESULT RTTSceneRenderer_LumasolvSG_Opengl::renderSceneImplement(SGImage& out)
{
    if (!m_root || !HasContext())
        return E_FAIL;
    ContextScope scope(*this);
    glEnable(GL_DEPTH_TEST);
    // Directions in which nothing is drawn keep this colour and so count as light from the
    // background.
    glClearColor(m_background[0], m_background[1], m_background[2], m_background[3]);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Surfaces are drawn from both sides, whatever their winding.
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    SGRenderer draw(0);
    m_root->accept(draw);
    glDisableClientState(GL_VERTEX_ARRAY);
    out.format = GL_RGBA;
    out.internal_format = GL_RGBA;
    // Floats where the view was drawn in floating-point colour: the outdoor light keeps
    // its strength above 1.
    out.type = m_floatColour ? GL_FLOAT : GL_UNSIGNED_BYTE;
    out.border = 0;
    out.width = m_resolution;
    out.height = m_resolution;
    out.bytes_per_pixel = m_floatColour ? 16 : 4;
    // Resized before data() is taken, since growing may move the buffer. At R = 64 it holds 65536
    // bytes for floats and 16384 for bytes. The next view overwrites it.
    m_pixels.resize(static_cast<std::size_t>(m_resolution) * m_resolution * out.bytes_per_pixel);
    out.pixels = m_pixels.data();
    // Rows arrive bottom first, the order FaceRegion expects.
    glReadPixels(0, 0, m_resolution, m_resolution, GL_RGBA, out.type, m_pixels.data());
    if (m_showWindow)
        PresentView();
    return S_OK;
}

HRESULT RTTSceneRenderer_LumasolvSG_Opengl::GatherAtTexel(float out[4])
{
    // Holding this scope makes the ones inside SetCamera and renderSceneImplement nested, so they
    // only count depth. Five views would otherwise switch contexts ten times.
    ContextScope scope(*this);
    return RTTSceneRenderer_OpenGL::GatherAtTexel(out);
}

} // namespace LumasolvSG
