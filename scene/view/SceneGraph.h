#pragma once
// The root of the design's 3D scene and the one place where the rest of the program
// finds the scene objects, the tools' drawing group, the plan-view aids, the scene
// lights and the in-view interface object.
//
// Render thread: only the frame edits the graph. InitRenderEngine makes it once on the
// window thread, before the render thread starts; the module keeps it (osg::ref_ptr)
// and the renderer's view adds it under its root node.
//
// The object groups are the address space of the scene-object records: type 0
// furniture, 1 lamps, 2 walls, 3 floors select the group, and the id is the index of the
// object's osg::MatrixTransform among the group's children (one scene object under each
// transform). Ids are positions: inserting or removing shifts the later ones.
#include <array>
#include <osg/Camera>
#include <osg/Group>
#include <osg/LightSource>

#include "platform/Singleton.h"
#include "scene/furniture/TextureManager.h"
#include "scene/surroundings/ReflectionGenerater.h"
#include "scene/ruler/ScaleRuler.h"

namespace RENDERENGINE {

class CSceneGraph : public osg::Group, public Platform::Singleton<CSceneGraph> {
public:
    // Builds the whole graph (see SceneGraph.cpp for the order of the children).
    CSceneGraph();

    // Set once by the constructor, then only their children change.
    osg::ref_ptr<osg::Group> objectRoot;     // the four object groups, in type order
    osg::ref_ptr<osg::Group> furnitureGroup; // type 0
    osg::ref_ptr<osg::Group> lightGroup;     // type 1
    osg::ref_ptr<osg::Group> wallGroup;      // type 2
    osg::ref_ptr<osg::Group> floorGroup;     // type 3
    // Temporary drawings of the design tools (rubber bands, previews).
    osg::ref_ptr<osg::Group> toolDrawingGroup;
    osg::ref_ptr<osg::Group> groundGroup; // the outdoor ground
    // Plan-view aids: child 0 door symbols, 1 window symbols, 2 room labels (geodes),
    // 3 the ground grid. Shown only in the plan view (the view-mode switch sets its node
    // mask).
    osg::ref_ptr<osg::Group> planAidGroup;
    // The in-view interface object, made through the in-view link; null when no in-view
    // interface is registered.
    osg::ref_ptr<osg::Camera> compass;
    // The scale ruler (CScaleRuler::Instance() while the graph lives); its two handle
    // transforms and its line geode follow the four object groups under objectRoot.
    CScaleRuler scaleRuler;
    // Scene lights 0 to 7, children of the root; the light set-up places them per frame.
    std::array<osg::ref_ptr<osg::LightSource>, 8> lights;
    // The floor reflection is switched off (the wall-settings box writes it from its
    // "反射" check): while set, the mirror is hidden and no floor is mixed with it from
    // the next reflection update on. False at start. Render thread.
    bool reflectionOff = false;
    // The floor reflection (CReflectionGenerater::Instance() while the graph lives); its
    // root is the root's last child.
    osg::ref_ptr<CReflectionGenerater> reflection;
    // The texture manager (CTextureManager::Instance() while the graph lives).
    CTextureManager textureManager;

protected:
    ~CSceneGraph() override = default;
};

// Window thread, once, before the renderer is made: makes the scene graph, then the
// light-map manager.
void InitRenderEngine();
// Lets go of the scene graph made by InitRenderEngine; the graph and what hangs under
// it go once nothing else holds them. Called by the shell after the render thread has
// ended and the renderer is gone, before the in-view interface's own state goes; a
// later InitRenderEngine makes a new graph.
void ReleaseRenderEngine();

} // namespace RENDERENGINE
