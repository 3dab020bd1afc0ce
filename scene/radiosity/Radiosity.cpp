#include "scene/radiosity/Radiosity.h"

#include <cstring>
#include <memory>
#include <vector>

#include <osg/CullFace>
#include <osg/Geode>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/TexEnvCombine>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgGA/KeySwitchMatrixManipulator>
#include <osgGA/OrbitManipulator>
#include <osgUtil/Optimizer>
#include <osgViewer/View>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/DynamicLibrary.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "radiosity/interface/PlatformHost.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/objects/ShadowVisitors.h"
#include "scene/radiosity/RadiosityConversion.h"
#include "scene/radiosity/RadiosityServices.h"
#include "scene/records/DesignState.h"
#include "scene/view/FPSManipulator.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {
namespace {

osgViewer::View* MainView()
{
    CSceneRenderer* renderer = CSceneRenderer::Instance();
    return renderer ? renderer->GetViewLink().GetView(0) : nullptr;
}

osg::Group* DeepCopy(osg::Group* group)
{
    if (!group)
        return new osg::Group;
    return static_cast<osg::Group*>(group->clone(osg::CopyOp::DEEP_COPY_ALL));
}

// The copies of the borders of the openings in `walls`, found through the live walls: a
// copy is plain geometry that no longer knows its kind or its opening, and a deep copy
// keeps the live tree's order of children and drawables.
std::set<const osg::Drawable*> OpeningSidesOfCopies(osg::Group* walls, osg::Group& copies)
{
    std::set<const osg::Drawable*> sides;
    for (unsigned i = 0; walls && i < walls->getNumChildren() && i < copies.getNumChildren(); ++i) {
        osg::Group* holder = walls->getChild(i)->asGroup();
        osg::Group* copyHolder = copies.getChild(i)->asGroup();
        auto* wall = holder && holder->getNumChildren() > 0
                         ? dynamic_cast<CWall*>(holder->getChild(0))
                         : nullptr;
        osg::Geode* copy = copyHolder && copyHolder->getNumChildren() > 0
                               ? copyHolder->getChild(0)->asGeode()
                               : nullptr;
        if (!wall || !copy || copy->getNumDrawables() != wall->getNumDrawables())
            continue;
        std::set<const osg::Drawable*> borders;
        for (unsigned d = 0; d < wall->getNumDrawables(); ++d)
            if (auto* face = dynamic_cast<const CWallSurface*>(wall->getDrawable(d));
                face && face->kind == 2)
                for (const osg::ref_ptr<CWallSurface>& border : face->borders)
                    borders.insert(border.get());
        for (unsigned d = 0; d < wall->getNumDrawables(); ++d)
            if (borders.count(wall->getDrawable(d)))
                sides.insert(copy->getDrawable(d));
    }
    return sides;
}

LumasolvVec3 ToVec(const osg::Vec3f& v)
{
    return {v.x(), v.y(), v.z()};
}

// One camera manipulator's pose, taken and put back around a change of scene data.
struct ManipulatorPose {
    osgGA::CameraManipulator* manipulator = nullptr;
    osg::Vec3d centre, eye;
    osg::Quat rotation;
    double distance = 0, heading = 0, pitch = 0;

    explicit ManipulatorPose(osgGA::CameraManipulator* m) : manipulator(m)
    {
        if (auto* orbit = dynamic_cast<osgGA::OrbitManipulator*>(m)) {
            centre = orbit->getCenter();
            rotation = orbit->getRotation();
            distance = orbit->getDistance();
        } else if (auto* walk = dynamic_cast<FPSManipulator*>(m)) {
            eye = walk->GetEyePosition();
            heading = walk->GetHeading();
            pitch = walk->GetPitch();
        }
    }
    void Restore() const
    {
        if (auto* orbit = dynamic_cast<osgGA::OrbitManipulator*>(manipulator)) {
            orbit->setCenter(centre);
            orbit->setRotation(rotation);
            orbit->setDistance(distance);
        } else if (auto* walk = dynamic_cast<FPSManipulator*>(manipulator)) {
            walk->SetEyePosition(eye);
            walk->SetHeading(heading);
            walk->SetPitch(pitch);
        }
    }
};

// Gives the main view other scene data with its cameras left where they are. The view
// hands every new scene to its manipulators, which home on it (on the new scene's whole
// bound, whose outdoor ground reaches far beyond the rooms, or, walking, in the middle
// of the walls): the design became a speck on the way in and on the way out. The user
// goes on looking from where the walk-through began, and comes back to the same place.
void SetSceneDataKeepingCamera(osgViewer::View& view, osg::Node* node)
{
    std::vector<ManipulatorPose> poses;
    osgGA::CameraManipulator* manipulator = view.getCameraManipulator();
    if (auto* keys = dynamic_cast<osgGA::KeySwitchMatrixManipulator*>(manipulator)) {
        for (unsigned i = 0; i < keys->getNumMatrixManipulators(); ++i)
            poses.emplace_back(keys->getMatrixManipulatorWithIndex(i));
    } else if (manipulator) {
        poses.emplace_back(manipulator);
    }
    view.setSceneData(node);
    for (const ManipulatorPose& pose : poses)
        pose.Restore();
}

} // namespace

std::unique_ptr<Local_LightSource> MakeLampLightSource(const CLightInDoorObject& lamp)
{
    const float colour[4] = {lamp.color.x(), lamp.color.y(), lamp.color.z(), 1.0f};
    switch (lamp.lightType) {
    case 0:
        return std::make_unique<LightSource_Point>(ToVec(lamp.worldPosition), colour, lamp.range,
                                                   lamp.constantAttenuation, lamp.linearAttenuation,
                                                   lamp.quadraticAttenuation);
    case 1:
        // The cone points where the lamp points in the world, not where its own
        // coordinates say.
        return std::make_unique<LightSource_Spot>(
            ToVec(lamp.worldPosition), ToVec(lamp.worldDirection), colour, lamp.range,
            lamp.cutOffAngle * 2, lamp.innerAngle * 2, lamp.spotExponent, lamp.constantAttenuation,
            lamp.linearAttenuation, lamp.quadraticAttenuation);
    case 2:
        // Light travelling along the lamp's world direction comes from the opposite side:
        // the source's direction points towards the light.
        return std::make_unique<LightSource_Directional>(ToVec(-lamp.worldDirection), colour);
    default: return nullptr;
    }
}

void ToggleLightMapFlag()
{
    FlipLightMapFlag();
}

std::string LumasolvModulePath()
{
    return Platform::AppDir() + kLumasolvModuleName;
}

GenerateRadiosityFn LoadLumasolvEntry(const std::string& modulePath)
{
    Platform::HMODULE module = Platform::LoadLibrary(modulePath);
    if (!module) {
        Platform::MessageBox(nullptr, std::string(kLumasolvModuleName) + "没有找到", "文件丢失",
                             Platform::MB_OK);
        return nullptr;
    }
    auto entry = reinterpret_cast<GenerateRadiosityFn>(
        Platform::GetProcAddress(module, kGenerateRadiosityEntry));
    if (!entry)
        Platform::MessageBox(nullptr, "获取接口失败", "generateradiosity", Platform::MB_OK);
    return entry;
}

HRESULT GenerateRadiosityLightMap(osg::Group* occluders, osg::Group* receivers, int unit,
                                  osg::Image* image, CLightSourceManager* lights, osg::Group* extra,
                                  const std::string& modulePath)
{
    const GenerateRadiosityFn entry = LoadLumasolvEntry(modulePath);
    if (!entry)
        return E_FAIL;
    // The library's console and boxes reach the program's sink and modal UI.
    Lumasolv::InstallPlatformHost();
    // An extra occluder model of the program folder, when there is one.
    if (occluders)
        if (osg::ref_ptr<osg::Node> extraModel =
                osgDB::readRefNodeFile(Platform::ToFsPath(Platform::AppDir() + "LA40M81B.IVE")))
            occluders->addChild(extraModel.get());

    Lumasolv_OSG::CSGBulider builder;
    Lumasolv_OSG::ImageWriter_OSG writer;
    Lumasolv_OSG::AllocTextureImageCallBack_OSG alloc;
    HRESULT status;
    int size = 0;
    {
        RadiosityLightMapGeneratorParam param;
        param.scene_size = receivers ? receivers->getBound().radius() : 10.0f;
        param.image_writer = &writer;
        param.light_manager = lights;
        param.receivers = builder.Build(receivers);
        param.extra_root = extra ? builder.Build(extra) : new LumasolvSG::SGNode;
        builder.leaveOutSeeThrough = true;
        param.occluders = builder.Build(occluders);
        builder.leaveOutSeeThrough = false;
        param.lightmap_unit = unit;
        std::vector<RadCallBack*> callbacks{&alloc};
        status = entry(param, callbacks);
        if (status != S_OK) {
            Platform::Diag("生成失败");
            return status;
        }
        size = param.lightmap_size;
        if (image) {
            image->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, 1);
            std::memset(image->data(), 0, image->getTotalSizeInBytes());
            const LumasolvSG::SGImage& result = param.result_image;
            if (result.pixels)
                std::memcpy(image->data(), result.pixels,
                            std::min<std::size_t>(image->getTotalSizeInBytes(),
                                                  static_cast<std::size_t>(result.ByteSize())));
        }
        builder.ApplyTexCoords(static_cast<unsigned>(unit));
    }
    return S_OK;
}

void ApplyRadiosityLightMap(osg::Group* receivers, osg::Image* image, unsigned unit)
{
    RENDERENGINE::NoteSceneChange();
    if (!receivers || !image)
        return;
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image);
    osg::ref_ptr<osg::TexEnvCombine> combine = new osg::TexEnvCombine;
    combine->setCombine_RGB(osg::TexEnvCombine::MODULATE);
    combine->setSource0_RGB(osg::TexEnvCombine::TEXTURE);
    combine->setOperand0_RGB(osg::TexEnvCombine::SRC_COLOR);
    combine->setSource1_RGB(osg::TexEnvCombine::PREVIOUS);
    combine->setOperand1_RGB(osg::TexEnvCombine::SRC_COLOR);
    const auto value = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
    osg::StateSet* state = receivers->getOrCreateStateSet();
    state->setTextureAttributeAndModes(0, combine.get(), value);
    state->setTextureAttributeAndModes(unit, combine.get(), value);
    state->setTextureAttributeAndModes(unit, texture.get(), value);
}

CRadiosity::CRadiosity()
    : m_floors(new osg::Group), m_walls(new osg::Group), m_furniture(new osg::Group),
      m_lamps(new osg::Group)
{
    if (osgViewer::View* view = MainView())
        m_liveRoot = view->getSceneData();
}

CRadiosity::~CRadiosity() = default;

void CRadiosity::ToggleLightMaps()
{
    if (!GetLightMapFlag()) {
        Generate();
    } else {
        RemoveLightMaps();
        ToggleLightMapFlag();
    }
}

void CRadiosity::RemoveLightMaps()
{
    for (osg::Group* copy : {m_floors.get(), m_walls.get(), m_furniture.get(), m_lamps.get()})
        if (copy)
            copy->removeChildren(0, copy->getNumChildren());
    if (CSceneGraph* graph = CSceneGraph::Instance()) {
        addShadowDrawable shadows;
        graph->furnitureGroup->accept(shadows);
    }
    if (osgViewer::View* view = MainView())
        SetSceneDataKeepingCamera(*view, m_liveRoot);
}

void CRadiosity::PrepareCopies()
{
    if (osgViewer::View* view = MainView())
        SetSceneDataKeepingCamera(*view, nullptr);
    CSceneGraph* graph = CSceneGraph::Instance();
    m_floors = DeepCopy(graph ? graph->floorGroup.get() : nullptr);
    m_walls = DeepCopy(graph ? graph->wallGroup.get() : nullptr);
    m_openingSides = OpeningSidesOfCopies(graph ? graph->wallGroup.get() : nullptr, *m_walls);
    if (graph) {
        removeShadowDrawable shadows;
        graph->furnitureGroup->accept(shadows);
    }
    m_furniture = DeepCopy(graph ? graph->furnitureGroup.get() : nullptr);
    m_lamps = DeepCopy(graph ? graph->lightGroup.get() : nullptr);
}

void CRadiosity::Generate()
{
    PrepareCopies();
    osgUtil::Optimizer optimizer;
    optimizer.optimize(m_floors.get());
    optimizer.optimize(m_walls.get());
    for (osg::Group* copy : {m_floors.get(), m_walls.get(), m_furniture.get(), m_lamps.get()}) {
        Lumasolv_OSG::convert converter;
        copy->accept(converter);
    }
    Lumasolv_OSG::splitToMainSurfaceAndOccluder split(m_walls.get(), m_floors.get());
    split.openingSides = m_openingSides;
    split.run();

    osg::ref_ptr<osg::Group> receivers = new osg::Group;
    receivers->addChild(m_floors.get());
    receivers->addChild(split.mainSurfaces.get());
    osg::ref_ptr<osg::Group> occluders = new osg::Group;
    osg::ref_ptr<osg::Geode> occluderGeode = new osg::Geode;
    occluderGeode->addDrawable(split.occluders.get());
    occluders->addChild(occluderGeode.get());
    occluders->addChild(m_furniture.get());
    osg::ref_ptr<osg::Group> blockers = new osg::Group;
    blockers->addChild(m_walls.get());
    blockers->addChild(receivers.get());
    blockers->addChild(m_furniture.get());
    const auto lightingOff = osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE;
    for (osg::Group* group : {receivers.get(), occluders.get(), m_walls.get()})
        group->getOrCreateStateSet()->setMode(GL_LIGHTING, lightingOff);

    Lumasolv_OSG::CSceneIntersecter_OSG intersecter(blockers.get());
    CLightSourceManager lights(&intersecter);
    std::vector<std::unique_ptr<Local_LightSource>> sources;
    CSceneGraph* graph = CSceneGraph::Instance();
    if (graph && graph->lightGroup->getNumChildren() > 0) {
        if (CLightMapManager* manager = CLightMapManager::Instance())
            manager->PlaceLamps();
        // Every lamp, switched on or off, lights the radiosity result.
        for (unsigned i = 0; i < graph->lightGroup->getNumChildren(); ++i) {
            osg::Group* holder = graph->lightGroup->getChild(i)->asGroup();
            auto* lamp = holder && holder->getNumChildren() > 0
                             ? dynamic_cast<CLightInDoorObject*>(holder->getChild(0))
                             : nullptr;
            if (!lamp)
                continue;
            std::unique_ptr<Local_LightSource> source = MakeLampLightSource(*lamp);
            if (!source)
                continue;
            sources.push_back(std::move(source));
            lights.AddLightSource(sources.back().get());
        }
    }

    osg::ref_ptr<osg::Image> image = new osg::Image;
    Lumasolv_OSG::clear_tex clear(1);
    receivers->accept(clear);
    if (GenerateRadiosityLightMap(occluders.get(), receivers.get(), 1, image.get(), &lights,
                                  m_lamps.get()) != S_OK) {
        RemoveLightMaps();
        return;
    }
    ApplyRadiosityLightMap(receivers.get(), image.get(), 1);
    ShowLightMappedScene(receivers.get());
    ToggleLightMapFlag();
}

void CRadiosity::ShowLightMappedScene(osg::Group* receivers)
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->addChild(receivers);
    root->addChild(m_furniture.get());
    root->addChild(m_walls.get());
    root->addChild(m_lamps.get());
    if (CSceneGraph* graph = CSceneGraph::Instance()) {
        // The design's scene lights (placed every frame by the light set-up) light the
        // furniture as in the design view; the faces with light maps are drawn unlit.
        for (const osg::ref_ptr<osg::LightSource>& light : graph->lights)
            if (light)
                root->addChild(light.get());
        if (graph->groundGroup)
            root->addChild(graph->groundGroup.get());
        if (graph->reflection)
            root->addChild(graph->reflection->GetReflectionRoot());
        if (graph->compass)
            root->addChild(graph->compass.get());
    }
    const auto value = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
    // Lit as the live design's root and object groups are: the furniture's models are
    // scaled by their transforms, and their normals must be made unit length again.
    root->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    root->getOrCreateStateSet()->setMode(GL_NORMALIZE, value);
    // The per-frame light set-up switches the rig's five lights on in the live scene's
    // root, which this root replaces: without them only the viewer's own head-light
    // shines, along the view, and every face the eye sees at a slant (seat tops, the
    // underside of a lamp seen from below) goes near black.
    for (int i = 0; i < 5; ++i)
        root->getOrCreateStateSet()->setMode(GL_LIGHT0 + i, osg::StateAttribute::ON);
    osg::ref_ptr<osg::Material> grey = new osg::Material;
    grey->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    grey->setAmbient(osg::Material::FRONT_AND_BACK, osg::Vec4(0.3f, 0.3f, 0.3f, 0.3f));
    grey->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.3f, 0.3f, 0.3f, 0.3f));
    m_walls->getOrCreateStateSet()->setAttributeAndModes(grey.get(), value);
    osg::ref_ptr<osg::CullFace> cull = new osg::CullFace(osg::CullFace::BACK);
    m_floors->getOrCreateStateSet()->setAttributeAndModes(cull.get(), value);
    m_walls->getOrCreateStateSet()->setAttributeAndModes(
        cull.get(), osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
    if (osgViewer::View* view = MainView())
        SetSceneDataKeepingCamera(*view, root.get());
}

} // namespace RENDERENGINE
