#pragma once
// The in-view interface as the scene model reaches it (scene/links/InViewLink.h).
//
// The shell calls RegisterInViewInterface once at start-up, before InitRenderEngine
// (the scene graph makes the interface object through the link while it builds itself)
// and before any worker writes progress texts.
#include "scene/links/InViewLink.h"

namespace USERINTERFACE {

// Forwards the scene model's calls to CCompass::Instance() and its progress box; calls
// made while there is no interface object do nothing. Any thread for the progress-box
// calls, the render thread for the rest.
class CInViewInterface : public RENDERENGINE::IInViewLink {
public:
    osg::ref_ptr<osg::Camera> CreateCompass() override;
    void SetText(const std::string& text) override;
    void Start(int channel) override;
    void Stop(int channel) override;
    void ShowBriefly() override;
    void AFX_MB(const std::string& text, const std::string& title) override;
    void UpdatePriceLabel() override;
    void HideOperationBar() override;
    void ShowOperationBar(double width, double height, float x, float y) override;
    void ShowOperationBarWindow() override;
    void ShowConfirmBar(float width, float height, float x, float y) override;
    void HideOperationToolBar() override;
    void ShowContextMenu(int menu, float x, float y) override;
    void ShowDimensionBox() override;
    void ShowViewMode(int mode) override;
    bool IsModal() override;
};

// Registers the program's one CInViewInterface (it lives until the process ends) as
// the scene model's in-view link.
void RegisterInViewInterface();

} // namespace USERINTERFACE
