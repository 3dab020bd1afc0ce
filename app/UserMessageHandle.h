#pragma once
// The shell's command handler: an event handler of the main view that runs on the
// render thread. It executes the command records other threads post into the view's
// event queue, and owns the keyboard shortcuts (Ctrl keys, F3, F9, Esc).
//
// Render thread only. One instance, created by the render bootstrap and held by view 0's
// handler list.
#include <functional>
#include <osgGA/GUIEventHandler>

class CUserMessageHandle : public osgGA::GUIEventHandler {
public:
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

    // What the shortcuts call on the main frame; the frame's commands register here
    // (render thread, the design's CMainFrame member functions).
    struct Commands {
        std::function<void()> newDesign, showStoreRoomPanel, saveToServer, undo, redo,
            copySelection, rotateSelection, showSelectedItemInfo, nextView, toggleFullScreen,
            exportRenderPicture, togglePhotoWalkThrough;
    };
    static Commands& ShortcutCommands();

private:
    bool HandleKey(const osgGA::GUIEventAdapter& ea);
};
