#pragma once
// A 3D view in which the selection and placement tools are driven the way a user drives
// them: the scene graph, the tool manager, a renderer on an offscreen surface with an
// orthographic camera (looking down by default, or at a wall from the side), and
// scripts of the scene-graph library's events at world points, handed to the current
// tool as the view hands them on. Posted command records are kept and run on request,
// as the command handler runs them in the next frame; the co-design sends and the
// in-view calls are recorded. Used by the selection tests and the selection benchmark.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <osg/MatrixTransform>
#include <osgGA/GUIEventAdapter>
#include <osgViewer/View>

#include "platform/CLocale.h"
#include "platform/GLSurface.h"
#include "scene/links/CoDesignLink.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/WallSettings.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/AddObject.h"
#include "tools/selection/SelectObject.h"

namespace SelectionTest {

using E = osgGA::GUIEventAdapter;

// The in-view calls, by name.
class RecordingInView : public RENDERENGINE::IInViewLink {
public:
    void AFX_MB(const std::string& text, const std::string& title) override
    {
        calls.push_back("box " + title + " " + text);
    }
    void HideOperationBar() override { calls.push_back("hide bar"); }
    void ShowOperationBar(double, double, float, float) override { calls.push_back("bar"); }
    void ShowOperationBarWindow() override { calls.push_back("bar again"); }
    void ShowContextMenu(int menu, float, float) override
    {
        calls.push_back("menu " + std::to_string(menu));
    }
    void UpdatePriceLabel() override { calls.push_back("price"); }
    void ShowDimensionBox() override { calls.push_back("dimension box"); }
    bool IsModal() override { return modal; }
    bool modal = false;
    bool Saw(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::vector<std::string> calls;
};

// A session with the design right: every send, as "add <token>", "remove <type> <id>"
// or "modify <subtype> <id> <token>".
class RecordingCoDesign : public RENDERENGINE::ICoDesignLink {
public:
    unsigned GetFlags() override
    {
        return RENDERENGINE::kCoDesignSession | RENDERENGINE::kCoDesignRightHeld;
    }
    void SendAddObject(int, const ObjInfo& record, bool) override
    {
        sends.push_back("add " + Token(record));
    }
    void SendRemoveObject(int, int type, int id, bool) override
    {
        sends.push_back("remove " + std::to_string(type) + " " + std::to_string(id));
    }
    void SendModifyObject(int, const ObjInfo& record, int subType, bool) override
    {
        sends.push_back("modify " + std::to_string(subType) + " " + std::to_string(record.id) +
                        " " + Token(record));
    }
    static std::string Token(const ObjInfo& record)
    {
        std::string token;
        ObjInfoToString(record, token);
        return token;
    }
    std::vector<std::string> sends;
};

class RecordingShell : public RENDERENGINE::IShellLink {
public:
    bool NotifySceneChanged(int flags) override
    {
        notified.push_back(flags);
        return true;
    }
    void PostSceneChanged(int flags) override { posted.push_back(flags); }
    std::vector<int> notified;
    std::vector<int> posted;
};

// The catalogue models of the tests, written to the model cache for the process.
struct Models {
    static const Models& Get()
    {
        static Models models;
        return models;
    }
    Models()
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(table, *ModelCacheTest::BoxModel({-30, -20, 0}, {30, 20, 30}));
        files.AddModel(vase, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 20}));
        files.AddModel(chair, *ModelCacheTest::ChairModel());
        files.AddModel(lamp, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 60}));
        files.AddModel(window, *ModelCacheTest::BoxModel({-20, -2, 0}, {20, 2, 40}));
    }
    const int table = ModelCacheTest::TestId(920), vase = ModelCacheTest::TestId(921),
              chair = ModelCacheTest::TestId(922), lamp = ModelCacheTest::TestId(923),
              window = ModelCacheTest::TestId(924);
    ModelCacheTest::ScopedCacheFiles files;
};

// A catalogue item's record: `model` as part 0, lamps (types 3 to 5) of record type 1.
inline ObjInfo Item(int kind, int model, const osg::Vec3f& at, float heading = 0.0f,
                    float price = 100.0f)
{
    ObjInfo info;
    const bool lamp = kind >= 3 && kind <= 5;
    info.type = lamp ? 1 : 0;
    info.kind = kind;
    info.name = lamp ? "1*1*1*0*0*-1*1*100*60*15*8*0*0*0" : "物品";
    info.position = at;
    info.rotation.set(heading, 0.0f);
    ObjPartInfo part;
    part.materialId = model;
    part.unitPrice = price;
    info.parts.push_back(part);
    return info;
}

// A room over the rectangle (x0, y0) to (x1, y1).
inline ObjInfo Room(float x0, float y0, float x1, float y1)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = "房间#";
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
        info.name += Platform::FormatC("%0.6f@%0.6f@", x, y);
    info.parts.resize(5);
    info.parts[0].code = 10;
    return info;
}

class Harness {
public:
    static constexpr int kPixels = 1000;

    Harness()
    {
        SceneTest::EnsureOffscreenQt();
        Models::Get();
        g_wallHeight = 130.0f;
        g_wallThickness = 10.0f;
        g_designModified = false;
        g_totalPrice = 0.0f;
        RENDERENGINE::RegisterInViewLink(&inView);
        RENDERENGINE::RegisterShellLink(&shell);
        RENDERENGINE::InitRenderEngine();
        ROLL_BACK::CRollBackList::Instance()->Clear();
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            m_posted.push_back(record);
            return true;
        });
        m_manager.reset(DWELLIX::CreateDesignOperationManager());
        m_surface = std::make_unique<Platform::CGLSurface>();
        m_surface->resize(kPixels, kPixels);
        m_renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        m_renderer->Init(m_surface.get());
        RENDERENGINE::CSceneRenderer::SetInstance(m_renderer.get());
        m_manager->SetRenderer(m_renderer.get());
        View()->addEventHandler(DWELLIX::SelectObject::Instance());
        LookDown(osg::Vec3f(100, 100, 0));
    }
    ~Harness()
    {
        RENDERENGINE::RegisterCoDesignLink(nullptr);
        m_manager.reset();
        RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
        m_renderer.reset();
        SetPostCommandHook(nullptr);
        ROLL_BACK::CRollBackList::Instance()->Clear();
        RENDERENGINE::ReleaseRenderEngine();
        m_surface.reset();
        RENDERENGINE::RegisterShellLink(nullptr);
        RENDERENGINE::RegisterInViewLink(nullptr);
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // View mode (0 design, 2 plan), then an orthographic camera looking straight down at
    // `centre`, `unitsPerPixel` scene units a pixel.
    void LookDown(const osg::Vec3f& centre, float unitsPerPixel = 1.0f, int viewMode = 0)
    {
        Look(centre + osg::Vec3f(0, 0, 1000), centre, osg::Vec3f(0, 1, 0), unitsPerPixel,
             viewMode);
    }
    // Looking along -y (from the positive side) at `centre`.
    void LookFromFront(const osg::Vec3f& centre, float unitsPerPixel = 0.5f)
    {
        Look(centre + osg::Vec3f(0, 1000, 0), centre, osg::Vec3f(0, 0, 1), unitsPerPixel, 0);
    }
    void Look(const osg::Vec3f& eye, const osg::Vec3f& centre, const osg::Vec3f& up,
              float unitsPerPixel, int viewMode)
    {
        m_renderer->SetViewMode(viewMode, false);
        osg::Camera* camera = View()->getCamera();
        const double half = kPixels / 2.0 * unitsPerPixel;
        camera->setViewport(0, 0, kPixels, kPixels);
        camera->setProjectionMatrixAsOrtho(-half, half, -half, half, 1.0, 4000.0);
        camera->setViewMatrixAsLookAt(osg::Vec3d(eye), osg::Vec3d(centre), osg::Vec3d(up));
    }

    osgViewer::View* View() const { return m_renderer->GetViewLink().GetView(0); }
    RENDERENGINE::CSceneGraph* Graph() const { return RENDERENGINE::CSceneGraph::Instance(); }
    DWELLIX::SelectObject& Select() const { return *DWELLIX::SelectObject::Instance(); }
    DWELLIX::AddObject& Add() const { return *DWELLIX::AddObject::Instance(); }
    DWELLIX::DesignOperationManager& Manager() const { return *m_manager; }

    // --- The design ---
    // Four walls around the rectangle and its room.
    void AddWalledRoom(float x0, float y0, float x1, float y1, bool withRoom = true)
    {
        osg::Group* walls = Graph()->wallGroup.get();
        WallTest::PlaceWall(walls, {x0, y0, 0}, {x1, y0, 0});
        WallTest::PlaceWall(walls, {x1, y0, 0}, {x1, y1, 0});
        WallTest::PlaceWall(walls, {x1, y1, 0}, {x0, y1, 0});
        WallTest::PlaceWall(walls, {x0, y1, 0}, {x0, y0, 0});
        if (withRoom)
            ExecuteAddSceneObject(Room(x0 + 5, y0 + 5, x1 - 5, y1 - 5));
    }
    // The object added last of the record's group.
    RENDERENGINE::CSceneObject* AddItem(const ObjInfo& record)
    {
        osg::Group* group = record.type == 1 ? Graph()->lightGroup.get()
                                             : Graph()->furnitureGroup.get();
        ExecuteAddSceneObject(record);
        return ObjectAt(group, group->getNumChildren() - 1);
    }
    static RENDERENGINE::CSceneObject* ObjectAt(osg::Group* group, unsigned index)
    {
        return dynamic_cast<RENDERENGINE::CSceneObject*>(
            group->getChild(index)->asGroup()->getChild(0));
    }
    static osg::Vec3f Position(const osg::Node* object)
    {
        return osg::Vec3f(
            static_cast<const osg::MatrixTransform*>(object->getParent(0))->getMatrix().getTrans());
    }
    static std::string Token(const RENDERENGINE::CSceneObject* object)
    {
        ObjInfo record;
        object->GetObjInfo(record);
        return RecordingCoDesign::Token(record);
    }
    std::vector<RENDERENGINE::CSceneObject*> Selected() const
    {
        std::vector<RENDERENGINE::CSceneObject*> list;
        for (const auto& entry : Select().GetSelection())
            list.push_back(dynamic_cast<RENDERENGINE::CSceneObject*>(entry.node.get()));
        return list;
    }
    void StartCoDesign() { RENDERENGINE::RegisterCoDesignLink(&coDesign); }

    // --- Events at world points ---
    osg::Vec2f PixelOf(const osg::Vec3f& p) const
    {
        const osg::Camera* camera = View()->getCamera();
        const osg::Vec3d w = osg::Vec3d(p) * camera->getViewMatrix() *
                             camera->getProjectionMatrix() *
                             camera->getViewport()->computeWindowMatrix();
        return osg::Vec2f(float(w.x()), float(w.y()));
    }
    bool Press(const osg::Vec3f& p, unsigned mods = 0, int button = E::LEFT_MOUSE_BUTTON)
    {
        return SendAt(E::PUSH, PixelOf(p), button, button, mods);
    }
    bool Release(const osg::Vec3f& p, unsigned mods = 0, int button = E::LEFT_MOUSE_BUTTON)
    {
        return SendAt(E::RELEASE, PixelOf(p), button, 0, mods);
    }
    bool DragTo(const osg::Vec3f& p, unsigned mods = 0)
    {
        return SendAt(E::DRAG, PixelOf(p), 0, E::LEFT_MOUSE_BUTTON, mods);
    }
    bool Click(const osg::Vec3f& p, unsigned mods = 0)
    {
        Press(p, mods);
        return Release(p, mods);
    }
    // A left drag that takes what lies under `from` to `to`: the first drag event, 2
    // pixels off the press (past the click slop), starts the drag and fixes the grab, so
    // every later point is offset by those 2 pixels too.
    bool Drag(const osg::Vec3f& from, const osg::Vec3f& to, unsigned mods = 0, int steps = 4)
    {
        const osg::Vec2f start = PixelOf(from), end = PixelOf(to), slop(0.0f, 2.0f);
        SendAt(E::PUSH, start, E::LEFT_MOUSE_BUTTON, E::LEFT_MOUSE_BUTTON, mods);
        for (int i = 0; i <= steps; ++i)
            SendAt(E::DRAG, start + (end - start) * (float(i) / float(steps)) + slop, 0,
                   E::LEFT_MOUSE_BUTTON, mods);
        return SendAt(E::RELEASE, end + slop, E::LEFT_MOUSE_BUTTON, 0, mods);
    }
    bool SendAt(E::EventType type, const osg::Vec2f& pixel, int button, int mask, unsigned mods)
    {
        osg::ref_ptr<E> ea = new E;
        ea->setEventType(type);
        ea->setWindowRectangle(0, 0, kPixels, kPixels);
        ea->setInputRange(0, 0, kPixels, kPixels);
        ea->setX(pixel.x());
        ea->setY(pixel.y());
        ea->setButton(button);
        ea->setButtonMask(mask);
        ea->setModKeyMask(mods);
        return m_manager->GetCurrentOperation()->handle(*ea, *View());
    }

    // A key pressed over the view, handed on as the view hands it on (`handled`: an
    // earlier handler took it).
    bool Key(int key, bool handled = false)
    {
        osg::ref_ptr<E> ea = new E;
        ea->setEventType(E::KEYDOWN);
        ea->setKey(key);
        ea->setHandled(handled);
        return m_manager->GetCurrentOperation()->handle(*ea, *View());
    }
    // The design as the design file keeps it.
    static std::string Design()
    {
        SaveDesignToString();
        return g_designString;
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
    std::size_t UndoCount() const { return ROLL_BACK::CRollBackList::Instance()->UndoCount(); }

    RecordingInView inView;
    RecordingShell shell;
    RecordingCoDesign coDesign;
    ModelCacheTest::FakeDownloads downloads;

private:
    std::vector<osg::ref_ptr<CComPara>> m_posted;
    std::unique_ptr<DWELLIX::DesignOperationManager> m_manager;
    std::unique_ptr<Platform::CGLSurface> m_surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> m_renderer;
};

} // namespace SelectionTest
