#pragma once
// The plan view's camera (view mode 2): an orthographic top view that pans with the
// left or middle button and the A/S/D/W and arrow keys and zooms its projection with
// the wheel. It never rotates.
//
// Render thread only. Reference counted; the main view's key switch owns it.
#include <osg/Group>
#include <osg/observer_ptr>
#include <osgGA/TrackballManipulator>

#include "scene/view/ManipulatorInterface.h"

class TrackBallManipulator_Ort : public osgGA::TrackballManipulator, public ManipulatorInterface {
public:
    TrackBallManipulator_Ort();

    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
    // Straight down onto the walls' centre (or the origin without walls).
    void home(double currentTime) override;
    using osgGA::TrackballManipulator::home;
    // Key panning.
    bool OnKey(int key) override;

    // The scene graph's wall group (borrowed, held weakly).
    void SetWallGroup(osg::Group* wallGroup) { m_WallGroup = wallGroup; }
    // The plan background (an imported drawing or picture; borrowed, held weakly): the
    // wheel zoom's range reaches its size too.
    void SetPlanBackground(osg::Node* background) { m_PlanBackground = background; }

protected:
    ~TrackBallManipulator_Ort() override = default;

private:
    // Normalised pointer positions: where the last pan step ended, and now.
    double m_PressX = 0.0, m_PressY = 0.0, m_CurrentX = 0.0, m_CurrentY = 0.0;
    osg::observer_ptr<osg::Group> m_WallGroup;
    osg::observer_ptr<osg::Node> m_PlanBackground;
};
