/*
 * Holds one instance of each tool and decides which of them gets the view's events.
 * SetCurrentOperation resets the old tool, puts the new one in its place in the handler list, then
 * sends a cursor or clears the hint. A tool's Cancel can re-enter it through ReturnToSelection, so
 * the current tool may change inside CancelCurrentOperation.
 */
#include "tools/framework/DesignOperationManager.h"

#include <osgViewer/View>

#include "scene/records/DesignState.h"
#include "scene/view/SceneRenderer.h"
#include "scene/links/ShellLink.h"
#include "tools/selection/AddObject.h"
#include "tools/surfaces/CutSurface.h"
#include "tools/framework/DesignToolsLink.h"
#include "tools/rooms/DrawFloor.h"
#include "tools/walls/DrawWall.h"
#include "tools/surfaces/ModifySurface.h"
#include "tools/selection/SelectObject.h"

namespace DWELLIX {

// The selection tool is current from the start without a switch, so no handler list or cursor is
// touched here.
DesignOperationManager::DesignOperationManager()
    : m_selectObject(new SelectObject), m_addObject(new AddObject), m_drawWall(new CDrawWall),
      m_drawFloor(new CDrawFloor), m_cutSurface(new CCutSurface),
      m_modifySurface(new CModifySurface), m_current(m_selectObject.get()),
      m_link(std::make_unique<CDesignToolsLink>())
{
    RENDERENGINE::RegisterDesignToolsLink(m_link.get());
}

DesignOperationManager::~DesignOperationManager()
{
    // Unregistered first, so the link cannot be reached through the registry while the tools are
    // released.
    RENDERENGINE::RegisterDesignToolsLink(nullptr);
    m_current = nullptr;
    m_modifySurface = nullptr;
    m_cutSurface = nullptr;
    m_drawFloor = nullptr;
    m_drawWall = nullptr;
    m_addObject = nullptr;
    m_selectObject = nullptr;
}

void DesignOperationManager::SetCurrentOperation(DesignOperation* tool)
{
    if (!tool)
        return;
    m_current->Reset();
    m_current = tool;
    // The tool's place is the last one of view 0's list; the start-up puts the first tool
    // there after the command handler. Before that, nothing of the list is touched, so
    // an early switch can never push the command handler out.
    osgViewer::View* view = m_renderer ? m_renderer->GetViewLink().GetView(0) : nullptr;
    if (view) {
        osgViewer::View::EventHandlers& handlers = view->getEventHandlers();
        if (!handlers.empty() && dynamic_cast<DesignOperation*>(handlers.back().get()))
            handlers.back() = tool;
    }
    // The wall, floor and cutting tools get their cursor here; the others keep the one shown and
    // have the hint cleared instead. The cut type is read at the switch: 0 shows the wall cutter,
    // any other value the hole maker.
    if (tool == m_drawWall.get())
        SetToolCursor(kCursorDrawWall);
    else if (tool == m_drawFloor.get())
        SetToolCursor(kCursorDrawFloor);
    else if (tool == m_cutSurface.get())
        SetToolCursor(static_cast<CCutSurface*>(tool)->GetCutType() == 0 ? kCursorCutWall
                                                                         : kCursorMakeHole);
    else
        ClearHintText();
}

void DesignOperationManager::CancelCurrentOperation()
{
    if (!m_current)
        return;
    // Cancel may already have switched tools and cleared the hint; the call below also covers a
    // Cancel that stays in its tool.
    m_current->Cancel();
    ClearHintText();
}

void DesignOperationManager::ClearHintText() const
{
    if (GetLightMapFlag())
        return;
    // View mode 1 keeps its hint; without a renderer the mode is unknown and the hint is cleared.
    if (m_renderer && m_renderer->GetViewMode() == 1)
        return;
    RENDERENGINE::ShellLink().SetHintText("");
}

DesignOperationManager* CreateDesignOperationManager()
{
    return new DesignOperationManager;
}

} // namespace DWELLIX
