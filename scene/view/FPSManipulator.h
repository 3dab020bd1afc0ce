#pragma once
// The walk-through camera (view mode 1): an eye with a heading and a pitch that walks
// with the W/A/S/D and arrow keys and the wheel, turns and looks with Q/E/Z/C (Home, End,
// Page Up, Page Down) and the right button, moves sideways and up or down with the left
// or middle button, keeps moving after a quick release, and is stopped by walls.
//
// Render thread only (the viewer's event traversal, the view link, the design-string
// writer and reader). Reference counted; the main view's key switch owns it.
#include <osg/Group>
#include <osg/Vec2d>
#include <osg/Vec3d>
#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>
#include <vector>

#include "scene/view/ManipulatorInterface.h"

class FPSManipulator : public osgGA::CameraManipulator, public ManipulatorInterface {
public:
    FPSManipulator();

    const char* className() const override { return "sampleManipulator"; }

    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
    // An external camera matrix is ignored: the eye, heading and pitch are the state.
    void setByMatrix(const osg::Matrixd& matrix) override;
    void setByInverseMatrix(const osg::Matrixd& matrix) override;
    // Pitches by pitch + 90 degrees about +X, turns by heading - 90 degrees about +Z, then
    // moves to the eye: the camera looks along (cos p cos h, cos p sin h, sin p), its up
    // the vertical.
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    // Keeps the node and homes.
    void setNode(osg::Node* node) override;
    const osg::Node* getNode() const override { return m_Node.get(); }
    osg::Node* getNode() override { return m_Node.get(); }
    // Eye 75 units (1.5 m) high over the walls' centre (the origin without walls), heading
    // 0 (along +X), pitch 0.
    void home(double currentTime) override;
    using osgGA::CameraManipulator::home;
    // Walking and turning keys.
    bool OnKey(int key) override;

    // Shows "当前视点高度：%.2fm" with the eye height in metres as the view's hint.
    void ShowEyeHeight();
    // The walk-through starts with the eye inside the design. With the rooms' outlines
    // (`rooms`, plan x and y): an eye placed inside a room (by the user's walking, a
    // click in the inset or a design's stored position) stays as it is; any other (after
    // a homing, or a design loaded without a walk-through position, or left in a wall or
    // outside) starts in the largest room at its height, level: from the room's middle it
    // looks along the plan axis with the farthest wall ahead (along the longer side of a
    // rectangular room) and steps back to 0.5 m before the wall behind, so it sees the
    // room across. Without rooms: an eye outside the walls' bounds, or at their very
    // edge, moves to the middle of the walls at its height; an eye well inside stays.
    // Either way the eye counts as placed afterwards.
    void StandInsideWalls(const std::vector<std::vector<osg::Vec2d>>& rooms = {});
    // The eye's place is nobody's choice any more (a design without a walk-through
    // position was loaded): the next walk-through starts afresh.
    void ForgetPlace() { m_Placed = false; }

    // The scene graph's wall group (borrowed, held weakly): what stops the eye.
    void SetWallGroup(osg::Group* wallGroup) { m_WallGroup = wallGroup; }

    const osg::Vec3d& GetEyePosition() const { return m_Eye; }
    void SetEyePosition(const osg::Vec3d& eye)
    {
        m_Eye = eye;
        m_Placed = true;
    }
    // Degrees about the vertical, 0 along +X, counter-clockwise positive.
    double GetHeading() const { return m_Heading; }
    void SetHeading(double heading) { m_Heading = heading; }
    // Degrees, 0 horizontal, positive up; kept within -90..90 by the manipulator's own
    // moves.
    double GetPitch() const { return m_Pitch; }
    void SetPitch(double pitch) { m_Pitch = pitch; }

protected:
    ~FPSManipulator() override;

private:
    // Whether the way from the eye to `target` crosses a wall (never without walls), or a
    // hole in one whose bottom stands above the floor (a window): only doorways lead
    // through walls.
    bool HitWall(const osg::Vec3d& target, osg::Vec3d& hit) const;
    // Moves the eye to `target` unless a wall is in the way.
    void WalkTo(const osg::Vec3d& target);
    // The room part of StandInsideWalls: false when there is no room to stand in (the
    // walls' rule decides then).
    bool StandInLargestRoom(const std::vector<std::vector<osg::Vec2d>>& rooms);
    // One look or move step from the last drag movement with the buttons of the stored
    // event; false when nothing moved or no single button is held.
    bool ApplyMouseMotion();
    void ResetMotion();

    osg::ref_ptr<osg::Node> m_Node;
    osg::Vec3d m_Eye;
    // False after a homing or ForgetPlace until the walk-through starts or the eye is set.
    bool m_Placed = false;
    double m_Heading = 0.0;
    double m_Pitch = 0.0;
    double m_MoveSpeed = 2.0;
    double m_TurnSpeed = 1.0; // degrees per key press
    double m_LastX = 0.0, m_LastY = 0.0;
    double m_DeltaX = 0.0, m_DeltaY = 0.0;
    // The last push or drag: its buttons select look or move, its time decides throwing.
    osg::ref_ptr<const osgGA::GUIEventAdapter> m_LastEvent;
    // Keeps applying the last drag movement at every frame.
    bool m_IsThrown = false;
    osg::observer_ptr<osg::Group> m_WallGroup;
};
