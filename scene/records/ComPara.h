#pragma once
// The command record by which any thread asks the render thread to act, and its
// posting procedure.
//
// A record travels as the user data of a user event in the event queue of the 3D view's
// graphics window; the shell's command handler runs it on the render thread in a later
// frame, in the order the events entered the queue. The record is reference counted
// (thread-safe count): the sender builds it whole, posts it and keeps no reference; the
// queued event holds it until the queue has delivered and dropped the event.
#include <osg/GraphicsContext>
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <functional>
#include <optional>
#include <string>

#include "platform/WinTypes.h"
#include "scene/records/ObjInfo.h"

// Request and answer of a modal dialog that the window thread runs for the render
// thread. A plain value, copied into the command record and into the dialog runner.
// Texts are GBK.
struct DialogRequest {
    // 0 file dialog, 1 colour dialog, 2 image-save dialog, 3 save-design page, 4 login
    // page, 5 save to the service, 7 save as a new design, 10 registration page.
    int requestKind = 0;
    // What the render thread does with the answer (command code 11), 1 to 9.
    int answerKind = 0;
    int openDialog = 1; // file dialog: 1 open, 0 save
    std::string defaultExt;
    std::string fileName;
    // File dialog flags (6: no read-only box, confirm overwrite); added to the
    // image-save dialog's own flags.
    int dialogFlags = 6;
    std::string filter;          // description and pattern pairs
    HWND parentWindow = nullptr; // owner of the file and colour dialogs
    int structSize = 0;          // file dialog structure size; 0 the default
    int color = 0;               // colour dialog: initial in, chosen out (0x00BBGGRR)
    int colorFlags = 0;
    int dialogResult = 0; // 1 OK, 2 Cancel
    std::string resultPath;
    std::string resultExt; // without the dot
    int option = 0;        // image-save dialog: day/night; otherwise passed through
    std::string imageFileName;
    float scale = 1.0f; // image-save dialog: scale; otherwise passed through
};

// A code of the program's own, beside the design's numbered commands: the command
// handler runs the record's task.
constexpr int kRunTaskCode = 1000;

class CComPara : public osg::Referenced {
public:
    // Code 0, the ints 0, flags 3, the texts empty, the records at their defaults.
    CComPara() = default;
    CComPara(const CComPara&) = delete;
    CComPara& operator=(const CComPara&) = delete;

    ObjInfo objInfo;    // codes 1, 2, 3: the record to add, remove or modify
    int modifyType = 0; // code 3: 0 name, 1 kind, 2 transform, 3 parts
    int fileId = 0;     // code 6: id of the model or texture file that arrived
    // Code 6: the object, face or strip waiting for that file, not owned; reads as null
    // once it was freed, so a record for a removed object touches nothing.
    osg::observer_ptr<osg::Referenced> waitingObject;
    int flags = 3;        // code 7: scene-change bits, 1 light maps, 2 floor reflection
    int code = 0;         // the command code
    DialogRequest dialog; // code 11
    std::string text;     // code 6: the design time the download belongs to
    std::string dropText; // code 13: text dropped onto the 3D view
    int dropX = 0;        // code 13: drop point in the frame's client coordinates
    int dropY = 0;
    // Code 4: told whether the load rebuilt the scene (see ExecuteLoadDesign).
    std::function<void(bool)> loadDone;
    // Code 4: the design string to load, put in place when the record runs; without it
    // the record loads the current design string.
    std::optional<std::string> loadText;
    // kRunTaskCode: work that must run on the render thread (a change of the in-view
    // widgets asked for from the window thread, say).
    std::function<void()> task;

protected:
    ~CComPara() override = default;
};

// Posts `record` (not null) to the render thread, from any thread: takes the renderer
// (RENDERENGINE::CSceneRenderer::Instance()), the graphics context of its view link and
// that as the 3D view's graphics window, then queues the record there. Answers false,
// and drops the record without a message, when any of them is missing (early start-up,
// late shut-down).
bool PostCommand(osg::ref_ptr<CComPara> record);
// Posts `task` with kRunTaskCode; the render thread runs it inside a later frame's event
// handling, between the handlers. False, the task dropped, as for PostCommand.
bool PostRenderTask(std::function<void()> task);

// While a hook is set, PostCommand hands every record to it instead (and answers what it
// answers): the scene model's tests run the records themselves, without a 3D view. Set
// and cleared only while no other thread posts.
using PostCommandHook = std::function<bool(osg::ref_ptr<CComPara>)>;
void SetPostCommandHook(PostCommandHook hook);

// The last step of PostCommand: queues `record` (not null) as a user event in the event
// queue of `context` when it is the 3D view's graphics window
// (Platform::CGraphicsWindowQt); false otherwise. Any thread.
bool PostCommandToWindow(osg::GraphicsContext* context, osg::ref_ptr<CComPara> record);
