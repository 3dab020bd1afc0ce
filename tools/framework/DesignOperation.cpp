/*
 * Gives the tools their shared event check, the grab cursor and the way back to the selection
 * tool. A derived handle calls the base one first and stops on false. Cursor state is read
 * directly from the cursor set, but changed only by a message to the host window.
 */
#include "tools/framework/DesignOperation.h"

#include "platform/Window.h"
#include "scene/records/DesignState.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"

namespace DWELLIX {

void SetToolCursor(int index)
{
    CCursorManager* cursors = CCursorManager::Instance();
    if (!cursors)
        return;
    // Blocking: the cursor shows before the tool goes on; the render thread keeps serving
    // its own queue while the window thread handles it.
    Platform::SendMessage(cursors->HostWindow(), WM_APP_SET_CURSOR,
                          reinterpret_cast<WPARAM>(cursors->Get(index)), 0);
}

bool IsToolCursorShown(int index)
{
    CCursorManager* cursors = CCursorManager::Instance();
    if (!cursors)
        return false;
    // An empty slot gives null, and the current cursor is null until the first change; without
    // this test the two would compare equal and count as shown.
    HCURSOR cursor = cursors->Get(index);
    return cursor && cursors->GetCurrent() == cursor;
}

bool DesignOperation::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    if (!manager || !manager->GetRenderer())
        return false;
    if (!HasDesignRight() || GetLightMapFlag())
        return false;
    constexpr int kLeft = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
    // Both fields are needed: a drag carries no button of its own, only the mask of those held,
    // while a release names its button, which has already left the mask.
    const bool leftOnly = ea.getButton() == kLeft || ea.getButtonMask() == kLeft;
    const auto type = ea.getEventType();
    if ((type == osgGA::GUIEventAdapter::PUSH || type == osgGA::GUIEventAdapter::DRAG) &&
        leftOnly) {
        // A tool's own cursor, such as the wall one, stays as it is. After the first switch the
        // test fails, so further drag events send no more blocking messages.
        if (IsToolCursorShown(kCursorHand))
            SetToolCursor(kCursorHandPressed);
    } else if (type == osgGA::GUIEventAdapter::RELEASE && leftOnly) {
        if (IsToolCursorShown(kCursorHandPressed))
            SetToolCursor(kCursorHand);
    }
    return true;
}

bool DesignOperation::IsEscapeKeyDown(const osgGA::GUIEventAdapter& ea)
{
    return ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN &&
           ea.getKey() == osgGA::GUIEventAdapter::KEY_Escape;
}

void DesignOperation::ReturnToSelection()
{
    // Sent here because SetCurrentOperation chooses no cursor for the selection tool.
    SetToolCursor(kCursorArrow);
    if (DesignOperationManager* manager = DesignOperationManager::Instance())
        manager->SetCurrentOperation(SelectObject::Instance());
}

} // namespace DWELLIX
