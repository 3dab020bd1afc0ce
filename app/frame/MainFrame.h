#pragma once
// The program's only top-level window: a Qt main window that is also a platform window
// (class "WindowHabiro", reachable from a second instance) receiving the custom messages
// by which the render thread, the workers and other instances reach the window thread.
// The 3D view (a CGLSurface drawn by the render thread) fills its client area.
//
// Window thread only, except SetHintText (any thread). Created with new by the
// application's start-up; it deletes itself at the end of the shut-down sequence.
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <osg/ref_ptr>
#include <osgWidget/Box>
#include <memory>
#include <mutex>
#include <string>

#include "app/frame/DwgGraphHolder.h"
#include "platform/Singleton.h"
#include "platform/Thread.h"
#include "platform/Window.h"
#include "web/UserLog.h"
#include "web/log/AdminLog.h"

namespace Platform {
class CGLSurface;
}
class CCursorManager;
class CSkinDialog;
class CDlgManufacture;
class CDlgFurnInfo;
class CDlgCalculateAll;
class CDlgHelp;
class CDlgStoreRoom;
class CDlgNakedHouse;
class CDlgDecoratedHouse;
class CDlgUserGuide;
class CDlgUser;
struct CNavigateRequest;
namespace RENDERENGINE {
struct CSceneObjectPart;
}
namespace osg {
class Drawable;
class Node;
}

// SuppressLayout (hud/manager/Compass.h) is set at exit: the in-view layout stops.

class CMainFrame : public QMainWindow,
                   public Platform::CWindow,
                   public Platform::Singleton<CMainFrame> {
public:
    CMainFrame();
    ~CMainFrame() override;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    Platform::CGLSurface* View() const { return m_view; }
    const std::string& PendingFilePath() const { return m_pendingFilePath; }

    // Any thread: the status hint shown in the view (the welcome text for the empty text).
    void SetHintText(const std::string& text);
    // True when the scene has neither walls nor floors.
    bool IsDesignEmpty() const;
    // --- Design files (DesignFileCommands.cpp) ---
    // Opens a design file (use-the-given-path flag, path, extension): only with the flag
    // 1 and the extension "habi". A file that cannot be read as a design changes nothing
    // and says so in the view; otherwise the design's service id becomes -1, the render
    // thread rebuilds the scene, and once it has the path becomes the current file.
    // Window or render thread.
    void OpenDesignFile(int useGivenPath, const std::string& path, const std::string& extension);
    // Serialises the scene (on the render thread, whichever thread asks) and writes the
    // design's service id, one line feed and the design string to `path` without ever
    // leaving a half-written file. A failure keeps the old file and, with `report`, says
    // so in the view. Window or render thread.
    bool SaveDesignFile(const std::string& path, bool report = true);
    // Render thread: a new design, after the save question when the design is modified.
    void NewDesign();
    // Render thread: save as (the save dialog, then OnDesignFileSaveChosen).
    void ExportDesignFile();
    void OnDesignFileSaveChosen(int dialogResult, const std::string& path);
    // Render thread: open (the open dialog, after the save question when modified).
    void ImportDesignFile();
    // Render thread: back to the autosaved design.
    void OpenAutosave();
    // Window thread: the autosave timer (id 1003, every 60 s).
    void OnTimer(unsigned id);
    // Any thread: the design in the view written to autosave.habi now, as the timer
    // writes it (not without the design right, not while a server save runs).
    bool WriteAutosave();
    // Any thread: the start choice is answered (or a design was opened or started anew):
    // the autosave timer runs from now on, and the autosave may be written over.
    void StartAutosave();
    bool AutosaveStarted() const { return m_autosaveStarted; }
    // Window thread, once at start-up: the start choice (the autosave offer when an
    // autosave exists).
    void ShowInitDialog();
    void ShowGuideWindow();
    std::string CurrentFileName() const;
    const std::string& AboutText() const { return m_about; }
    // --- The web service (ServiceCommands.cpp) ---
    // Window or render thread (Ctrl+S, WM_APP_TAKE_SCREENSHOT): a save to the service,
    // starting with its screenshot.
    void SaveToServer();
    // Render thread (command 21): the screenshot that precedes a save to the service,
    // which starts the save when it is written.
    void CaptureDesignScreenshot();
    // Render thread: the screenshot at `path` is written ("" when none could be).
    void OnDesignScreenshotReady(const std::string& path);
    // Render thread: the id check (logged in) or the login page (not), when the design
    // right is held, the design is modified and no save runs.
    void BeginSaveDesignHouse();
    // Render thread (command 15): area and quantities, then the save thread.
    void SaveDesignHouse();
    // Any thread (the web pages): loads from the service on a worker thread; ids below 0
    // are refused. The current file becomes "StoreRoom_<id>.habi".
    void LoadSampleRoom(int id);
    void LoadFloorPlan(int id);
    void LoadStoredDesign(int id);
    void LoadStoredFloorPlan(int id);
    // The beginner's sample room (id 10).
    void LoadBeginnerRoom() { LoadSampleRoom(10); }
    // --- The save question before a design is replaced (DesignFileCommands.cpp) ---
    // What follows the question: the open dialog of a design file, the new design, or a
    // load from the service (then with its id and load kind).
    enum class SaveThenStep { None = 0, OpenDialog = 1, NewDesign = 2, SampleRoom = 3, FloorPlan = 4,
                              StoredDesign = 5, StoredFloorPlan = 6 };
    // Window thread: holds `step` until the question is answered (the caller shows the
    // box), and hides the web side panels, which would cover it.
    void PrepareSaveQuestion(SaveThenStep step, int id = 0);
    // Window thread: the box's answer (1 save first, 0 go on unsaved, 2 cancel), and the
    // end of a save to the service. The held step follows a save only when it saved.
    void OnSaveQuestionAnswer(int answer);
    void OnSaveEnded(bool saved);
    // Render thread: the start choice box of command 18, kept so that a second start of
    // the program can close it.
    void SetAutosaveBox(osgWidget::Box* box) { m_autosaveBox = box; }

    // --- Editing, drawing modes, views and small commands (EditCommands.cpp) ---
    // Window thread: a catalogue text dropped on the view at (x, y); posts command 13.
    bool OnCatalogueDrop(const std::string& text, int x, int y);
    // Render thread from here on.
    void DropCatalogueItem(const std::string& text, int x, int y);
    void Undo();
    void Redo();
    void CopySelection();
    void DeleteSelection();
    // The style dialog of the room the selection tool has selected (its context menu's
    // 房间风格…); nothing without one. Render thread.
    void SetSelectedRoomStyle();
    // Also from the window thread (the draw-room page): handed to the render thread.
    void StartDrawWall();
    void StartDrawRoom();
    void StartCutSurface();
    void StartHollowSurface();
    // The plan import (PlanImportCommands.cpp): the file dialog for a plan picture or
    // drawing, then its answer, which lays the picture under the design with the scale
    // ruler over it and switches to the plan view.
    void ImportPlan();
    void ImportPlanFile(int dialogResult, const std::string& path, const std::string& extension);
    void ShowSelectedItemInfo();
    void ToggleLights();
    void LoginLogout();
    // Render thread: the logged-in user logged out (login values back to a visitor's).
    void LogOut();
    void Register();
    void ToggleToolBarHold();
    void OnToolBarButtonLeave();
    void OnBottomHintEnter();
    // The guarded view switch: false when the mode is the current one or the design has
    // no floor for a view other than the plan.
    bool SwitchView(int mode);
    // Window thread: how far the login and catalogue side panel, when shown (or hidden for
    // a moment and `comesBack`), reaches into the 3D view from its left edge, in view
    // pixels (0 when hidden or beside the view).
    int SidePanelCoverOfView(bool comesBack) const;
    void NextView();
    void ShowDesignView();
    void ShowWalkView();
    void ShowPlanView();
    // The photo-level walk-through (the light-mapped scene), from the view menu: the same
    // command as Escape's way out of it.
    void StartPhotoWalkThrough();
    // Into the light-mapped scene when it is not shown (the radiosity library computes it
    // behind its settings dialog), else back to the live scene; the hint follows.
    // Render thread.
    void TogglePhotoWalkThrough();
    void ShowWallSettingsBox();
    void ShowWallLengthBox();
    void ShowWallWidthBox();
    void ShowCutRectBox();
    void RotateSelection();
    void EmbedDoorWindow();
    void ToggleAutoAlign();
    void ConfirmOperation();
    void CancelOperation();
    void ShowAboutBox();
    void ExitApplication();
    // Window thread, once: the commands above (and the design-file and service ones) by
    // name for the in-view buttons and menus.
    void RegisterFrameCommands();

    // Render thread (F3): full screen without caption, or back to the remembered place.
    void ToggleFullScreen();

    // --- Drawings and the render (ExportCommands.cpp), render thread ---
    // Each asks for a picture name in the image-save dialog; the answer (command 11)
    // comes back to the matching On...Chosen.
    void ExportPlaneDrawing();
    void ExportLightDrawing();
    void ExportFloorDrawing();
    void OnPlaneDrawingChosen(int dialogResult, float scale, const std::string& path);
    void OnLightDrawingChosen(int dialogResult, float scale, const std::string& path);
    void OnFloorDrawingChosen(int dialogResult, float scale, const std::string& path);
    void ExportRenderPicture();
    void OnRenderPictureChosen(int dialogResult, float scale, int option, const std::string& path);
    // The ray tracer's camera and light from the current view, then the render.
    void StartOfflineRender(int lightMode, const std::string& path, int width, int height);
    // The design's screenshot at `size` pixels on its longer side, written to `path` after
    // the next frame (then OnDesignScreenshotReady).
    void CaptureThumbnail(const std::string& path, int size);
    // 1 while a render runs (cleared by the render's end, render thread).
    std::atomic<int> m_Rendering{0};

    // --- Views, panels and settings (ViewCommands.cpp) ---
    // Render thread.
    void ShowFurniturePanel();
    void HideFurniturePanel();
    void ShowStoreRoomPanel();
    void ShowHelpPanel();
    void ShowFloorPlanPanel();
    void ShowSampleRoomPanel();
    void ShowCostList();
    void StartUpdater();
    void ToggleSelectedLights();
    void ChangeBackgroundColor();
    void SaveAsNewToServer();
    // Window thread.
    void RequestStoreRoomPanel();
    void OnNavigateRequest(const CNavigateRequest* request);
    // Hides side panel `number` (1 floor plans, 2 sample rooms, 3 stored designs, 4 help,
    // 5 user guide, 7 price list, 8 furniture information) when it is visible.
    void HideSidePanel(int number);
    // Hides the login panel, then answers whether any of the side panels 1 to 7 is shown.
    bool IsAnyWebPanelVisible();
    // Any thread: the login panel and the side panel shown last are hidden (the drawing
    // modes make way for the view).
    void HideShownWebPanels();
    // The side-panel switch of WM_APP_SHOW_STORE_ROOM and its kin.
    void ShowSidePanel(int number);
    int CurrentSidePanel() const { return m_sidePanel; }
    // The panel of side-panel `number`, null for none.
    CSkinDialog* SidePanel(int number) const;
    CDlgManufacture* LoginPanel() const { return m_loginPanel; }
    // Whether the render thread has drawn its first frame (window thread).
    bool FirstFrameDrawn() const { return m_firstFrameDrawn; }
    // Whether the exit sequence has begun (window thread): a close can come while the
    // start-up is still going on (the frame is up behind the start-up picture).
    bool ExitStarted() const { return m_exitStarted; }
    // Whether a frame's shut-down has finished and asked the application to quit (window
    // thread). A quit asked for before the application's event loop runs does not end
    // that loop, so the program does not start it then.
    static bool ShutdownFinished();
    // The save mode (m_saveMode); any thread.
    int SaveMode() const { return m_saveMode; }
    void SetSaveMode(int mode) { m_saveMode = mode; }
    // Window thread, once: the commands of ViewCommands.cpp and ExportCommands.cpp by name.
    void RegisterViewCommands();

    // Shows or hides the contact-list window (brings a docked one back that slid out of
    // sight); only while a web user is logged in.
    void ToggleChatWindow();
    // Where the contact-list window sits (screen coordinates): the view's free band on
    // its right, clear of the in-view column and the corner buttons.
    QRect ChatWindowArea() const;
    // Whether a web user is logged in, as the chat windows ask it.
    bool WebUserLoggedIn() const;
    // 1 while the contact-list window is meant to be shown.
    int m_IsChatVisible = 1;

    bool m_StartedWithFile = false;
    bool m_IsFullScreen = false;
    // 1 while the login and catalogue side panel is shown.
    int m_IsPanelVisible = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Moved or resized: the view re-applies its mode for the new size (command code 8);
    // the login panel keeps to the client area's top left.
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void OnClose();
    LRESULT OnCopyData(const COPYDATASTRUCT* copy);
    void ShowNotice(WPARAM notice);
    void OnExit();
    void CloseNow();
    void FinishShutdown();
    void ShowInView(const std::string& text, const std::string& title);
    // The same, with the chat windows that lie over the view's middle stepping back behind
    // the frame (a notice that follows the user's own command: the user looks for it).
    void ShowInViewOverChat(const std::string& text, const std::string& title);

    // The usage log and the admin log live as long as the frame.
    CUserLog m_userLog;
    CAdminLog m_adminLog;
    // The floor-plan background, in the scene from the first plan import on.
    CDwgGraphHolder m_dwgGraphHolder;
    Platform::CGLSurface* m_view = nullptr; // owned by its container widget
    // The 3D view's cursors; made after the view, it goes after the render thread has
    // been joined (the render thread sends WM_APP_SET_CURSOR until its last frame).
    std::unique_ptr<CCursorManager> m_cursors;
    Platform::CThread m_renderThread;
    bool OnRenderThread() const;
    // The scene's design string, made on the render thread; false when it cannot be.
    bool SerialiseDesign(std::string& design);
    void SetCurrentFileName(const std::string& path);
    void RequestOpenDialog();
    void StartServiceLoad(int kind, int id);
    void StartCutting(int cutType);
    // The login (4) or registration (10) page, refused while a co-design window is open.
    void RequestUserPage(int requestKind);
    static bool SurfaceSetting(osg::Drawable* drawable, osg::Node* holder,
                               RENDERENGINE::CSceneObjectPart& setting, int& kind);

    mutable std::mutex m_fileNameLock; // the window and the render thread open files
    std::string m_currentFileName;
    QTimer* m_autosaveTimer = nullptr; // owned by this window
    std::atomic<bool> m_autosaveStarted{false};
    std::string m_pendingFilePath;
    QRect m_windowedGeometry; // where the frame stood before full screen
    std::string m_title;
    std::string m_about;
    osg::ref_ptr<osgWidget::Box> m_autosaveBox; // render thread
    std::string m_screenshotPath; // the last automatic screenshot (render thread)
    // 0 none, 1 a new design after the save page, 2 plain save. Written on the render
    // thread, read by the dialog runner on the window thread.
    std::atomic<int> m_saveMode{0};
    // Set by SaveToServer, taken by the BeginSaveDesignHouse that follows (render thread).
    std::atomic<bool> m_saveAsked{false};
    // The step held by the save question, and whether it waits for a save's end
    // (window thread).
    SaveThenStep m_afterSave = SaveThenStep::None;
    int m_afterSaveId = 0;
    bool m_afterSaveWaitsForSave = false;
    void RunStep(SaveThenStep step, int id);
    bool m_exitStarted = false;
    bool m_shutdownFinished = false;

    void CreatePanels();
    // Window thread, once the render thread's first frame is drawn.
    void OpenLoginPanelPages();
    bool m_firstFrameDrawn = false;
    void PlaceLoginPanel();
    // Render thread, in the plan view: the walls fit into the part of the view that the
    // side panel, the menu bar and the tool bar leave uncovered.
    void FitPlanViewIntoUncoveredPart();
    // The panels, owned by this window (their Qt parent).
    CDlgManufacture* m_loginPanel = nullptr;
    bool m_loginPagesOpened = false;
    CDlgFurnInfo* m_furnInfo = nullptr;
    CDlgCalculateAll* m_priceList = nullptr;
    CDlgHelp* m_helpPanel = nullptr;
    CDlgStoreRoom* m_storeRoomPanel = nullptr;
    CDlgNakedHouse* m_floorPlanPanel = nullptr;
    CDlgDecoratedHouse* m_sampleRoomPanel = nullptr;
    CDlgUserGuide* m_userGuidePanel = nullptr;
    CDlgUser* m_userDialog = nullptr; // the save page; the runner runs its own copies
    int m_sidePanel = 0; // the side panel shown last (0 none)
};
