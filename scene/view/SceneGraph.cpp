#include "scene/view/SceneGraph.h"

#include <cstdlib>

#include <osg/DisplaySettings>
#include <osg/Geode>
#include <osg/GraphicsContext>

#include "scene/view/BatchedDrawing.h"
#include "scene/view/GridLine.h"
#include "scene/view/LightMapManager.h"
#include "scene/links/InViewLink.h"

namespace RENDERENGINE {
namespace {

// Holds the graph from InitRenderEngine to ReleaseRenderEngine. Window thread only.
osg::ref_ptr<CSceneGraph> g_sceneGraph;

// A node that takes no room in its parent's bound.
class NoBound : public osg::Node::ComputeBoundingSphereCallback {
public:
    osg::BoundingSphere computeBound(const osg::Node&) const override
    {
        return osg::BoundingSphere();
    }
};

osg::ref_ptr<osg::Group> NewGroup()
{
    return new osg::Group;
}

} // namespace

CSceneGraph::CSceneGraph()
{
    // The root's children, in order: objectRoot, toolDrawingGroup, groundGroup,
    // planAidGroup, lights 0 to 7, the floor reflection's root.
    // Culling the root starts a pass; the object groups compare their merged drawing once
    // in it.
    setCullCallback(new CCullPassCounter);
    objectRoot = NewGroup();
    wallGroup = NewGroup();
    floorGroup = NewGroup();
    furnitureGroup = NewGroup();
    lightGroup = NewGroup();
    // Child index = record type.
    objectRoot->addChild(furnitureGroup.get());
    objectRoot->addChild(lightGroup.get());
    objectRoot->addChild(wallGroup.get());
    objectRoot->addChild(floorGroup.get());
    osg::StateSet* objectState = objectRoot->getOrCreateStateSet();
    objectState->setMode(GL_NORMALIZE, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    objectState->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    // The scale ruler's two handle transforms and its line geode: children 4 to 6.
    scaleRuler.AddToScene(objectRoot.get());

    toolDrawingGroup = NewGroup();
    groundGroup = NewGroup();
    planAidGroup = NewGroup();
    addChild(objectRoot.get());
    addChild(toolDrawingGroup.get());
    addChild(groundGroup.get());

    for (int i = 0; i < 3; ++i) { // door symbols, window symbols, room labels
        osg::ref_ptr<osg::Geode> symbols = new osg::Geode;
        symbols->setDataVariance(osg::Object::DYNAMIC);
        planAidGroup->addChild(symbols.get());
    }

    compass = InViewLink().CreateCompass();

    planAidGroup->addChild(new CGridLine);
    planAidGroup->setDataVariance(osg::Object::DYNAMIC);
    addChild(planAidGroup.get());

    osg::StateSet* rootState = getOrCreateStateSet();
    rootState->setMode(GL_RESCALE_NORMAL, osg::StateAttribute::ON);
    rootState->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    for (int i = 0; i < 8; ++i) {
        osg::ref_ptr<osg::LightSource> source = new osg::LightSource;
        source->getLight()->setLightNum(i);
        if (i < 4) { // a point light 6 m above the origin; 4 to 7 keep the defaults
            source->getLight()->setDiffuse(osg::Vec4(0.45f, 0.45f, 0.45f, 1.0f));
            source->getLight()->setPosition(osg::Vec4(0.0f, 0.0f, 300.0f, 1.0f));
        }
        // The light set-up places lights 10000 units out: they must neither widen the
        // scene's bound (the manipulators' home position follows it) nor be culled by it.
        source->setComputeBoundingSphereCallback(new NoBound);
        source->setCullingActive(false);
        lights[i] = source;
        addChild(source.get());
    }

    // The floor reflection's root, with the four object groups also under its mirrored
    // group, in render bin 0: the mirrored scene is drawn first, the object groups after
    // it, in bin 1. (The groups' bin 1 below the reflection root is a bin inside its bin 0,
    // so their mirror images still come before the real objects.)
    reflection = new CReflectionGenerater;
    addChild(reflection->GetReflectionRoot());
    for (osg::Group* group :
         {wallGroup.get(), floorGroup.get(), furnitureGroup.get(), lightGroup.get()})
        reflection->GetMirroredGroup()->addChild(group);
    reflection->GetReflectionRoot()->getOrCreateStateSet()->setRenderBinDetails(
        0, "RenderBin", osg::StateSet::USE_RENDERBIN_DETAILS);
    for (osg::Group* group :
         {floorGroup.get(), furnitureGroup.get(), lightGroup.get(), wallGroup.get()}) {
        group->getOrCreateStateSet()->setRenderBinDetails(1, "RenderBin",
                                                          osg::StateSet::USE_RENDERBIN_DETAILS);
        // Thousands of faces and model parts: drawn merged by look (BatchedDrawing.h).
        InstallBatchedDrawing(group);
    }
}

void InitRenderEngine()
{
    // The design is drawn in one graphics context (the view's), yet every drawable, buffer
    // and texture keeps per-context slots for as many contexts as the display settings
    // name, 32 by default: thousands of objects would carry 31 slots that are never used.
    // Make them for the contexts there are; a context made later grows the slots (the
    // viewer resizes its scene's buffers when it is realized). An explicit setting in the
    // environment is kept.
    if (!std::getenv("OSG_MAX_NUMBER_OF_GRAPHICS_CONTEXTS"))
        osg::DisplaySettings::instance()->setMaxNumberOfGraphicsContexts(
            osg::GraphicsContext::getMaxContextID() + 1);
    g_sceneGraph = new CSceneGraph;
    CLightMapManager::Instance();
}

void ReleaseRenderEngine()
{
    g_sceneGraph = nullptr;
}

} // namespace RENDERENGINE
