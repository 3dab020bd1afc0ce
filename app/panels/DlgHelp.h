#pragma once
// The help panel (side panel 4): created hidden, shown by the frame on one of its help
// pages (0 the general help, 1 loading a plan, 2 drawing).
//
// Window thread only; owned by the main frame (its Qt parent).
#include "app/panels/PageElements.h"
#include "app/skins/HtmlDlg.h"

class CDlgHelp : public CHtmlDlg {
public:
    explicit CDlgHelp(QWidget* frame);

    // Opens help page `page` (plain navigation); other numbers open nothing.
    void ShowHelpPage(int page);
    // Hides the panel (the close button and Escape come here).
    void OnCancel() override { hide(); }
    // A click on the page's "help_btn": the help no longer opens at start (ShowHelp 0,
    // written to system.ini), and the panel hides.
    void OnHelpButton();
    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

    int m_helpCheck = 0; // the page's check box "help_chk"
    int m_modal = 0;     // nothing sets it: the cancel path always hides

protected:
    void OnInitDialog() override;

private:
    CPageElements m_elements;
};
