#pragma once
// The floor-plan drawing start: three ways to begin a plan, each a click on its page:
// "load_cad" imports a DWG drawing, "load_pic" a plan picture (both chosen in an open
// dialog here and imported on the render thread), "load_diy" starts drawing walls. A
// choice that goes ahead ends the dialog with IDOK and may bring up the loading or the
// drawing help; a cancelled file dialog leaves it open.
//
// Window thread only. Lives on its runner's stack for one DoModal; Instance() while it
// lives.
#include <string>
#include <vector>

#include "app/panels/PageElements.h"
#include "app/skins/MyHtmlDlg.h"
#include "platform/skins/SkinBtn.h"
#include "platform/Singleton.h"

// Set at start; cleared the first time a picture is imported from here (FirstPictureHelp)
// or drawing is started from here (FirstDrawingHelp). The first picture always brings the
// loading help; drawing by hand brings the drawing help when the page's 显示帮助 box is
// ticked, which it is on opening the first time and whenever ShowHelp is not 0.
extern bool FirstPictureHelp;
extern bool FirstDrawingHelp;

class CDlgDrawRoom : public CMyHtmlDlg, public Platform::Singleton<CDlgDrawRoom> {
public:
    using Platform::Singleton<CDlgDrawRoom>::Instance;

    explicit CDlgDrawRoom(QWidget* parent);

    // Runs the dialog (modal request "CDlgDrawRoom"); its end code.
    int DoModal();
    // The page values, then the drawing start page.
    void OpenDrawHousePage();
    void OnLoadCad();
    void OnLoadPic();
    void OnLoadDiy();
    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

    int m_helpCheck = 0; // the page's check box "helpChk" (显示帮助)
    int m_initialised = 0;

protected:
    void OnInitDialog() override;

private:
    // The open dialog with `filter`; on OK the chosen file goes to the plan import on the
    // render thread. Answers whether a file was chosen.
    bool ImportChosenFile(const std::string& filter);

    CSkinBtn m_closeButton;
    CPageElements m_elements;
};
