#pragma once
// What the scene model calls of the design tools: leaving the current tool (undo, redo,
// design loads) and rebuilding the plan-view symbols after objects came or went. The tool
// manager implements IDesignToolsLink and registers it when it is made; until then, and
// in tests of the scene model, the do-nothing default answers.
//
// Render thread only.
#include <osg/Vec3f>

namespace RENDERENGINE {

class CSceneObject;
class CWall;

class IDesignToolsLink {
public:
    virtual ~IDesignToolsLink() = default;

    // DWELLIX::DesignOperationManager::CancelCurrentOperation: back to the selection tool.
    virtual void CancelCurrentOperation() {}
    // The plan-view symbols of objects of `kind` (doors 7, windows 8, room labels 14).
    virtual void RebuildPlanViewSymbolsForObject(int /*kind*/) {}
    virtual void RebuildDoorSymbols() {}
    virtual void RebuildWindowSymbols() {}
    virtual void RebuildRoomAreaLabels() {}
    // RebuildPlanViewSymbols: every plan-view symbol, after a design load.
    virtual void RebuildPlanViewSymbols()
    {
        RebuildDoorSymbols();
        RebuildWindowSymbols();
        RebuildRoomAreaLabels();
    }
    // DWELLIX::SelectObject::Reset: the selection tool's selection emptied and its state
    // reset (the objects it points at are about to go).
    virtual void ResetSelection() {}
    // DWELLIX::DesignOperationManager::SetCurrentOperation with the selection tool.
    virtual void SetSelectionToolCurrent() {}
    // The model of `object` has been attached in place of its placeholder box (a door,
    // window or balcony placed before its model came is set into its wall then).
    virtual void ModelAttached(CSceneObject* /*object*/) {}
    // PushObjectOutOfWalls: moves a piece of furniture out of the walls it overlaps.
    virtual void PushObjectOutOfWalls(CSceneObject* /*object*/) {}
    // CWallCutter::HorizontalCutWallByWorldPoint: splits the wall's plain faces on both
    // sides at the height of the world point (a room's waist line).
    virtual void HorizontalCutWallByWorldPoint(CWall* /*wall*/, const osg::Vec3f& /*worldPoint*/,
                                               int /*cutMode*/)
    {
    }
    // CWallCutter::VerticalCutWallByWorldPoint: splits the wall's plain faces at the world
    // point's place along the wall, on its side (side mode 0) or both (1).
    virtual void VerticalCutWallByWorldPoint(CWall* /*wall*/, const osg::Vec3f& /*worldPoint*/,
                                             int /*cutMode*/, int /*sideMode*/)
    {
    }
};

void RegisterDesignToolsLink(IDesignToolsLink* link);
IDesignToolsLink& DesignToolsLink();

} // namespace RENDERENGINE
