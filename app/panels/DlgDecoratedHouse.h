#pragma once
// The sample-room panel (side panel 2): the service's sample rooms; a page's
// "load_model_room"(id) loads one and hides the panel.
//
// Window thread only; owned by the main frame (its Qt parent).
#include "app/skins/HtmlDlg.h"

class CDlgDecoratedHouse : public CHtmlDlg {
public:
    explicit CDlgDecoratedHouse(QWidget* frame) : CHtmlDlg(frame) {}

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    // The panel is moved by dragging anywhere on its skin.
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

protected:
    void OnInitDialog() override;
};
