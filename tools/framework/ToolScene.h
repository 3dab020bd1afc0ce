#pragma once
// The scene the design tools work on, as most tools reach it. Render thread; every
// pointer is borrowed and null while there is no scene or no tool manager.
#include <osg/Group>

#include "scene/view/SceneGraph.h"
#include "tools/framework/DesignOperationManager.h"

namespace DWELLIX {

inline RENDERENGINE::CSceneGraph* Graph()
{
    return RENDERENGINE::CSceneGraph::Instance();
}

inline RENDERENGINE::CSceneRenderer* Renderer()
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    return manager ? manager->GetRenderer() : nullptr;
}

// The group that holds the design's objects.
inline osg::Group* ObjectRoot()
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    return graph ? graph->objectRoot.get() : nullptr;
}

} // namespace DWELLIX
