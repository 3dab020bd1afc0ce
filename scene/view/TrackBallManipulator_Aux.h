#pragma once
// The auxiliary plan view's camera: the small top view inset into the 3D view. It pans
// with the A/S/D/W and arrow keys, zooms its orthographic projection with the wheel, and
// a left click places the walk-through eye at the clicked point (switching to the
// walk-through).
//
// Render thread only. Reference counted; the auxiliary view's key switch owns it. The
// view link that made it is borrowed (it may be embedded by value in the renderer, so
// no reference is ever taken); the link clears it when it goes.
#include <osg/Group>
#include <osg/observer_ptr>
#include <osgGA/TrackballManipulator>

#include "scene/view/ManipulatorInterface.h"

namespace MFCLinker {
class OsgToMFCLinker;
}

class TrackBallManipulator_Aux : public osgGA::TrackballManipulator, public ManipulatorInterface {
public:
    TrackBallManipulator_Aux();

    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override;
    // Straight down onto the walls' centre (or the origin without walls).
    void home(double currentTime) override;
    using osgGA::TrackballManipulator::home;
    // Its keys are handled inside handle: always false.
    bool OnKey(int key) override;

    // Window pixels (origin bottom left) of a click in the inset: on a design that is not
    // empty, switches to the walk-through (the shell may refuse) and, when the main view
    // then walks, moves the eye to the clicked floor point at its old height.
    void PlaceWalkEye(int x, int y);

    void SetWallGroup(osg::Group* wallGroup) { m_WallGroup = wallGroup; }
    // The plan background (an imported drawing or picture; borrowed, held weakly): the
    // wheel zoom's range reaches its size too.
    void SetPlanBackground(osg::Node* background) { m_PlanBackground = background; }
    // The view link whose views and inset rectangle the click is read against; null
    // when it goes.
    void SetViewLink(MFCLinker::OsgToMFCLinker* link) { m_Link = link; }

protected:
    ~TrackBallManipulator_Aux() override;

private:
    // Normalised pointer position of the last press (kept for the inset's own use).
    double m_PressX = 0.0, m_PressY = 0.0, m_CurrentX = 0.0, m_CurrentY = 0.0;
    osg::observer_ptr<osg::Group> m_WallGroup;
    osg::observer_ptr<osg::Node> m_PlanBackground;
    MFCLinker::OsgToMFCLinker* m_Link = nullptr;
};
