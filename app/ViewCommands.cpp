#include "app/ViewCommands.h"

#include "scene/records/ComPara.h"
#include "scene/links/InViewLink.h"
#include "scene/view/OsgToMFCLinker.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

bool PostFrameCommand(int code)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = code;
    return PostCommand(record);
}

void CloseView()
{
    // Posting close events is safe while the render thread runs a frame: the event
    // queue guards itself.
    if (auto* renderer = RENDERENGINE::CSceneRenderer::Instance())
        renderer->GetViewLink().Close();
}

void ShowInViewBox(const std::string& text, const std::string& title)
{
    // The in-view widgets belong to the render thread: the box is built there.
    PostRenderTask([text, title] { RENDERENGINE::InViewLink().AFX_MB(text, title); });
}

bool IsSceneEmpty()
{
    auto* graph = RENDERENGINE::CSceneGraph::Instance();
    return !graph ||
           (graph->wallGroup->getNumChildren() == 0 && graph->floorGroup->getNumChildren() == 0);
}
