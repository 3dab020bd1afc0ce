#include "app/links/ShellServices.h"

#include "app/frame/MainFrame.h"
#include "app/config/FileTimeHelpers.h"
#include "app/frame/RenderBootstrap.h"
#include "app/commands/ViewCommands.h"
#include "platform/Window.h"
#include "scene/view/SceneRenderer.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/DesignOperation.h"

void CShellServices::SetHintText(const std::string& text)
{
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->SetHintText(text);
}

void CShellServices::ShowWalkView()
{
    // Render thread: the frame's guarded view switch (no walk-through without floors).
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->ShowWalkView();
}

bool CShellServices::IsDesignEmpty()
{
    return IsSceneEmpty();
}

void CShellServices::PostSceneChanged(int flags)
{
    ::PostSceneChanged(flags);
}

bool CShellServices::NotifySceneChanged(int flags)
{
    return ::NotifySceneChanged(flags);
}

void CShellServices::RefreshStatusLabels()
{
    ::RefreshStatusLabels();
}

std::string CShellServices::GetTimeStampString(const std::string& suffix)
{
    return ::GetTimeStampString(suffix);
}

void CShellServices::ShowNotice(int notice)
{
    // From the render thread or the window thread; SendMessage runs the frame's handler on
    // the window thread either way.
    if (CMainFrame* frame = CMainFrame::Instance())
        Platform::SendMessage(frame->GetSafeHwnd(), WM_APP_SHOW_NOTICE, static_cast<WPARAM>(notice),
                              0);
}

void CShellServices::ShowArrowCursor()
{
    // Slot 5 of the cursor set; the render thread waits (serving) until it shows.
    DWELLIX::SetToolCursor(5);
}
