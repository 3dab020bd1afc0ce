#pragma once
// The renderer: puts the scene graph and the in-view interface into the 3D view's
// viewer through its view link, steps one frame at a time and turns window points into
// world rays.
//
// Threads: made, initialised and registered (SetInstance) on the window thread before
// the render thread starts; Frame, ScreenToWorld and the view-mode calls on the render
// thread; Instance() from any thread (command records are posted through it). It lives
// as long as the main frame; the render thread destroys it after its loop (the view
// link releases GL objects then).
//
// Ownership: the render bootstrap makes it with new and keeps it; Instance() is a plain
// process-wide pointer the bootstrap sets, not a Singleton. The renderer owns its view
// link (osg::ref_ptr), which owns the viewer.
#include <osg/Camera>
#include <osg/Vec3>
#include <osg/ref_ptr>

#include "scene/view/OsgToMFCLinker.h"

namespace Platform {
class CGLSurface;
}

namespace RENDERENGINE {

class CSceneRenderer {
public:
    // Makes the view link (no viewer yet).
    CSceneRenderer();
    // Clears Instance() when it is this renderer.
    virtual ~CSceneRenderer();
    CSceneRenderer(const CSceneRenderer&) = delete;
    CSceneRenderer& operator=(const CSceneRenderer&) = delete;

    // Window thread, once, after InitRenderEngine: initialises the view link on `view`
    // (not null; see OsgToMFCLinker::Init), then adds the scene graph's root and its
    // in-view interface camera (when there is one) under the link's root node.
    virtual void Init(Platform::CGLSurface* view);
    // The world points under the window point (x, y) (scene-graph window coordinates,
    // origin bottom left) on the near and the far plane of view 0. False, leaving both
    // points alone, when view 0 has no camera yet (before Init).
    virtual bool ScreenToWorld(float x, float y, osg::Vec3& nearPoint, osg::Vec3& farPoint) const;

    // Render thread, once per loop: the light-map manager places the scene lights for
    // this frame (the dim set-up while its lighting switch is on, else the rig around the
    // main view's camera), then the view link renders one frame.
    void Frame();

    // The view link's view mode (0 design, 1 walk-through, 2 plan).
    int GetViewMode() const;
    void SetViewMode(int mode, bool home);

    MFCLinker::OsgToMFCLinker& GetViewLink() const { return *m_viewLink; }

    // The renderer the bootstrap registered; null before and after. Any thread.
    static CSceneRenderer* Instance();
    // Window thread: registers `renderer` (null clears). Register after Init: threads
    // that post command records read the view link's graphics window through it.
    static void SetInstance(CSceneRenderer* renderer);

private:
    osg::ref_ptr<MFCLinker::OsgToMFCLinker> m_viewLink;
};

// The computation behind CSceneRenderer::ScreenToWorld for one camera: (x, y, 0) and
// (x, y, 1) through the inverse of view x projection x window matrix (row vectors).
// False, leaving both points alone, when the camera has no viewport or its matrices give
// no ray (a degenerate projection).
bool ScreenToWorld(const osg::Camera& camera, float x, float y, osg::Vec3& nearPoint,
                   osg::Vec3& farPoint);

} // namespace RENDERENGINE
