// The main frame's design-file commands: new, open, save, save as, the autosave and the
// start choice.
#include <atomic>
#include <filesystem>
#include <cstdio>
#include <memory>

#include "app/frame/DwgGraphHolder.h"
#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "app/config/SystemIni.h"
#include "app/frame/UserMessageHandle.h"
#include "app/commands/ViewCommands.h"
#include "app/panels/DlgHelpModal.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgUserGuide.h"
#include "chat/codesign/NetworkControler.h"
#include "hud/boxes/DesignFile.h"
#include "hud/boxes/ModeBox.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/ShellLink.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "web/LoginValues.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"

namespace {

constexpr const char* kDesignFilter = "存档文件 (*.habi)|*.habi";
constexpr int kDialogFlags = 14; // no read-only box, confirm overwrite, keep the folder

void LogCommand(int type)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(5, -1, type, Json::Value(""));
}

// A guest of a co-design session looks at the host's design; its own was set aside when
// the session began. True on a guest, with that design (empty when none was set aside).
bool GuestsOwnDesign(std::string& design)
{
    NetworkControler* controler = NetworkControler::Instance();
    if (!controler)
        return false;
    const unsigned flags = controler->GetFlags();
    if (!(flags & NetworkControler::kInSession) || (flags & NetworkControler::kHost))
        return false;
    design = controler->SavedDesignString();
    return true;
}

} // namespace

bool CMainFrame::OnRenderThread() const
{
    return m_renderThread.IsRunning() && Platform::GetCurrentThreadId() == m_renderThread.ThreadId();
}

bool CMainFrame::SerialiseDesign(std::string& design)
{
    // The render thread owns the scene: another thread has it serialised there and waits
    // (serving its own queue, so a render thread that sends to it meanwhile goes on).
    if (m_renderThread.IsRunning() && !OnRenderThread()) {
        struct Result {
            std::atomic<bool> taken{false};
            std::atomic<bool> done{false};
            bool ok = false;
            std::string design;
        };
        auto result = std::make_shared<Result>();
        const DWORD waiter = Platform::GetCurrentThreadId();
        auto serialise = [result, waiter] {
            if (result->taken.exchange(true))
                return;
            result->ok = SaveDesignToString();
            result->design = GetDesignString();
            result->done = true;
            Platform::Wake(waiter);
        };
        if (PostRenderTask(serialise)) {
            // Normally the next frame serialises, after the commands posted before this
            // request. A render thread that is waiting for this thread inside a frame (the
            // in-view 关闭 sends the close to the frame) draws no frame until this returns,
            // but serves its own thread queue while it waits: it serialises there, once.
            // Between frames it leaves the work to the frame that follows.
            Platform::PostWork(m_renderThread.ThreadId(), [serialise] {
                if (RenderThreadInsideFrame())
                    serialise();
            });
            if (!Platform::ServingWait([&] { return result->done.load(); }, 30000)) {
                Platform::Diag("CMainFrame::SerialiseDesign() 渲染线程没有回应");
                return false;
            }
            design = result->design;
            return result->ok;
        }
        // No view to post to: the render thread is not drawing the scene.
    }
    const bool ok = SaveDesignToString();
    design = GetDesignString();
    return ok;
}

void CMainFrame::StartAutosave()
{
    if (m_autosaveStarted.exchange(true))
        return;
    // The timer belongs to the window thread.
    QMetaObject::invokeMethod(m_autosaveTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

bool CMainFrame::SaveDesignFile(const std::string& path, bool report)
{
    // Before the start choice is answered the scene is not the user's work yet: the
    // autosave of the last run stays as it is, whoever asks for it to be written.
    if (!m_autosaveStarted && path == USERINTERFACE::AutosaveFilePath()) {
        std::error_code error;
        if (std::filesystem::exists(Platform::ToFsPath(path), error)) {
            Platform::Diag("CMainFrame::SaveDesignFile() 尚未选择如何开始，不覆盖自动保存的户型");
            return false;
        }
    }
    std::string design;
    bool ok = false;
    if (path == USERINTERFACE::AutosaveFilePath() && GuestsOwnDesign(design)) {
        // The autosave is the user's own work, never the host's design on screen.
        if (design.empty())
            return false;
        ok = USERINTERFACE::WriteDesignFile(path, DesignHouseId, design);
    } else {
        ok = SerialiseDesign(design) && USERINTERFACE::WriteDesignFile(path, DesignHouseId, design);
    }
    if (ok && g_saveNoticePending) {
        g_saveNoticePending = false;
        RENDERENGINE::ShellLink().ShowNotice(2); // "导出完成!"
    }
    if (!ok) {
        g_saveNoticePending = false;
        if (report)
            ShowInViewBox("保存设计文件失败！", "提示");
    }
    return ok;
}

void CMainFrame::SetCurrentFileName(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_fileNameLock);
    m_currentFileName = path;
}

std::string CMainFrame::CurrentFileName() const
{
    std::lock_guard<std::mutex> lock(m_fileNameLock);
    return m_currentFileName;
}

void CMainFrame::OpenDesignFile(int useGiven, const std::string& givenPath,
                                const std::string& givenExtension)
{
    const std::string path = useGiven == 1 ? givenPath : std::string();
    const std::string extension = useGiven == 1 ? givenExtension : std::string();
    if (path.empty() || extension != "habi")
        return;
    // Opening a design (the start choice's 回到上次户型 among them) answers the start choice.
    StartAutosave();
    std::string design;
    switch (USERINTERFACE::ReadDesignFile(path, design)) {
    case USERINTERFACE::DesignFileRead::kMissing: return; // ignored silently
    case USERINTERFACE::DesignFileRead::kBroken:
        // Nothing changes: the design in the view, its id and the current file stay.
        Platform::Diag("CMainFrame::OpenDesignFile() 无法读入设计文件：" + path);
        ShowInViewBox(USERINTERFACE::kBrokenDesignFileText, "提示");
        return;
    case USERINTERFACE::DesignFileRead::kRead: break;
    }
    Platform::Diag("打开设计文件：" + path);
    // A plan picture belongs to the design it was traced for.
    HidePlanBackground();
    DesignHouseId = -1;
    // The render thread rebuilds the scene (and hands it to co-design partners when this
    // side holds the design right); the file becomes the current one once it has.
    // A design file just opened holds nothing unsaved; the autosave may hold work that
    // was never saved anywhere else, and stays "changed".
    const bool autosave = path == USERINTERFACE::AutosaveFilePath();
    SetDesignStringAndLoad(design, [this, path, autosave](bool loaded) {
        if (loaded && !autosave)
            g_designModified = false;
        if (loaded)
            SetCurrentFileName(path);
        else
            ShowInViewBox(USERINTERFACE::kBrokenDesignFileText, "提示");
    });
}

void CMainFrame::NewDesign()
{
    LogCommand(1);
    // So does starting anew (the start choice's 重新开始).
    StartAutosave();
    if (!HasDesignRight() || GetLightMapFlag()) {
        SetHintText("您现在无法新建户型");
        return;
    }
    m_saveMode = 1;
    if (g_designModified) {
        // The frame holds the new design until the answer (and hides the web side
        // panels); the box is the render thread's.
        Platform::SendMessage(GetSafeHwnd(), WM_APP_ASK_SAVE_THEN,
                              static_cast<WPARAM>(SaveThenStep::NewDesign), 0);
        osg::ref_ptr<USERINTERFACE::NewHX_MB> box =
            new USERINTERFACE::NewHX_MB("您是否确定要保存设计结果？", "提醒");
        return;
    }
    DesignHouseId = -1;
    SetDesignString("");
    // Nothing to lose: the view shows the new, empty design at once (as the save
    // question's 否 does); the guide's message takes the old plan drawing and scale
    // ruler away with it.
    ExecuteLoadDesign();
    Platform::SendMessage(GetSafeHwnd(), WM_APP_SHOW_USER_GUIDE, 0, 0);
}

void CMainFrame::RequestOpenDialog()
{
    DialogRequest request;
    request.requestKind = 0;
    request.answerKind = 2;
    request.openDialog = 1;
    request.dialogFlags = kDialogFlags;
    request.filter = kDesignFilter;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                          reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::ExportDesignFile()
{
    LogCommand(6);
    if (!HasDesignRight()) {
        SetHintText("您目前无法另存设计");
        return;
    }
    g_saveNoticePending = true;
    Platform::Diag("正在保存habi.save");
    DialogRequest request;
    request.requestKind = 0;
    request.answerKind = 1;
    request.openDialog = 0;
    request.defaultExt = "habi";
    request.fileName = "save";
    request.dialogFlags = kDialogFlags;
    request.filter = kDesignFilter;
    Platform::SendMessage(GetSafeHwnd(), WM_APP_RUN_MODAL_DIALOG,
                          reinterpret_cast<WPARAM>(&request), 0);
}

void CMainFrame::OnDesignFileSaveChosen(int dialogResult, const std::string& path)
{
    if (dialogResult == 1)
        SaveDesignFile(path);
    else
        g_saveNoticePending = false;
}

void CMainFrame::ImportDesignFile()
{
    LogCommand(5);
    if (!HasDesignRight() || GetLightMapFlag()) {
        SetHintText("您目前无法加载新的设计");
        return;
    }
    if (g_designModified) {
        // The save question first; the open dialog follows its answer, or the save.
        Platform::SendMessage(GetSafeHwnd(), WM_APP_ASK_SAVE_THEN,
                              static_cast<WPARAM>(SaveThenStep::OpenDialog), 0);
        PostFrameCommand(20);
        return;
    }
    RequestOpenDialog();
}

void CMainFrame::OpenAutosave()
{
    StartAutosave();
    if (!HasDesignRight() || GetLightMapFlag()) {
        SetHintText("您目前无法加载新的设计");
        return;
    }
    if (g_designModified) {
        osg::ref_ptr<USERINTERFACE::LoadFromAuto_MB> box =
            new USERINTERFACE::LoadFromAuto_MB("您是否要保存设计结果？", "提醒");
        return;
    }
    std::string design;
    switch (USERINTERFACE::ReadDesignFile(USERINTERFACE::AutosaveFilePath(), design)) {
    case USERINTERFACE::DesignFileRead::kMissing: return;
    case USERINTERFACE::DesignFileRead::kBroken:
        ShowInViewBox(USERINTERFACE::kBrokenDesignFileText, "提示");
        return;
    case USERINTERFACE::DesignFileRead::kRead: break;
    }
    DesignHouseId = -1;
    SetDesignString(design);
    // Already on the render thread: the scene is rebuilt now (the ruler, the plan
    // background and the current file stay).
    ExecuteLoadDesign([](bool loaded) {
        if (!loaded)
            ShowInViewBox(USERINTERFACE::kBrokenDesignFileText, "提示");
    });
}

void CMainFrame::OnTimer(unsigned id)
{
    if (id != 1003)
        return;
    if (!HasDesignRight() || SavingToServer)
        return;
    WriteAutosave();
    m_userLog.Send();
}

bool CMainFrame::WriteAutosave()
{
    if (!HasDesignRight() || SavingToServer)
        return false;
    return SaveDesignFile(USERINTERFACE::AutosaveFilePath(), false);
}

void CMainFrame::ShowGuideWindow()
{
    std::FILE* file = std::fopen(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()).c_str(), "rb");
    if (file) {
        std::fclose(file);
        PostFrameCommand(18); // the render thread offers to go on with the autosave
        return;
    }
    CDlgUserGuide guide(this);
    guide.RunModalAs("CDlgUserGuide");
    // No autosave to offer: the guide's answer, whatever it was, is the start choice.
    StartAutosave();
}

void CMainFrame::ShowInitDialog()
{
    if (m_loginPanel)
        m_loginPanel->ShowPanel(false, true);
    if (ShowHelp != 0) {
        // Its closing goes on to the guide window.
        CDlgHelpModal help(this);
        help.SetOpenedAtStart();
        help.DoModal();
    } else if (!m_StartedWithFile) {
        ShowGuideWindow();
    }
}


void CMainFrame::PrepareSaveQuestion(SaveThenStep step, int id)
{
    // A question left unanswered before (its box closed with the view) is superseded.
    m_afterSave = step;
    m_afterSaveId = id;
    m_afterSaveWaitsForSave = false;
    if (IsAnyWebPanelVisible())
        HideSidePanel(m_sidePanel);
}

void CMainFrame::OnSaveQuestionAnswer(int answer)
{
    if (answer == 1) {
        // The save runs through its screenshot, the login or save page and the save
        // thread; its end (WM_APP_SAVE_ENDED) decides.
        m_afterSaveWaitsForSave = m_afterSave != SaveThenStep::None;
        return;
    }
    const SaveThenStep step = m_afterSave;
    const int id = m_afterSaveId;
    m_afterSave = SaveThenStep::None;
    m_afterSaveWaitsForSave = false;
    if (answer == 0)
        RunStep(step, id);
}

void CMainFrame::OnSaveEnded(bool saved)
{
    if (!m_afterSaveWaitsForSave)
        return;
    const SaveThenStep step = m_afterSave;
    const int id = m_afterSaveId;
    m_afterSave = SaveThenStep::None;
    m_afterSaveWaitsForSave = false;
    // A save that was cancelled or failed keeps the design: what would replace it is
    // dropped.
    if (saved)
        RunStep(step, id);
    else
        Platform::Diag("设计没有保存，不替换当前设计");
}

void CMainFrame::RunStep(SaveThenStep step, int id)
{
    switch (step) {
    case SaveThenStep::None: break;
    case SaveThenStep::OpenDialog: RequestOpenDialog(); break;
    case SaveThenStep::NewDesign: {
        // The design was saved: the new, empty design follows, and the user picks how to
        // start it.
        DesignHouseId = -1;
        SetDesignStringAndLoad("");
        HidePlanBackground();
        CDlgUserGuide guide(this);
        guide.RunModalAs("CDlgUserGuide");
        break;
    }
    case SaveThenStep::SampleRoom:
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::SampleRoom), id);
        break;
    case SaveThenStep::FloorPlan:
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::FloorPlan), id);
        break;
    case SaveThenStep::StoredDesign:
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::StoredRoom), id);
        break;
    case SaveThenStep::StoredFloorPlan:
        StartServiceLoad(static_cast<int>(WebRpc::LoadKind::StoredFloorPlan), id);
        break;
    }
}
