#pragma once
// What the scene model and the camera manipulators ask of the shell, answered by the
// main frame. Registered by the render bootstrap before the render thread starts.
#include "scene/links/ShellLink.h"

class CShellServices : public RENDERENGINE::IShellLink {
public:
    void SetHintText(const std::string& text) override;
    void ShowWalkView() override;
    bool IsDesignEmpty() override;
    bool NotifySceneChanged(int flags) override;
    void PostSceneChanged(int flags) override;
    void RefreshStatusLabels() override;
    std::string GetTimeStampString(const std::string& suffix) override;
    void ShowNotice(int notice) override;
    void ShowArrowCursor() override;
};
