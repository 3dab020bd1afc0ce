#pragma once
// What the in-view interface calls of the application shell (the main frame and the
// values the shell owns). The shell implements IFrameLink and registers it at start-up;
// until then, and in the in-view interface's own tests, the do-nothing default answers.
//
// Threads: every call comes from the render thread (the boxes act inside the viewer's
// event handling). Register before the render thread starts, or after it stopped.
#include <json/value.h>
#include <osg/Vec4>
#include <string>

#include "platform/WinTypes.h"

namespace USERINTERFACE {

class IFrameLink {
public:
    virtual ~IFrameLink() = default;

    // The main frame's window (target of WM_APP_SHOW_USER_GUIDE, WM_APP_TAKE_SCREENSHOT
    // and WM_APP_RUN_MODAL_DIALOG); null when there is none.
    virtual HWND MainWindow() { return nullptr; }
    // The user's settings kept in user.cfg: true with the stored skin name and background
    // colour, false (both untouched) when there are none to read.
    virtual bool LoadUserSettings(std::string& /*skin*/, osg::Vec4& /*background*/) { return false; }
    // CMainFrame::SaveDesignFile: the design into the file `path` (GBK).
    virtual void SaveDesignFile(const std::string& /*path*/) {}
    // CMainFrame::OpenDesignFile (use-the-given-path flag, path, extension).
    virtual void OpenDesignFile(int /*useGiven*/, const std::string& /*path*/,
                                const std::string& /*extension*/)
    {
    }
    // CMainFrame::NewDesign.
    virtual void NewDesign() {}
    // The design's service id (DesignHouseId of the web client); -1 = none.
    virtual void SetDesignHouseId(int /*id*/) {}
    // The about text of ui.cfg (the about box shows it).
    virtual std::string AboutText() { return std::string(); }
    // Client width in pixels of the web side panel (the login panel); 0 when it is hidden
    // or does not exist.
    virtual int SidePanelClientWidth() { return 0; }
    // Whether the web side panel is shown now, and CDlgManufacture::ShowPanel: show or
    // hide it (the menus hide it while a pull-down is open).
    virtual bool IsSidePanelShown() { return false; }
    virtual void ShowSidePanel(bool /*show*/) {}
    // CUserLog::AddRecord with an empty text as objects (region, operate group, operate
    // type).
    virtual void AddUsageRecord(int /*region*/, int /*group*/, int /*type*/) {}
    // The typed real length (millimetres) of the distance measured on an imported plan
    // picture: the scale ruler takes it and the picture is rescaled when the ruler's
    // computation succeeds.
    virtual void ApplyPlanDimension(float /*millimetres*/) {}
    // The "menu" member of ui.cfg into `menu`; false when the file cannot be loaded (no
    // file, not JSON, no "info" or no "menu"), and then the built-in menus are used.
    virtual bool LoadMenuDescription(Json::Value& /*menu*/) { return false; }
    // The user settings' skin name (written to user.cfg at exit).
    virtual void SetUserSkinName(const std::string& /*skin*/) {}
};

// Makes `link` (not owned; it must outlive its registration) the one FrameLink()
// answers; null restores the do-nothing default.
void RegisterFrameLink(IFrameLink* link);
IFrameLink& FrameLink();

} // namespace USERINTERFACE
