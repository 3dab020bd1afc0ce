// The camera manipulators driven by synthetic events: their homing, zoom, pan, orbit
// and walking limits, throwing, and the walls that stop the walk-through.
#include <cmath>
#include <gtest/gtest.h>

#include <functional>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Math>
#include <osgViewer/View>

#include "scene/view/FPSManipulator.h"
#include "scene/view/TrackBallManipulator_Aux.h"
#include "scene/view/TrackBallManipulator_Modify.h"
#include "scene/view/TrackBallManipulator_Ort.h"
#include "scene/walls/WallSettings.h"
#include "scene/tests/unit/ManipulatorTestSupport.h"

using namespace ManipulatorTest;

namespace {

// Pointer positions reach the manipulators in single precision.
constexpr double kEps = 1e-4;

// The camera's viewing direction in the world.
osg::Vec3d ViewDirection(const osgGA::CameraManipulator& m)
{
    osg::Vec3d eye, centre, up;
    // A manipulator's inverse matrix is the view matrix, the form getLookAt takes apart. The plain
    // matrix is the camera's pose, so tests that want the eye read its translation instead.
    m.getInverseMatrix().getLookAt(eye, centre, up, 1.0);
    osg::Vec3d d = centre - eye;
    d.normalize();
    return d;
}

void ExpectNear(const osg::Vec3d& actual, const osg::Vec3d& expected, const char* what,
                double tolerance = kEps)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << what;
}

// Shared ground for all camera tests. GoogleTest builds a new fixture for each test, so recorded
// calls, event time and the view's camera start fresh, but within one test they carry over from
// case to case.
class ManipulatorFixture : public testing::Test {
protected:
    // The wall height is a global that outlives the fixture. It is set before and after each test
    // so that one which changes it cannot affect the next, even if it stops early.
    void SetUp() override { g_wallHeight = 130.0f; }
    void TearDown() override { g_wallHeight = 130.0f; }

    // Stands in for what the manipulators call outside themselves; tests read its counters and
    // hints and set its answers.
    ScopedFakeLinks links;
    EventMaker events;
    osg::ref_ptr<osgViewer::View> view = new osgViewer::View; // the action adapter
};

// ---- design view ----------------------------------------------------------------------

using DesignViewTest = ManipulatorFixture;

TEST_F(DesignViewTest, HomeLooksSixtyDegreesDownFromTheMinusYSide)
{
    struct Case {
        const char* name;
        bool walls;
        float wallHeight;
        osg::Vec3d centre;
        double distance;
    };
    const Case cases[] = {
        {"no walls: 4 x the wall height above the origin", false, 130.0f, {0, 0, 0}, 520.0},
        {"no walls, lower walls", false, 100.0f, {0, 0, 0}, 400.0},
        // Box x -100..300, y -50..50, z 0..130: centre (100, 0, 65), larger extent 400.
        {"walls: their centre, their larger extent", true, 130.0f, {100, 0, 65}, 400.0},
    };
    const osg::ref_ptr<osg::Group> walls = Walls({-100, -50, 0}, {300, 50, 130});
    for (const Case& c : cases) {
        // The height has to be in place before home() runs, because without walls the homing
        // distance is taken from it: 4 x 100 = 400.
        g_wallHeight = c.wallHeight;
        osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
        if (c.walls)
            m->SetWallGroup(walls.get());
        m->home(0.0);
        ExpectNear(m->getCenter(), c.centre, c.name);
        EXPECT_NEAR(m->getDistance(), c.distance, kEps) << c.name;
        // Sixty degrees below the horizon splits a unit vector into cos 60 = 0.5 along +Y and sin
        // 60 = 0.866 downward.
        ExpectNear(ViewDirection(*m), {0.0, 0.5, -std::sqrt(3.0) / 2.0}, c.name);
        // Looking towards +Y at the centre puts the eye at a smaller y than the centre.
        EXPECT_LT(m->getMatrix().getTrans().y(), c.centre.y()) << c.name;
    }
}

// A notch scales the distance by 0.9 or 1.1, and a step that would break a limit is dropped whole
// instead of being cut to fit. From 60 the next distance would be 54, with the eye at 54 x 0.866 =
// 46.8, under 50, so it stays 60. From 10 R / 1.05 a notch out would give 10.48 R. Refused steps
// still count as handled.
TEST_F(DesignViewTest, WheelZoomKeepsTheEyeAboveFiftyAndWithinTenWallRadii)
{
    // One wall: x 0..200, y 0..20, z 0..130; bounding radius about 119.
    const osg::ref_ptr<osg::Group> walls = Walls({0, 0, 0}, {200, 20, 130});
    const double r = walls->getBound().radius();
    struct Case {
        const char* name;
        bool withWalls;
        double distance;
        E::ScrollingMotion motion;
        bool handled;
        double expectedDistance;
    };
    // After homing the eye is distance x sin 60 above the centre (z 65 with walls, 0
    // without).
    const Case cases[] = {
        {"zoom in high above the floor", false, 520.0, E::SCROLL_UP, true, 468.0},
        {"zoom in that would bring the eye under 50", false, 60.0, E::SCROLL_UP, true, 60.0},
        {"zoom out without walls never grows", false, 100.0, E::SCROLL_DOWN, true, 100.0},
        {"zoom out within ten wall radii", true, 100.0, E::SCROLL_DOWN, true, 110.0},
        {"zoom out past ten wall radii", true, 10.0 * r / 1.05, E::SCROLL_DOWN, true,
         10.0 * r / 1.05},
        {"sideways scrolling is not handled", false, 100.0, E::SCROLL_LEFT, false, 100.0},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
        if (c.withWalls)
            m->SetWallGroup(walls.get());
        m->home(0.0);
        // This comes after homing, which sets a distance of its own.
        m->setDistance(c.distance);
        EXPECT_EQ(m->handle(*events.Scroll(c.motion), *view), c.handled) << c.name;
        EXPECT_NEAR(m->getDistance(), c.expectedDistance, 1e-9) << c.name;
    }
}

TEST_F(DesignViewTest, LeftOrMiddleDragPansAndRightDragOrbitsWithinTheTiltLimit)
{
    struct Case {
        const char* name;
        unsigned buttons;
        bool moves; // the step is applied at all
    };
    const Case cases[] = {
        {"left drag pans", kLeft, true},
        {"middle drag pans", kMiddle, true},
        {"left and right together do nothing", kLeft | kRight, false},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
        m->home(0.0);
        const osg::Vec3d centre = m->getCenter();
        const osg::Quat rotation = m->getRotation();
        // The press is taken in every case, including two buttons together; it is the drag after
        // it that is refused.
        EXPECT_TRUE(m->handle(*events.Make(E::PUSH, 100, 50, c.buttons, kLeft), *view));
        // 20 pixels of 200 to the right: a tenth of the window.
        EXPECT_EQ(m->handle(*events.Make(E::DRAG, 120, 50, c.buttons), *view), c.moves) << c.name;
        // Panning scales with the distance: 0.6 x 520 x 0.1 = 31.2 units along the camera's minus
        // X, so dragging right moves the centre left. The rotation turns the step from camera axes
        // into the world.
        const osg::Vec3d expected =
            c.moves ? centre + rotation * osg::Vec3d(-0.6 * 520.0 * 0.1, 0, 0) : centre;
        ExpectNear(m->getCenter(), expected, c.name);
        EXPECT_EQ(m->getRotation(), rotation) << c.name;
    }
    // One press in each of the three cases; the links are shared by the whole test, so the calls
    // add up.
    EXPECT_EQ(links.inView.hideOperationBarCalls, 3) << "every press hides the operation bar";
}

TEST_F(DesignViewTest, RightDragNeverTiltsTheViewAboveFortyFourDegreesDown)
{
    for (const double step : {0.02, -0.02}) {
        osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
        m->home(0.0);
        m->handle(*events.Make(E::PUSH, 100, 50, kRight, kRight), *view);
        // No unit vector has a z below -1, so the first direction measured replaces this start
        // value.
        double highest = -1.0;
        int turned = 0;
        double y = 50.0;
        for (int i = 0; i < 60; ++i) {
            const osg::Quat before = m->getRotation();
            // The position runs on from drag to drag, since each drag turns by its difference from
            // the event before. Sixty steps of 0.02 add up to 1.2 window heights, enough to reach
            // the limit both ways.
            y += step * kWindowHeight;
            // A drag is still taken when the limit refuses its turn.
            EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 100, y, kRight), *view));
            if (!(m->getRotation() == before))
                ++turned;
            const double z = ViewDirection(*m).z();
            EXPECT_LE(z, -0.7 + 1e-9) << "step " << step << ", drag " << i;
            highest = std::max(highest, z);
        }
        // Without this, a manipulator that ignored right drags altogether would satisfy the limit
        // above.
        EXPECT_GT(turned, 0) << "step " << step;
        // One way the view flattens until the limit stops it; the other way it first
        // steepens towards straight down and over, then flattens again on the far side.
        EXPECT_GT(highest, -0.75) << "the limit was reached, step " << step;
    }
}

// The cases place the cutoff between 15 and 25 ms from the last drag to the release. Once thrown,
// each frame event repeats the last pan step until the next press.
TEST_F(DesignViewTest, AQuickReleaseThrowsTheViewAndThrowingRepeatsTheLastStep)
{
    struct Case {
        const char* name;
        double releaseAfterDrag; // seconds
        bool thrown;
    };
    const Case cases[] = {
        {"released 10 ms after the last step: thrown", 0.01, true},
        {"released 15 ms after: still thrown", 0.015, true},
        {"released 25 ms after: stops", 0.025, false},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
        m->home(0.0);
        events.time = 1.0;
        m->handle(*events.Make(E::PUSH, 100, 50, kLeft, kLeft), *view);
        events.time = 1.1;
        m->handle(*events.Make(E::DRAG, 120, 50, kLeft), *view);
        const osg::Vec3d afterDrag = m->getCenter();
        // Homing without walls puts the centre at the origin, so the centre after one drag is also
        // the size of the step.
        const osg::Vec3d step = afterDrag - osg::Vec3d();
        events.time = 1.1 + c.releaseAfterDrag;
        EXPECT_TRUE(m->handle(*events.Make(E::RELEASE, 120, 50, 0, kLeft), *view)) << c.name;
        for (int frame = 0; frame < 2; ++frame)
            m->handle(*events.Make(E::FRAME), *view);
        // Two frames add two steps to the dragged one: the centre goes from x = -31.2 to -93.6
        // when thrown and stays at -31.2 otherwise.
        ExpectNear(m->getCenter(), c.thrown ? afterDrag + step * 2.0 : afterDrag, c.name);

        // The next press stops the throw.
        m->handle(*events.Make(E::PUSH, 10, 10, kLeft, kLeft), *view);
        // Taken after the press, so that the following frame alone is tested for movement.
        const osg::Vec3d pressed = m->getCenter();
        m->handle(*events.Make(E::FRAME), *view);
        ExpectNear(m->getCenter(), pressed, c.name);
    }
}

TEST_F(DesignViewTest, EventsAlreadyHandledAreAnsweredWithoutActing)
{
    osg::ref_ptr<TrackBallManipulator_Modify> m = new TrackBallManipulator_Modify;
    m->home(0.0);
    // Each event would leave its own trace if it were acted on: the wheel changes the distance,
    // the key moves the centre and the press hides the operation bar. The three checks after the
    // loop match them.
    for (const osg::ref_ptr<E>& event :
         {events.Scroll(E::SCROLL_UP), events.Key('a'), events.Make(E::PUSH, 1, 1, kLeft, kLeft)}) {
        event->setHandled(true);
        EXPECT_TRUE(m->handle(*event, *view));
    }
    EXPECT_DOUBLE_EQ(m->getDistance(), 520.0);
    ExpectNear(m->getCenter(), {}, "centre");
    EXPECT_EQ(links.inView.hideOperationBarCalls, 0);
}

// ---- key panning of the three trackballs ----------------------------------------------

TEST_F(ManipulatorFixture, KeysPanEveryTrackballAlongItsCameraAxes)
{
    struct Key {
        int key;
        osg::Vec3d step; // in camera axes, in units of 0.02 x distance
    };
    const Key keys[] = {
        {'A', {1, 0, 0}},  {'a', {1, 0, 0}},  {E::KEY_Left, {1, 0, 0}},
        {'D', {-1, 0, 0}}, {'d', {-1, 0, 0}}, {E::KEY_Right, {-1, 0, 0}},
        {'S', {0, 1, 0}},  {'s', {0, 1, 0}},  {E::KEY_Down, {0, 1, 0}},
        {'W', {0, -1, 0}}, {'w', {0, -1, 0}}, {E::KEY_Up, {0, -1, 0}},
        {'X', {0, 0, 0}}, // not a panning key: not handled
    };
    struct Manipulator {
        const char* name;
        osg::ref_ptr<osgGA::TrackballManipulator> m;
    };
    const Manipulator manipulators[] = {
        {"design view", new TrackBallManipulator_Modify},
        {"plan view", new TrackBallManipulator_Ort},
        {"auxiliary view", new TrackBallManipulator_Aux},
    };
    for (const Manipulator& manipulator : manipulators) {
        for (const Key& k : keys) {
            osgGA::TrackballManipulator& m = *manipulator.m;
            // The manipulators are shared by all keys, so each key starts from home again;
            // otherwise the steps would add up.
            m.home(0.0);
            // Worked out before the key is sent, from the centre it is about to move. At a
            // distance of 520 one step is 0.02 x 520 = 10.4 units.
            const osg::Vec3d expected =
                m.getCenter() + m.getRotation() * (k.step * (0.02 * m.getDistance()));
            const bool panning = k.step.length2() > 0.0;
            EXPECT_EQ(m.handle(*events.Key(k.key), *view), panning)
                << manipulator.name << ", key " << k.key;
            ExpectNear(m.getCenter(), expected, manipulator.name);
        }
    }
}

// ---- plan views -----------------------------------------------------------------------

TEST_F(ManipulatorFixture, PlanViewsZoomTheirProjectionWithinWallLimits)
{
    // Wall x 0..200, y 0..20, z 0..130: radius R about 119, so widths and heights stay
    // between about 11.9 and 1190.
    const osg::ref_ptr<osg::Group> walls = Walls({0, 0, 0}, {200, 20, 130});
    const double r = walls->getBound().radius();
    struct Case {
        const char* name;
        bool withWalls;
        double halfWidth, halfHeight;
        E::ScrollingMotion motion;
        bool handled;
        // New size over old size. A factor of 1.0 marks a refused or ignored step, and a refused
        // wheel step is still handled.
        double factor;
        double background = 0; // radius of a plan background about the walls, 0: none
    };
    // A limit blocks just the direction that leads further out of range. A half width of 5 R /
    // 1.05 would grow to a width of 10.48 R and is refused, while a view already 100 R wide may
    // still zoom in. A plan background stretches the range: one of radius 100 R moves the upper
    // limit to 1000 R, and one of radius R / 100 moves the lower limit to R / 1000.
    const Case cases[] = {
        {"wheel up zooms in", true, 100, 50, E::SCROLL_UP, true, 0.9},
        {"wheel down zooms out", true, 100, 50, E::SCROLL_DOWN, true, 1.1},
        {"too wide for the walls", true, 5.0 * r / 1.05, 50, E::SCROLL_DOWN, true, 1.0},
        {"too low for the walls", true, 100, 0.05 * r / 0.95, E::SCROLL_UP, true, 1.0},
        {"far too wide: wheel up comes back", true, 50.0 * r, 40.0 * r, E::SCROLL_UP, true, 0.9},
        {"far too low: wheel down comes back", true, 100, 0.01 * r, E::SCROLL_DOWN, true, 1.1},
        {"far too wide: wheel down still refused", true, 50.0 * r, 40.0 * r, E::SCROLL_DOWN, true,
         1.0},
        {"a drawing 100 R across: zooms out over it", true, 50.0 * r, 40.0 * r, E::SCROLL_DOWN,
         true, 1.1, 100.0 * r},
        {"a drawing 100 R across: not beyond ten times it", true, 600.0 * r, 40.0 * r,
         E::SCROLL_DOWN, true, 1.0, 100.0 * r},
        {"a drawing of R / 100: zooms in over it", true, 0.01 * r, 0.01 * r, E::SCROLL_UP, true,
         0.9, 0.01 * r},
        {"a drawing of R / 100: not below a tenth of it", true, 0.0005 * r, 0.01 * r, E::SCROLL_UP,
         true, 1.0, 0.01 * r},
        {"without walls: no lower limit", false, 0.5, 0.25, E::SCROLL_UP, true, 0.9},
        {"without walls: no upper limit", false, 1e5, 1e5, E::SCROLL_DOWN, true, 1.1},
        {"sideways scrolling", true, 100, 50, E::SCROLL_RIGHT, false, 1.0},
    };
    for (const bool aux : {false, true}) {
        for (const Case& c : cases) {
            osg::ref_ptr<osgGA::TrackballManipulator> m;
            // A plan background: a line 2 x `background` long across the walls' middle.
            osg::ref_ptr<osg::Geode> background = new osg::Geode;
            // Without a radius the geode stays empty but is still handed over, so those rows also
            // cover a background with nothing drawn in it.
            if (c.background > 0) {
                // Inside this block the name means the walls' middle and hides the manipulator
                // declared above.
                const osg::Vec3 m = walls->getBound().center();
                osg::ref_ptr<osg::Vec3Array> ends = new osg::Vec3Array;
                ends->push_back(m - osg::Vec3(c.background, 0, 0));
                ends->push_back(m + osg::Vec3(c.background, 0, 0));
                osg::ref_ptr<osg::Geometry> line = new osg::Geometry;
                line->setVertexArray(ends.get());
                line->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 2));
                background->addDrawable(line.get());
            }
            // The setters for walls and background belong to the concrete classes, so they are
            // called before the object is kept through its base type.
            if (aux) {
                auto* a = new TrackBallManipulator_Aux;
                a->SetWallGroup(c.withWalls ? walls.get() : nullptr);
                a->SetPlanBackground(background.get());
                m = a;
            } else {
                auto* o = new TrackBallManipulator_Ort;
                o->SetWallGroup(c.withWalls ? walls.get() : nullptr);
                o->SetPlanBackground(background.get());
                m = o;
            }
            osg::Camera* camera = view->getCamera();
            // The camera belongs to the fixture's view and keeps the zoom of the previous case, so
            // every case sets its projection anew.
            camera->setProjectionMatrixAsOrtho(-c.halfWidth, c.halfWidth, -c.halfHeight,
                                               c.halfHeight, 0.1, 10000);
            EXPECT_EQ(m->handle(*events.Scroll(c.motion), *view), c.handled) << c.name;
            double l, rt, b, t, n, f;
            // On a projection that is not orthographic this returns false and the six values could
            // not be used, hence the ASSERT.
            ASSERT_TRUE(camera->getProjectionMatrixAsOrtho(l, rt, b, t, n, f));
            // The error of going through the matrix grows with the size: a half width of 100000 is
            // allowed 0.1, while small views keep 1e-6.
            const double tolerance = 1e-6 * std::max(1.0, c.halfWidth);
            EXPECT_NEAR(rt, c.halfWidth * c.factor, tolerance) << c.name << (aux ? " (aux)" : "");
            EXPECT_NEAR(l, -c.halfWidth * c.factor, tolerance) << c.name;
            EXPECT_NEAR(t, c.halfHeight * c.factor, tolerance) << c.name;
            // Zooming rebuilds the projection but must hand the near and far planes through
            // unchanged.
            EXPECT_NEAR(n, 0.1, 1e-6) << c.name;
            EXPECT_NEAR(f, 10000, 1e-2) << c.name;
        }
    }
    // A view without an orthographic projection is left alone.
    view->getCamera()->setProjectionMatrixAsPerspective(50, 2, 1, 100);
    osg::ref_ptr<TrackBallManipulator_Ort> ort = new TrackBallManipulator_Ort;
    EXPECT_FALSE(ort->handle(*events.Scroll(E::SCROLL_UP), *view));
}

TEST_F(ManipulatorFixture, PlanViewPansWithLeftOrMiddleAndNeverRotates)
{
    osg::ref_ptr<TrackBallManipulator_Ort> m = new TrackBallManipulator_Ort;
    m->home(0.0);
    const double d = m->getDistance();
    // The identity rotation looks along -Z in OSG, so an untouched quaternion is the plan view's
    // direction.
    EXPECT_EQ(m->getRotation(), osg::Quat()) << "home looks straight down";

    // Both right-button events come back unhandled, which leaves them free for other handlers.
    EXPECT_FALSE(m->handle(*events.Make(E::PUSH, 100, 50, kRight, kRight), *view));
    EXPECT_FALSE(m->handle(*events.Make(E::DRAG, 150, 80, kRight), *view));
    EXPECT_EQ(m->getRotation(), osg::Quat());
    ExpectNear(m->getCenter(), {}, "a right drag does nothing");

    EXPECT_TRUE(m->handle(*events.Make(E::PUSH, 100, 50, kLeft, kLeft), *view));
    EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 120, 60, kLeft), *view));
    EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 120, 60, kLeft), *view))
        << "a drag without movement is still taken";
    // The drag covers 20 of 200 pixels across and 10 of 100 up, a tenth each way, at a factor of
    // 0.3 per unit of distance. The second drag had no movement and must not add a step.
    ExpectNear(m->getCenter(), {-0.3 * d * 0.1, -0.3 * d * 0.1, 0}, "panned by one step");
    EXPECT_FALSE(m->handle(*events.Make(E::RELEASE, 120, 60, 0, kLeft), *view))
        << "the release is left to the tools";
    // The event still names the left button as held, so the refusal shows that the manipulator
    // remembers its own press and release.
    EXPECT_FALSE(m->handle(*events.Make(E::DRAG, 180, 90, kLeft), *view))
        << "no drag after the release";
    // The left press counts; the refused right press does not.
    EXPECT_EQ(links.inView.hideOperationBarCalls, 1);
}

TEST_F(ManipulatorFixture, PlanViewsHomeStraightDownOntoTheWalls)
{
    const osg::ref_ptr<osg::Group> walls = Walls({-100, 0, 0}, {100, 300, 130});
    for (const bool aux : {false, true}) {
        osg::ref_ptr<osgGA::TrackballManipulator> m;
        if (aux) {
            auto* a = new TrackBallManipulator_Aux;
            a->SetWallGroup(walls.get());
            m = a;
        } else {
            auto* o = new TrackBallManipulator_Ort;
            o->SetWallGroup(walls.get());
            m = o;
        }
        // The view is turned away first, so that the check for straight down proves homing resets
        // the rotation.
        m->setRotation(osg::Quat(1.0, osg::X_AXIS));
        m->home(0.0);
        ExpectNear(m->getCenter(), {0, 150, 65}, aux ? "aux" : "plan");
        // The larger plan extent of the walls sets the distance: 200 along X against 300 along Y.
        EXPECT_DOUBLE_EQ(m->getDistance(), 300.0);
        ExpectNear(ViewDirection(*m), {0, 0, -1}, "straight down");
    }
}

TEST_F(ManipulatorFixture, AuxiliaryViewClickOnAnEmptyDesignDoesNothing)
{
    links.shell.designEmpty = true;
    osg::ref_ptr<TrackBallManipulator_Aux> m = new TrackBallManipulator_Aux;
    m->home(0.0);
    // Press and release are both taken although the click leads nowhere; what an empty design
    // holds back is the request for the walk view.
    EXPECT_TRUE(m->handle(*events.Make(E::PUSH, 10, 10, kLeft, kLeft), *view));
    EXPECT_TRUE(m->handle(*events.Make(E::RELEASE, 10, 10, 0, kLeft), *view));
    EXPECT_EQ(links.shell.walkViewRequests, 0);
    EXPECT_FALSE(m->handle(*events.Make(E::RELEASE, 10, 10, 0, kRight), *view));
    EXPECT_FALSE(m->handle(*events.Make(E::DRAG, 10, 10, kLeft), *view)) << "the inset has no drag";
}

// ---- walk-through ---------------------------------------------------------------------

using WalkThroughTest = ManipulatorFixture;

// The expected direction is (cos pitch x cos heading, cos pitch x sin heading, sin pitch). For
// heading 45 and pitch 30 that is 0.866 x 0.707 = 0.612 along both X and Y, and 0.5 up.
TEST_F(WalkThroughTest, CameraLooksAlongHeadingAndPitchWithTheVerticalUp)
{
    struct Case {
        const char* name;
        double heading, pitch;
        osg::Vec3d direction;
    };
    const double c30 = std::sqrt(3.0) / 2.0, s45 = std::sqrt(0.5);
    const Case cases[] = {
        {"heading 0 looks along +X", 0, 0, {1, 0, 0}},
        {"heading 90 looks along +Y", 90, 0, {0, 1, 0}},
        {"heading 180 looks along -X", 180, 0, {-1, 0, 0}},
        {"heading 270 looks along -Y", 270, 0, {0, -1, 0}},
        {"pitch 30 looks up", 45, 30, {c30 * s45, c30 * s45, 0.5}},
        {"pitch -30 looks down", 0, -30, {c30, 0, -0.5}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        m->SetEyePosition({10, -20, 75});
        m->SetHeading(c.heading);
        m->SetPitch(c.pitch);
        ExpectNear(ViewDirection(*m), c.direction, c.name);
        ExpectNear(m->getMatrix().getTrans(), {10, -20, 75}, c.name);
        const osg::Matrixd product = m->getMatrix() * m->getInverseMatrix();
        // isIdentity() compares exactly, so rounding may fail it. The second branch accepts a
        // product that shifts by next to nothing and maps a sample point onto itself.
        EXPECT_TRUE(product.isIdentity() ||
                    (product.getTrans().length() < 1e-9 &&
                     (osg::Vec3d(1, 2, 3) * product - osg::Vec3d(1, 2, 3)).length() < 1e-9))
            << c.name;
        // With any pitch the camera's up vector leans away from the vertical, so this comparison
        // holds for a level view alone.
        if (c.pitch == 0.0) {
            osg::Vec3d eye, centre, up;
            m->getInverseMatrix().getLookAt(eye, centre, up);
            ExpectNear(up, {0, 0, 1}, c.name);
        }
    }
}

TEST_F(WalkThroughTest, AnOutsideCameraMatrixIsIgnored)
{
    osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
    m->SetEyePosition({1, 2, 75});
    m->SetHeading(30);
    // A position far from the eye, so that taking over either matrix would show at once.
    const osg::Matrixd elsewhere = osg::Matrixd::translate(500, 500, 500);
    m->setByMatrix(elsewhere);
    m->setByInverseMatrix(elsewhere);
    ExpectNear(m->GetEyePosition(), {1, 2, 75}, "eye");
    EXPECT_EQ(m->GetHeading(), 30);
    // The reported name differs from the C++ class name and is held fixed as it is.
    EXPECT_STREQ(m->className(), "sampleManipulator");
}

// A key walks 10 units or turns by 1 degree. The heading stops at 0 and 360 when turned by key,
// while the right drag tested further down wraps around; the pitch stops at 90 both ways.
TEST_F(WalkThroughTest, KeysWalkTurnAndLook)
{
    struct Case {
        const char* name;
        int key;
        double heading, pitch; // before
        bool handled;
        osg::Vec3d eye; // after, from (0, 0, 75)
        double headingAfter, pitchAfter;
    };
    // Heading 90: forward is +Y, left is -X.
    const Case cases[] = {
        {"W walks forward", 'W', 90, 0, true, {0, 10, 75}, 90, 0},
        {"Up walks forward", E::KEY_Up, 90, 0, true, {0, 10, 75}, 90, 0},
        {"s walks back", 's', 90, 0, true, {0, -10, 75}, 90, 0},
        {"a steps left", 'a', 90, 0, true, {-10, 0, 75}, 90, 0},
        {"Right steps right", E::KEY_Right, 90, 0, true, {10, 0, 75}, 90, 0},
        {"Q turns left", 'Q', 90, 0, true, {0, 0, 75}, 91, 0},
        {"End turns right", E::KEY_End, 90, 0, true, {0, 0, 75}, 89, 0},
        {"Z looks up", 'Z', 90, 0, true, {0, 0, 75}, 90, 1},
        {"Page Down looks down", E::KEY_Page_Down, 90, 0, true, {0, 0, 75}, 90, -1},
        {"E at heading 0 stays at 0", 'e', 0, 0, true, {0, 0, 75}, 0, 0},
        {"Q at heading 360 stays at 360", 'q', 360, 0, true, {0, 0, 75}, 360, 0},
        {"Z at pitch 90 stays", 'z', 90, 90, true, {0, 0, 75}, 90, 90},
        {"C at pitch -90 stays", 'c', 90, -90, true, {0, 0, 75}, 90, -90},
        {"another key is not handled", 'X', 90, 0, false, {0, 0, 75}, 90, 0},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        m->SetEyePosition({0, 0, 75});
        m->SetHeading(c.heading);
        m->SetPitch(c.pitch);
        EXPECT_EQ(m->handle(*events.Key(c.key), *view), c.handled) << c.name;
        ExpectNear(m->GetEyePosition(), c.eye, c.name);
        EXPECT_NEAR(m->GetHeading(), c.headingAfter, kEps) << c.name;
        EXPECT_NEAR(m->GetPitch(), c.pitchAfter, kEps) << c.name;
    }
}

TEST_F(WalkThroughTest, AWallInTheWayStopsKeyAndWheelSteps)
{
    // A wall across +X, 5 to 15 units ahead of the eye at the origin.
    const osg::ref_ptr<osg::Group> walls = Walls({5, -50, 0}, {15, 50, 130});
    struct Case {
        const char* name;
        osg::ref_ptr<E> event;
        osg::Vec3d eye;
    };
    // At heading 0, W would end at x = 10, inside the wall, but a wheel notch would end at x = 20,
    // beyond its far side. Staying put in the second case means the way there is tested and not
    // just the end point.
    const Case cases[] = {
        {"W into the wall: stays", events.Key('w'), {0, 0, 75}},
        {"S away from the wall: walks", events.Key('s'), {-10, 0, 75}},
        {"wheel up into the wall: stays", events.Scroll(E::SCROLL_UP), {0, 0, 75}},
        {"wheel down away from it: 20 back", events.Scroll(E::SCROLL_DOWN), {-20, 0, 75}},
        {"A along the wall: walks", events.Key('a'), {0, 10, 75}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        m->SetWallGroup(walls.get());
        m->SetEyePosition({0, 0, 75});
        EXPECT_TRUE(m->handle(*c.event, *view)) << c.name;
        ExpectNear(m->GetEyePosition(), c.eye, c.name);
    }
}

TEST_F(WalkThroughTest, VerticalLeftDragKeepsTheEyeBetweenFloorAndCeilingAndShowsItsHeight)
{
    struct Case {
        const char* name;
        double startHeight;
        // A quarter of the half window shows the scale: 12.5 of 100 pixels raise the eye by 120 x
        // 0.125 = 15, from 60 to 75. The limits are 10 above the floor and 10 below the wall
        // height, so 75 + 60 = 135 is cut to 120. The hint counts 50 units as one metre.
        double dy; // pixels upward of 100
        double expectedHeight;
        const char* hint; // null: no hint
    };
    // The eye rises 2 x 60 = 120 units per window height.
    const Case cases[] = {
        {"up to 1.5 m", 60, 12.5, 75, "当前视点高度：1.50m"},
        {"up against the ceiling limit", 75, 50, 120, "当前视点高度：2.40m"},
        {"down against the floor limit", 15, -50, 10, "当前视点高度：0.20m"},
        {"already at the ceiling limit: nothing to show", 120, 20, 120, nullptr},
    };
    for (const Case& c : cases) {
        // The links live as long as the test, so hints of the previous case have to go before
        // counting.
        links.shell.hints.clear();
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        m->SetEyePosition({0, 0, c.startHeight});
        m->handle(*events.Make(E::PUSH, 100, 40, kLeft, kLeft), *view);
        EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 100, 40 + c.dy, kLeft), *view)) << c.name;
        EXPECT_NEAR(m->GetEyePosition().z(), c.expectedHeight, kEps) << c.name;
        if (c.hint) {
            ASSERT_EQ(links.shell.hints.size(), 1u) << c.name;
            EXPECT_EQ(links.shell.hints[0], c.hint) << c.name;
        } else {
            // A drag that the limit cancels entirely is still handled, but no height is shown
            // because the eye did not move.
            EXPECT_TRUE(links.shell.hints.empty()) << c.name;
        }
    }
    // The ceiling limit follows the wall height.
    g_wallHeight = 100.0f;
    osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
    m->SetEyePosition({0, 0, 75});
    m->handle(*events.Make(E::PUSH, 100, 40, kLeft, kLeft), *view);
    m->handle(*events.Make(E::DRAG, 100, 90, kLeft), *view);
    // Half a window would lift the eye to 135; with walls of 100 the limit is 100 - 10 = 90.
    EXPECT_NEAR(m->GetEyePosition().z(), 90.0, kEps);
}

TEST_F(WalkThroughTest, RightDragTurnsPastZeroButKeepsThePitchWithinNinetyDegrees)
{
    osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
    m->SetEyePosition({0, 0, 75});
    m->handle(*events.Make(E::PUSH, 100, 50, kRight, kRight), *view);
    // 10 pixels right (0.05 of the width) turns right by 60 x 0.05 = 3 degrees.
    EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 110, 50, kRight), *view));
    EXPECT_NEAR(m->GetHeading(), 357.0, kEps);
    EXPECT_TRUE(m->handle(*events.Make(E::DRAG, 90, 50, kRight), *view));
    // The pointer went back 20 pixels, a tenth of the width, which turns left by 6 degrees: 357 +
    // 6 = 363, stored as 3.
    EXPECT_NEAR(m->GetHeading(), 3.0, kEps) << "and back past 360";
    // The whole window height up looks up 20 degrees; five times that is clamped.
    for (int i = 0; i < 5; ++i) {
        // Each round presses anew at the bottom, so the jump back from the top is not read as a
        // drag down. The x stays at 90 to leave the heading alone.
        m->handle(*events.Make(E::PUSH, 90, 0, kRight, kRight), *view);
        m->handle(*events.Make(E::DRAG, 90, 100, kRight), *view);
        m->handle(*events.Make(E::RELEASE, 90, 100, 0, kRight), *view);
    }
    EXPECT_NEAR(m->GetPitch(), 90.0, kEps);
    ExpectNear(m->GetEyePosition(), {0, 0, 75}, "turning does not move the eye");
    EXPECT_FALSE(m->handle(*events.Make(E::DRAG, 10, 10, kRight | kLeft), *view))
        << "two buttons do nothing";
}

TEST_F(WalkThroughTest, AQuickReleaseKeepsWalkingEveryFrame)
{
    // The same release rule as in the design view, here with the eye as the thing thrown: one
    // frame repeats the last step, from y = -6 to -12.
    struct Case {
        const char* name;
        double releaseAfterDrag;
        bool thrown;
    };
    const Case cases[] = {
        {"quick release", 0.01, true},
        {"slow release", 0.1, false},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        m->SetEyePosition({0, 0, 75});
        events.time = 2.0;
        m->handle(*events.Make(E::PUSH, 100, 50, kLeft, kLeft), *view);
        events.time = 2.05;
        m->handle(*events.Make(E::DRAG, 110, 50, kLeft), *view);
        const double afterDrag = m->GetEyePosition().y();
        ASSERT_NEAR(afterDrag, -6.0, kEps) << "heading 0: sideways is -Y, 2 x 60 x 0.05";
        events.time = 2.05 + c.releaseAfterDrag;
        EXPECT_TRUE(m->handle(*events.Make(E::RELEASE, 110, 50, 0, kLeft), *view));
        m->handle(*events.Make(E::FRAME), *view);
        EXPECT_NEAR(m->GetEyePosition().y(), c.thrown ? 2 * afterDrag : afterDrag, kEps) << c.name;
    }
}

// Where the walk-through starts, for a flat of two rooms: 客厅 (0..300 x 0..200), the
// larger, and 卧室 (300..450 x 0..200), walls 10 thick on the outlines; and for a room
// that is longer along Y. A fresh start stands 25 units before the inner face of the wall
// behind (x or y = 5), on the room's middle line.
TEST_F(WalkThroughTest, TheWalkStartsInTheLargestRoomUnlessTheEyeWasPlacedInARoom)
{
    auto flat = [](std::initializer_list<std::pair<osg::Vec3, osg::Vec3>> boxes) {
        osg::ref_ptr<osg::Group> group = new osg::Group;
        // Walls() returns a group of its own; its single wall is moved under the shared group,
        // whose reference keeps it alive once the temporary group is gone.
        for (const auto& [min, max] : boxes)
            group->addChild(Walls(min, max)->getChild(0));
        return group;
    };
    const osg::ref_ptr<osg::Group> twoRooms = flat({{{-5, -5, 0}, {455, 5, 130}},
                                                    {{-5, 195, 0}, {455, 205, 130}},
                                                    {{-5, -5, 0}, {5, 205, 130}},
                                                    {{445, -5, 0}, {455, 205, 130}},
                                                    {{295, -5, 0}, {305, 205, 130}}});
    // The smaller room comes first, so that taking the first outline instead of the largest would
    // fail.
    const std::vector<std::vector<osg::Vec2d>> twoOutlines = {
        {{300, 0}, {450, 0}, {450, 200}, {300, 200}},
        {{0, 0}, {300, 0}, {300, 200}, {0, 200}},
    };
    const osg::ref_ptr<osg::Group> tall = flat({{{-5, -5, 0}, {205, 5, 130}},
                                                {{-5, 295, 0}, {205, 305, 130}},
                                                {{-5, -5, 0}, {5, 305, 130}},
                                                {{195, -5, 0}, {205, 305, 130}}});
    const std::vector<std::vector<osg::Vec2d>> tallOutline = {
        {{0, 0}, {200, 0}, {200, 300}, {0, 300}}};
    struct Case {
        const char* name;
        std::function<void(FPSManipulator&)> before;
        bool tallRoom;
        osg::Vec3d eye;
        double heading, pitch;
    };
    const Case cases[] = {
        {"homed: the larger room, looking along it from before its far end",
         [](FPSManipulator& m) { m.home(0.0); },
         false,
         {30, 100, 75},
         0,
         0},
        {"placed in a room: stays as it looks",
         [](FPSManipulator& m) {
             m.SetEyePosition({400, 100, 60});
             m.SetHeading(45);
             m.SetPitch(-10);
         },
         false,
         {400, 100, 60},
         45,
         -10},
        {"placed in an outer wall: the larger room at the eye's height",
         [](FPSManipulator& m) {
             // Inside the 10 thick outer wall but outside both outlines, so it does not count as
             // standing in a room. The height of 60 is kept, while heading and pitch start over.
             m.SetEyePosition({-3, 100, 60});
             m.SetHeading(45);
             m.SetPitch(-10);
         },
         false,
         {30, 100, 60},
         0,
         0},
        {"placed outside the flat",
         [](FPSManipulator& m) {
             m.SetEyePosition({-400, 900, 75});
         },
         false,
         {30, 100, 75},
         0,
         0},
        {"in a room, but forgotten by a load",
         [](FPSManipulator& m) {
             m.SetEyePosition({400, 100, 75});
             // The eye still stands at a spot inside the smaller room, where the earlier case was
             // left in place. What sends it to the larger room is that the placing no longer
             // counts.
             m.ForgetPlace();
         },
         false,
         {30, 100, 75},
         0,
         0},
        {"a room longer along Y looks along Y",
         [](FPSManipulator& m) { m.home(0.0); },
         true,
         {100, 30, 75},
         90,
         0},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
        // The walls go in before the case's own setup, because homing reads them. Homing puts the
        // eye over their centre at (225, 100), already inside the larger room, yet the walk still
        // starts at x = 30: homing does not count as placing.
        m->SetWallGroup(c.tallRoom ? tall.get() : twoRooms.get());
        c.before(*m);
        m->StandInsideWalls(c.tallRoom ? tallOutline : twoOutlines);
        ExpectNear(m->GetEyePosition(), c.eye, c.name);
        EXPECT_EQ(m->GetHeading(), c.heading) << c.name;
        EXPECT_EQ(m->GetPitch(), c.pitch) << c.name;
        // Started, the eye is placed: the next start keeps it.
        m->SetHeading(m->GetHeading() + 10);
        m->StandInsideWalls(c.tallRoom ? tallOutline : twoOutlines);
        ExpectNear(m->GetEyePosition(), c.eye, c.name);
        EXPECT_EQ(m->GetHeading(), c.heading + 10) << c.name;
    }
}

TEST_F(WalkThroughTest, HomeStandsOneAndAHalfMetresHighOverTheWallsCentre)
{
    const osg::ref_ptr<osg::Group> walls = Walls({100, 200, 0}, {300, 400, 130});
    osg::ref_ptr<FPSManipulator> m = new FPSManipulator;
    // Position, heading and pitch all get values that homing has to replace.
    m->SetEyePosition({1, 2, 3});
    m->SetHeading(45);
    m->SetPitch(-10);
    m->home(0.0);
    ExpectNear(m->GetEyePosition(), {0, 0, 75}, "without walls");
    m->SetWallGroup(walls.get());
    m->setNode(walls.get()); // homes too
    // Just x and y come from the walls' centre. The height stays 75, one and a half metres, and
    // not the 65 of the box's middle.
    ExpectNear(m->GetEyePosition(), {200, 300, 75}, "with walls");
    EXPECT_EQ(m->GetHeading(), 0.0);
    EXPECT_EQ(m->GetPitch(), 0.0);
    EXPECT_EQ(m->getNode(), walls.get());
}

} // namespace
