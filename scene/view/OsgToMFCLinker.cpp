#include "scene/view/OsgToMFCLinker.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/Geometry>
#include <osg/LightSource>
#include <osg/Math>
#include <osg/MatrixTransform>
#include <osgGA/EventQueue>
#include <OpenThreads/Affinity>
#include <pthread.h>
#include <sched.h>

#include "platform/GLSurface.h"
#include "scene/links/InViewLink.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/objects/SceneChanges.h"
#include "scene/rooms/Floor.h"
#include "platform/GraphicsWindowQt.h"
#include "scene/view/FPSManipulator.h"
#include "scene/view/ManipulatorSupport.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/InsetPicture.h"
#include "scene/view/TrackBallManipulator_Aux.h"
#include "scene/view/TrackBallManipulator_Modify.h"
#include "scene/view/TrackBallManipulator_Ort.h"
#include "scene/walls/WallSettings.h"

namespace MFCLinker {
namespace {

using E = osgGA::GUIEventAdapter;

// GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT.
constexpr GLbitfield kClearMask = 0x4500;
// Height of the view fan: above walls of the default height.
constexpr double kFanHeight = 150.0;
constexpr double kFanLength = 100.0;
constexpr double kFanHalfAngle = 25.0; // degrees

// The manipulator changes only with the view mode. The library's key switch would also
// switch on the keys the manipulators are registered under (1 to 4, which are Ctrl+A to
// Ctrl+D in the view) and leave the view mode's projection behind; this one passes every
// event to the current manipulator.
class ViewModeSwitch : public osgGA::KeySwitchMatrixManipulator {
public:
    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override
    {
        osgGA::CameraManipulator* current = getCurrentMatrixManipulator();
        return current && current->handle(event, action);
    }
};

// A close-window event ends the render loop. The viewer closes the window on that event;
// this makes sure it also reports done before it would draw again into the closed
// window (the embedded window stays "valid" for the viewer after closing). Sits on the
// auxiliary view, so the main view's handler list stays the tools' and the interface's.
class CloseWindowHandler : public osgGA::GUIEventHandler {
public:
    bool handle(const osgGA::GUIEventAdapter& event, osgGA::GUIActionAdapter& action) override
    {
        if (event.getEventType() != E::CLOSE_WINDOW)
            return false;
        if (auto* view = dynamic_cast<osgViewer::View*>(action.asView()))
            if (osgViewer::ViewerBase* viewer = view->getViewerBase())
                viewer->setDone(true);
        return false;
    }
};

osg::Geometry* FanGeometry(osg::Geode* fan)
{
    return fan && fan->getNumDrawables() ? fan->getDrawable(0)->asGeometry() : nullptr;
}

void SetFanVertices(osg::Geometry* geometry, const osg::Vec3Array::value_type* points,
                    unsigned count)
{
    auto* vertices = static_cast<osg::Vec3Array*>(geometry->getVertexArray());
    vertices->assign(points, points + count);
    vertices->dirty();
    geometry->setPrimitiveSet(0, new osg::DrawArrays(GL_POLYGON, 0, static_cast<GLsizei>(count)));
    geometry->dirtyBound();
}

osg::ref_ptr<osg::Geode> MakeViewFan()
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setDataVariance(osg::Object::DYNAMIC); // refilled every walk-through frame
    geometry->setUseDisplayList(false);
    geometry->setUseVertexBufferObjects(true);
    geometry->setVertexArray(new osg::Vec3Array);
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
    geometry->setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    // The eye's corner is blue, the far corners nearly clear.
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(osg::Vec4(0.0f, 0.3f, 1.0f, 1.0f));
    colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, 0.01f));
    colours->push_back(osg::Vec4(1.0f, 1.0f, 1.0f, 0.01f));
    geometry->setColorArray(colours.get(), osg::Array::BIND_PER_VERTEX);
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POLYGON, 0, 0));

    osg::StateSet* state = geometry->getOrCreateStateSet();
    const unsigned protectedOn = osg::StateAttribute::ON | osg::StateAttribute::PROTECTED;
    state->setAttributeAndModes(new osg::BlendColor(osg::Vec4(0.1f, 0.1f, 0.1f, 0.1f)),
                                protectedOn);
    state->setAttributeAndModes(new osg::BlendFunc(GL_ONE, GL_CONSTANT_COLOR, GL_ONE, GL_ZERO),
                                protectedOn);
    state->setAttributeAndModes(new osg::CullFace(osg::CullFace::BACK), osg::StateAttribute::ON);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setDataVariance(osg::Object::DYNAMIC);
    geode->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    geode->addDrawable(geometry.get());
    return geode;
}

osg::ref_ptr<osg::LightSource> MakeAuxLight()
{
    osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
    source->getLight()->setLightNum(0);
    source->getLight()->setPosition(osg::Vec4(0.0f, 0.0f, 1.0f, 0.0f)); // from above
    source->getLight()->setDiffuse(osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    return source;
}

// Orthographic half extents that show the walls' box whole and keep `aspect`: the box
// fills one axis, the other is widened.
void FitBoxToAspect(const osg::BoundingBox& box, double aspect, double& hx, double& hy)
{
    hx = (box.xMax() - box.xMin()) / 2.0;
    hy = (box.yMax() - box.yMin()) / 2.0;
    if (aspect > hx / hy)
        hx = hy * aspect;
    else
        hy = hx / aspect;
}

// The plan projections of the main view and the inset: with walls their box fills the
// view (one axis widened to the aspect); without, 200 units on the shorter side, from
// `nearWithoutWalls`.
void SetPlanProjection(osg::Camera* camera, osg::Group* wallGroup, double width, double height,
                       double nearWithoutWalls)
{
    const double aspect = width / height;
    osg::BoundingBox box;
    if (ManipulatorSupport::GetWallBox(wallGroup, box)) {
        double hx, hy;
        FitBoxToAspect(box, aspect, hx, hy);
        camera->setProjectionMatrixAsOrtho(-hx, hx, -hy, hy, -500.0, 500.0);
        return;
    }
    const double h = 200.0;
    if (height >= width)
        camera->setProjectionMatrixAsOrtho(-h, h, -h / aspect, h / aspect, nearWithoutWalls,
                                           10000.0);
    else
        camera->setProjectionMatrixAsOrtho(-h * aspect, h * aspect, -h, h, nearWithoutWalls,
                                           10000.0);
}

// The plan outline of every room of the scene graph (none without one).
std::vector<std::vector<osg::Vec2d>> RoomOutlines()
{
    std::vector<std::vector<osg::Vec2d>> rooms;
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->floorGroup)
        return rooms;
    for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
        auto* holder = dynamic_cast<osg::MatrixTransform*>(graph->floorGroup->getChild(i));
        auto* floor = holder && holder->getNumChildren()
                          ? dynamic_cast<RENDERENGINE::CFloor*>(holder->getChild(0))
                          : nullptr;
        std::string name;
        osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
        if (!floor || !floor->ParseVertexString(std::string(), name, outline.get()) ||
            outline->size() < 3)
            continue;
        std::vector<osg::Vec2d> room;
        for (const osg::Vec3& vertex : *outline) {
            const osg::Vec3d p = osg::Vec3d(vertex) * holder->getMatrix();
            room.emplace_back(p.x(), p.y());
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

template <typename Manipulator> void SetWallGroupOn(osgGA::CameraManipulator* m, osg::Group* g)
{
    if (auto* manipulator = dynamic_cast<Manipulator*>(m))
        manipulator->SetWallGroup(g);
}

template <typename Manipulator> void SetPlanBackgroundOn(osgGA::CameraManipulator* m, osg::Node* n)
{
    if (auto* manipulator = dynamic_cast<Manipulator*>(m))
        manipulator->SetPlanBackground(n);
}

} // namespace

void KeepProcessorsOfThisThread(osgViewer::ViewerBase& viewer)
{
    OpenThreads::Affinity affinity;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof set, &set) == 0)
        for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                affinity.add(cpu);
    viewer.setUseConfigureAffinity(false);
    viewer.setProcessorAffinity(affinity);
}

OsgToMFCLinker::OsgToMFCLinker() : m_RootNode(new osg::Group)
{
    m_RootNode->setName("root node");
}

OsgToMFCLinker::~OsgToMFCLinker()
{
    ClearViewFan();
    // The auxiliary manipulator may outlive us in someone else's hands; it must not
    // reach back.
    if (m_AuxSwitch)
        if (auto* aux = dynamic_cast<TrackBallManipulator_Aux*>(
                m_AuxSwitch->getMatrixManipulatorWithIndex(0)))
            aux->SetViewLink(nullptr);
    // Runs on the render thread after its loop has ended, so there is no frame to wait
    // for; deleting the viewer releases its GL objects through the graphics window.
    if (m_Viewer) {
        m_Viewer->setDone(true);
        m_Viewer->stopThreading();
        m_Viewer = nullptr;
    }
}

void OsgToMFCLinker::SetSceneGroups(osg::Group* objectGroup, osg::Group* wallGroup,
                                    osg::Group* gridGroup)
{
    m_ObjectGroup = objectGroup;
    m_WallGroup = wallGroup;
    m_GridGroup = gridGroup;
    for (osgGA::KeySwitchMatrixManipulator* keySwitch : {m_MainSwitch.get(), m_AuxSwitch.get()}) {
        if (!keySwitch)
            continue;
        for (unsigned i = 0; i < keySwitch->getNumMatrixManipulators(); ++i) {
            osgGA::CameraManipulator* m = keySwitch->getMatrixManipulatorWithIndex(i);
            SetWallGroupOn<TrackBallManipulator_Modify>(m, wallGroup);
            SetWallGroupOn<FPSManipulator>(m, wallGroup);
            SetWallGroupOn<TrackBallManipulator_Ort>(m, wallGroup);
            SetWallGroupOn<TrackBallManipulator_Aux>(m, wallGroup);
            SetPlanBackgroundOn<TrackBallManipulator_Ort>(m, m_PlanBackground.get());
            SetPlanBackgroundOn<TrackBallManipulator_Aux>(m, m_PlanBackground.get());
        }
    }
    if (osgViewer::View* aux = GetView(1)) {
        // Setting the scene data replaces the camera's children: the light and the fan
        // come back after it.
        aux->setSceneData(objectGroup);
        AttachAuxCameraChildren();
    }
}

void OsgToMFCLinker::AttachAuxCameraChildren()
{
    osgViewer::View* aux = GetView(1);
    if (!aux)
        return;
    osg::Camera* camera = aux->getCamera();
    osg::Node* picture = m_InsetPicture ? m_InsetPicture->Node() : nullptr;
    for (osg::Node* child : {m_AuxLight.get(), static_cast<osg::Node*>(m_ViewFan.get()), picture})
        if (child && !camera->containsNode(child))
            camera->addChild(child);
}

void OsgToMFCLinker::Init(Platform::CGLSurface* window)
{
    assert(window && !m_Viewer);
    m_hWnd = window;

    // Manipulators. The switches select by index in key order, so view modes 0, 1, 2 are
    // keys 1, 2, 3.
    m_MainSwitch = new ViewModeSwitch;
    m_AuxSwitch = new ViewModeSwitch;
    m_MainSwitch->addMatrixManipulator(1, "TrackballModify", new TrackBallManipulator_Modify);
    m_MainSwitch->addMatrixManipulator(2, "FPS", new FPSManipulator);
    m_MainSwitch->addMatrixManipulator(3, "TrackballORT", new TrackBallManipulator_Ort);
    osg::ref_ptr<TrackBallManipulator_Aux> auxManipulator = new TrackBallManipulator_Aux;
    auxManipulator->SetViewLink(this);
    m_AuxSwitch->addMatrixManipulator(4, "AuxTrackball", auxManipulator.get());

    // The graphics window takes the surface's size as its traits (no decoration, double
    // buffered). Multisampling is the surface's format to choose, so the retry without
    // samples has nothing to do here: the embedded window is always made.
    m_GraphicsContext = new Platform::CGraphicsWindowQt(window);
    const osg::GraphicsContext::Traits* traits = m_GraphicsContext->getTraits();
    m_Width = static_cast<float>(traits->width);
    m_Height = static_cast<float>(traits->height);

    osg::ref_ptr<osgViewer::View> mainView = new osgViewer::View;
    osg::Camera* camera = mainView->getCamera();
    camera->setGraphicsContext(m_GraphicsContext.get());
    camera->setViewport(0, 0, traits->width, traits->height);
    camera->setClearColor(SceneBackgroundColor);
    camera->setClearMask(kClearMask);
    mainView->setCameraManipulator(m_MainSwitch.get());
    mainView->setSceneData(m_RootNode.get());

    m_Viewer = new osgViewer::CompositeViewer;
    m_Viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
    // The render thread starts the driver's rasterizer threads, the ray tracer and the
    // light-map solver: they all keep the processors the program was given.
    KeepProcessorsOfThisThread(*m_Viewer);
    m_Viewer->addView(mainView.get());
    m_Viewer->setDone(false);
    m_Viewer->setKeyEventSetsDone(0); // Escape belongs to the tools, not to the viewer
    m_Viewer->realize();

    // Scene groups from the scene graph unless the owner gave them.
    if (!m_WallGroup.valid() && !m_ObjectGroup.valid() && !m_GridGroup.valid())
        if (RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance()) {
            m_ObjectGroup = graph->objectRoot.get();
            m_WallGroup = graph->wallGroup.get();
            m_GridGroup = graph->planAidGroup.get();
        }

    // The auxiliary view: the design objects from above, lit from above, without blending
    // (except the fan, which protects its own).
    osg::ref_ptr<osgViewer::View> auxView = new osgViewer::View;
    auxView->setSceneData(m_ObjectGroup.get());
    osg::Camera* auxCamera = auxView->getCamera();
    auxCamera->setGraphicsContext(m_GraphicsContext.get());
    auxCamera->setClearColor(SceneBackgroundColor);
    auxCamera->setClearMask(kClearMask);
    auxCamera->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    m_AuxLight = MakeAuxLight();
    auxView->setCameraManipulator(m_AuxSwitch.get());
    osg::StateSet* auxState = auxCamera->getOrCreateStateSet();
    auxState->setMode(GL_LIGHT0, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    auxState->setMode(GL_BLEND, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    auxView->addEventHandler(new CloseWindowHandler);
    m_Viewer->addView(auxView.get());
    m_ViewFan = MakeViewFan();
    // The design's picture in the inset is kept between frames that show the same; the
    // fan goes over it last.
    m_ViewFan->getOrCreateStateSet()->setRenderBinDetails(RENDERENGINE::CInsetPicture::kFanBin,
                                                          "RenderBin");
    m_InsetPicture = new RENDERENGINE::CInsetPicture;
    AttachAuxCameraChildren();
    // A camera without a viewport cannot be drawn; until the in-view interface places
    // the inset it is the 1-pixel rectangle (0, 0, 1, 1).
    SetAuxViewport(0, 0, 1, 1);

    SetSceneGroups(m_ObjectGroup.get(), m_WallGroup.get(), m_GridGroup.get());
    m_IsReady = true;
}

osgViewer::View* OsgToMFCLinker::GetView(int index) const
{
    if (!m_Viewer || index < 0 || static_cast<unsigned>(index) >= m_Viewer->getNumViews())
        return nullptr;
    return m_Viewer->getView(static_cast<unsigned>(index));
}

void OsgToMFCLinker::ReadClientSize(double& width, double& height) const
{
    const osg::GraphicsContext::Traits* traits =
        m_GraphicsContext ? m_GraphicsContext->getTraits() : nullptr;
    width = traits ? traits->width : 0;
    height = traits ? traits->height : 0;
}

void OsgToMFCLinker::SetViewMode(int mode, bool home)
{
    osgViewer::View* mainView = GetView(0);
    if (!mainView)
        return;
    double width, height;
    ReadClientSize(width, height);
    m_Width = static_cast<float>(width);
    m_Height = static_cast<float>(height);
    osg::Camera* camera = mainView->getCamera();
    camera->setViewport(0, 0, static_cast<int>(width), static_cast<int>(height));

    const bool wasPlan = m_ViewMode == 2;
    m_ViewMode = mode;
    m_MainSwitch->selectMatrixManipulator(static_cast<unsigned>(mode));
    osgGA::CameraManipulator* current = m_MainSwitch->getCurrentMatrixManipulator();
    const double aspect = width / height;
    if (mode != 1)
        ClearViewFan();
    osg::Group* grid = m_GridGroup.get();

    switch (mode) {
    case 0:
        camera->setNearFarRatio(0.01);
        camera->setProjectionMatrixAsPerspective(50.0, aspect, 0.1, 10000.0);
        if (grid)
            grid->setNodeMask(0);
        if (home && current)
            current->home(0.0);
        break;
    case 1:
        camera->setNearFarRatio(0.0005);
        camera->setProjectionMatrixAsPerspective(60.0, aspect, 0.1, 10000.0);
        if (grid)
            grid->setNodeMask(0);
        if (auto* walk = dynamic_cast<FPSManipulator*>(current)) {
            walk->StandInsideWalls(RoomOutlines());
            walk->ShowEyeHeight();
        }
        break;
    case 2: {
        camera->setNearFarRatio(0.01);
        // A new layout of the plan view (the window resized or moved) keeps what the view
        // shows, its height, at the new shape; a switch to it shows the walls.
        double l, r, b, t, n, f;
        if (!home && wasPlan && camera->getProjectionMatrixAsOrtho(l, r, b, t, n, f) && t > b) {
            const double hy = (t - b) / 2.0;
            camera->setProjectionMatrixAsOrtho(-hy * aspect, hy * aspect, -hy, hy, n, f);
        } else {
            SetPlanProjection(camera, m_WallGroup.get(), width, height, 0.1);
        }
        if (home && current)
            current->home(0.0);
        if (grid)
            grid->setNodeMask(0xFFFFFFFF);
        break;
    }
    default: break;
    }
    FitAuxCamera();
}

void OsgToMFCLinker::SetPlanBackground(osg::Node* background)
{
    m_PlanBackground = background;
    for (osgGA::KeySwitchMatrixManipulator* keySwitch : {m_MainSwitch.get(), m_AuxSwitch.get()}) {
        if (!keySwitch)
            continue;
        for (unsigned i = 0; i < keySwitch->getNumMatrixManipulators(); ++i) {
            osgGA::CameraManipulator* m = keySwitch->getMatrixManipulatorWithIndex(i);
            SetPlanBackgroundOn<TrackBallManipulator_Ort>(m, background);
            SetPlanBackgroundOn<TrackBallManipulator_Aux>(m, background);
        }
    }
}

void OsgToMFCLinker::FitPlanView(const osg::BoundingBox& box)
{
    osgViewer::View* mainView = GetView(0);
    if (!mainView || m_ViewMode != 2 || !box.valid())
        return;
    const double boxWidth = box.xMax() - box.xMin(), boxHeight = box.yMax() - box.yMin();
    double width, height;
    ReadClientSize(width, height);
    if (!(width > 0.0 && height > 0.0) || !(boxWidth > 0.0 || boxHeight > 0.0))
        return;
    double hx, hy;
    FitBoxToAspect(box, width / height, hx, hy);
    // A small margin, so the drawing's outer lines do not touch the window's edge.
    hx *= 1.05, hy *= 1.05;
    mainView->getCamera()->setProjectionMatrixAsOrtho(-hx, hx, -hy, hy, -500.0, 500.0);
    if (auto* plan = dynamic_cast<osgGA::TrackballManipulator*>(m_MainSwitch->getCurrentMatrixManipulator())) {
        plan->setCenter(osg::Vec3d(box.center().x(), box.center().y(), 0.0));
        plan->setDistance(std::max({boxWidth, boxHeight, 4.0 * double(g_wallHeight)}));
        plan->setRotation(osg::Quat());
    }
}

void OsgToMFCLinker::FitWallsIntoUncoveredPart(double left, double top, double right, double bottom)
{
    osgViewer::View* mainView = GetView(0);
    osg::BoundingBox box;
    if (!mainView || m_ViewMode != 2 || !ManipulatorSupport::GetWallBox(m_WallGroup.get(), box))
        return;
    double width, height;
    ReadClientSize(width, height);
    if (!(width > 0.0 && height > 0.0))
        return;
    left = std::max(0.0, left), right = std::max(0.0, right);
    top = std::max(0.0, top), bottom = std::max(0.0, bottom);
    if (width - left - right < width / 4.0)
        left = right = 0.0;
    if (height - top - bottom < height / 4.0)
        top = bottom = 0.0;
    const double seenWidth = width - left - right, seenHeight = height - top - bottom;
    double hx, hy;
    FitBoxToAspect(box, seenWidth / seenHeight, hx, hy);
    // A small margin, so the outer walls do not touch a panel's edge.
    hx *= 1.05, hy *= 1.05;
    // Scene units per pixel; the covered bands widen the projection beyond the box, so
    // the eye's line (the walls' middle) falls in the middle of the uncovered part.
    const double unit = 2.0 * hx / seenWidth;
    mainView->getCamera()->setProjectionMatrixAsOrtho(
        -hx - left * unit, hx + right * unit, -hy - bottom * unit, hy + top * unit, -500.0, 500.0);
}

void OsgToMFCLinker::FitAuxCamera()
{
    osgViewer::View* auxView = GetView(1);
    if (!auxView)
        return;
    m_AuxFittedWalls.init();
    ManipulatorSupport::GetWallBox(m_WallGroup.get(), m_AuxFittedWalls);
    PlaceAuxView();
    osg::Camera* camera = auxView->getCamera();
    const double width = m_AuxRect.right - m_AuxRect.left;
    const double height = m_AuxRect.bottom - m_AuxRect.top;
    SetPlanProjection(camera, m_WallGroup.get(), width, height, 1.0);
    if (osgGA::CameraManipulator* current = m_AuxSwitch->getCurrentMatrixManipulator())
        current->home(0.0);
}

void OsgToMFCLinker::SetAuxViewport(int x, int y, int width, int height)
{
    m_AuxSlot = {x, y, x + width, y + height};
    m_AuxRect = m_AuxSlot;
    if (!GetView(1))
        return;
    PlaceAuxView();
    // A changed shape needs the projection of that shape; the view itself stays.
    SetPlanProjection(GetView(1)->getCamera(), m_WallGroup.get(), m_AuxRect.right - m_AuxRect.left,
                      m_AuxRect.bottom - m_AuxRect.top, 1.0);
}

void OsgToMFCLinker::PlaceAuxView()
{
    osgViewer::View* auxView = GetView(1);
    if (!auxView)
        return;
    m_AuxRect = m_AuxSlot;
    const int slotWidth = m_AuxSlot.right - m_AuxSlot.left;
    const int slotHeight = m_AuxSlot.bottom - m_AuxSlot.top;
    osg::BoundingBox box;
    if (slotWidth > 1 && slotHeight > 1 && ManipulatorSupport::GetWallBox(m_WallGroup.get(), box)) {
        const double wallsWidth = box.xMax() - box.xMin();
        const double wallsHeight = box.yMax() - box.yMin();
        if (wallsWidth > 0.0 && wallsHeight > 0.0) {
            const double aspect = wallsWidth / wallsHeight;
            if (aspect > static_cast<double>(slotWidth) / slotHeight) {
                const int height = std::max(1, static_cast<int>(std::lround(slotWidth / aspect)));
                m_AuxRect.bottom = m_AuxRect.top + height;
            } else {
                const int width = std::max(1, static_cast<int>(std::lround(slotHeight * aspect)));
                m_AuxRect.left = m_AuxRect.right - width;
            }
        }
    }
    double clientWidth, clientHeight;
    ReadClientSize(clientWidth, clientHeight);
    // The scene-graph viewport counts from the bottom.
    const int width = m_AuxRect.right - m_AuxRect.left;
    const int height = m_AuxRect.bottom - m_AuxRect.top;
    auxView->getCamera()->setViewport(m_AuxRect.left,
                                      static_cast<int>(clientHeight) - m_AuxRect.top - height,
                                      width, height);
    UpdateAuxVisibility();
}

bool OsgToMFCLinker::IsAuxViewShown() const
{
    osgViewer::View* auxView = GetView(1);
    return auxView && auxView->getCamera()->getCullMask() != 0;
}

bool OsgToMFCLinker::CurrentWallBox(osg::BoundingBox& box)
{
    osg::Group* group = m_WallGroup.get();
    // A move, addition or removal below the group has the library compute its bound again,
    // which moves the change count: brought up to date before the count is read.
    const bool counted = RENDERENGINE::KeepIndexedBound(group);
    if (group)
        group->getBound();
    const unsigned changes = RENDERENGINE::SceneChangeCount();
    WallBoxCache& cache = m_WallBox;
    bool same = counted && cache.valid && cache.group == group && cache.changes == changes &&
                cache.walls.size() == group->getNumChildren();
    for (unsigned i = 0; same && i < group->getNumChildren(); ++i) {
        const osg::Node* wall = group->getChild(i);
        same = cache.walls[i] == std::pair<const osg::Node*, unsigned>(wall, wall->getNodeMask());
    }
    if (!same) {
        cache.box.init();
        cache.found = ManipulatorSupport::GetWallBox(group, cache.box);
        cache.valid = counted;
        cache.group = group;
        cache.changes = changes;
        cache.walls.clear();
        for (unsigned i = 0; group && i < group->getNumChildren(); ++i)
            cache.walls.emplace_back(group->getChild(i), group->getChild(i)->getNodeMask());
    }
    box = cache.box;
    return cache.found;
}

void OsgToMFCLinker::UpdateAuxVisibility()
{
    osgViewer::View* auxView = GetView(1);
    if (!auxView)
        return;
    osg::BoundingBox box;
    const bool walls = CurrentWallBox(box);
    if (walls && !(box._min == m_AuxFittedWalls._min && box._max == m_AuxFittedWalls._max)) {
        FitAuxCamera(); // comes back here with the box it fitted
        return;
    }
    osg::Camera* camera = auxView->getCamera();
    // Neither cleared nor drawn without walls: an empty inset would be a bare square over
    // the view. Nor while a message box is open: the inset is drawn after the in-view
    // windows and would stand bright on the box's veil.
    const bool shown = walls && !RENDERENGINE::InViewLink().IsModal();
    camera->setCullMask(shown ? 0xFFFFFFFFu : 0u);
    camera->setClearMask(shown ? kClearMask : 0u);
}

bool OsgToMFCLinker::SetViewClearColor(const osg::Vec4f& colour, int viewIndex)
{
    osgViewer::View* view = GetView(viewIndex);
    osg::Camera* camera = view ? view->getCamera() : nullptr;
    if (!camera)
        return false;
    camera->setClearColor(colour);
    return true;
}

void OsgToMFCLinker::SetBackgroundColor(const osg::Vec4f& colour)
{
    if (!SetViewClearColor(colour, 0) || !SetViewClearColor(colour, 1))
        return;
    SceneBackgroundColor = colour;
    if (m_UpdateOutdoorGround)
        m_UpdateOutdoorGround(); // builds the ground in SceneBackgroundColor
    UserBackgroundColor = colour;
}

void OsgToMFCLinker::Frame()
{
    if (!m_IsReady)
        return;
    if (m_ViewMode == 1)
        UpdateViewFan();
    UpdateAuxVisibility();
    RenderFrame();
}

void OsgToMFCLinker::RenderFrame()
{
    if (m_Viewer && !m_Viewer->done())
        m_Viewer->frame();
}

void OsgToMFCLinker::Close()
{
    // The one graphics window was made by Init and never changes afterwards, so the
    // window thread may read it while the render thread runs a frame. The event is built
    // whole before it is queued: the queue guards only its list.
    auto* window = dynamic_cast<osgViewer::GraphicsWindow*>(m_GraphicsContext.get());
    if (!window || !window->valid())
        return;
    osgGA::EventQueue* queue = window->getEventQueue();
    osg::ref_ptr<E> event = new E;
    event->setEventType(E::CLOSE_WINDOW);
    event->setGraphicsContext(window);
    event->setTime(queue->getTime());
    queue->addEvent(event.get());
}

void OsgToMFCLinker::UpdateViewFan()
{
    auto* walk = dynamic_cast<FPSManipulator*>(m_MainSwitch->getCurrentMatrixManipulator());
    osg::Geometry* geometry = FanGeometry(m_ViewFan.get());
    if (!walk || !geometry)
        return;
    const osg::Vec3d eye(walk->GetEyePosition().x(), walk->GetEyePosition().y(), kFanHeight);
    const osg::Quat heading(osg::DegreesToRadians(walk->GetHeading()), osg::Z_AXIS);
    const double a = osg::DegreesToRadians(kFanHalfAngle);
    const osg::Vec3 points[3] = {
        eye,
        eye + heading * osg::Vec3d(kFanLength * std::cos(a), -kFanLength * std::sin(a), 0.0),
        eye + heading * osg::Vec3d(kFanLength * std::cos(a), kFanLength * std::sin(a), 0.0),
    };
    SetFanVertices(geometry, points, 3);
}

void OsgToMFCLinker::ClearViewFan()
{
    if (osg::Geometry* geometry = FanGeometry(m_ViewFan.get()))
        SetFanVertices(geometry, nullptr, 0);
}

} // namespace MFCLinker
