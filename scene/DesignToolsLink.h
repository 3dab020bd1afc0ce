#pragma once
// What the scene model calls of the design tools: leaving the current tool (undo, redo,
// design loads) and rebuilding the plan-view symbols after objects came or went. The tool
// manager implements IDesignToolsLink and registers it when it is made; until then, and
// in tests of the scene model, the do-nothing default answers.
//
// Render thread only.
namespace RENDERENGINE {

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
};

void RegisterDesignToolsLink(IDesignToolsLink* link);
IDesignToolsLink& DesignToolsLink();

} // namespace RENDERENGINE
