#pragma once
// The selection tool: the resting tool of the 3D view. A click selects the scene object
// under the pointer (Ctrl adds or removes compatible objects), a face or strip clicked
// becomes the selected surface with its own outline and click marker, a left drag that
// starts on the first selected object moves it (Shift scales stairs), an Alt drag
// rotates the selection; doors, windows and wall items slide along the wall under the
// pointer. Return sets a door or window into its wall, the arrow keys nudge and Delete
// removes the selection (or a face's material). Every change that ends a drag or comes
// from a key becomes one undo record (which also goes to co-design partners) and marks
// the design modified.
//
// Render thread only: the view's event traversal calls handle, the shell's commands call
// the public operations inside frames. Made and kept by DesignOperationManager;
// Instance() while it lives. The selection holds its nodes by osg::ref_ptr, so an entry
// never dangles; entries whose object has left the scene are dropped before the tool
// acts on them. The two surface marks live in a geode of the scene graph's tool-drawing
// group for the tool's life.
#include <list>
#include <vector>

#include <osg/Drawable>
#include <osg/Geode>
#include <osg/LineSegment>
#include <osg/Node>
#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "scene/objects/AuxDrawable.h"
#include "scene/records/ObjInfo.h"
#include "tools/framework/DesignOperation.h"
#include "tools/placement/PickSceneObject.h"

class CWallIntersection;

namespace RENDERENGINE {
class CFloor;
class CSceneObject;
class CWall;
}

namespace DWELLIX {

class SelectObject : public DesignOperation, public Platform::Singleton<SelectObject> {
public:
    using Platform::Singleton<SelectObject>::Instance;

    // Empty selection, drag mode 0, the surface marks made and added to the scene
    // graph's tool-drawing group (when there is a scene graph).
    SelectObject();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // Hides the operation bar and the selection's marks, empties the selection, clears
    // the surface marks and the selected surface, drag mode 0. The before-list, the
    // supported list and the press positions stay.
    void Reset() override;
    void Execute() override {}
    // The debug keys, then the tool's own keys (65535: the delete command).
    bool OnKey(int key) override;
    // Reset and the arrow cursor; the selection tool stays current.
    void Cancel() override;

    struct SelectedEntry {
        osg::ref_ptr<osg::Node> node; // a scene object
    };
    // In selection order; the first entry decides what a drag or key does.
    const std::list<SelectedEntry>& GetSelection() const { return m_selection; }
    // The room (floor object) first in the selection, or null.
    RENDERENGINE::CFloor* SelectedRoom() const;
    bool HasSelection() const { return !m_selection.empty(); }
    // A face or strip was selected by the last click (cleared by every left press).
    bool IsSurfaceSelected() const { return m_surfaceSelected; }
    int GetSelectedMaterialId() const { return m_selectedMaterialId; }
    osg::Drawable* GetSelectedDrawable() const { return m_selectedDrawable.get(); }
    osg::Node* GetSelectedHolder() const { return m_selectedHolder.get(); }
    // HideOutline and ClearLabels of every selected scene object.
    void HideSelectionMarks();
    // Empties the selection list (the marks stay as they are).
    void ClearSelectionList() { m_selection.clear(); }

    // The operation bar at window point (x, y) of the 3D view.
    void ShowOperationBarAt(float x, float y);
    // The clicked face or strip becomes the selected surface with its marks; false (both
    // marks emptied) for anything else.
    bool SelectSurface(const Hit& hit);

    // The rotate command: floor and ceiling items turn to the next multiple of 45
    // degrees about the vertical, wall items by 45 degrees about their front axis; one
    // undo record. False for an empty selection.
    bool RotateSelectedObjects();
    // The rotate command on a selected face: its texture turns by 45 degrees (7 wraps
    // to 0), a plain colour stays; one undo record.
    void RotateSelectedSurfaceTexture();
    // The place-door/window command: the first selected door, window or balcony gets
    // its opening cut into the wall behind it, an L-shaped balcony is fitted into its
    // corner; then Reset. Nothing with an empty selection.
    void EmbedSelectedDoorWindow();
    // A door (7), window (8) or balcony (9) whose model is there: the opening is cut
    // through the wall behind it and the object centred in the wall; one undo record.
    void EmbedDoorWindow(osg::Node* node);
    // An L-shaped balcony (10) moved into the corner of the two walls behind it, both
    // walls cut off along it; one undo record of the two walls and the balcony.
    void EmbedLShapedBalcony(osg::Node* node);
    // Removes the wall faces between `worldPoint` and the wall's end at `worldCorner` up
    // to `height`, and the auxiliary face at the corner.
    void CutOffWallEnd(RENDERENGINE::CWall* wall, const osg::Vec3f& worldPoint, float height,
                       const osg::Vec3f& worldCorner);
    // Delete on a selected face or strip that carries a material: the material goes
    // (with its price); one undo record. False, with a diagnostic line, for a
    // combination it does not handle.
    bool RemoveSpecialDrawableFurniture();

    // The arrow-key directions in the ground plane relative to the view: forward from
    // the camera's heading (walk-through) or the screen's up direction, snapped to 45
    // degree sectors; back, left and right turned from it.
    void ComputeReleativeDirectionXY(osg::Vec3f& forward, osg::Vec3f& back, osg::Vec3f& left,
                                     osg::Vec3f& right) const;
    // The nudge of one arrow key (65361 left, 65362 up, 65363 right, 65364 down) of
    // length `step`; zero for any other key.
    void ComputeMiniTransXY(int key, float step, osg::Vec3f& out) const;

    // --- The surface marks (outline ticks of a face or strip, the click marker) ---
    void CreateOutlineDrawables();
    void UpdateAuxOutterDrawable(osg::Drawable* drawable);
    void UpdateClickMarker(const Hit& hit);
    void ClearSurfaceOutline();
    void ClearClickMarker();
    RENDERENGINE::CAuxDrawable* GetFaceOutline() const { return m_faceOutline.get(); }
    RENDERENGINE::CAuxDrawable* GetClickMarker() const { return m_clickMarker.get(); }

    // 0 none, 1 move, 2 along a wall, 3 rotate about z, 4 rotate about the object's y,
    // 5 scale.
    int GetDragMode() const { return m_dragMode; }

protected:
    ~SelectObject() override;

private:
    bool OnPress(const osgGA::GUIEventAdapter& ea, int viewMode);
    bool OnRelease(const osgGA::GUIEventAdapter& ea);
    // A right click (press and release within the click slop) opens the context menu.
    void OnRightRelease(float x, float y);
    bool OnClick(float x, float y, bool ctrl);
    bool OnDrag(const osgGA::GUIEventAdapter& ea, int viewMode);
    bool EndDrag(float x, float y);

    void BeginDrag(float x, float y);
    bool DragSelection(float x, float y);
    // The wall slide of doors, windows and wall items (drag mode 2).
    bool DragAlongWall(const osg::LineSegment& segment);
    bool MoveAlongWall(const osg::LineSegment& segment);
    bool MoveAlongWallInPlan(const osg::LineSegment& segment);
    bool SnapToWallOpening(RENDERENGINE::CSceneObject* object);
    // The keys of OnKey.
    bool OnReturnKey();
    bool OnArrowKey(int key, int viewMode);
    bool OnDeleteKey(int viewMode);
    void CollectSupportedObjects();
    void SettleSupportedObjects();
    // Every selected and supported object back at its before record; false when the
    // before-list does not cover them.
    void RestoreFromBeforeList();
    // The before-list refilled from the selection.
    void SnapshotSelection();
    // One undo record: the before-list against the selection's and the supported
    // objects' records now, all of step kind 4; the design becomes modified. False
    // (nothing pushed) when the lists do not match.
    bool PushDragRecord(bool* changed = nullptr);
    // Drops selected entries whose object left the scene (removed by undo, a
    // partner's change or a load that did not go through Reset).
    void PruneSelection();
    // The surface marks' geode back under the current scene graph's tool-drawing group
    // (a new design graph after a restart of the engine).
    void AttachMarks();
    RENDERENGINE::CSceneObject* FirstObject() const;
    bool IsSelected(const osg::Node* node) const;

    std::list<SelectedEntry> m_selection;
    int m_selectedMaterialId = 0;
    osg::ref_ptr<osg::Drawable> m_selectedDrawable;
    osg::ref_ptr<osg::Node> m_selectedHolder;
    int m_dragMode = 0;
    std::vector<ObjInfo> m_beforeList;
    bool m_dragArmed = false;
    bool m_dragStartPending = true;
    float m_dragPlaneHeight = 0.0f;
    std::vector<osg::Vec3f> m_grabOffsets;
    std::vector<float> m_startHeights;
    float m_lastX = 0.0f, m_lastY = 0.0f;
    osg::ref_ptr<RENDERENGINE::CAuxDrawable> m_faceOutline;
    osg::ref_ptr<RENDERENGINE::CAuxDrawable> m_clickMarker;
    osg::ref_ptr<osg::Geode> m_marksGeode;
    osg::Vec2f m_leftPress{0.0f, 0.0f}, m_rightPress{0.0f, 0.0f};
    bool m_surfaceSelected = false;
    std::vector<osg::ref_ptr<osg::Node>> m_supported;
    osg::Vec3f m_grabPoint{0.0f, 0.0f, 0.0f};
    bool m_leftPressed = false;
    osg::ref_ptr<CWallIntersection> m_wallIntersection;
};

} // namespace DWELLIX
