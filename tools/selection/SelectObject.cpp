#include "tools/selection/SelectObject.h"

#include "tools/framework/DebugTool.h"
#include "tools/framework/DesignOperationManager.h"

namespace DWELLIX {

bool SelectObject::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getHandled())
        return true;
    DesignOperation::handle(ea, aa);
    if (ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN)
        OnKey(ea.getKey());
    return false;
}

void SelectObject::Reset()
{
    HideSelectionMarks();
    m_selection.clear();
    m_surfaceSelected = false;
    m_selectedMaterialId = 0;
    m_selectedDrawable = nullptr;
    m_selectedHolder = nullptr;
}

bool SelectObject::OnKey(int key)
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    if (manager && manager->GetRenderer())
        CDebugTool().OnKey(key);
    return false;
}

void SelectObject::HideSelectionMarks()
{
    // The outlines and labels come with picking; nothing is marked before.
}

void SelectObject::Cancel()
{
    Reset();
    SetToolCursor(kCursorArrow);
}

} // namespace DWELLIX
