#pragma once
// The base of every design tool: an event handler of the 3D view's main view that the
// tool manager puts last in view 0's handler list while the tool is current.
//
// Render thread only: the viewer's event traversal calls handle, the shell's command
// records call Reset/Execute/Cancel/OnKey inside frames. Tools are reference counted
// (osg::Referenced through osgGA::GUIEventHandler); DesignOperationManager holds one
// osg::ref_ptr to each for its whole life, view 0's handler list one more to the current
// tool.
//
// How a tool's own handle is written:
//     bool CFoo::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
//     {
//         if (ea.getHandled())   // an earlier handler took it: answer true, do nothing
//             return true;
//         if (!DesignOperation::handle(ea, aa))   // preconditions of all tools
//             return false;
//         if (IsEscapeKeyDown(ea)) {   // every tool but the selection tool
//             Cancel();
//             return true;
//         }
//         ...   // true only for what the tool consumed
//     }
#include <osgGA/GUIEventAdapter>
#include <osgGA/GUIEventHandler>

#include "scene/view/ManipulatorInterface.h"

namespace DWELLIX {

// Cursors of the 3D view by their slot in the cursor set (CCursorManager).
enum CursorIndex {
    kCursorHand = 0,
    kCursorDrawWall = 1,
    kCursorDrawFloor = 2,
    kCursorCutWall = 3,
    kCursorMakeHole = 4,
    kCursorArrow = 5,
    kCursorCopy = 6,
    kCursorCurrent = 7,  // the cursor now shown (read it, never send it)
    kCursorPrevious = 8, // the cursor shown before the last change
    kCursorHandPressed = 9,
    kCursorRightUp = 10,
    kCursorLeftUp = 11,
    kCursorLeftRight = 12,
    kCursorUpDown = 13,
};

// Render thread: asks the window thread to show cursor `index` (one of the slots above
// except 7 and 8) on the 3D view and waits until it has (a blocking WM_APP_SET_CURSOR to
// the window that hosts the view). Nothing while there is no cursor set.
void SetToolCursor(int index);
// True when the cursor now shown is the one of slot `index`; false without a cursor set.
bool IsToolCursorShown(int index);

class DesignOperation : public osgGA::GUIEventHandler, public ManipulatorInterface {
public:
    DesignOperation() = default;

    // The preconditions shared by all tools, then the grab cursor: false (ignore the
    // event) while the manager or its renderer does not exist, while editing is not
    // allowed or during the photo-level walk-through. A left press or drag while the hand
    // cursor shows switches to the pressed hand, a left release while the pressed hand
    // shows back to the hand. True otherwise: the base never consumes an event itself.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using osgGA::GUIEventHandler::handle;

    // Back to the idle state: called by SetCurrentOperation on the tool being left (also
    // when it is made current again) and by most tools' Cancel.
    virtual void Reset() = 0;
    // Completes the pending operation (the tool itself, the confirm button).
    virtual void Execute() = 0;
    // Abandons the operation (Esc, the cancel button, CancelCurrentOperation).
    virtual void Cancel() = 0;

    // The shell's delete command passes 65535 here. No tool but the selection tool
    // takes keys this way.
    bool OnKey(int /*key*/) override { return false; }

protected:
    ~DesignOperation() override = default;

    // A key-down of Esc (65307).
    static bool IsEscapeKeyDown(const osgGA::GUIEventAdapter& ea);
    // The shared Cancel of the placement, room, cutting and material tools (and the end
    // of the wall tool's): the arrow cursor, then the selection tool becomes current,
    // which resets this tool first.
    static void ReturnToSelection();
};

} // namespace DWELLIX
