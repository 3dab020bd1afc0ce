// The selection tool's state: the selection list, its first object and room, the marks of
// the selected objects, the reset to an empty selection and the pruning of entries whose
// object left the scene.
#include "scene/links/InViewLink.h"
#include "scene/rooms/Floor.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"

namespace DWELLIX {

RENDERENGINE::CFloor* SelectObject::SelectedRoom() const
{
    return m_selection.empty() ? nullptr
                               : dynamic_cast<RENDERENGINE::CFloor*>(m_selection.front().node.get());
}

CSceneObject* SelectObject::FirstObject() const
{
    return m_selection.empty() ? nullptr : AsObject(m_selection.front().node.get());
}

bool SelectObject::IsSelected(const osg::Node* node) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const SelectedEntry& e) { return e.node.get() == node; });
}

void SelectObject::HideSelectionMarks()
{
    for (const SelectedEntry& entry : m_selection) {
        if (CSceneObject* object = AsObject(entry.node.get())) {
            object->HideOutline();
            object->ClearLabels();
        }
    }
}

void SelectObject::Reset()
{
    RENDERENGINE::InViewLink().HideOperationBar();
    HideSelectionMarks();
    m_selection.clear();
    ClearSurfaceOutline();
    ClearClickMarker();
    m_selectedDrawable = nullptr;
    m_selectedHolder = nullptr;
    m_dragMode = 0;
    m_dragStartPending = true;
}

void SelectObject::Cancel()
{
    Reset();
    SetToolCursor(kCursorArrow);
}

void SelectObject::PruneSelection()
{
    auto inScene = [](const osg::Node* node) {
        const osg::Node* transform = node && node->getNumParents() ? node->getParent(0) : nullptr;
        return transform && transform->getNumParents() > 0;
    };
    m_selection.remove_if([&](const SelectedEntry& e) { return !inScene(e.node.get()); });
    if (m_selectedHolder && !inScene(m_selectedHolder.get())) {
        ClearSurfaceOutline();
        ClearClickMarker();
        m_selectedDrawable = nullptr;
        m_selectedHolder = nullptr;
    }
}

} // namespace DWELLIX
