#include "app/frame/MainFrame.h"
#include "app/links/ChatServices.h"
#include "chat/windows/ImDlg.h"

#include <algorithm>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/frame/DwgGraphHolder.h"
#include "app/panels/DlgCalculateAll.h"
#include "app/panels/DlgDecoratedHouse.h"
#include "app/panels/DlgFurnInfo.h"
#include "app/panels/DlgHelpModal.h"
#include "app/panels/DlgHelp.h"
#include "app/panels/DlgManufacture.h"
#include "app/panels/DlgNakedHouse.h"
#include "app/panels/DlgStoreRoom.h"
#include "app/panels/DlgUser.h"
#include "app/panels/DlgUserGuide.h"
#include "app/frame/DropTarget.h"
#include "app/commands/ExportCommands.h"
#include "app/dialogs/GetNameDlg.h"
#include "app/dialogs/StyleSelectDlg.h"
#include "web/NavigateRequest.h"
#include "app/panels/WebPanel.h"
#include "web/ServiceSettings.h"
#include "app/dialogs/ModeLessDlg.h"
#include "hud/boxes/DesignFile.h"
#include "hud/boxes/ModeBox.h"
#include "hud/manager/Compass.h"
#include "app/frame/RenderBootstrap.h"
#include "app/config/UiConfig.h"
#include "app/config/UserConfig.h"
#include "app/frame/UserMessageHandle.h"
#include "app/frame/ViewKeyboardFocus.h"
#include "app/commands/ViewCommands.h"
#include "platform/CriticalSection.h"
#include "platform/Diagnostics.h"
#include "platform/AppDir.h"
#include "platform/GLSurface.h"
#include "platform/ShellExecute.h"
#include "platform/MessageQueue.h"
#include "platform/QtEventBridge.h"
#include "platform/Text.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/CursorManager.h"
#include "web/LoginValues.h"
#include "scene/records/RollBackList.h"
#include "scene/records/ComPara.h"
#include "web/PageAddresses.h"
#include "web/UserLog.h"

#include <cstdio>

namespace {

// Posted to the frame itself when the render thread has ended (or the exit message has
// run): the frame then joins the thread and goes. Private to this window.
constexpr UINT WM_APP_RENDER_THREAD_ENDED = WM_APP + 0x101;
// Posted by the render thread once its first frame is drawn.
constexpr UINT WM_APP_FIRST_FRAME_DRAWN = WM_APP + 0x102;
// Half the size of the space an in-view message box takes around the view's middle (a
// box is at least 200 wide; a long text makes it wider).
constexpr int kInViewBoxHalfWidth = 180;
constexpr int kInViewBoxHalfHeight = 80;

} // namespace

CMainFrame::CMainFrame()
{
    SuppressLayout = false; // set again when this frame starts closing
    m_userLog.SetLoginTime();
    const WindowTexts texts = ReadWindowTexts();
    m_title = texts.title;
    m_about = texts.about;
    setWindowTitle(Platform::ToQString(m_title));

    Create(kMainFrameClass);
    // A second start hands over its path or asks for the frame; ShowWindow asks through
    // WM_SYSCOMMAND. Nothing else may come from other processes.
    Platform::PublishWindow(GetSafeHwnd(), {WM_COPYDATA, WM_APP_SHOW_NOTICE, WM_SYSCOMMAND});
    // Chat logs in after each web login (WM_APP_CONTACTS_NOTIFY); the contact-list
    // window's close button hides it as the frame's chat toggle does.
    ChatWindowHooks chatHooks;
    chatHooks.webLoggedIn = [this] { return WebUserLoggedIn(); };
    chatHooks.toggle = [this] { ToggleChatWindow(); };
    chatHooks.freeArea = [this] { return ChatWindowArea(); };
    StartChat(this, chatHooks);

    m_view = new Platform::CGLSurface;
    QWidget* container = QWidget::createWindowContainer(m_view, this);
    container->setFocusPolicy(Qt::StrongFocus);
    setCentralWidget(container);
    // The keys go to the view also after a click that left the focus with the frame.
    new CViewKeyboardFocus(container, m_view);
    // Catalogue items dragged from the web pages are dropped on the view's host.
    (new CDropTarget(this))->Register(container, m_view);
    m_cursors = std::make_unique<CCursorManager>(GetSafeHwnd(), m_view);
    // The whole screen from its top left, also where no window manager maximises it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    else
        resize(1024, 768);

    CUserMessageHandle::ShortcutCommands().toggleFullScreen = [this] { ToggleFullScreen(); };
    CUserMessageHandle::ShortcutCommands().newDesign = [this] { NewDesign(); };
    CUserMessageHandle::ShortcutCommands().saveToServer = [this] { SaveToServer(); };
    // Render thread, from the key handler.
    CUserMessageHandle::Commands& shortcuts = CUserMessageHandle::ShortcutCommands();
    shortcuts.undo = [this] { Undo(); };
    shortcuts.redo = [this] { Redo(); };
    shortcuts.copySelection = [this] { CopySelection(); };
    shortcuts.rotateSelection = [this] { RotateSelection(); };
    shortcuts.showSelectedItemInfo = [this] { ShowSelectedItemInfo(); };
    shortcuts.nextView = [this] { NextView(); };
    shortcuts.showStoreRoomPanel = [this] { ShowStoreRoomPanel(); };
    shortcuts.exportRenderPicture = [this] { ExportRenderPicture(); };
    shortcuts.togglePhotoWalkThrough = [this] { TogglePhotoWalkThrough(); };
    // Render thread, from the command records.
    CUserMessageHandle::FrameCalls& calls = CUserMessageHandle::FrameCallbacks();
    calls.designFileSaveChosen = [this](int result, const std::string& path) {
        OnDesignFileSaveChosen(result, path);
    };
    calls.openDesignFile = [this](int useGiven, const std::string& path, const std::string& ext) {
        OpenDesignFile(useGiven, path, ext);
    };
    calls.importPlanFile = [this](int result, const std::string& path, const std::string& ext) {
        ImportPlanFile(result, path, ext);
    };
    calls.planeDrawingChosen = [this](int result, float scale, const std::string& path) {
        OnPlaneDrawingChosen(result, scale, path);
    };
    calls.lightDrawingChosen = [this](int result, float scale, const std::string& path) {
        OnLightDrawingChosen(result, scale, path);
    };
    calls.floorDrawingChosen = [this](int result, float scale, const std::string& path) {
        OnFloorDrawingChosen(result, scale, path);
    };
    calls.renderPictureChosen = [this](int result, float scale, int option,
                                       const std::string& path) {
        OnRenderPictureChosen(result, scale, option, path);
    };
    calls.exit = [this] { Platform::SendMessage(GetSafeHwnd(), WM_APP_EXIT, 0, 0); };
    calls.saveDesignHouse = [this] { SaveDesignHouse(); };
    calls.captureDesignScreenshot = [this] { CaptureDesignScreenshot(); };
    calls.writeAutosave = [this] { WriteAutosave(); };
    calls.dropCatalogueItem = [this](const std::string& text, int x, int y) {
        DropCatalogueItem(text, x, y);
    };
    calls.setAutosaveBox = [this](osgWidget::Box* box) { SetAutosaveBox(box); };
    // Window thread: the start-up help, closed, goes on to the guide window.
    CDlgHelpModal::GuideWindow() = [this] {
        activateWindow();
        // Started with a design file: that file is the start choice, not the guide (nor
        // the autosave's offer).
        if (!m_StartedWithFile)
            ShowGuideWindow();
    };
    CreatePanels();
    RegisterFrameCommands();
    RegisterViewCommands();
    RegisterExportServices();
    StartRenderEngine(m_view);
    // The in-view interface takes the 3D window's size in the render thread's first
    // frame (its widgets belong to that thread).
    PostFrameCommand(14);
    m_renderThread.Start([hwnd = GetSafeHwnd()] {
        RenderThreadProc([hwnd] { Platform::PostMessage(hwnd, WM_APP_FIRST_FRAME_DRAWN, 0, 0); });
        Platform::PostMessage(hwnd, WM_APP_RENDER_THREAD_ENDED, 0, 0);
    });
    // The design is written to autosave.habi every minute, but only once the start choice
    // is answered (StartAutosave): until then the scene is still empty and the autosave on
    // the disk may be the design the start choice offers back.
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setInterval(60000);
    QObject::connect(m_autosaveTimer, &QTimer::timeout, this, [this] { OnTimer(1003); });
    // The updater looks for a newer installer in the background; when it is missing
    // nothing is said.
    Platform::ShellExecute(Platform::AppDir() + "Updater", {"/silent"});
}

CMainFrame::~CMainFrame()
{
    // FinishShutdown has joined the render thread; only then may the locks and the view
    // go, since the render thread uses both until its last frame.
    CDlgHelpModal::GuideWindow() = nullptr; // it calls into this frame
    Destroy();
}

void CMainFrame::SetHintText(const std::string& text)
{
    Platform::CriticalSectionLock lock(HintLock);
    HintText = text.empty() ? GetUserName() + "，欢迎使用Habiro！" : text;
}

void CMainFrame::ToggleFullScreen()
{
    // The window belongs to the window thread: hand the change over and wait for it
    // (the window thread never waits for this thread while it handles it).
    Platform::CallOnThread(Platform::GuiThreadId(), [this] {
        if (!m_IsFullScreen) {
            m_windowedGeometry = geometry();
            showFullScreen();
        } else {
            showNormal();
            setGeometry(m_windowedGeometry);
        }
        m_IsFullScreen = !m_IsFullScreen;
        return LRESULT(0);
    });
    if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->SetViewMode(renderer->GetViewMode(), true);
}

void CMainFrame::CreatePanels()
{
    m_loginPanel = new CDlgManufacture(this);
    m_furnInfo = new CDlgFurnInfo(this);
    m_priceList = new CDlgCalculateAll(this);
    m_helpPanel = new CDlgHelp(this);
    // The panels initialise (and open their pages) when they are first shown, so a frame
    // whose panels stay closed starts no page at all.
    m_storeRoomPanel = new CDlgStoreRoom(this);
    m_floorPlanPanel = new CDlgNakedHouse(this);
    m_sampleRoomPanel = new CDlgDecoratedHouse(this);
    m_userGuidePanel = new CDlgUserGuide(this);
    m_userDialog = new CDlgUser(this);
}

void CMainFrame::OpenLoginPanelPages()
{
    // The login panel's pages load while it is hidden: the anonymous page (its id becomes
    // the user id), then the catalogue. Without a service host there is no page to load.
    // They wait for the first 3D frame: the web engine's start would hold the window
    // thread and share the processor with that frame.
    if (m_loginPagesOpened || !m_loginPanel || ServerHost.empty())
        return;
    m_loginPagesOpened = true;
    m_loginPanel->InitDialog();
    m_loginPanel->OpenStartPages();
}

void CMainFrame::PlaceLoginPanel()
{
    if (!m_loginPanel)
        return;
    // Below the menu band; on a screen taller than the program's smallest it reaches down
    // to just above the in-view tool bar instead of ending in the middle of the view.
    constexpr int kTop = 20, kToolBarBand = 100, kWidth = 355, kLeastHeight = 653;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const int height = std::max(kLeastHeight, this->height() - kTop - kToolBarBand);
    m_loginPanel->setGeometry(origin.x(), origin.y() + kTop, kWidth, height);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    PlaceLoginPanel();
    PostFrameCommand(8);
}

void CMainFrame::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The panel is a window of its own: it follows the frame (a window manager moves
    // the frame under its title bar after the first layout), below the menu band.
    PlaceLoginPanel();
    PostFrameCommand(8);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The window goes only at the end of the shut-down sequence, never at the close box.
    event->ignore();
    OnClose();
}

void CMainFrame::OnClose()
{
    if (isMinimized())
        showNormal();
    if (m_exitStarted)
        return;
    if (g_designModified) {
        PostFrameCommand(10);
        return;
    }
    SaveDesignFile(USERINTERFACE::AutosaveFilePath(), false);
    CloseView();
    // Without a render thread to answer, the exit runs here at once: closing never hangs.
    if (!PostFrameCommand(9))
        OnExit();
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE: OnClose(); return 0;
    case WM_COPYDATA: return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_APP_SHOW_NOTICE: ShowNotice(wParam); return 0;
    case WM_APP_ASK_ROOM_NAME:
        // Sent by the room tool, which waits in its send until the dialog has ended.
        AskRoomName(reinterpret_cast<RoomNameRequest*>(wParam), reinterpret_cast<int*>(lParam));
        return 0;
    case WM_APP_SET_STYLE:
        // Posted with the room (a floor object); the dialog's work runs on the render
        // thread, which must not be waiting in a send meanwhile.
        SetRoomStyle(reinterpret_cast<RENDERENGINE::CFloor*>(wParam));
        return 0;
    case WM_APP_SET_CURSOR:
        // Sent by the render thread, which waits (serving its own queue) until it is shown.
        if (m_cursors)
            m_cursors->SetCursor(reinterpret_cast<HCURSOR>(wParam));
        return 0;
    case WM_APP_OPEN_DESIGN_FILE:
        if (wParam)
            OpenDesignFile(1, *reinterpret_cast<const std::string*>(wParam), "habi");
        return 0;
    case WM_APP_RUN_MODAL_DIALOG:
        // Sent by the render thread, which waits in its send: the dialog runs 100 ms later
        // from this thread's own loop, with a copy of the request.
        if (wParam)
            CModeLessDlg::Start(*reinterpret_cast<const DialogRequest*>(wParam), this);
        return 0;
    case WM_APP_TAKE_SCREENSHOT: SaveToServer(); return 0;
    case WM_APP_ASK_SAVE_THEN:
        PrepareSaveQuestion(static_cast<SaveThenStep>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_APP_SAVE_QUESTION_ANSWER: OnSaveQuestionAnswer(static_cast<int>(wParam)); return 0;
    case WM_APP_SAVE_ENDED: OnSaveEnded(wParam != 0); return 0;
    case WM_APP_CONTACTS_NOTIFY:
        LoginChat();
        // A logged-in user sees the contact list beside the design unless hidden.
        if (CImDlg* contacts = ContactListWindow(); contacts && m_IsChatVisible)
            contacts->show();
        return 0;
    case WM_APP_SHOW_MODEL_INFO:
        // Sent: the request lives on the sender's stack until this returns.
        OnNavigateRequest(reinterpret_cast<const CNavigateRequest*>(wParam));
        return 0;
    case WM_APP_SHOW_HELP:
        if (m_helpPanel) {
            m_helpPanel->InitDialog();
            m_helpPanel->ShowHelpPage(static_cast<int>(wParam));
            ShowWebPanel(m_helpPanel);
        }
        return 0;
    case WM_APP_SHOW_FLOOR_PLAN_PANEL: ShowSidePanel(1); return 0;
    case WM_APP_SHOW_SAMPLE_ROOM_PANEL: ShowSidePanel(2); return 0;
    case WM_APP_SHOW_STORE_ROOM: ShowSidePanel(3); return 0;
    case WM_APP_SHOW_HELP_PANEL: ShowSidePanel(4); return 0;
    case WM_APP_SHOW_USER_GUIDE:
        // Sent once a new, empty design is in the view: the old one's plan picture and
        // scale ruler go with it.
        HidePlanBackground();
        ShowSidePanel(5);
        return 0;
    case WM_APP_EXIT: OnExit(); return 1;
    case WM_APP_RENDER_THREAD_ENDED: FinishShutdown(); return 0;
    case WM_APP_FIRST_FRAME_DRAWN:
        m_firstFrameDrawn = true;
        OpenLoginPanelPages();
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_MAXIMIZE:
            showMaximized();
            activateWindow();
            raise();
            RaiseChatWindows();
            return 0;
        case SC_MINIMIZE: showMinimized(); return 0;
        case SC_RESTORE:
            showNormal();
            activateWindow();
            raise();
            RaiseChatWindows();
            return 0;
        case SC_CLOSE: OnClose(); return 0;
        default: return 0;
        }
    default: return 0;
    }
}

LRESULT CMainFrame::OnCopyData(const COPYDATASTRUCT* copy)
{
    if (!copy || (copy->cbData && !copy->lpData))
        return 0;
    // Exactly cbData bytes: the sender adds no terminator.
    const std::string path(static_cast<const char*>(copy->lpData), copy->cbData);
    if (IsDesignEmpty()) {
        showMaximized();
        OpenDesignFile(1, path, "habi");
    } else if (path == CurrentFileName()) {
        ShowNotice(0);
    } else if (g_designModified) {
        showMaximized();
        m_pendingFilePath = path;
        // The box is built on the render thread, which owns the in-view widgets.
        PostRenderTask([path] {
            osg::ref_ptr<USERINTERFACE::SaveDesign_MB_Load_HabiFile> box =
                new USERINTERFACE::SaveDesign_MB_Load_HabiFile("您是否确定要保存设计结果？",
                                                               "提醒", path);
        });
    } else {
        showMaximized();
        DesignHouseId = -1;
        SetDesignString("");
        OpenDesignFile(1, path, "habi");
    }
    return 0;
}

void CMainFrame::ShowNotice(WPARAM notice)
{
    switch (notice) {
    case 0:
        showMaximized();
        ShowInView("该文件正在运行!", "提示");
        break;
    case 1:
        showMaximized();
        activateWindow();
        raise();
        // The frame comes to the front for a second start, its chat windows stay over it.
        RaiseChatWindows();
        // The start choice gives way to the notice; both are the render thread's.
        PostRenderTask([this] {
            if (USERINTERFACE::AutosaveBoxShown) {
                if (auto* box = dynamic_cast<USERINTERFACE::CModeBox*>(m_autosaveBox.get()))
                    box->Close();
                USERINTERFACE::AutosaveBoxShown = false;
            }
            m_autosaveBox = nullptr;
        });
        if (!USERINTERFACE::AlreadyRunningNoticeShown) {
            ShowInView("软件已在运行!", "提示");
            USERINTERFACE::AlreadyRunningNoticeShown = true;
        }
        break;
    case 2: ShowInViewOverChat("导出完成!", "提示"); break;
    case 3: ShowInViewOverChat("正在加载户型!", "提示"); break;
    default: break;
    }
}

void CMainFrame::ShowInView(const std::string& text, const std::string& title)
{
    // Window thread: the box is built by the render thread in its next frame.
    ShowInViewBox(text, title);
}

void CMainFrame::ShowInViewOverChat(const std::string& text, const std::string& title)
{
    // In the middle of the view, where no chat window may hide it.
    ShowInViewBox(text, title);
    if (QWidget* view = centralWidget()) {
        const QPoint middle = view->mapToGlobal(view->rect().center());
        LowerChatWindowsOver(QRect(middle - QPoint(kInViewBoxHalfWidth, kInViewBoxHalfHeight),
                                   middle + QPoint(kInViewBoxHalfWidth, kInViewBoxHalfHeight)));
    }
}

bool CMainFrame::IsDesignEmpty() const
{
    return IsSceneEmpty();
}

void CMainFrame::OnExit()
{
    // Runs on the window thread while the render thread may wait in its send: it must
    // return without waiting for that thread.
    if (m_exitStarted)
        return;
    m_exitStarted = true;
    SaveUserConfig();
    // The admin record goes to the upload thread; the usage log with its logout time is
    // posted before the frame goes.
    m_adminLog.Send();
    m_userLog.SetLogoutTime();
    m_userLog.Send();
    StopChat();
    if (HWND updater = Platform::FindWindow(kUpdaterClass))
        Platform::SendMessage(updater, WM_SYSCOMMAND, SC_CLOSE, 0);
    CloseNow();
}

// The login panel's login, or the user dialog's (which leaves the panel's flag alone but
// sets the user id).
bool CMainFrame::WebUserLoggedIn() const
{
    return (m_loginPanel && m_loginPanel->IsLoggedIn()) || UserId.load() > 0;
}

QRect CMainFrame::ChatWindowArea() const
{
    // The 3D view's band along its right edge between the in-view column at the top and
    // the corner buttons at the bottom; the whole frame before the view's first layout.
    QRect frame(mapToGlobal(QPoint(0, 0)), size());
    const QWidget* view = centralWidget();
    if (!view)
        return frame;
    const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    const USERINTERFACE::CCompass::RightBand band = USERINTERFACE::CCompass::FreeRightBand();
    if (band.windowHeight <= 0 || band.bottom <= band.top)
        return viewRect;
    // The column hangs from the view's top, the corner buttons stand on its bottom: a
    // layout made for another height keeps those distances.
    const int top = viewRect.top() + band.top;
    const int bottom = viewRect.bottom() + 1 - (band.windowHeight - band.bottom);
    if (bottom <= top)
        return viewRect;
    return QRect(QPoint(viewRect.left(), top), QPoint(viewRect.right(), bottom - 1));
}

void CMainFrame::ToggleChatWindow()
{
    CImDlg* contacts = ContactListWindow();
    if (!contacts || !WebUserLoggedIn())
        return;
    if (contacts->DockSide() != CImDlg::DockNone && contacts->IsSlidOut()) {
        contacts->SlideToEdge(false);
        m_IsChatVisible = 1;
        contacts->show();
        return;
    }
    m_IsChatVisible = m_IsChatVisible ? 0 : 1;
    contacts->setVisible(m_IsChatVisible != 0);
}

void CMainFrame::CloseNow()
{
    SuppressLayout = true;
    CloseView();
    hide();
    // Without a running render thread nothing else would say that it ended.
    if (!m_renderThread.IsRunning())
        Platform::PostMessage(GetSafeHwnd(), WM_APP_RENDER_THREAD_ENDED, 0, 0);
}

namespace {
bool g_anyShutdownFinished = false; // window thread
} // namespace

bool CMainFrame::ShutdownFinished() { return g_anyShutdownFinished; }

void CMainFrame::FinishShutdown()
{
    if (m_shutdownFinished)
        return;
    if (!m_exitStarted) {
        // The viewer ended without the exit sequence (its window was closed some other
        // way): run it now, then come back here.
        OnExit();
    }
    // Serving wait: the render thread may still send to this window before it ends. It
    // holds the 3D view's GL context until its very end, so nothing goes before that,
    // however long it takes on a loaded machine.
    while (!m_renderThread.Wait(1000))
        Platform::Diag("CMainFrame::FinishShutdown() 等待渲染线程结束");
    m_shutdownFinished = true;
    g_anyShutdownFinished = true;
    // They call into this frame.
    CUserMessageHandle::ShortcutCommands() = {};
    CUserMessageHandle::FrameCallbacks() = {};
    UnregisterExportServices();
    RENDERENGINE::ReleaseRenderEngine();
    DeleteRenderLocks();
    deleteLater();
    QCoreApplication::quit();
}
