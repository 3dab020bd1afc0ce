#pragma once
// A plan view in which the wall tool is driven the way a user drives it: the scene graph,
// the tool manager, a renderer initialised on an offscreen surface and switched to the
// plan view, its camera looking straight down so that window pixels map onto world
// points, and scripts of the scene-graph library's events handed to the tool's handle.
// Posted command records are kept and run on request, as the command handler would run
// them in the next frame. Used by the wall-tool tests and the wall-tool benchmark.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <osg/MatrixTransform>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/View>

#include "platform/GLSurface.h"
#include "scene/records/ComPara.h"
#include "scene/links/InViewLink.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/records/SceneUpdater.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/PostedRecords.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/walls/DrawWall.h"
#include "tools/selection/SelectObject.h"

namespace DrawWallTest {

// Records the in-view calls of the tool.
class RecordingInView : public RENDERENGINE::IInViewLink {
public:
    void ShowConfirmBar(float, float, float, float) override { calls.push_back("confirm bar"); }
    void HideOperationToolBar() override { calls.push_back("hide bar"); }
    void ShowContextMenu(int menu, float, float) override
    {
        calls.push_back("menu " + std::to_string(menu));
    }
    std::vector<std::string> calls;
};

class Harness {
public:
    static constexpr int kPixels = 1000;

    // One window pixel covers `unitsPerPixel` scene units; the window's centre shows the
    // world origin.
    explicit Harness(float unitsPerPixel = 1.0f) : m_scale(unitsPerPixel)
    {
        SceneTest::EnsureOffscreenQt();
        g_wallHeight = 130.0f;
        g_wallThickness = 10.0f;
        g_wallDrawingPlaneZ = 130.5f;
        RENDERENGINE::RegisterInViewLink(&inView);
        RENDERENGINE::InitRenderEngine();
        ROLL_BACK::CRollBackList::Instance()->Clear();
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            m_posted.push_back(record);
            return true;
        });
        m_manager.reset(DWELLIX::CreateDesignOperationManager());
        // The manager makes the wall tool once it carries it; until then the harness
        // keeps its own.
        if (!DWELLIX::CDrawWall::Instance())
            m_ownTool = new DWELLIX::CDrawWall;
        m_surface = std::make_unique<Platform::CGLSurface>();
        m_surface->resize(kPixels, kPixels);
        m_renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        m_renderer->Init(m_surface.get());
        RENDERENGINE::CSceneRenderer::SetInstance(m_renderer.get());
        m_manager->SetRenderer(m_renderer.get());
        m_renderer->SetViewMode(2, false);
        osg::Camera* camera = View()->getCamera();
        const double half = kPixels / 2.0 * m_scale;
        camera->setViewport(0, 0, kPixels, kPixels);
        camera->setProjectionMatrixAsOrtho(-half, half, -half, half, -1000.0, 1000.0);
        camera->setViewMatrixAsLookAt(osg::Vec3d(0, 0, 500), osg::Vec3d(0, 0, 0),
                                      osg::Vec3d(0, 1, 0));
        // The start-up's list ends with the current tool.
        View()->addEventHandler(DWELLIX::SelectObject::Instance());
        StartDrawing();
    }
    ~Harness()
    {
        m_manager.reset();
        m_ownTool = nullptr;
        RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
        m_renderer.reset();
        SetPostCommandHook(nullptr);
        ROLL_BACK::CRollBackList::Instance()->Clear();
        RENDERENGINE::ReleaseRenderEngine();
        m_surface.reset();
        RENDERENGINE::RegisterInViewLink(nullptr);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    DWELLIX::CDrawWall& Tool() const { return *DWELLIX::CDrawWall::Instance(); }
    DWELLIX::DesignOperationManager& Manager() const { return *m_manager; }
    osgViewer::View* View() const { return m_renderer->GetViewLink().GetView(0); }
    osg::Group* Walls() const { return RENDERENGINE::CSceneGraph::Instance()->wallGroup.get(); }

    // The shell's command "画墙": the wall tool becomes current.
    void StartDrawing() { m_manager->SetCurrentOperation(&Tool()); }

    // --- Events at world points (x, y) ---
    bool Move(float x, float y)
    {
        return Send(Mouse(osgGA::GUIEventAdapter::MOVE, x, y, 0, 0).get());
    }
    bool Press(float x, float y, int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
    {
        return Send(Mouse(osgGA::GUIEventAdapter::PUSH, x, y, button, button).get());
    }
    bool Release(float x, float y, int button = osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
    {
        return Send(Mouse(osgGA::GUIEventAdapter::RELEASE, x, y, button, 0).get());
    }
    bool Drag(float x, float y, int mask)
    {
        return Send(Mouse(osgGA::GUIEventAdapter::DRAG, x, y, 0, mask).get());
    }
    // The pointer goes to the point, then a left click there.
    void Click(float x, float y)
    {
        Move(x, y);
        Press(x, y);
        Release(x, y);
    }
    bool Key(int key)
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(osgGA::GUIEventAdapter::KEYDOWN);
        ea->setKey(key);
        return Send(ea.get());
    }
    // What the current tool makes of one event, as the view hands it on.
    bool Send(osgGA::GUIEventAdapter* ea)
    {
        return m_manager->GetCurrentOperation()->handle(*ea, *View());
    }

    // The records posted since the last run, executed as the command handler would.
    void RunPosted() { SceneTest::RunPosted(m_posted); }
    void Undo()
    {
        ROLL_BACK::CRollBackList::Instance()->Undo();
        RunPosted();
    }
    void Redo()
    {
        ROLL_BACK::CRollBackList::Instance()->Redo();
        RunPosted();
    }

    RENDERENGINE::CWall* WallAt(unsigned int index) const
    {
        return static_cast<RENDERENGINE::CWall*>(Walls()->getChild(index)->asGroup()->getChild(0));
    }
    unsigned int WallCount() const { return Walls()->getNumChildren(); }

    // Every wall as its record's token with its id, then every registered middle line in
    // the ground plane: what undo and redo must give back exactly.
    std::vector<std::string> Snapshot() const
    {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < WallCount(); ++i) {
            ObjInfo record;
            WallAt(i)->GetObjInfo(record);
            std::string token;
            ObjInfoToString(record, token);
            lines.push_back(std::to_string(record.id) + " " + token);
        }
        std::vector<std::string> registered;
        for (const RENDERENGINE::WallLineEntry& entry : RegisteredWallLines()) {
            // To hundredths, without the sign of a zero.
            const auto c = [](double v) { return std::round(v * 100.0) / 100.0 + 0.0; };
            char text[128];
            std::snprintf(text, sizeof text, "line %.2f %.2f %.2f %.2f",
                          c(entry.segment->start().x()), c(entry.segment->start().y()),
                          c(entry.segment->end().x()), c(entry.segment->end().y()));
            registered.push_back(text);
        }
        // The registry's order follows re-registrations, which undo does not replay.
        std::sort(registered.begin(), registered.end());
        lines.insert(lines.end(), registered.begin(), registered.end());
        return lines;
    }

    RecordingInView inView;

private:
    osg::ref_ptr<osgGA::GUIEventAdapter> Mouse(osgGA::GUIEventAdapter::EventType type, float x,
                                               float y, int button, int mask) const
    {
        osg::ref_ptr<osgGA::GUIEventAdapter> ea = new osgGA::GUIEventAdapter;
        ea->setEventType(type);
        ea->setWindowRectangle(0, 0, kPixels, kPixels);
        ea->setInputRange(0, 0, kPixels, kPixels);
        ea->setX(x / m_scale + kPixels / 2.0f);
        ea->setY(y / m_scale + kPixels / 2.0f);
        ea->setButton(button);
        ea->setButtonMask(mask);
        return ea;
    }

    float m_scale;
    std::vector<osg::ref_ptr<CComPara>> m_posted;
    std::unique_ptr<DWELLIX::DesignOperationManager> m_manager;
    osg::ref_ptr<DWELLIX::CDrawWall> m_ownTool;
    std::unique_ptr<Platform::CGLSurface> m_surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> m_renderer;
};

} // namespace DrawWallTest
