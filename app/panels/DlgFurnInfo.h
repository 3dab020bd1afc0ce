#pragma once
// The model-information panel (side panel 8): the page of one catalogue item, shown at
// the mouse. A page's "load_model_room" closes it.
//
// Window thread only; owned by the main frame (its Qt parent), reached through
// Instance() while it lives.
#include "app/panels/PageElements.h"
#include "app/skins/MyHtmlDlg.h"
#include "platform/skins/SkinBtn.h"
#include "platform/Singleton.h"

class CDlgFurnInfo : public CMyHtmlDlg, public Platform::Singleton<CDlgFurnInfo> {
public:
    explicit CDlgFurnInfo(QWidget* frame);

    // Opens `url` in the panel's browser.
    void Navigate(const std::string& url);
    const std::string& CurrentUrl() const { return m_url; }
    // Puts the top left corner at the mouse, keeping the size, but no further right or
    // down than lets the panel end at the frame's client area's right and bottom edges.
    void MoveToCursor();
    // The page's "ButtonOK" and "ButtonCancel" clicks hide the panel; the base's
    // "load_model_room" closes it.
    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

protected:
    void OnInitDialog() override;

private:
    std::string m_url;
    CSkinBtn m_closeButton;
    CPageElements m_elements;
};
