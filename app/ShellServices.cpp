#include "app/ShellServices.h"

#include "app/MainFrame.h"
#include "app/RenderBootstrap.h"
#include "app/ViewCommands.h"
#include "scene/SceneRenderer.h"

void CShellServices::SetHintText(const std::string& text)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->SetHintText(text);
}

void CShellServices::ShowWalkView()
{
    // Render thread: the walk-through view of the design (the view switch's own checks and
    // hints join here with the view commands).
    if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->SetViewMode(1, false);
}

bool CShellServices::IsDesignEmpty()
{
    return IsSceneEmpty();
}

bool CShellServices::NotifySceneChanged(int flags)
{
    return ::NotifySceneChanged(flags);
}
