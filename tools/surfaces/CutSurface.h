#pragma once
// The surface-cutting tool: the user lays a rectangle on a plain face of a wall, edits it,
// and then either splits the wall's faces along it (cut type 0, "分割"), so that the
// rectangle becomes a face of its own, or cuts a rectangular opening through the wall
// (cut type 1, "挖空"). The cutting itself is the wall cutter's; this class is the
// interaction and the rectangle's editing rules.
//
// Interaction: a left press on a plain wall face starts a rectangle there; dragging over
// the same wall sets its opposite corner, a click places it at 24 x 24. Hovering over the
// rectangle chooses a move, an edge or a corner (with the matching cursor); a left drag
// then moves or resizes it, never below 4 x 4, and releasing after a move pulls it back
// inside the wall. Dashed red dimension lines with labels in millimetres show its distances
// to the wall's edges and its size. Return or the confirm bar cuts (one undo step), Esc
// cancels back to the selection tool; a right click on the rectangle opens the cutting
// menu, whose "设置尺寸" reaches SetRectangleSize.
//
// Render thread only. Made and kept by DesignOperationManager; Instance() while it lives.
// The tool owns one transform in the scene graph's tool-drawing group, holding the
// rectangle and the dimension geode; it copies the target wall's transform, so every
// point here is in the wall's frame (x along the wall, y across it with the faces at
// +-half the thickness, z up from the wall's mid-height). The target wall is watched,
// not owned: a wall that leaves the scene simply ends the rectangle.
#include <osg/Geode>
#include <osg/MatrixTransform>
#include <osg/Vec2f>
#include <osg/Vec3f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include "platform/Singleton.h"
#include "tools/framework/DesignOperation.h"
#include "tools/surfaces/ChangableRectangle.h"

namespace RENDERENGINE {
class CWall;
} // namespace RENDERENGINE

namespace DWELLIX {

class CCutSurface : public DesignOperation, public Platform::Singleton<CCutSurface> {
public:
    using Platform::Singleton<CCutSurface>::Instance;

    // What a left drag does (flags; a corner combines one x edge and one z edge).
    static constexpr unsigned kIdle = 0x1;        // a press on a face starts a rectangle
    static constexpr unsigned kMove = 0x10;
    static constexpr unsigned kTopEdge = 0x100;   // largest z
    static constexpr unsigned kBottomEdge = 0x1000;
    static constexpr unsigned kMinXEdge = 0x10000;
    static constexpr unsigned kMaxXEdge = 0x100000;

    // Smallest width and height while an edge is dragged (handle size + 2).
    static constexpr float kMinExtent = CChangableRectangle::kHandleSize + 2.0f;
    // Side of the rectangle a click places.
    static constexpr float kClickSize = 6.0f * kMinExtent;

    // Builds the rectangle, the four dimension lines and six labels, and puts them under
    // the tool's transform in the tool-drawing group.
    CCutSurface();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // No target, no drawing, corners and anchor zero, idle; the confirm bar hidden. The
    // cut type stays.
    void Reset() override;
    // The cut of the current type (one undo step, the design marked modified), then Reset
    // and the scene-changed notice. No rectangle, or one of 2 or less across, cuts
    // nothing and records no undo step.
    void Execute() override;
    // The arrow cursor, then back to the selection tool (which resets this one).
    void Cancel() override { ReturnToSelection(); }

    // 0 split ("分割"), 1 hollow out ("挖空"); chosen by the shell before the tool is
    // made current, it also picks the tool's cursor.
    void SetCutType(int type) { m_cutType = type; }
    int GetCutType() const { return m_cutType; }

    // The rectangle's extent along the wall and up it, scene units.
    void GetRectangleSize(float& width, float& height) const;
    // The rectangle-size box's answer (scene units): the rectangle keeps its centre, gets
    // its handles and is shifted back inside the wall. Nothing while no rectangle is laid.
    void SetRectangleSize(float width, float height);

    // --- State, for the shell and the tests ---
    RENDERENGINE::CWall* GetTargetWall() const { return m_target.get(); }
    osg::Vec3f GetCornerA() const { return m_cornerA; }
    osg::Vec3f GetCornerB() const { return m_cornerB; }
    unsigned GetModifyType() const { return m_modifyType; }
    CChangableRectangle* GetRectangle() const { return m_rectangle.get(); }
    // Children 0 to 3 the dimension lines, 4 to 9 the labels.
    osg::Geode* GetDimensionGeode() const { return m_dimensions.get(); }

protected:
    ~CCutSurface() override;

private:
    void OnLeftPress(const osgGA::GUIEventAdapter& ea);
    void OnMove(const osgGA::GUIEventAdapter& ea);
    void OnLeftDrag(const osgGA::GUIEventAdapter& ea);
    void OnLeftRelease(const osgGA::GUIEventAdapter& ea);
    void OnRightRelease(const osgGA::GUIEventAdapter& ea);

    // The rectangle under the window point, with the picked point (wall frame).
    bool PickRectangle(float x, float y, osg::Vec3f& point) const;

    void UpdateDimensions();
    void ClearDimensions();
    void SetDimensionLine(int index, const osg::Vec3f& from, const osg::Vec3f& to);
    void SetDimensionLabel(int index, const osg::Vec3f& position, int axisAlignment, float value,
                           int alignment);
    void AttachRectangleToWall(RENDERENGINE::CWall* wall);
    void SetSecondCorner(const osg::Vec3f& point);
    void MoveRectangle(const osg::Vec3f& point);
    void ResizeRectangle(const osg::Vec3f& point);
    void KeepRectangleInsideWall();
    void SetCurrentModifyTypeByModifyRegionType(int region, float sideValue);
    void SetCursorByCurrentModifyType() const;
    // The rectangle from the corners, with its handles.
    void RedrawWithHandles();
    // The target's box in its own frame (its faces only).
    bool TargetBounds(osg::BoundingBox& box) const;
    void SplitFaces();
    void CutOpening();
    // The cut shared by both types: `opening` chooses the cutter's operation.
    void CutTarget(bool opening);

    osg::observer_ptr<RENDERENGINE::CWall> m_target;
    osg::Vec3f m_cornerA, m_cornerB;
    osg::Vec2f m_pressPosition, m_rightPressPosition;
    osg::ref_ptr<CChangableRectangle> m_rectangle;
    osg::ref_ptr<osg::Geode> m_dimensions;
    osg::ref_ptr<osg::MatrixTransform> m_transform;
    unsigned m_modifyType = kIdle;
    int m_cutType = 0;
    osg::Vec3f m_dragAnchor;
};

} // namespace DWELLIX
