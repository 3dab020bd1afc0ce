#pragma once
// The link between the 3D view's window and the scene-graph viewer: one graphics window
// on the view's surface and one composite viewer with two views drawing into it, the
// main view (view 0: the "root node" group over the whole client area) and the
// auxiliary plan view (view 1: the design objects seen from above in a small inset,
// with a fan that shows where the walk-through eye stands and looks). It owns the
// camera manipulators, switches the main view between the three view modes and renders
// one frame when asked.
//
// Threads and order:
// - Window thread: the constructor, then Init once, before the render thread starts
//   (the viewer is realised there; for the embedded window that touches no GL). Close
//   may be called from the window thread at any time: it only posts an event into the
//   graphics window's queue.
// - Render thread: everything else, after Init: Frame and RenderFrame (the viewer makes
//   the GL context current through the graphics window and releases it at the end of
//   the frame), SetViewMode, FitAuxCamera, SetAuxViewport, SetBackgroundColor and
//   SetViewClearColor (from command records and the in-view interface, inside frames).
// - Destruction: on the render thread after its loop has ended, while the surface and
//   its context can still be made current (the viewer releases its GL objects then),
//   before the render thread releases the context.
//
// Ownership: reference counted (osg::Referenced); the renderer holds it (as a member or
// by osg::ref_ptr, never both). It owns the viewer, the views' cameras and the
// manipulators; the graphics window is shared with the cameras and with whoever posts
// events into it. The surface and the scene groups are borrowed.
#include <functional>
#include <utility>
#include <vector>
#include <osg/BoundingBox>
#include <osg/Geode>
#include <osg/GraphicsContext>
#include <osg/Group>
#include <osg/Referenced>
#include <osg/Vec4f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/KeySwitchMatrixManipulator>
#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

#include "scene/view/BackgroundColor.h"
#include "scene/view/InsetPicture.h"

namespace Platform {
class CGLSurface;
}

namespace MFCLinker {

// A single-threaded viewer pins the thread that realizes it to the first processor, and
// with it every thread and program that thread starts later. Called before the viewer is
// realized, the thread keeps the processors it has.
void KeepProcessorsOfThisThread(osgViewer::ViewerBase& viewer);

class OsgToMFCLinker : public osg::Referenced {
public:
    // Left, top, right, bottom in client pixels, measured from the top.
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    OsgToMFCLinker();
    ~OsgToMFCLinker() override;

    OsgToMFCLinker(const OsgToMFCLinker&) = delete;
    OsgToMFCLinker& operator=(const OsgToMFCLinker&) = delete;

    // Window thread, once: the manipulators, the graphics window on `window` (which must
    // be non-null and outlive the render thread's use of the views), the main view, the
    // viewer, the auxiliary view and the view fan. Takes the scene groups from the scene
    // graph when they were not set before.
    void Init(Platform::CGLSurface* window);

    // The "root node" group the main view shows; the renderer adds the scene root and the
    // in-view interface camera under it. Made by the constructor.
    osg::Group* GetRootNode() const { return m_RootNode.get(); }

    // The scene graph's groups the views use (borrowed; held weakly by the
    // manipulators): the object group the auxiliary view shows, the wall group whose
    // bounds fit the plan views and limit the manipulators, and the plan-aid group that
    // only the plan view shows (node mask 0 hidden, 0xFFFFFFFF shown). Before or after
    // Init; Init takes RENDERENGINE::CSceneGraph's groups when none were set.
    void SetSceneGroups(osg::Group* objectGroup, osg::Group* wallGroup, osg::Group* gridGroup);
    // What rebuilds the outdoor ground after the background colour changed
    // (UpdateOutdoorGround of the scene model, once it exists). Nothing is called while no
    // hook is set.
    void SetOutdoorGroundHook(std::function<void()> hook)
    {
        m_UpdateOutdoorGround = std::move(hook);
    }

    // View mode: 0 design view (perspective, 50 degrees), 1 walk-through (perspective,
    // 60 degrees), 2 plan view (orthographic over the walls). Re-reads the window's size,
    // selects the mode's manipulator, homes it when `home` is true (not in mode 1), shows
    // the plan aids only in mode 2, then fits the auxiliary view. Nothing before Init.
    void SetViewMode(int mode, bool home);
    int GetViewMode() const { return m_ViewMode; }
    // In the plan view: looks straight down onto the middle of `box` with the projection
    // widened to the view's shape, so all of the box shows (an imported drawing, which
    // lies where its own coordinates put it). Nothing in another mode or for an empty box.
    void FitPlanView(const osg::BoundingBox& box);
    // The plan background node (borrowed, held weakly): the plan and inset views' wheel
    // zoom reaches its size as well as the walls'.
    void SetPlanBackground(osg::Node* background);
    // In the plan view with walls: the projection fits the walls into the part of the view
    // that bands of `left`, `top`, `right` and `bottom` pixels along its edges leave
    // uncovered (panels and bars drawn over the view), the walls' middle in the middle of
    // that part, which the plan view's home looks at. Bands that would leave less than a
    // quarter of the view's width or height count as none. Nothing in another mode.
    void FitWallsIntoUncoveredPart(double left, double top, double right, double bottom);

    // Fits the auxiliary view's orthographic projection to the walls (or +-200 units on
    // its shorter side without walls), keeping the inset's aspect, and homes its
    // manipulator. Nothing before Init.
    void FitAuxCamera();
    // Places the auxiliary view in the slot x, y, width, height (from the top left of the
    // client area). With walls the inset takes their proportions inside the slot, top
    // and right aligned, so no empty band shows beside a wide or tall design.
    void SetAuxViewport(int x, int y, int width, int height);
    // The inset rectangle now shown; (0, 0, 1, 1) after Init.
    Rect GetAuxRect() const { return m_AuxRect; }
    // The slot the interface gave the inset.
    Rect GetAuxSlot() const { return m_AuxSlot; }
    // The inset is drawn only while there are walls to show, fitted to them: each frame
    // checks, and walls that changed their extent fit the inset again.
    bool IsAuxViewShown() const;
    // What keeps the inset's picture between frames (null before Init).
    const RENDERENGINE::CInsetPicture* GetInsetPicture() const { return m_InsetPicture.get(); }
    void UpdateAuxVisibility();

    // Clear colour of both views; only when both took it: SceneBackgroundColor and
    // UserBackgroundColor become `colour` and the outdoor ground is rebuilt. Nothing
    // before Init.
    void SetBackgroundColor(const osg::Vec4f& colour);
    // One view's clear colour; false when there is no viewer or no such view or camera.
    bool SetViewClearColor(const osg::Vec4f& colour, int viewIndex);

    // One step of the render loop: after Init, in the walk-through first the view fan
    // follows the eye, then RenderFrame.
    void Frame();
    // One viewer frame, unless there is no viewer or it is done.
    void RenderFrame();
    // Any thread: asks the graphics window to close. The viewer then closes it in its
    // next frame and reports done, which ends the render loop. Nothing before Init.
    void Close();

    // View 0 (main) or 1 (auxiliary); null before Init or for another index.
    osgViewer::View* GetView(int index) const;
    // The main view's key switch: index 0 TrackBallManipulator_Modify, 1 FPSManipulator,
    // 2 TrackBallManipulator_Ort. Null before Init.
    osgGA::KeySwitchMatrixManipulator* GetMainManipulator() const { return m_MainSwitch.get(); }
    // The 3D view's graphics window (a Platform::CGraphicsWindowQt); null before Init.
    osg::GraphicsContext* GetGraphicsContext() const { return m_GraphicsContext.get(); }
    // Client size of the 3D window in pixels as the render thread sees it (the graphics
    // window follows the surface at each frame); 0 x 0 before Init.
    void ReadClientSize(double& width, double& height) const;
    // The composite viewer; the render thread loops until it is done. Null before Init.
    osgViewer::CompositeViewer* GetViewer() const { return m_Viewer.get(); }

private:
    void UpdateViewFan();
    void ClearViewFan();
    // The auxiliary camera's children besides the object group: its light and the fan.
    void AttachAuxCameraChildren();
    // The inset rectangle for the slot and the walls now there, and its viewport.
    void PlaceAuxView();

    // The walls' box now (false without walls). Each frame asks for it; it is measured
    // again only after a change in the scene (SceneChanges.h) or among the walls
    // themselves, not by a walk over every wall face each frame.
    bool CurrentWallBox(osg::BoundingBox& box);
    struct WallBoxCache {
        bool valid = false;
        bool found = false;
        unsigned changes = 0;
        const osg::Group* group = nullptr;
        std::vector<std::pair<const osg::Node*, unsigned>> walls; // compared, never followed
        osg::BoundingBox box;
    } m_WallBox;

    Rect m_AuxRect;
    Rect m_AuxSlot;
    osg::BoundingBox m_AuxFittedWalls; // the walls' box the inset was last fitted to
    osg::ref_ptr<osg::Geode> m_ViewFan;
    Platform::CGLSurface* m_hWnd = nullptr;
    float m_Width = 0.0f, m_Height = 0.0f;
    bool m_IsReady = false;
    int m_ViewMode = 0;
    osg::ref_ptr<osg::Group> m_RootNode;
    osg::ref_ptr<osgViewer::CompositeViewer> m_Viewer;
    osg::ref_ptr<osgGA::KeySwitchMatrixManipulator> m_MainSwitch;
    osg::ref_ptr<osgGA::KeySwitchMatrixManipulator> m_AuxSwitch;
    osg::ref_ptr<osg::GraphicsContext> m_GraphicsContext;

    osg::ref_ptr<osg::Node> m_AuxLight;
    osg::ref_ptr<RENDERENGINE::CInsetPicture> m_InsetPicture;
    osg::observer_ptr<osg::Group> m_ObjectGroup;
    osg::observer_ptr<osg::Group> m_WallGroup;
    osg::observer_ptr<osg::Node> m_PlanBackground;
    osg::observer_ptr<osg::Group> m_GridGroup;
    std::function<void()> m_UpdateOutdoorGround;
};

} // namespace MFCLinker
