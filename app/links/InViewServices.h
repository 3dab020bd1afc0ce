#pragma once
// What the in-view interface asks of the shell, answered by the main frame and the
// shell's values. Registered by the render bootstrap before the interface is built.
#include "hud/links/FrameLink.h"

class CInViewServices : public USERINTERFACE::IFrameLink {
public:
    HWND MainWindow() override;
    bool LoadUserSettings(std::string& skin, osg::Vec4& background) override;
    void SaveDesignFile(const std::string& path) override;
    void OpenDesignFile(int useGiven, const std::string& path, const std::string& extension) override;
    void NewDesign() override;
    void SetDesignHouseId(int id) override;
    std::string AboutText() override;
    void AddUsageRecord(int region, int group, int type) override;
    void ApplyPlanDimension(float millimetres) override;
    int SidePanelClientWidth() override;
    bool IsSidePanelShown() override;
    void ShowSidePanel(bool show) override;
    bool LoadMenuDescription(Json::Value& menu) override;
    void SetUserSkinName(const std::string& skin) override;
};
