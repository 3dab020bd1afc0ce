#pragma once
// The design view's camera (view mode 0): a trackball that pans with the left or middle
// button, orbits with the right button within a tilt limit, zooms with the wheel above
// an eye-height floor and below a distance limit, pans with the A/S/D/W and arrow keys,
// and keeps moving after a quick release (throwing).
//
// Render thread only (the viewer's event traversal and the view-mode switch).
// Reference counted; the main view's key switch owns it (the view link creates it).
#include <osg/Group>
#include <osg/observer_ptr>
#include <osgGA/TrackballManipulator>

#include "scene/view/ManipulatorInterface.h"

class TrackBallManipulator_Modify : public osgGA::TrackballManipulator,
                                    public ManipulatorInterface {
public:
    TrackBallManipulator_Modify();

    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
    // Centres on the walls (or the origin without walls) as the plan views do, then tilts
    // 30 degrees about +X: the camera stands on the -Y side, looking 60 degrees down.
    void home(double currentTime) override;
    using osgGA::TrackballManipulator::home;
    // Key panning.
    bool OnKey(int key) override;

    // The scene graph's wall group (borrowed, held weakly): its bounds drive homing and
    // the zoom limit. Without it the view behaves as without walls.
    void SetWallGroup(osg::Group* wallGroup) { m_WallGroup = wallGroup; }

protected:
    ~TrackBallManipulator_Modify() override = default;

private:
    // One pan or orbit step from the last drag movement (press -> current) with the
    // buttons of the stored event; false when nothing moved or no single button is held.
    bool ApplyMotion();
    void ResetMotion();
    void StartMotionAt(const osgGA::GUIEventAdapter& event);

    // Normalised pointer positions of the last drag step.
    double m_PressX = 0.0, m_PressY = 0.0, m_CurrentX = 0.0, m_CurrentY = 0.0;
    // The last push, drag or release: its buttons select pan or orbit, its time decides
    // throwing.
    osg::ref_ptr<const osgGA::GUIEventAdapter> m_LastEvent;
    osg::observer_ptr<osg::Group> m_WallGroup;
};
