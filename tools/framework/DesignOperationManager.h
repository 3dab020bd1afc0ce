#pragma once
// The tool manager: owns one instance of each of the six design tools, knows which one
// is current and keeps that one last in view 0's event-handler list, behind the in-view
// interface's widget handlers and the shell's command handler.
//
// Render thread, except construction (the render start-up on the window thread, before
// the render thread runs) and SetRenderer (same place). Made once with
// CreateDesignOperationManager and destroyed at shut-down; Instance() is null before and
// after. It keeps its tools alive (osg::ref_ptr); the renderer is borrowed.
#include <memory>
#include <osg/ref_ptr>

#include "platform/Singleton.h"

namespace RENDERENGINE {
class CSceneRenderer;
}

namespace DWELLIX {

class DesignOperation;
class CDesignToolsLink;

class DesignOperationManager : public Platform::Singleton<DesignOperationManager> {
public:
    // Registers the singleton, makes the six tools (selection, placement, wall, room,
    // cutting, material; each registers its own singleton), makes the selection tool
    // current and registers the scene model's link to the tools.
    DesignOperationManager();
    // Unregisters the link and releases the tools in reverse order.
    virtual ~DesignOperationManager();

    void SetRenderer(RENDERENGINE::CSceneRenderer* renderer) { m_renderer = renderer; }
    RENDERENGINE::CSceneRenderer* GetRenderer() const { return m_renderer; }

    // Never null.
    DesignOperation* GetCurrentOperation() const { return m_current; }
    // Resets the current tool (also when it is `tool` itself), makes `tool` current and
    // puts it in the last place of view 0's handler list, then shows the tool's cursor
    // (wall, room and cutting tools) or clears the status hint (the other three, except
    // in the walk-through view and the photo-level walk-through). `tool` is one of the
    // six.
    void SetCurrentOperation(DesignOperation* tool);
    // Cancel of the current tool, then the status hint is cleared unless the light-map
    // flag is set or the view is the walk-through view.
    void CancelCurrentOperation();

private:
    // Leaves the hint alone in the photo-level walk-through and the walk-through view.
    void ClearHintText() const;

    // In construction order; released in reverse.
    osg::ref_ptr<DesignOperation> m_selectObject;
    osg::ref_ptr<DesignOperation> m_addObject;
    osg::ref_ptr<DesignOperation> m_drawWall;
    osg::ref_ptr<DesignOperation> m_drawFloor;
    osg::ref_ptr<DesignOperation> m_cutSurface;
    osg::ref_ptr<DesignOperation> m_modifySurface;
    DesignOperation* m_current = nullptr;
    RENDERENGINE::CSceneRenderer* m_renderer = nullptr;
    std::unique_ptr<CDesignToolsLink> m_link;
};

// Makes the manager (the render start-up calls it once, before it makes the renderer).
DesignOperationManager* CreateDesignOperationManager();

} // namespace DWELLIX
