#pragma once
// The store-room panel (side panel 3): the user's designs kept on the service. Its page
// is opened by the frame (it depends on the login). Page calls: "load_model_room"(id)
// and "load_house"(id) hide the panel and load the stored design or floor plan;
// "go_login"() hides it and asks the frame for the user dialog in its login mode.
//
// Window thread only; owned by the main frame (its Qt parent).
#include "app/skins/HtmlDlg.h"

class CDlgStoreRoom : public CHtmlDlg {
public:
    explicit CDlgStoreRoom(QWidget* frame) : CHtmlDlg(frame) {}

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;
    int HitTest(const QPoint&, Qt::CursorShape* = nullptr) const override { return HTCAPTION; }

protected:
    void OnInitDialog() override;
};
