// The view link without drawing: its state before Init, the views and manipulators Init
// builds, the projections of the three view modes and of the auxiliary inset, the
// background colour, and a click in the inset that places the walk-through eye. The
// graphics window needs a Qt window but no display (Qt's offscreen platform); frames are
// drawn by the gui tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QResizeEvent>
#include <osg/Math>
#include <osgGA/EventQueue>

#include "platform/GLSurface.h"
#include "platform/GraphicsWindowQt.h"
#include "scene/view/FPSManipulator.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/view/TrackBallManipulator_Aux.h"
#include "scene/view/TrackBallManipulator_Modify.h"
#include "scene/view/TrackBallManipulator_Ort.h"
#include "scene/walls/WallSettings.h"
#include "scene/tests/unit/ManipulatorTestSupport.h"
#include "scene/tests/unit/OffscreenQt.h"

using namespace ManipulatorTest;
using MFCLinker::OsgToMFCLinker;

namespace {

// Absolute tolerance for the eye height that a click must leave alone; IsOrtho has its own, which
// grows with the value.
constexpr double kEps = 1e-6;

// The six planes in the order getProjectionMatrixAsOrtho returns them. Cases that expect a
// perspective leave it empty and do not read it.
struct Ortho {
    double left, right, bottom, top, zNear, zFar;
};

// Reads the planes back out of the camera's projection matrix. It returns a result instead of
// asserting, so a failure prints the actual planes and the caller can add the name of its case.
testing::AssertionResult IsOrtho(const osg::Camera* camera, const Ortho& expected)
{
    Ortho got{};
    if (!camera->getProjectionMatrixAsOrtho(got.left, got.right, got.bottom, got.top, got.zNear,
                                            got.zFar))
        return testing::AssertionFailure() << "not an orthographic projection";
    const double g[] = {got.left, got.right, got.bottom, got.top, got.zNear, got.zFar};
    const double e[] = {expected.left, expected.right, expected.bottom,
                        expected.top,  expected.zNear, expected.zFar};
    // The tolerance is relative above 1 and absolute below: 0.01 for a far plane of 10000, 1e-6
    // for a near plane of 0.1.
    for (int i = 0; i < 6; ++i)
        if (std::abs(g[i] - e[i]) > 1e-6 * std::max(1.0, std::abs(e[i])))
            return testing::AssertionFailure()
                   << "ortho(" << got.left << ", " << got.right << ", " << got.bottom << ", "
                   << got.top << ", " << got.zNear << ", " << got.zFar << ")";
    return testing::AssertionSuccess();
}

// Holds everything a link is built from. Members are destroyed in reverse order, so the surface
// goes first and the registered fakes last; a link is a local of its test and is gone before
// either.
class ViewLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before MakeLink creates a surface.
        SceneTest::EnsureOffscreenQt();
        // The same height as the boxes that stand for walls in these tests.
        g_wallHeight = 130.0f;
        // Both colours are globals that SetBackgroundColor writes, so each test starts from a
        // known black.
        SceneBackgroundColor.set(0, 0, 0, 1);
        UserBackgroundColor.set(0, 0, 0, 1);
    }
    void TearDown() override
    {
        // Put back so that a colour set by one test does not reach other tests run in the same
        // process.
        SceneBackgroundColor.set(0, 0, 0, 1);
        UserBackgroundColor.set(0, 0, 0, 1);
    }

    // A link on a window of the given size, with the test's scene groups.
    osg::ref_ptr<OsgToMFCLinker> MakeLink(int width, int height, bool withWalls)
    {
        // Replaces the surface of an earlier call. The link made on that one must be gone by then,
        // which is why the looping tests declare their link inside the loop.
        surface = std::make_unique<Platform::CGLSurface>();
        surface->resize(width, height);
        osg::ref_ptr<OsgToMFCLinker> link = new OsgToMFCLinker;
        // Passed on before Init, which builds the views over these groups. A test that wants other
        // walls has to replace `walls` before calling MakeLink.
        link->SetSceneGroups(objects.get(), withWalls ? walls.get() : emptyWalls.get(), grid.get());
        link->Init(surface.get());
        return link;
    }
    // What the viewer's update traversal does before a frame.
    static void UpdateCameras(OsgToMFCLinker& link)
    {
        for (int i = 0; i < 2; ++i) {
            osgViewer::View* view = link.GetView(i);
            // These tests draw no frame, so the viewer never copies the manipulators' matrices
            // into the cameras. A test that turns window pixels into a place in the scene calls
            // this first.
            view->getCamera()->setViewMatrix(view->getCameraManipulator()->getInverseMatrix());
        }
    }

    ScopedFakeLinks links;
    osg::ref_ptr<osg::Group> objects = new osg::Group;
    // Walls x 0..200, y 0..200 (hx = hy = 100), 130 high; centre (100, 100, 65).
    osg::ref_ptr<osg::Group> walls = Walls({0, 0, 0}, {200, 200, 130});
    // A design without walls is a group with no children, not a null group.
    osg::ref_ptr<osg::Group> emptyWalls = new osg::Group;
    osg::ref_ptr<osg::Group> grid = new osg::Group;
    // Declared last: the links made on it go before it in each test's scope.
    std::unique_ptr<Platform::CGLSurface> surface;
};

// Before Init the setters must do nothing at all, not store a value for later: globals, hook and
// view mode are checked after the calls.
TEST_F(ViewLinkTest, BeforeInitNothingChangesAndNothingIsThere)
{
    osg::ref_ptr<OsgToMFCLinker> link = new OsgToMFCLinker;
    int groundRebuilds = 0;
    link->SetOutdoorGroundHook([&] { ++groundRebuilds; });

    link->SetBackgroundColor(osg::Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(SceneBackgroundColor, osg::Vec4f(0, 0, 0, 1));
    EXPECT_EQ(UserBackgroundColor, osg::Vec4f(0, 0, 0, 1));
    EXPECT_EQ(groundRebuilds, 0);
    // Index 0 is a valid view once Init has run; here it is refused because there are no views
    // yet.
    EXPECT_FALSE(link->SetViewClearColor(osg::Vec4f(1, 1, 1, 1), 0));

    link->SetViewMode(2, true);
    EXPECT_EQ(link->GetViewMode(), 0);
    // These three calls have no result to compare; the test is that they return without views,
    // window or viewer.
    link->FitAuxCamera();
    link->UpdateAuxVisibility();
    link->Close();
    EXPECT_EQ(link->GetView(0), nullptr);
    EXPECT_EQ(link->GetViewer(), nullptr);
    EXPECT_EQ(link->GetMainManipulator(), nullptr);
    EXPECT_EQ(link->GetGraphicsContext(), nullptr);
    // The root node exists from construction on, unlike the views. The ASSERT guards the name
    // check on the next line.
    ASSERT_NE(link->GetRootNode(), nullptr);
    EXPECT_EQ(link->GetRootNode()->getName(), "root node");
}

TEST_F(ViewLinkTest, InitBuildsTwoViewsOnOneWindowWithTheirManipulators)
{
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
    // Kept for the loop below, where both cameras must share this one window.
    auto* window = dynamic_cast<Platform::CGraphicsWindowQt*>(link->GetGraphicsContext());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Surface(), surface.get());

    osgViewer::View* main = link->GetView(0);
    osgViewer::View* aux = link->GetView(1);
    ASSERT_TRUE(main && aux);
    // Indexes outside 0 and 1 give null on either side of the range.
    EXPECT_EQ(link->GetView(2), nullptr);
    EXPECT_EQ(link->GetView(-1), nullptr);
    // The main view shows the whole scene under the root node, the inset just the group of
    // objects.
    EXPECT_EQ(main->getSceneData(), link->GetRootNode());
    EXPECT_EQ(aux->getSceneData(), objects.get());
    for (osgViewer::View* view : {main, aux}) {
        EXPECT_EQ(view->getCamera()->getGraphicsContext(), window);
        // Both cameras clear with the same mask while shown; a hidden inset has the mask 0, as the
        // inset tests check.
        EXPECT_EQ(view->getCamera()->getClearMask(), 0x4500u);
    }
    EXPECT_TRUE(link->IsAuxViewShown()) << "there are walls";
    const osg::Viewport* viewport = main->getCamera()->getViewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->width(), 400);
    EXPECT_EQ(viewport->height(), 300);
    // An absolute frame keeps the transforms of a parent out of the inset's own view and
    // projection.
    EXPECT_EQ(aux->getCamera()->getReferenceFrame(), osg::Transform::ABSOLUTE_RF);
    // Light, fan and the keeper of the inset's picture hang under the auxiliary camera
    // beside the objects.
    EXPECT_EQ(aux->getCamera()->getNumChildren(), 4u);
    ASSERT_NE(link->GetInsetPicture(), nullptr);
    EXPECT_TRUE(aux->getCamera()->containsNode(link->GetInsetPicture()->Node()));
    EXPECT_EQ(link->GetViewer()->getKeyEventSetsDone(), 0) << "Escape must not end the view";
    EXPECT_FALSE(link->GetViewer()->done());
    // Until SetAuxViewport gives it a slot, the inset is a single pixel in the top left corner.
    const OsgToMFCLinker::Rect rect = link->GetAuxRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1);
    EXPECT_EQ(rect.bottom, 1);

    osgGA::KeySwitchMatrixManipulator* keySwitch = link->GetMainManipulator();
    // The order matters: SetViewMode picks the manipulator whose index equals the view mode, 0
    // design view, 1 walk-through, 2 plan. The keys they are registered under are one higher, 1 to
    // 3, and the inset's own manipulator has key 4 in its separate switch.
    ASSERT_EQ(keySwitch->getNumMatrixManipulators(), 3u);
    EXPECT_NE(
        dynamic_cast<TrackBallManipulator_Modify*>(keySwitch->getMatrixManipulatorWithIndex(0)),
        nullptr);
    EXPECT_NE(dynamic_cast<FPSManipulator*>(keySwitch->getMatrixManipulatorWithIndex(1)), nullptr);
    EXPECT_NE(dynamic_cast<TrackBallManipulator_Ort*>(keySwitch->getMatrixManipulatorWithIndex(2)),
              nullptr);
    EXPECT_EQ(keySwitch->getMatrixManipulatorWithKey(1),
              keySwitch->getMatrixManipulatorWithIndex(0));
    EXPECT_EQ(keySwitch->getMatrixManipulatorWithKey(3),
              keySwitch->getMatrixManipulatorWithIndex(2));
    // Maps each key to a pair of name and manipulator; at() throws on a missing key, which fails
    // the test.
    const auto& names = keySwitch->getKeyManipMap();
    EXPECT_EQ(names.at(1).first, "TrackballModify");
    EXPECT_EQ(names.at(2).first, "FPS");
    EXPECT_EQ(names.at(3).first, "TrackballORT");
    auto* auxSwitch = dynamic_cast<osgGA::KeySwitchMatrixManipulator*>(aux->getCameraManipulator());
    ASSERT_NE(auxSwitch, nullptr);
    EXPECT_EQ(auxSwitch->getKeyManipMap().at(4).first, "AuxTrackball");
    EXPECT_NE(dynamic_cast<TrackBallManipulator_Aux*>(auxSwitch->getCurrentMatrixManipulator()),
              nullptr);
}

TEST_F(ViewLinkTest, ViewModesSetTheMainProjectionTheManipulatorAndThePlanAids)
{
    struct Case {
        const char* name;
        int width, height;
        bool walls;
        int mode;
        // Perspective (fovy > 0) or orthographic.
        double fovy;
        Ortho ortho;
        // The smallest near-to-far ratio the camera allows when it computes its own clip planes;
        // the walk-through's smaller one lets the near plane come closer to the eye.
        double nearFarRatio;
        unsigned gridMask;
    };
    // With walls the half extent is 100: at 400 x 200 the height shows +-100 and the width, twice
    // as long, +-200. Without walls the same window shows +-200 and +-400, and the depth range is
    // 0.1 to 10000 instead of -500 to 500.
    const Case cases[] = {
        {"design view", 400, 200, true, 0, 50, {}, 0.01, 0},
        {"walk-through", 400, 200, true, 1, 60, {}, 0.0005, 0},
        // The walls' square box fills the shorter axis; the other one is widened.
        {"plan, walls, wide window",
         400,
         200,
         true,
         2,
         0,
         {-200, 200, -100, 100, -500, 500},
         0.01,
         0xFFFFFFFF},
        {"plan, walls, tall window",
         200,
         400,
         true,
         2,
         0,
         {-100, 100, -200, 200, -500, 500},
         0.01,
         0xFFFFFFFF},
        // Without walls the shorter side shows +-200.
        {"plan, no walls, wide window",
         400,
         200,
         false,
         2,
         0,
         {-400, 400, -200, 200, 0.1, 10000},
         0.01,
         0xFFFFFFFF},
        {"plan, no walls, tall window",
         200,
         400,
         false,
         2,
         0,
         {-200, 200, -400, 400, 0.1, 10000},
         0.01,
         0xFFFFFFFF},
        {"plan, no walls, square window",
         300,
         300,
         false,
         2,
         0,
         {-200, 200, -200, 200, 0.1, 10000},
         0.01,
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A new link for each case, so no projection or mode is carried over from the case before.
        osg::ref_ptr<OsgToMFCLinker> link = MakeLink(c.width, c.height, c.walls);
        // A mask that no mode sets: both the 0 and the full mask expected below must really have
        // been written by SetViewMode, even for mode 0, in which the link already starts.
        grid->setNodeMask(0x1234);
        link->SetViewMode(c.mode, true);
        EXPECT_EQ(link->GetViewMode(), c.mode) << c.name;
        EXPECT_EQ(link->GetMainManipulator()->getCurrentMatrixManipulator(),
                  link->GetMainManipulator()->getMatrixManipulatorWithIndex(c.mode))
            << c.name;
        const osg::Camera* camera = link->GetView(0)->getCamera();
        if (c.fovy > 0) {
            double fovy, aspect, zNear, zFar;
            // Must be an ASSERT, because the four variables are not initialised and stay unset
            // when the projection is not a perspective.
            ASSERT_TRUE(camera->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar))
                << c.name;
            EXPECT_NEAR(fovy, c.fovy, 1e-6) << c.name;
            EXPECT_NEAR(aspect, double(c.width) / c.height, 1e-9) << c.name;
            EXPECT_NEAR(zNear, 0.1, 1e-6) << c.name;
            // Near and far are recovered from the matrix by division, which costs precision at
            // 10000, hence the wider tolerance.
            EXPECT_NEAR(zFar, 10000, 1e-2) << c.name;
        } else {
            EXPECT_TRUE(IsOrtho(camera, c.ortho)) << c.name;
        }
        EXPECT_DOUBLE_EQ(camera->getNearFarRatio(), c.nearFarRatio) << c.name;
        EXPECT_EQ(grid->getNodeMask(), c.gridMask) << c.name;
    }
}

TEST_F(ViewLinkTest, SwitchingHomesTheNewManipulatorOnlyWhenAsked)
{
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
    auto* plan = dynamic_cast<TrackBallManipulator_Ort*>(
        link->GetMainManipulator()->getMatrixManipulatorWithIndex(2));
    link->SetViewMode(2, true);
    EXPECT_EQ(plan->getCenter(), osg::Vec3d(100, 100, 65)) << "homed onto the walls";
    plan->setCenter(osg::Vec3d(1, 2, 3));
    // The same mode again, this time without homing: the centre set by hand has to survive.
    link->SetViewMode(2, false);
    EXPECT_EQ(plan->getCenter(), osg::Vec3d(1, 2, 3)) << "a re-applied mode keeps the view";

    // Entering the walk-through shows the eye height (homed to 1.5 m with the scene).
    links.shell.hints.clear();
    link->SetViewMode(1, true);
    // Exactly one hint: the list was emptied just before the switch, so hints from Init or the
    // plan view do not count.
    ASSERT_EQ(links.shell.hints.size(), 1u);
    EXPECT_EQ(links.shell.hints[0], "当前视点高度：1.50m");

    // The window grew since: the next switch takes the new aspect.
    QResizeEvent resize(QSize(600, 300), QSize(400, 300));
    // sendEvent delivers at once, without an event loop. The link takes the new size into its
    // projection at the switch below, after the window has run checkEvents.
    QCoreApplication::sendEvent(surface.get(), &resize);
    static_cast<Platform::CGraphicsWindowQt*>(link->GetGraphicsContext())
        ->checkEvents(); // what the next frame does first
    // No homing is asked for, yet the projection is set up again: 600 / 300 gives an aspect of 2,
    // and the viewport follows to 600.
    link->SetViewMode(0, false);
    double fovy, aspect, zNear, zFar;
    link->GetView(0)->getCamera()->getProjectionMatrixAsPerspective(fovy, aspect, zNear, zFar);
    EXPECT_NEAR(aspect, 2.0, 1e-9);
    EXPECT_EQ(link->GetView(0)->getCamera()->getViewport()->width(), 600);
}

TEST_F(ViewLinkTest, TheWalkThroughStartsWithTheEyeInsideTheWalls)
{
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
    auto* walk = dynamic_cast<FPSManipulator*>(
        link->GetMainManipulator()->getMatrixManipulatorWithIndex(1));
    ASSERT_NE(walk, nullptr);
    struct Case {
        const char* name;
        osg::Vec3d eye, expected;
    };
    // The walls span 0 to 200 on both axes, so an eye that may not stay goes to (100, 100) and
    // keeps its height. (100, 195) lies inside the box but only 5 from its face and is moved; (60,
    // 140) is 60 from the nearest faces and stays.
    const Case cases[] = {
        // Walls drawn after the empty design's homing: the eye was left in a corner.
        {"in a corner of the walls", {0, 0, 75}, {100, 100, 75}},
        {"outside the walls", {-300, 50, 40}, {100, 100, 40}},
        {"at a wall's foot", {100, 195, 75}, {100, 100, 75}},
        {"well inside: kept", {60, 140, 40}, {60, 140, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one link, so the walk-through is left first; otherwise the second case
        // would not enter it anew.
        link->SetViewMode(0, false);
        walk->SetEyePosition(c.eye);
        walk->SetHeading(90);
        // Switched without homing, so a changed eye position comes from entering the mode and not
        // from a return to the home position.
        link->SetViewMode(1, false);
        EXPECT_EQ(walk->GetEyePosition(), c.expected);
        EXPECT_EQ(walk->GetHeading(), 90) << "the look direction stays";
    }
}

TEST_F(ViewLinkTest, RegisteredKeysDoNotSwitchTheManipulator)
{
    // Keys 1 to 4 are Ctrl+A to Ctrl+D in the view; the manipulator follows the view
    // mode only.
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
    link->SetViewMode(0, true);
    EventMaker events;
    // Handed straight to the key switch, which would normally change its manipulator on a
    // registered key. Key 1 belongs to the current one, but a switch by key 2 or 3 would still
    // show at the check, since no later key leads back.
    for (int key : {1, 2, 3, 4})
        link->GetMainManipulator()->handle(*events.Key(key), *link->GetView(0));
    EXPECT_EQ(link->GetMainManipulator()->getCurrentMatrixManipulator(),
              link->GetMainManipulator()->getMatrixManipulatorWithIndex(0));
}

TEST_F(ViewLinkTest, TheInsetTakesTheWallsProportionsInsideItsSlotCountedFromTheTop)
{
    struct Case {
        const char* name;
        osg::Vec2 walls;                 // extent of the walls; 0 x 0 none
        int width, height;               // of the slot at (10, 20)
        OsgToMFCLinker::Rect rect;       // the inset shown
        Ortho ortho;
    };
    // The slot starts at (10, 20). Square walls in 200 x 100 get a 100 x 100 inset against the
    // right edge: left is 210 - 100 = 110. Walls of 400 x 100 in a 100 x 100 slot get a height of
    // 100 / 4 = 25, so the bottom is 45. Without walls the inset fills the slot, and its shorter
    // side shows +-200.
    const Case cases[] = {
        {"square walls, wide slot: right aligned", {200, 200}, 200, 100, {110, 20, 210, 120},
         {-100, 100, -100, 100, -500, 500}},
        {"square walls, tall slot: top aligned", {200, 200}, 100, 200, {10, 20, 110, 120},
         {-100, 100, -100, 100, -500, 500}},
        {"wide walls in a square slot: no band under them", {400, 100}, 100, 100,
         {10, 20, 110, 45}, {-200, 200, -50, 50, -500, 500}},
        {"no walls, wide slot", {0, 0}, 200, 100, {10, 20, 210, 120},
         {-400, 400, -200, 200, 1, 10000}},
        {"no walls, tall slot", {0, 0}, 100, 200, {10, 20, 110, 220},
         {-200, 200, -400, 400, 1, 10000}},
    };
    for (const Case& c : cases) {
        const bool withWalls = c.walls.x() > 0;
        // Replaced before MakeLink, because the link is handed the group there.
        if (withWalls)
            walls = Walls({0, 0, 0}, {c.walls.x(), c.walls.y(), 130});
        osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, withWalls);
        link->SetAuxViewport(10, 20, c.width, c.height);
        link->FitAuxCamera();
        const OsgToMFCLinker::Rect rect = link->GetAuxRect();
        EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << c.name;
        // The slot keeps the size it was given even where the inset inside it is narrower.
        const OsgToMFCLinker::Rect slot = link->GetAuxSlot();
        EXPECT_EQ(slot.right - slot.left, c.width) << c.name;
        const osg::Viewport* viewport = link->GetView(1)->getCamera()->getViewport();
        EXPECT_EQ(viewport->x(), c.rect.left) << c.name;
        // The rectangle counts from the top and the viewport from the bottom of the 300 high
        // window: a bottom of 120 becomes y = 180.
        EXPECT_EQ(viewport->y(), 300 - c.rect.bottom) << c.name;
        EXPECT_EQ(viewport->width(), c.rect.right - c.rect.left) << c.name;
        EXPECT_EQ(viewport->height(), c.rect.bottom - c.rect.top) << c.name;
        EXPECT_TRUE(IsOrtho(link->GetView(1)->getCamera(), c.ortho)) << c.name;
        auto* aux = dynamic_cast<osgGA::TrackballManipulator*>(
            static_cast<osgGA::KeySwitchMatrixManipulator*>(
                link->GetView(1)->getCameraManipulator())
                ->getCurrentMatrixManipulator());
        // The inset looks at the middle of the walls, at half their height of 130, or at the
        // origin when there are none.
        EXPECT_EQ(aux->getCenter(), withWalls ? osg::Vec3d(c.walls.x() / 2, c.walls.y() / 2, 65)
                                              : osg::Vec3d())
            << c.name;
        // An empty inset is neither cleared nor drawn: no bare square over the view.
        EXPECT_EQ(link->IsAuxViewShown(), withWalls) << c.name;
        EXPECT_EQ(link->GetView(1)->getCamera()->getClearMask(), withWalls ? 0x4500u : 0u)
            << c.name;
    }
}

TEST_F(ViewLinkTest, TheInsetAppearsWithTheFirstWallFollowsTheWallsAndGoesWithTheLast)
{
    osg::ref_ptr<osg::Group> wallGroup = new osg::Group;
    // The link gets this still empty group, and the test keeps its own pointer to add walls and
    // remove them later.
    walls = wallGroup;
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
    link->SetAuxViewport(10, 20, 100, 100);
    EXPECT_FALSE(link->IsAuxViewShown());
    osg::ref_ptr<osg::Group> one = Walls({0, 0, 0}, {100, 100, 130});
    wallGroup->addChild(one->getChild(0));
    // The visibility is brought up to date by this call, so the test repeats it after each change
    // to the walls or the modal state.
    link->UpdateAuxVisibility();
    EXPECT_TRUE(link->IsAuxViewShown());
    EXPECT_EQ(link->GetAuxRect().bottom, 120) << "square walls, a square inset";
    // A wall drawn on makes the walls four times as wide as deep: the inset follows.
    osg::ref_ptr<osg::Group> more = Walls({100, 0, 0}, {400, 100, 130});
    wallGroup->addChild(more->getChild(0));
    link->UpdateAuxVisibility();
    // The walls now span 400 x 100, so the 100 wide inset is 25 high below the slot's top at 20.
    EXPECT_EQ(link->GetAuxRect().bottom, 20 + 25);
    EXPECT_TRUE(IsOrtho(link->GetView(1)->getCamera(), {-200, 200, -50, 50, -500, 500}));
    // A message box's veil covers the view: the inset, drawn after it, gives way.
    links.inView.modal = true;
    link->UpdateAuxVisibility();
    EXPECT_FALSE(link->IsAuxViewShown());
    links.inView.modal = false;
    link->UpdateAuxVisibility();
    EXPECT_TRUE(link->IsAuxViewShown());
    // Takes out both walls at once; the group itself stays in place and the link keeps using it.
    wallGroup->removeChildren(0, wallGroup->getNumChildren());
    link->UpdateAuxVisibility();
    EXPECT_FALSE(link->IsAuxViewShown());
}

TEST_F(ViewLinkTest, BackgroundColourReachesBothViewsThenTheGlobalsAndTheGround)
{
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, false);
    const osg::Vec4f colour(0.2f, 0.4f, 0.6f, 1.0f);
    std::vector<osg::Vec4f> groundBuiltWith;
    // Stores the global as it is at the moment of the call. This proves the order: had the hook
    // run before the global was set, it would have stored the old black.
    link->SetOutdoorGroundHook([&] { groundBuiltWith.push_back(SceneBackgroundColor); });

    link->SetBackgroundColor(colour);
    EXPECT_EQ(link->GetView(0)->getCamera()->getClearColor(), colour);
    EXPECT_EQ(link->GetView(1)->getCamera()->getClearColor(), colour);
    EXPECT_EQ(SceneBackgroundColor, colour);
    EXPECT_EQ(UserBackgroundColor, colour);
    ASSERT_EQ(groundBuiltWith.size(), 1u);
    EXPECT_EQ(groundBuiltWith[0], colour) << "the ground is rebuilt in the new colour";

    // Changes the clear colour of one view alone; index 2 is refused, since there are just two
    // views.
    EXPECT_TRUE(link->SetViewClearColor(osg::Vec4f(1, 0, 0, 1), 1));
    EXPECT_EQ(link->GetView(1)->getCamera()->getClearColor(), osg::Vec4f(1, 0, 0, 1));
    EXPECT_EQ(link->GetView(0)->getCamera()->getClearColor(), colour);
    EXPECT_FALSE(link->SetViewClearColor(osg::Vec4f(1, 0, 0, 1), 2));
}

TEST_F(ViewLinkTest, AClickInTheInsetPlacesTheWalkThroughEyeThere)
{
    // Window 400 x 300; a slot of 200 x 100 at (10, 20) from the top left: the square
    // walls take an inset of 100 x 100 at its right, (110, 20), showing x 0..200, y 0..200.
    struct Case {
        const char* name;
        double fx, fy; // in the inset: 0 left .. 1 right, 0 top .. 1 bottom
        osg::Vec2d expected;
    };
    // The y axis turns over: a quarter down from the top of the inset is y = 150 in the scene, not
    // 50. The corner case also shows that a clicked place is taken as it is and not moved inward
    // to the middle of the walls.
    const Case cases[] = {
        {"centre", 0.5, 0.5, {100, 100}},
        {"top left quarter", 0.25, 0.25, {50, 150}},
        {"bottom right corner", 1.0, 1.0, {200, 0}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
        link->SetAuxViewport(10, 20, 200, 100);
        link->FitAuxCamera();
        // Stands in for a shell that grants the request by switching the mode during the call. It
        // refers to this round's link and is therefore cleared at the end of the round.
        links.shell.onShowWalkView = [&] { link->SetViewMode(1, false); };
        auto* walk = dynamic_cast<FPSManipulator*>(
            link->GetMainManipulator()->getMatrixManipulatorWithIndex(1));
        // Starts in a corner, which entering the walk-through would move to (100, 100). The
        // click's position has to win over that move, while the height of 90 is kept.
        walk->SetEyePosition({0, 0, 90});
        UpdateCameras(*link);

        // Window pixels from the bottom left.
        const int x = static_cast<int>(110 + c.fx * 100);
        const int y = static_cast<int>(300 - (20 + c.fy * 100));
        EventMaker events;
        osgGA::CameraManipulator* aux = link->GetView(1)->getCameraManipulator();
        // A release of the left button on its own is enough for a click; the button mask is empty
        // because nothing is held any more.
        EXPECT_TRUE(aux->handle(*events.Make(E::RELEASE, x, y, 0, kLeft), *link->GetView(1)))
            << c.name;
        EXPECT_EQ(link->GetViewMode(), 1) << c.name;
        EXPECT_NEAR(walk->GetEyePosition().x(), c.expected.x(), 1e-3) << c.name;
        EXPECT_NEAR(walk->GetEyePosition().y(), c.expected.y(), 1e-3) << c.name;
        EXPECT_NEAR(walk->GetEyePosition().z(), 90.0, kEps) << c.name << ": the height stays";
        links.shell.onShowWalkView = nullptr;
    }
}

TEST_F(ViewLinkTest, AClickMovesNoEyeWhenTheWalkThroughIsRefusedOrTheDesignEmpty)
{
    struct Case {
        const char* name;
        bool designEmpty;
        int walkViewRequests;
    };
    // No onShowWalkView is set in this test, so the fake counts the request but does not switch,
    // which is the refusal. With an empty design the shell must not even be asked.
    const Case cases[] = {
        {"the shell refuses the walk-through", false, 1},
        {"the design is empty", true, 0},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, true);
        link->SetAuxViewport(10, 20, 200, 100);
        link->FitAuxCamera();
        UpdateCameras(*link);
        links.shell.designEmpty = c.designEmpty;
        // The fakes live as long as the fixture, so the count starts again for each case.
        links.shell.walkViewRequests = 0;
        auto* walk = dynamic_cast<FPSManipulator*>(
            link->GetMainManipulator()->getMatrixManipulatorWithIndex(1));
        walk->SetEyePosition({5, 6, 75});
        EventMaker events;
        // A click on the left edge at half height, which would mean (0, 100) in the scene: far
        // enough from the eye at (5, 6) that a wrong move would show.
        link->GetView(1)->getCameraManipulator()->handle(
            *events.Make(E::RELEASE, 110, 230, 0, kLeft), *link->GetView(1));
        EXPECT_EQ(links.shell.walkViewRequests, c.walkViewRequests) << c.name;
        EXPECT_EQ(link->GetViewMode(), 0) << c.name;
        EXPECT_EQ(walk->GetEyePosition(), osg::Vec3d(5, 6, 75)) << c.name;
    }
}

TEST_F(ViewLinkTest, ClosePostsACloseWindowEventIntoTheWindowsQueue)
{
    osg::ref_ptr<OsgToMFCLinker> link = MakeLink(400, 300, false);
    auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(link->GetGraphicsContext());
    osgGA::EventQueue::Events drained;
    // Building the window may already have queued events; they are drained so that the count below
    // covers Close alone.
    window->getEventQueue()->takeEvents(drained);
    link->Close();
    osgGA::EventQueue::Events events;
    window->getEventQueue()->takeEvents(events);
    // Close only queues the event: the window is still there afterwards and its queue can be read.
    // The ASSERT guards the access to the first entry.
    ASSERT_EQ(events.size(), 1u);
    const osgGA::GUIEventAdapter* event = events.front()->asGUIEventAdapter();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->getEventType(), E::CLOSE_WINDOW);
    // The event has to name its window, which tells a handler which one is to close.
    EXPECT_EQ(event->getGraphicsContext(), window);
}

} // namespace
