#pragma once
// The floor-plan panel (side panel 1): the service's empty floor plans; a page's
// "load_house"(id) hides the panel and loads one.
//
// Window thread only; owned by the main frame (its Qt parent).
#include "app/skins/HtmlDlg.h"

class CDlgNakedHouse : public CHtmlDlg {
public:
    explicit CDlgNakedHouse(QWidget* frame) : CHtmlDlg(frame) {}

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

protected:
    void OnInitDialog() override;
};
