#pragma once
// The tools' side of the scene model's link to them (scene/links/DesignToolsLink.h): the tool
// manager makes one and registers it while it lives.
//
// Render thread only.
#include "scene/links/DesignToolsLink.h"

namespace DWELLIX {

class CDesignToolsLink : public RENDERENGINE::IDesignToolsLink {
public:
    void CancelCurrentOperation() override;
    void RebuildPlanViewSymbolsForObject(int kind) override;
    void RebuildDoorSymbols() override;
    void RebuildWindowSymbols() override;
    void RebuildRoomAreaLabels() override;
    void RebuildPlanViewSymbols() override;
    void ResetSelection() override;
    void SetSelectionToolCurrent() override;
    void PushObjectOutOfWalls(RENDERENGINE::CSceneObject* object) override;
    void ModelAttached(RENDERENGINE::CSceneObject* object) override;
    void HorizontalCutWallByWorldPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& worldPoint,
                                       int cutMode) override;
    void VerticalCutWallByWorldPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& worldPoint,
                                     int cutMode, int sideMode) override;
};

} // namespace DWELLIX
