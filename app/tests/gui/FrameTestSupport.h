#pragma once
// The real main frame in gui tests: frames read back before their swap, work run on the
// render thread, keys and clicks sent to the 3D view, the open in-view box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

#include <osg/GL>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/GraphicsContext>
#include <osg/NodeVisitor>
#include <osgViewer/View>
#include <osgDB/WriteFile>

#include "app/frame/MainFrame.h"
#include "app/frame/RenderBootstrap.h"
#include "hud/links/FrameCommands.h"
#include "hud/manager/Compass.h"
#include <osgWidget/Label>
#include "platform/Text.h"
#include "platform/WebBrowser.h"
#include "hud/boxes/ModeBox.h"
#include "platform/CLocale.h"
#include "platform/GLSurface.h"
#include "platform/Window.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/SampleDesigns.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/furniture/ModelCache.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "web/rpc/ServiceCalls.h"
#include "web/tests/support/TempFolder.h"

namespace FrameTest {

using namespace std::chrono_literals;
using TestSupport::Rgb;
using TestSupport::WaitUntil;

// The whole back buffer, read just before the swap of the frame after a request.
class FrameGrab : public osg::GraphicsContext::SwapCallback {
public:
    void swapBuffersImplementation(osg::GraphicsContext* gc) override
    {
        if (m_wanted) {
            const osg::GraphicsContext::Traits* traits = gc->getTraits();
            std::vector<GLubyte> pixels(std::size_t(traits->width) * traits->height * 4);
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, traits->width, traits->height, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            std::lock_guard<std::mutex> lock(m_mutex);
            m_width = traits->width;
            m_height = traits->height;
            m_pixels = std::move(pixels);
            m_wanted = false;
            ++m_count;
        }
        gc->swapBuffersImplementation();
    }
    // Waits for a frame drawn after this call; false on the deadline, which only stops a
    // hang: a frame compiles the software renderer's shaders for what it newly shows.
    bool Take()
    {
        int before;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            before = m_count;
        }
        // Two frames: the one being drawn now may predate what the test just did.
        for (int i = 0; i < 2; ++i) {
            m_wanted = true;
            if (!WaitUntil([&] { return !m_wanted.load(); }, 60s))
                return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count >= before + 2;
    }
    // Window pixels, origin bottom left.
    Rgb At(int x, int y) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t i = (std::size_t(y) * m_width + x) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Keeps the picture for a person to look at when HABIRO_TEST_SHOTS names a folder.
    void Save(const char* name) const
    {
        const char* folder = std::getenv("HABIRO_TEST_SHOTS");
        if (!folder)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        osg::ref_ptr<osg::Image> image = new osg::Image;
        image->allocateImage(m_width, m_height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        std::copy(m_pixels.begin(), m_pixels.end(), image->data());
        osgDB::writeImageFile(*image, std::string(folder) + "/" + name + ".png");
    }

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_wanted{false};
    std::vector<GLubyte> m_pixels;
    int m_width = 0, m_height = 0, m_count = 0;
};

// Render thread: a wall from (0, 0) to (200, 0), as the change records add it; its face
// shows the picture `materialId` (0: none).
// The text a page's script answers (GBK), empty when no answer came within 30 s.
inline std::string Script(Platform::CWebBrowser* browser, const std::string& js)
{
    auto answer = std::make_shared<std::optional<QString>>();
    browser->RunScript(js, [answer](const QString& text) { *answer = text; });
    if (!WaitUntil([&] { return answer->has_value(); }, std::chrono::seconds(30)))
        return {};
    return Platform::FromQString(**answer);
}

// Waits up to 60 s until `browser` names `url` (in NormalizeUrl's form) and the script
// expression `condition` holds in its page, `what` naming it for the message. On failure
// it prints the stacks of the test and of the web engine's processes and says what the
// browser showed instead and where its engine stands; the caller adds what it knows.
inline ::testing::AssertionResult BrowserShows(Platform::CWebBrowser* browser,
                                               const std::string& url,
                                               const std::string& condition,
                                               const std::string& what)
{
    std::string shown, found;
    if (TestSupport::WaitUntil(
            [&] {
                shown = browser->LocationUrl();
                if (shown != url)
                    return false;
                found = Script(browser, "(" + condition + ") ? 'yes' : 'no'");
                return found == "yes";
            },
            std::chrono::seconds(60)))
        return ::testing::AssertionSuccess();
    TestSupport::PrintWebEngineStacks();
    return ::testing::AssertionFailure()
           << "expected " << url << " with " << what << "; the dialog shows " << shown
           << (shown == url ? ", whose script answered '" + found + "'" : std::string())
           << "; engine: " << browser->EngineState();
}

// What the catalogue page's login box shows in `browser` (the login panel's): "fields"
// when the name field or the login button can be seen, else "greeting", then the state
// line after a '|'; "none" before the page has the box.
inline std::string LoginBox(Platform::CWebBrowser* browser)
{
    return Script(browser,
                  "(function(){var n=document.getElementById('inputname'),"
                  "b=document.getElementById('inputsubmitlogin'),s=document.getElementById('login_state');"
                  "if(!n||!b||!s)return 'none';"
                  "return (n.offsetParent!==null||b.offsetParent!==null?'fields':'greeting')+'|'+"
                  "s.textContent;})()");
}

// The design string of the service's sample design of `kind` ("modelroom", "house") and
// `id`, as the service sends it; empty when there is none. Sample room 1 (一室一厅) is two
// rooms of 250 x 250 (客厅) and 200 x 250 (卧室) units between wall centres, the partition
// on x = 250.
using TestSupport::SampleDesign;

// The model cache's folder of group `group` (the ids (group - 1) << 10 onwards), where
// a case's downloads land.
inline std::filesystem::path CacheGroupFolder(int group)
{
    return Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/" +
                              std::to_string(group));
}

// A box of one geometry named `name` standing on its origin, in the cache's native model
// form: `width` along x, `depth` along y, `height` up; of one colour when `colour` is given.
inline std::string BoxModelBytes(const char* name, float width, float depth, float height,
                                 std::optional<osg::Vec4> colour = std::nullopt)
{
    osg::ref_ptr<osg::Geometry> box = new osg::Geometry;
    box->setName(name);
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    const float x = width / 2, y = depth / 2;
    for (float z : {0.0f, height})
        for (auto [cx, cy] : {std::pair{-x, -y}, {x, -y}, {x, y}, {-x, y}})
            corners->push_back({cx, cy, z});
    box->setVertexArray(corners.get());
    if (colour) {
        osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
        colours->push_back(*colour);
        box->setColorArray(colours.get(), osg::Array::BIND_OVERALL);
    }
    const GLushort quads[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 5, 4,
                              1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
    box->addPrimitiveSet(new osg::DrawElementsUShort(GL_QUADS, 24, quads));
    osg::ref_ptr<osg::Geode> model = new osg::Geode;
    model->addDrawable(box.get());
    WebTest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "model.ive";
    EXPECT_TRUE(osgDB::writeNodeFile(*model, file.string()));
    return TestSupport::ReadFile(file);
}

inline void AddTestWall(int materialId = 0)
{
    ObjInfo wall;
    wall.type = 2;
    wall.kind = 13;
    wall.name = "墙##";
    wall.position.set(100, 0, 65);
    ObjPartInfo face;
    face.centre.set(0, -5, 0);
    face.size.set(200, 130);
    face.materialId = materialId;
    wall.parts = {face};
    ExecuteAddSceneObject(wall);
}

// Render thread: a room of `width` x `depth` units with a corner at the origin, as the
// room tool adds it.
inline void AddTestFloor(float width, float depth)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = Platform::FormatC("客厅#0.000000@0.000000@%f@0.000000@%f@%f@0.000000@%f@", width,
                                  width, depth, depth);
    info.parts.resize(5);
    info.parts[0].centre.set(width / 2, depth / 2, 0);
    info.parts[0].code = 10;
    ExecuteAddSceneObject(info);
}

// Render thread: from world points to the main view's window pixels (origin bottom left).
inline osg::Matrixd MainViewToWindow()
{
    const osg::Camera* camera =
        RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
    return camera->getViewMatrix() * camera->getProjectionMatrix() *
           camera->getViewport()->computeWindowMatrix();
}

// Render thread: the main view's window point (origin bottom left) where `world` is drawn.
inline osg::Vec3 WindowPointOf(const osg::Vec3& world)
{
    return osg::Vec3(osg::Vec3d(world) * MainViewToWindow());
}

// Logs the demo account in through the program on a thread of its own. The login thread
// tells the frame its outcome with a sent message, so this thread serves it while it waits;
// `ended` says whether the call returned (it gives up after 60 s by itself).
inline void RunDemoLogin(bool& ended, bool& loggedIn)
{
    std::atomic<bool> result{false}, done{false};
    std::thread login([&] {
        result = WebRpc::RunLogin({"demo@habiro.local", "demo1234"});
        done = true;
    });
    ended = WaitUntil([&] { return done.load(); }, 120s);
    login.join();
    loggedIn = result;
}

// Runs `work` on the render thread inside a frame and waits for it. The deadline only
// stops a hang: work that sends to the frame may wait there for the web engine's start
// (a panel's first page), which takes many seconds on a loaded machine, and the software
// renderer compiles its shaders for the first frame and for each new kind of picture.
inline bool OnRenderThread(std::function<void()> work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    if (!PostRenderTask([work, done] {
            work();
            *done = true;
        }))
        return false;
    if (WaitUntil([done] { return done->load(); }, 180s))
        return true;
    // Where the render thread stands instead.
    TestSupport::PrintThreadStacks(::getpid());
    return false;
}

template <typename T>
T ReadOnRenderThread(std::function<T()> read)
{
    auto value = std::make_shared<T>();
    EXPECT_TRUE(OnRenderThread([read, value] { *value = read(); }));
    return *value;
}

// Runs the frame command `name` on the render thread as a menu entry does; false when the
// command is unknown or did not run in time.
inline bool RunFrameCommandOnRenderThread(const std::string& name)
{
    auto ran = std::make_shared<bool>(false);
    return OnRenderThread([name, ran] { *ran = USERINTERFACE::RunFrameCommand(name); }) && *ran;
}

// The window point of `world` in the main view, read on the render thread.
inline osg::Vec3 WindowOf(const osg::Vec3& world)
{
    return ReadOnRenderThread<osg::Vec3>([world] { return WindowPointOf(world); });
}

// The window pixel of `world` in the main view (origin bottom left).
inline osg::Vec2 PixelOf(const osg::Vec3& world)
{
    const osg::Vec3 window = WindowOf(world);
    return osg::Vec2(window.x(), window.y());
}

// The main view's mode: 0 the design view, 1 the walk-through, 2 the plan view.
inline int ViewMode()
{
    return ReadOnRenderThread<int>(
        [] { return RENDERENGINE::CSceneRenderer::Instance()->GetViewMode(); });
}

// The children of the scene graph's wall and floor groups.
inline unsigned Walls()
{
    return ReadOnRenderThread<unsigned>(
        [] { return RENDERENGINE::CSceneGraph::Instance()->wallGroup->getNumChildren(); });
}
inline unsigned Floors()
{
    return ReadOnRenderThread<unsigned>(
        [] { return RENDERENGINE::CSceneGraph::Instance()->floorGroup->getNumChildren(); });
}

// The wall objects (CWall nodes) below the scene graph's object root.
inline int WallCount()
{
    return ReadOnRenderThread<int>([] {
        struct Walls : osg::NodeVisitor {
            Walls() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
            void apply(osg::Node& node) override
            {
                if (dynamic_cast<RENDERENGINE::CWall*>(&node))
                    ++count;
                traverse(node);
            }
            int count = 0;
        } walls;
        RENDERENGINE::CSceneGraph::Instance()->objectRoot->accept(walls);
        return walls.count;
    });
}

// Loads `design` (a design string; "" the empty design) into the frame as opening a design
// does, then waits up to `timeout` until `loaded` holds (on this thread; no wait without).
inline ::testing::AssertionResult LoadDesign(const std::string& design,
                                             const std::function<bool()>& loaded,
                                             std::chrono::milliseconds timeout = 30s)
{
    if (!OnRenderThread([design] {
            SetDesignString(design);
            ExecuteLoadDesign();
        }))
        return ::testing::AssertionFailure() << "the load did not run on the render thread";
    if (loaded && !WaitUntil(loaded, timeout))
        return ::testing::AssertionFailure()
               << "the design did not load within " << timeout.count() << " ms";
    return ::testing::AssertionSuccess();
}

// The same for the service's sample design of `kind` and `id` (SampleDesign).
inline ::testing::AssertionResult LoadSampleDesign(const std::string& kind, int id,
                                                   const std::function<bool()>& loaded,
                                                   std::chrono::milliseconds timeout = 30s)
{
    const std::string design = SampleDesign(kind, id);
    if (design.empty())
        return ::testing::AssertionFailure() << "no sample design " << kind << " " << id;
    return LoadDesign(design, loaded, timeout);
}

// The tests of this process that have not started yet.
inline int TestsStillToRun()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int waiting = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            waiting += test.should_run() && test.result()->start_timestamp() == 0;
        }
    }
    return waiting;
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_designModified = false;
        frame = new CMainFrame; // deletes itself at the end of the close sequence
        frame->show();
        ASSERT_TRUE(WaitUntil([] { return IsViewReady(); }));
        ASSERT_TRUE(WaitUntil([this] { return frame->View()->isExposed(); }));
        grab = new FrameGrab;
        ASSERT_TRUE(OnRenderThread([this] {
            RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetGraphicsContext()->setSwapCallback(
                grab.get());
        }));
    }
    void TearDown() override
    {
        if (CMainFrame::Instance()) {
            g_designModified = false;
            Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
            EXPECT_TRUE(Closed());
        }
        // The next test's frame opens its pages only once the engine has ended this one's.
        // The last test of the process needs that of none: the engine's processes end with
        // it (ctest runs each case in a process of its own, and on some kernels the engine
        // takes minutes to reap a page process that has ended). It still gives them a
        // while, so that their end does not fall into the next process's case, but a slow
        // end is no failure of its own.
        if (TestsStillToRun() == 0) {
            TestSupport::PageProcessesEnded(60s);
        } else if (!TestSupport::PageProcessesEnded(180s)) {
            ADD_FAILURE() << "the closed frame's page processes did not end; the engine's "
                             "processes follow";
            TestSupport::PrintWebEngineStacks();
        }
    }
    // The frame's close waits for its render thread, which takes its time on a loaded or
    // instrumented machine: the deadline only stops a hang.
    bool Closed()
    {
        return WaitUntil(
            [] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return CMainFrame::Instance() == nullptr;
            },
            120s);
    }
    void Press(int qtKey, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(frame->View(), &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(frame->View(), &release);
    }
    // A left click at window pixel (x, y), origin bottom left.
    void Click(float x, float y)
    {
        const QPointF at(x, frame->View()->height() - y);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &move);
        QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(frame->View(), &release);
    }
    // Window centre of widget `name` of the open box's window `window` (null: the box).
    osg::Vec2 CentreOf(const std::string& window, const std::string& name)
    {
        return ReadOnRenderThread<osg::Vec2>([window, name] {
            osgWidget::Window* box = USERINTERFACE::CCompass::Instance()->GetModalBox();
            if (!box)
                return osg::Vec2(-1, -1);
            osgWidget::Window* holder = box;
            if (!window.empty()) {
                osgWidget::WindowList embedded;
                box->getEmbeddedList(embedded);
                holder = nullptr;
                for (auto& w : embedded)
                    if (w->getName() == window)
                        holder = w.get();
            }
            osgWidget::Widget* widget = holder ? holder->getByName(name) : nullptr;
            if (!widget)
                return osg::Vec2(-1, -1);
            const osgWidget::XYCoord origin = holder->getAbsoluteOrigin();
            return osg::Vec2(origin.x() + widget->getX() + widget->getWidth() / 2,
                             origin.y() + widget->getY() + widget->getHeight() / 2);
        });
    }
    template <typename Box>
    bool BoxOpen()
    {
        return ReadOnRenderThread<bool>([] {
            USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
            return compass && dynamic_cast<Box*>(compass->GetModalBox()) != nullptr;
        });
    }
    // The open in-view notice's text, "" for none.
    std::string Notice()
    {
        return ReadOnRenderThread<std::string>([] {
            osgWidget::Window* box = USERINTERFACE::CCompass::Instance()->GetModalBox();
            if (!dynamic_cast<USERINTERFACE::CModeBox*>(box))
                return std::string();
            osgWidget::WindowList embedded;
            box->getEmbeddedList(embedded);
            for (auto& window : embedded)
                if (window->getName() == "context_box")
                    if (auto* label = dynamic_cast<osgWidget::Label*>(window->getByName("l_context")))
                        return Platform::FromUtf8(label->getLabel());
            return std::string();
        });
    }
    bool NoBox()
    {
        return ReadOnRenderThread<bool>([] { return !USERINTERFACE::CCompass::Instance()->IsModal(); });
    }

    CMainFrame* frame = nullptr;
    osg::ref_ptr<FrameGrab> grab;
};

} // namespace FrameTest
