// The 3D view's threading end to end: the window thread shows a CGLSurface, a second
// thread makes its context current, drives an embedded OSG viewer for one frame and
// reads the back buffer. Every later display test builds on this working.
#include "platform/tests/support/PixelCheck.h"
#include "platform/GLSurface.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSurfaceFormat>
#include <QThread>

#include <osg/Depth>
#include <osg/GL>
#include <osg/Geometry>
#include <osg/Group>
#include <osgViewer/Viewer>

namespace {

using namespace std::chrono_literals;

constexpr int kSide = 64;

// Window thread: serves Qt's events until `done` holds or `timeout` has passed. The
// short pause only keeps the poll from spinning; `done` is what the caller waits for.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(1);
    }
}

// Runs `body` on a thread of its own, as the render thread will, while the window
// thread keeps serving Qt's events. The thread is joined before returning even when it
// overruns, because it borrows a window that the caller destroys afterwards.
void RunOnRenderThread(const std::function<void()>& body)
{
    std::atomic<bool> finished{false};
    std::thread renderThread([&] {
        body();
        finished = true;
    });
    const auto isFinished = [&] { return finished.load(); };
    if (!PumpUntil(isFinished, 10s)) {
        ADD_FAILURE() << "the render thread did not finish within 10 s";
        while (!PumpUntil(isFinished, 1s)) {
        }
    }
    renderThread.join();
}

// Window thread: a shown surface of kSide x kSide pixels that the window system has
// exposed, so that its back buffer is really drawn to.
std::unique_ptr<Platform::CGLSurface> ShowExposedSurface()
{
    auto surface = std::make_unique<Platform::CGLSurface>();
    surface->resize(kSide, kSide);
    surface->show();
    EXPECT_TRUE(PumpUntil([&] { return surface->isExposed(); }, 30s))
        << "the window was not exposed within 30 s";
    return surface;
}

using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::ToBytes;

const osg::Vec4 kClearColour(0.2f, 0.4f, 0.6f, 1.0f);
const osg::Vec4 kNearColour(0.8f, 0.2f, 0.2f, 1.0f);
const osg::Vec4 kFarColour(0.2f, 0.8f, 0.2f, 1.0f);

// The scene, in a unit-square orthographic view: a small quad near the eye over the
// centre, and a larger one behind it drawn afterwards (a later render bin). The far
// quad can only leave the centre alone if the depth buffer works; it shows in the ring
// around the near quad; the corners keep the clear colour.
osg::ref_ptr<osg::Geometry> Quad(float lo, float hi, float z, const osg::Vec4& colour,
                                 int renderBin)
{
    osg::ref_ptr<osg::Geometry> quad = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back({lo, lo, z});
    corners->push_back({hi, lo, z});
    corners->push_back({lo, hi, z});
    corners->push_back({hi, hi, z});
    quad->setVertexArray(corners);
    osg::ref_ptr<osg::Vec4Array> colours = new osg::Vec4Array;
    colours->push_back(colour);
    quad->setColorArray(colours, osg::Array::BIND_OVERALL);
    quad->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    quad->getOrCreateStateSet()->setRenderBinDetails(renderBin, "RenderBin");
    return quad;
}

osg::ref_ptr<osg::Group> Scene()
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::StateSet* state = root->getOrCreateStateSet();
    state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    state->setAttributeAndModes(new osg::Depth(osg::Depth::LESS), osg::StateAttribute::ON);
    root->addChild(Quad(0.35f, 0.65f, 0.5f, kNearColour, 1));
    root->addChild(Quad(0.2f, 0.8f, -0.5f, kFarColour, 2));
    return root;
}

struct Probe {
    const char* name;
    int x, y; // window pixels, origin bottom left
    osg::Vec4 expected;
};

const std::array<Probe, 4> kProbes{{
    {"bottom-left corner", 2, 2, kClearColour},
    {"top-right corner", kSide - 3, kSide - 3, kClearColour},
    {"centre, near quad in front of the far one", kSide / 2, kSide / 2, kNearColour},
    {"ring, far quad around the near one", kSide / 4, kSide / 2, kFarColour},
}};

struct Frame {
    std::string error; // empty when the frame was drawn and read
    std::string renderer;
    QSurfaceFormat format;
    GLenum glError = GL_NO_ERROR;
    std::array<Rgb, kProbes.size()> pixels{};
};

// Render thread: one OSG frame on the surface's context, read back before the swap.
Frame DrawOneFrame(Platform::CGLSurface& surface)
{
    Frame frame;
    if (!surface.MakeCurrent()) {
        frame.error = surface.LastError();
        surface.ReleaseContext();
        return frame;
    }
    frame.format = surface.Context()->format();
    frame.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    {
        // The viewer renders on the calling thread into whatever context is current; its
        // first frame resolves OSG's GL entry points here, with ours current.
        osgViewer::Viewer viewer;
        viewer.setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        viewer.setUpViewerAsEmbeddedInWindow(0, 0, kSide, kSide);
        osg::Camera* camera = viewer.getCamera();
        camera->setClearColor(kClearColour);
        camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        camera->setProjectionMatrixAsOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
        camera->setViewMatrix(osg::Matrix::identity());
        viewer.setSceneData(Scene());
        viewer.frame();

        for (std::size_t i = 0; i < kProbes.size(); ++i)
            frame.pixels[i] = TestSupport::BackBufferPixel(kProbes[i].x, kProbes[i].y);
        frame.glError = glGetError();
        // The viewer goes while the context is still current, so that its GL objects
        // are deleted in the context that made them.
    }
    surface.SwapBuffers();
    surface.ReleaseContext();
    return frame;
}

TEST(GLSurfaceGuiTest, OsgFrameOnRenderThreadReachesTheWindow)
{
    const auto surface = ShowExposedSurface();
    ASSERT_TRUE(surface->isExposed());

    Frame frame;
    RunOnRenderThread([&] { frame = DrawOneFrame(*surface); });

    ASSERT_EQ(frame.error, "");
    SCOPED_TRACE("GL_RENDERER " + frame.renderer);
    EXPECT_GE(frame.format.depthBufferSize(), 24);
    EXPECT_GE(frame.format.stencilBufferSize(), 8);
    EXPECT_EQ(frame.format.swapBehavior(), QSurfaceFormat::DoubleBuffer);
    EXPECT_EQ(frame.glError, static_cast<GLenum>(GL_NO_ERROR));
    for (std::size_t i = 0; i < kProbes.size(); ++i)
        EXPECT_TRUE(Near(frame.pixels[i], ToBytes(kProbes[i].expected))) << kProbes[i].name;
}

TEST(GLSurfaceGuiTest, MakeCurrentBeforeTheWindowIsShownFails)
{
    Platform::CGLSurface surface;
    surface.resize(kSide, kSide);

    bool made = true;
    bool hasContext = true;
    std::string reason;
    RunOnRenderThread([&] {
        made = surface.MakeCurrent();
        reason = surface.LastError();
        hasContext = surface.Context() != nullptr;
        surface.ReleaseContext();
    });

    EXPECT_FALSE(made);
    EXPECT_EQ(reason, "the window has no native surface yet; show it before rendering");
    EXPECT_FALSE(hasContext);
}

} // namespace

namespace {

// A window closed before its render thread has let go of the context waits for it
// (serving its queue meanwhile) instead of aborting or deleting the context under it.
TEST(GLSurfaceGuiTest, AWindowClosedFirstWaitsForTheContextsRelease)
{
    std::unique_ptr<Platform::CGLSurface> surface = ShowExposedSurface();
    Platform::CGLSurface* window = surface.get();
    // Set just before the release: the window's destructor may return as soon as the
    // context is let go, before anything the render thread does after the release.
    std::atomic<bool> current{false}, mayRelease{false}, releasing{false};
    std::string error;
    std::thread renderThread([&] {
        if (!window->MakeCurrent())
            error = window->LastError();
        current = true;
        while (!mayRelease)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(200ms); // a render thread that takes its time
        releasing = true;
        window->ReleaseContext();
    });
    ASSERT_TRUE(PumpUntil([&] { return current.load(); }, 10s));
    ASSERT_EQ(error, "");
    mayRelease = true;
    surface.reset(); // the window goes while the render thread still holds the context
    EXPECT_TRUE(releasing) << "the window went before the context was released";
    renderThread.join();
}

} // namespace
