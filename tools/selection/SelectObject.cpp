// The tool's life and its event dispatch. The steps live by concern beside this file:
// picking (SelectObjectPicking), the selection's state (SelectObjectState) and the
// surface marks (SelectObjectOutlines), moving (SelectObjectMoving), doors, windows and
// wall items (SelectObjectWallItems), the keys (SelectObjectKeys) and the menus
// (SelectObjectMenus).
#include "tools/selection/SelectObject.h"

#include "scene/links/InViewLink.h"
#include "tools/selection/SelectObjectSupport.h"
#include "tools/walls/WallIntersection.h"

namespace DWELLIX {

SelectObject::SelectObject() : m_wallIntersection(new CWallIntersection)
{
    CreateOutlineDrawables();
}

SelectObject::~SelectObject()
{
    if (m_marksGeode)
        for (unsigned i = m_marksGeode->getNumParents(); i-- > 0;)
            m_marksGeode->getParent(i)->removeChild(m_marksGeode.get());
}

bool SelectObject::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // A key taken by an earlier handler still reaches the key table (the view's own
    // handlers mark the keys they see), except while an in-view box is open: the box
    // has every key, and Delete or an arrow typed into it must not reach the selection
    // behind it.
    if (ea.getHandled() &&
        (ea.getEventType() != E::KEYDOWN || RENDERENGINE::InViewLink().IsModal()))
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    PruneSelection();
    const int viewMode = ViewMode();
    switch (ea.getEventType()) {
    case E::PUSH: return OnPress(ea, viewMode);
    case E::RELEASE: return OnRelease(ea);
    case E::DRAG: return OnDrag(ea, viewMode);
    case E::KEYDOWN: return OnKey(ea.getKey());
    default: return false;
    }
}

bool SelectObject::OnRelease(const osgGA::GUIEventAdapter& ea)
{
    const float x = ea.getX(), y = ea.getY();
    if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        OnRightRelease(x, y);
        return false;
    }
    if (ea.getButton() != E::LEFT_MOUSE_BUTTON || !m_leftPressed)
        return false;
    SetToolCursor(kCursorArrow);
    m_leftPressed = false;
    if (m_dragMode == 0)
        return OnClick(x, y, (ea.getModKeyMask() & E::MODKEY_CTRL) != 0);
    if (m_dragMode >= 1 && m_dragMode <= 5)
        return EndDrag(x, y);
    m_dragMode = 0;
    m_dragStartPending = true;
    return false;
}

} // namespace DWELLIX
