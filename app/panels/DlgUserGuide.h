#pragma once
// The user-guide panel (side panel 5): the start choices. Page calls: "load_new_play"
// (the beginner page in the side panel and the beginner sample room), "load_model_room"
// and "load_find_house" (the sample-room and floor-plan panels); each hides the guide.
// "load_design_house" runs the floor-plan drawing start over the guide, which hides when
// a way to start was chosen there.
//
// Window thread only; owned by the main frame (its Qt parent). A second guide may run
// modally beside the frame's one, so the class keeps no single-instance registration.
#include "app/skins/HtmlDlg.h"

class CDlgUserGuide : public CHtmlDlg {
public:
    explicit CDlgUserGuide(QWidget* frame) : CHtmlDlg(frame) {}

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;

protected:
    void OnInitDialog() override;
};
