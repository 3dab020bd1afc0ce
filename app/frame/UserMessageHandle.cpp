/*
 * Runs, on the render thread, the command records other threads post into the view's event queue,
 * and turns key presses into shortcut calls. PostFrameCommand wraps a bare code in a CComPara;
 * handle takes the record back out of the user event and switches on its code, acting on the scene
 * and the in-view interface directly or calling a function from FrameCallbacks. Key presses go to
 * HandleKey, which calls through ShortcutCommands. Both tables start empty and an unset entry is
 * skipped, so the handler may be installed before anything is registered.
 */
#include "app/frame/UserMessageHandle.h"

#include "app/frame/RenderBootstrap.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/view/SceneRenderer.h"
#include "scene/records/SceneUpdater.h"
#include "web/UserLog.h"
#include "hud/boxes/ModeBox.h"
#include "hud/manager/Compass.h"
#include "scene/links/CoDesignLink.h"
#include "platform/Diagnostics.h"
#include "scene/objects/Surface.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/surfaces/ModifySurface.h"

namespace {

// Calling an empty std::function throws std::bad_function_call, so the test is what makes an
// unregistered command do nothing.
void Run(const std::function<void()>& command)
{
    if (command)
        command();
}

void ResizeInterface()
{
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        compass->ResizeToRenderWindow();
}

// Code 11: a dialog's answer goes to the command that asked for it.
void RunDialogAnswer(const DialogRequest& dialog)
{
    const CUserMessageHandle::FrameCalls& frame = CUserMessageHandle::FrameCallbacks();
    // Kinds 1 to 7 pass the dialog's result on unchecked, so each callback must tell a cancelled
    // dialog from a confirmed one itself.
    switch (dialog.answerKind) {
    case 1:
        if (frame.designFileSaveChosen)
            frame.designFileSaveChosen(dialog.dialogResult, dialog.resultPath);
        break;
    case 2:
        if (frame.openDesignFile)
            frame.openDesignFile(dialog.dialogResult, dialog.resultPath, dialog.resultExt);
        break;
    case 3:
        if (frame.importPlanFile)
            frame.importPlanFile(dialog.dialogResult, dialog.resultPath, dialog.resultExt);
        break;
    case 4:
        if (frame.planeDrawingChosen)
            frame.planeDrawingChosen(dialog.dialogResult, dialog.scale, dialog.resultPath);
        break;
    case 5:
        if (frame.lightDrawingChosen)
            frame.lightDrawingChosen(dialog.dialogResult, dialog.scale, dialog.resultPath);
        break;
    case 6:
        if (frame.floorDrawingChosen)
            frame.floorDrawingChosen(dialog.dialogResult, dialog.scale, dialog.resultPath);
        break;
    case 7:
        if (frame.renderPictureChosen)
            frame.renderPictureChosen(dialog.dialogResult, dialog.scale, dialog.option,
                                      dialog.resultPath);
        break;
    case 8:
        // The colour goes to the tool that is current when the answer is executed, not when the
        // dialog was opened; if that is no longer a CModifySurface, the cast gives null and the
        // colour is dropped.
        if (auto* tools = DWELLIX::DesignOperationManager::Instance())
            if (auto* tool = dynamic_cast<DWELLIX::CModifySurface*>(tools->GetCurrentOperation()))
                tool->ApplyChosenColor(dialog.dialogResult, dialog.color);
        break;
    case 9:
        if (dialog.dialogResult == 1)
            if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
                renderer->GetViewLink().SetBackgroundColor(RENDERENGINE::IntToColor(dialog.color));
        break;
    default: break; // the plan import's answer comes with its command
    }
}

// Code 10: the exit question, once; during a co-design session only a notice.
void AskBeforeExit()
{
    // Returns before ExitBoxShown is set, so the question can still be asked once the session is
    // over.
    if (RENDERENGINE::CoDesignLink().GetFlags() & RENDERENGINE::kCoDesignSession) {
        USERINTERFACE::ShowAFX_MB("请先关闭交互设计窗口！", "提示");
        return;
    }
    // The interface is tested before the flag is set; otherwise a request arriving without a
    // compass would use up the one question and show nothing.
    if (USERINTERFACE::ExitBoxShown || !USERINTERFACE::CCompass::Instance())
        return;
    USERINTERFACE::ExitBoxShown = true;
    osg::ref_ptr<USERINTERFACE::Close_MB> box =
        new USERINTERFACE::Close_MB("您是否需要保存设计结果？", "提醒");
}

void LogShortcut(int type)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(4, -1, type, Json::Value(""));
}

} // namespace

// All fields but the code keep their defaults, so this suits codes whose case reads nothing else,
// such as 10 or 14, and not 1 or 11, which need their data.
bool PostFrameCommand(int code)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = code;
    return PostCommand(record);
}

// Built on first use, so registration does not depend on the order in which static objects are
// initialised. The members have no lock of their own.
CUserMessageHandle::Commands& CUserMessageHandle::ShortcutCommands()
{
    static Commands commands;
    return commands;
}

CUserMessageHandle::FrameCalls& CUserMessageHandle::FrameCallbacks()
{
    static FrameCalls calls;
    return calls;
}

bool CUserMessageHandle::HandleKey(const osgGA::GUIEventAdapter& ea)
{
    using E = osgGA::GUIEventAdapter;
    // An open in-view box answers its own keys (Return, Escape); no shortcut acts behind
    // it.
    if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
        if (compass->GetModalBox() || compass->IsModal())
            return false;
    Commands& c = ShortcutCommands();
    // With Ctrl held the function always returns inside this block, so Ctrl+F3, Ctrl+F9 and
    // Ctrl+Esc never reach the switch below.
    if (ea.getModKeyMask() & (E::MODKEY_LEFT_CTRL | E::MODKEY_RIGHT_CTRL)) {
        struct Shortcut {
            int key; // the control character: 1 for A to 26 for Z
            int logType;
            // Names a member of Commands instead of holding a copy of the function: the table is
            // built once, yet each key press calls whatever is registered at that moment.
            std::function<void()> Commands::*command;
        };
        // For example, Ctrl+S arrives as 83 - 64 = 19, matches the third row, logs type 3 and
        // calls saveToServer.
        static const Shortcut table[] = {
            {'N' - 64, 1, &Commands::newDesign},
            {'O' - 64, 2, &Commands::showStoreRoomPanel},
            {'S' - 64, 3, &Commands::saveToServer},
            {'Z' - 64, 4, &Commands::undo},
            {'Y' - 64, 5, &Commands::redo},
            {'C' - 64, 6, &Commands::copySelection},
            {'R' - 64, 7, &Commands::rotateSelection},
            {'I' - 64, 9, &Commands::showSelectedItemInfo},
            {'Q' - 64, 10, &Commands::nextView},
        };
        for (const Shortcut& s : table) {
            if (ea.getKey() == s.key) {
                // Logged before the call, so the record is made even when no command is
                // registered.
                LogShortcut(s.logType);
                Run(c.*s.command);
                return true;
            }
        }
        return ea.getKey() == 'A' - 64 || ea.getKey() == 'B' - 64; // consumed, nothing else
    }
    // F3 and F9 count as consumed even with nothing registered and, unlike the Ctrl shortcuts, are
    // not logged.
    switch (ea.getKey()) {
    case E::KEY_F3: Run(c.toggleFullScreen); return true;
    case E::KEY_F9: Run(c.exportRenderPicture); return true;
    case E::KEY_Escape:
        if (!GetLightMapFlag())
            return false; // the current design tool handles Esc
        Run(c.togglePhotoWalkThrough);
        return true;
    default: return false;
    }
}

bool CUserMessageHandle::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&)
{
    using E = osgGA::GUIEventAdapter;
    if (ea.getEventType() == E::KEYDOWN)
        return HandleKey(ea);
    if (ea.getEventType() != E::USER)
        return false;
    // A user event without data gives null here too. The event owns the record, so the pointer
    // must not be kept after this call.
    const auto* record = dynamic_cast<const CComPara*>(ea.getUserData());
    if (!record)
        return false; // user data of another kind changes nothing
    switch (record->code) {
    case 1: ExecuteAddSceneObject(record->objInfo); break;
    case 2: ExecuteRemoveSceneObject(record->objInfo); break;
    case 3: ExecuteModifySceneObject(record->objInfo, record->modifyType); break;
    case 4: ExecuteLoadDesignCommand(*record); break;
    case 6: ExecuteDownloadFinished(*record); break;
    // Flags of 3 update the light maps and then the reflection; before the view is ready the
    // record is dropped, as the false result is ignored.
    case 7: NotifySceneChanged(record->flags); break;
    case 8:
        // The same pair of steps, in the same order, as RenderThreadProc takes after a size
        // change: first the view in its current mode, then the interface.
        if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
            renderer->SetViewMode(renderer->GetViewMode(), false);
        ResizeInterface();
        break;
    case 9:
        // The only place the render thread waits for the window thread; the frame's
        // handler returns without waiting for this thread.
        Run(FrameCallbacks().exit);
        break;
    case 10: AskBeforeExit(); break;
    case 11: RunDialogAnswer(record->dialog); break;
    case 12:
        // Without an interface the autosave is not written either, since no box could offer it.
        if (USERINTERFACE::CCompass::Instance()) {
            // The box offers only the autosave or a new design: the autosave is brought up
            // to the design in the view first, so that 回到上次户型 keeps it as it is now
            // and not as the last minute's tick wrote it. Render thread: the scene is
            // serialised here, between frames.
            Run(FrameCallbacks().writeAutosave);
            osg::ref_ptr<USERINTERFACE::LOGIN_MB> box =
                new USERINTERFACE::LOGIN_MB("请确定登录方式!!", "登录提示");
        }
        break;
    case 13:
        // Tested here because Run takes only functions without arguments.
        if (const auto& drop = FrameCallbacks().dropCatalogueItem)
            drop(record->dropText, record->dropX, record->dropY);
        break;
    case 14: ResizeInterface(); break;
    case 16:
    case 17:
        if (USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance())
            compass->SetHidePageBoxVisible(record->code == 16);
        break;
    case 18:
        if (USERINTERFACE::CCompass::Instance()) {
            USERINTERFACE::AutosaveBoxShown = true;
            osg::ref_ptr<USERINTERFACE::LOGIN_MB> box = new USERINTERFACE::LOGIN_MB(
                "我们自动保存了您上次操作的户型，您可以选择：", "自动保存");
            // The callback gets a bare pointer and the local reference ends with this block, so a
            // callback that keeps the box needs its own reference.
            if (const auto& keep = FrameCallbacks().setAutosaveBox)
                keep(box.get());
        }
        break;
    case 15: Run(FrameCallbacks().saveDesignHouse); break;
    case 20:
        // Asks the same question as code 10, but without the co-design and already-shown tests.
        if (USERINTERFACE::CCompass::Instance()) {
            osg::ref_ptr<USERINTERFACE::SaveDesign_MB> box =
                new USERINTERFACE::SaveDesign_MB("您是否需要保存设计结果？", "提醒");
        }
        break;
    case 21: Run(FrameCallbacks().captureDesignScreenshot); break;
    case kRunTaskCode:
        // Runs to its end inside event handling, so a long task holds up the frame and the records
        // behind it.
        if (record->task)
            record->task();
        break;
    default: break; // codes without a handler yet, and 5, 19 and above 21, are dropped
    }
    return false; // later handlers still see the event
}
