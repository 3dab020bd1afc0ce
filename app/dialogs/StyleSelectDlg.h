#pragma once
// The room-style dialog: records the finish of one room and copies it onto another,
// applies one of three preset styles ("style_1" to "style_3"), or clears rooms.
//
// Window thread: DoModal runs the dialog through the platform's modal entry point (tests
// answer it with the button id as the code and the chosen list entry as the text). The
// work on the scene is the room-style engine's and belongs to the render thread: every
// button hands its engine calls to the render thread and waits for them, serving its own
// queue meanwhile, so post WM_APP_SET_STYLE to the frame rather than sending it from the
// render thread. Each button's changes become one undo step.
//
// Made once with the frame; the three engines keep their state between runs, so a style
// recorded in one run can be copied in a later one. The target room is watched, not
// owned: a room that has left the scene by the time the work runs is left alone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <osg/observer_ptr>

#include "scene/rooms/Floor.h"
#include "tools/styles/RoomStyle.h"

class StyleSelectDlg {
public:
    // Button and list ids of the dialog's template.
    static constexpr int kOk = 1, kCancel = 2, kRecordStyle = 1224, kCopyStyle = 1225,
                         kStyleList = 1226, kClearRoom = 1228, kClearOtherRooms = 1229;

    StyleSelectDlg();

    // Runs the dialog for m_TargetRoom; answers the button that ended it.
    int DoModal();

    // The dialog's steps, also called by DoModal for the button that ended it.
    void OnInitDialog();
    void OnSelChange(const std::string& entry);
    void OnRecordStyle();
    void OnCopyStyle();
    void OnOK();
    void OnClearRoom();
    void OnClearOtherRooms();

    // How the engine calls reach the render thread: runs the work there and returns
    // once it has run (false when it could not be run). The default posts it as a render
    // task and waits; without a 3D view (no render thread) the work runs at once.
    using RenderRunner = std::function<bool(std::function<void()>)>;
    static void SetRenderRunner(RenderRunner runner);

    osg::observer_ptr<RENDERENGINE::CFloor> m_TargetRoom;
    std::vector<std::string> entries; // the list box
    std::string selectedEntry;
    int preset = 0; // 0 none, 1 to 3
    bool styleRecorded = false;
    std::unique_ptr<CRoomStyle> recorder, applier, cleaner;

private:
    // Runs `work` with the target room on the render thread as one undo step of `engine`.
    void RunOnRoom(CRoomStyle& engine, std::function<void(RENDERENGINE::CFloor*)> work);
};

// The frame's WM_APP_SET_STYLE handler: the frame's one dialog for `room`, run modally.
void SetRoomStyle(RENDERENGINE::CFloor* room);
