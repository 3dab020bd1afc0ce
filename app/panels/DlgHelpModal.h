#pragma once
// The start-up help: the service's start page, run modally on the frame. Its page's
// "help_btn" turns the start-up help off (ShowHelp 0, written to system.ini). When it
// was opened at start, closing it either way goes on to the guide window (the autosave
// offer or the user guide).
//
// Window thread only. Lives on its runner's stack for one DoModal; Instance() while it
// lives.
#include <functional>
#include <string>
#include <vector>

#include "app/panels/PageElements.h"
#include "app/skins/MyHtmlDlg.h"
#include "platform/skins/SkinBtn.h"
#include "platform/Singleton.h"

class CDlgHelpModal : public CMyHtmlDlg, public Platform::Singleton<CDlgHelpModal> {
public:
    using Platform::Singleton<CDlgHelpModal>::Instance;

    explicit CDlgHelpModal(QWidget* parent);

    // Closing then shows the guide window.
    void SetOpenedAtStart() { m_openedAtStart = 1; }
    // The guide window that closing the dialog opened at start goes on to (the main
    // frame made active, then its guide window). Registered by the frame while it lives;
    // without one the dialog only ends.
    static std::function<void()>& GuideWindow();
    // Runs the dialog (modal request "CDlgHelpModal"); its end code.
    int DoModal();
    // The page values, then the start page.
    void OpenStartPage();
    void OnCancel() override;
    // A click on the page's "help_btn".
    void OnHelpButton();
    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

    int m_helpCheck = 0;     // the page's check box "help_chk"
    int m_openedAtStart = 0;
    int m_initialised = 0;

protected:
    void OnInitDialog() override;

private:
    // Hides the dialog, ends it with `code`, and hands over to the frame's guide window.
    void EndAtStart(int code);

    CSkinBtn m_closeButton;
    CPageElements m_elements;
};
