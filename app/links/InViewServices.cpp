/*
 * Passes the in-view interface's requests on to the main frame, the plan holder and its ruler, the
 * usage log and the shell's global settings. The class keeps no state of its own. It looks up each
 * singleton afresh on every call and tests it for null, so a request made while its target does
 * not exist does nothing, or answers null, empty, zero or false.
 */
#include "app/links/InViewServices.h"

#include "app/frame/DwgGraphHolder.h"
#include "platform/Diagnostics.h"
#include "app/frame/MainFrame.h"
#include "app/config/UiConfig.h"
#include "app/config/UserConfig.h"
#include "app/panels/DlgManufacture.h"
#include "web/LoginValues.h"
#include "scene/ruler/ScaleRuler.h"
#include "web/UserLog.h"

HWND CInViewServices::MainWindow()
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame ? frame->GetSafeHwnd() : nullptr;
}

// Both outputs keep the caller's values when the configuration does not load, so defaults set
// beforehand survive a false answer.
bool CInViewServices::LoadUserSettings(std::string& skin, osg::Vec4& background)
{
    if (!LoadUserConfig())
        return false;
    skin = UserSkinName;
    background = UserBackgroundColor;
    return true;
}

void CInViewServices::SaveDesignFile(const std::string& path)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->SaveDesignFile(path);
}

void CInViewServices::OpenDesignFile(int useGiven, const std::string& path,
                                     const std::string& extension)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->OpenDesignFile(useGiven, path, extension);
}

void CInViewServices::NewDesign()
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->NewDesign();
}

void CInViewServices::SetDesignHouseId(int id)
{
    DesignHouseId = id;
}

std::string CInViewServices::AboutText()
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame ? frame->AboutText() : std::string();
}

void CInViewServices::ApplyPlanDimension(float millimetres)
{
    RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance();
    CDwgGraphHolder* holder = CDwgGraphHolder::Instance();
    if (!ruler || !holder)
        return;
    // The length goes in before the computation below, which is passed only the current width and
    // no length.
    ruler->SetRealLength(millimetres);
    // The negated comparison also catches a NaN width, which a plain "<= 0" test would let
    // through.
    if (!(holder->GetNode()->GetBackgroundWidth() > 0.0f)) {
        // Nothing to rescale: an empty background, or a drawing without geometry.
        Platform::Diag("比例尺需要先导入有内容的户型图！");
        return;
    }
    float width = 0.0f;
    // When no width can be computed, the background stays unscaled and SetState(0) is not reached.
    if (!ruler->ComputeScaledImageWorldWidth(holder->GetNode()->GetBackgroundWidth(), width))
        return;
    holder->GetNode()->ScaleBackgroundToWidth(width);
    ruler->SetState(0);
}

void CInViewServices::AddUsageRecord(int region, int group, int type)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(region, group, type, Json::Value(""));
}

int CInViewServices::SidePanelClientWidth()
{
    // Read on the render thread while the window thread may move the panel: a plain int,
    // at worst one layout behind.
    CMainFrame* frame = CMainFrame::Instance();
    CDlgManufacture* panel = frame ? frame->LoginPanel() : nullptr;
    // A non-null panel implies a non-null frame, so the dereference is sound. A hidden panel
    // counts as 0 wide.
    return panel && frame->m_IsPanelVisible ? panel->width() : 0;
}

bool CInViewServices::IsSidePanelShown()
{
    CMainFrame* frame = CMainFrame::Instance();
    return frame && frame->LoginPanel() && frame->m_IsPanelVisible;
}

void CInViewServices::ShowSidePanel(bool show)
{
    CMainFrame* frame = CMainFrame::Instance();
    if (CDlgManufacture* panel = frame ? frame->LoginPanel() : nullptr)
        panel->ShowPanel(show, false);
}

bool CInViewServices::LoadMenuDescription(Json::Value& menu)
{
    CUiConfig config;
    if (!config.Load())
        return false;
    menu = config.menu;
    return true;
}

void CInViewServices::SetUserSkinName(const std::string& skin)
{
    // Written to the user's user.cfg at exit.
    UserSkinName = skin;
}
