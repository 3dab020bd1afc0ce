#pragma once
// The 3D view as the render start-up leaves it, for the tool tests: scene graph, tool
// manager, renderer on an offscreen view, view 0's handlers in the program's order (two
// stand-ins for the in-view interface's widget handlers and one for the command
// handler), and the cursor set with a host window on the test's thread.
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <osgGA/EventQueue>
#include <osgGA/GUIEventHandler>
#include <osgViewer/CompositeViewer>
#include <osgViewer/GraphicsWindow>
#include <osgViewer/View>

#include "platform/GLSurface.h"
#include "platform/Window.h"
#include "scene/records/DesignState.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/links/ShellLink.h"
#include "scene/links/ShellMessages.h"
#include "tools/framework/CursorManager.h"
#include "tools/framework/DesignOperation.h"
#include "tools/framework/DesignOperationManager.h"

namespace ToolTest {

// Qt's offscreen platform: the view surface and the cursors need a Qt application, not
// a display. Made once per test program on its main thread.
inline void EnsureOffscreenQt()
{
    static QGuiApplication* app = [] {
        static int argc = 3;
        static char arg0[] = "tools_unit_tests", arg1[] = "-platform", arg2[] = "offscreen";
        static char* argv[] = {arg0, arg1, arg2, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Records the hints the tools set.
class RecordingShell : public RENDERENGINE::IShellLink {
public:
    void SetHintText(const std::string& text) override { hints.push_back(text); }
    std::vector<std::string> hints;
};

// A handler that answers `consumeKey` key-downs as handled (0: none) and counts events.
class StandInHandler : public osgGA::GUIEventHandler {
public:
    explicit StandInHandler(int consumeKey = 0) : m_consumeKey(consumeKey) {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) override
    {
        ++events;
        return m_consumeKey && ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN &&
               ea.getKey() == m_consumeKey;
    }
    int events = 0;

private:
    int m_consumeKey;
};

// The window that hosts the 3D view, as the main frame answers WM_APP_SET_CURSOR.
class CursorHost : public Platform::CWindow {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_APP_SET_CURSOR)
            return CWindow::WindowProc(msg, wParam, lParam);
        handledOn.push_back(std::this_thread::get_id());
        if (CCursorManager* cursors = CCursorManager::Instance())
            cursors->SetCursor(reinterpret_cast<HCURSOR>(wParam));
        return 0;
    }
    std::vector<std::thread::id> handledOn;
};

class ViewFixture {
public:
    explicit ViewFixture(int commandConsumesKey = 0)
    {
        EnsureOffscreenQt();
        RENDERENGINE::RegisterShellLink(&shell);
        RENDERENGINE::InitRenderEngine();
        manager = DWELLIX::CreateDesignOperationManager();
        surface = std::make_unique<Platform::CGLSurface>();
        surface->resize(400, 300);
        renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        renderer->Init(surface.get());
        manager->SetRenderer(renderer.get());
        view = renderer->GetViewLink().GetView(0);
        widgetMouse = new StandInHandler;
        widgetResize = new StandInHandler;
        command = new StandInHandler(commandConsumesKey);
        view->addEventHandler(widgetMouse.get());
        view->addEventHandler(widgetResize.get());
        view->addEventHandler(command.get());
        view->addEventHandler(manager->GetCurrentOperation());
        host.Create();
        cursors = std::make_unique<CCursorManager>(host.GetSafeHwnd(), surface.get());
    }
    ~ViewFixture()
    {
        cursors.reset();
        host.Destroy();
        delete manager;
        renderer.reset();
        RENDERENGINE::ReleaseRenderEngine();
        surface.reset();
        RENDERENGINE::RegisterShellLink(nullptr);
        SetDesignRight(true);
        SetLightMapFlag(false);
    }

    // A key press as the user makes it: into the view's event queue, then one event
    // traversal of the viewer (no drawing).
    void PressKey(int key)
    {
        auto* window =
            dynamic_cast<osgViewer::GraphicsWindow*>(renderer->GetViewLink().GetGraphicsContext());
        window->getEventQueue()->keyPress(key);
        window->getEventQueue()->keyRelease(key);
        // The traversal takes only events up to the frame's time: step the frame first.
        osgViewer::CompositeViewer* viewer = renderer->GetViewLink().GetViewer();
        viewer->advance();
        viewer->eventTraversal();
    }

    // The handlers of view 0, in order.
    std::vector<const osgGA::EventHandler*> Handlers() const
    {
        std::vector<const osgGA::EventHandler*> list;
        for (const auto& handler : view->getEventHandlers())
            list.push_back(handler.get());
        return list;
    }

    RecordingShell shell;
    DWELLIX::DesignOperationManager* manager = nullptr;
    std::unique_ptr<Platform::CGLSurface> surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> renderer;
    osgViewer::View* view = nullptr;
    osg::ref_ptr<StandInHandler> widgetMouse, widgetResize, command;
    CursorHost host;
    std::unique_ptr<CCursorManager> cursors;
};

} // namespace ToolTest
