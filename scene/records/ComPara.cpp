#include "scene/records/ComPara.h"

#include <cassert>
#include <osgGA/EventQueue>
#include <osgGA/GUIEventAdapter>

#include "platform/GraphicsWindowQt.h"
#include "scene/view/SceneRenderer.h"

bool PostCommandToWindow(osg::GraphicsContext* context, osg::ref_ptr<CComPara> record)
{
    assert(record);
    auto* window = dynamic_cast<Platform::CGraphicsWindowQt*>(context);
    if (!window)
        return false;
    // EventQueue::userEvent copies the queue's accumulated event state, which the render
    // thread edits while it runs a frame. So the event is built here whole, stamped with
    // the queue's clock, and only handed over through addEvent, which takes the queue's
    // lock.
    osgGA::EventQueue* queue = window->getEventQueue();
    osg::ref_ptr<osgGA::GUIEventAdapter> event = new osgGA::GUIEventAdapter;
    event->setEventType(osgGA::GUIEventAdapter::USER);
    event->setGraphicsContext(window);
    event->setUserData(record.get());
    event->setTime(queue->getTime());
    queue->addEvent(event.get());
    return true;
}

namespace {
PostCommandHook g_postCommandHook;
} // namespace

void SetPostCommandHook(PostCommandHook hook)
{
    g_postCommandHook = std::move(hook);
}

bool PostCommand(osg::ref_ptr<CComPara> record)
{
    assert(record);
    if (g_postCommandHook)
        return g_postCommandHook(std::move(record));
    RENDERENGINE::CSceneRenderer* renderer = RENDERENGINE::CSceneRenderer::Instance();
    if (!renderer)
        return false;
    return PostCommandToWindow(renderer->GetViewLink().GetGraphicsContext(), std::move(record));
}

bool PostRenderTask(std::function<void()> task)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = kRunTaskCode;
    record->task = std::move(task);
    return PostCommand(std::move(record));
}
