/*
 * Forwards the scene model's requests to the design tools, so that the scene code depends on an
 * interface alone. It keeps no state: the tool objects are looked up through their singletons at
 * each call, and the rest goes to free functions or to the wall cutter's static ones. Requests for
 * a tool or the manager are dropped without a word when its singleton is null, as at start-up and
 * shut-down.
 */
#include "tools/framework/DesignToolsLink.h"

#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/selection/AddObject.h"
#include "tools/selection/SelectObject.h"
#include "tools/walls/WallCutter.h"

namespace DWELLIX {

void CDesignToolsLink::CancelCurrentOperation()
{
    if (DesignOperationManager* manager = DesignOperationManager::Instance())
        manager->CancelCurrentOperation();
}

void CDesignToolsLink::RebuildPlanViewSymbolsForObject(int kind)
{
    RebuildPlanViewSymbolsForKind(kind);
}

void CDesignToolsLink::RebuildDoorSymbols()
{
    // The namespace is needed: inside the class the plain name finds this method first, which
    // would then call itself without end. The same holds for the other calls qualified this way.
    DWELLIX::RebuildDoorSymbols();
}

void CDesignToolsLink::RebuildWindowSymbols()
{
    DWELLIX::RebuildWindowSymbols();
}

void CDesignToolsLink::RebuildRoomAreaLabels()
{
    DWELLIX::RebuildRoomAreaLabels();
}

void CDesignToolsLink::RebuildPlanViewSymbols()
{
    DWELLIX::RebuildPlanViewSymbols();
}

void CDesignToolsLink::ResetSelection()
{
    if (SelectObject* select = SelectObject::Instance())
        select->Reset();
}

void CDesignToolsLink::SetSelectionToolCurrent()
{
    // The manager goes first because its constructor makes the selection tool; while it is null
    // there is no tool to hand over.
    if (DesignOperationManager* manager = DesignOperationManager::Instance())
        manager->SetCurrentOperation(SelectObject::Instance());
}

void CDesignToolsLink::PushObjectOutOfWalls(RENDERENGINE::CSceneObject* object)
{
    DWELLIX::PushObjectOutOfWalls(object);
}

void CDesignToolsLink::ModelAttached(RENDERENGINE::CSceneObject* object)
{
    if (AddObject* add = AddObject::Instance())
        add->OnModelAttached(object);
}

void CDesignToolsLink::HorizontalCutWallByWorldPoint(RENDERENGINE::CWall* wall,
                                                     const osg::Vec3f& worldPoint, int cutMode)
{
    CWallCutter::HorizontalCutWallByWorldPoint(wall, worldPoint, cutMode);
}

void CDesignToolsLink::VerticalCutWallByWorldPoint(RENDERENGINE::CWall* wall,
                                                   const osg::Vec3f& worldPoint, int cutMode,
                                                   int sideMode)
{
    CWallCutter::VerticalCutWallByWorldPoint(wall, worldPoint, cutMode, sideMode);
}

} // namespace DWELLIX
