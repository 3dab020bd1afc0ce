#pragma once
// The shell's command handler: an event handler of the main view that runs on the
// render thread. It executes the command records other threads post into the view's
// event queue, and owns the keyboard shortcuts (Ctrl keys, F3, F9, Esc).
//
// Render thread only. One instance, created by the render bootstrap and held by view 0's
// handler list.
#include <functional>
#include <osgGA/GUIEventHandler>
#include <string>

namespace osgWidget {
class Box;
}

// Any thread: posts a command record carrying only `code` to this handler; false when
// there is no view to post to yet.
bool PostFrameCommand(int code);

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

    // What the command records call on the main frame: the answers of its dialogs (code
    // 11, answer kinds 1 to 7), the exit (9, sent to the frame's window), the catalogue
    // drop (13), the autosave written before the login box (12), the save to the service (15), the start choice box (18) and the
    // screenshot before the save (21). The frame registers them with the shortcuts and
    // clears both after the render thread has ended; unregistered, a record does nothing.
    struct FrameCalls {
        std::function<void(int result, const std::string& path)> designFileSaveChosen;
        std::function<void(int useGiven, const std::string& path, const std::string& ext)>
            openDesignFile, importPlanFile;
        std::function<void(int result, float scale, const std::string& path)>
            planeDrawingChosen, lightDrawingChosen, floorDrawingChosen;
        std::function<void(int result, float scale, int option, const std::string& path)>
            renderPictureChosen;
        std::function<void()> exit, saveDesignHouse, captureDesignScreenshot, writeAutosave;
        std::function<void(const std::string& text, int x, int y)> dropCatalogueItem;
        std::function<void(osgWidget::Box* box)> setAutosaveBox;
    };
    static FrameCalls& FrameCallbacks();

private:
    bool HandleKey(const osgGA::GUIEventAdapter& ea);
};
