// The view link end to end: Init on the window thread, frames on a render thread of
// their own (the viewer makes the context current itself), the background colour and the
// inset on the screen, and a close from the window thread that ends the render loop.
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osg/Geometry>
#include <osg/ShapeDrawable>
#include <osgGA/EventQueue>

#include "platform/GLSurface.h"
#include "platform/tests/support/PixelCheck.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/OsgToMFCLinker.h"

namespace {

using namespace std::chrono_literals;
using E = osgGA::GUIEventAdapter;

constexpr int kWidth = 160, kHeight = 120;

using TestSupport::Near;
using TestSupport::Rgb;
using TestSupport::ToBytes;

// Window pixels, origin bottom left. The inset is placed at (10, 10) from the top left,
// 60 x 40: it covers x 10..70, y 70..110 from the bottom.
struct Probe {
    const char* name;
    int x, y;
};
constexpr std::array<Probe, 3> kProbes{{
    {"main view, bottom right", 130, 20},
    {"inset", 40, 90},
    {"main view below the inset (where an unflipped inset would be)", 40, 30},
}};
using Pixels = std::array<Rgb, kProbes.size()>;

// Reads the probes just before each swap, while the frame's context is current and the
// back buffer holds the whole frame.
class ReadBeforeSwap : public osg::GraphicsContext::SwapCallback {
public:
    void swapBuffersImplementation(osg::GraphicsContext* gc) override
    {
        Pixels pixels{};
        for (std::size_t i = 0; i < kProbes.size(); ++i)
            pixels[i] = TestSupport::BackBufferPixel(kProbes[i].x, kProbes[i].y);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pixels = pixels;
            ++m_frames;
        }
        gc->swapBuffersImplementation();
    }
    Pixels Last() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pixels;
    }
    int Frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    Pixels m_pixels{};
    int m_frames = 0;
};

unsigned FanVertexCount(MFCLinker::OsgToMFCLinker& link, float* z)
{
    osg::Camera* aux = link.GetView(1)->getCamera();
    for (unsigned i = 0; i < aux->getNumChildren(); ++i) {
        osg::Geode* geode = aux->getChild(i)->asGeode();
        if (!geode || !geode->getNumDrawables())
            continue;
        const auto* vertices = static_cast<const osg::Vec3Array*>(
            geode->getDrawable(0)->asGeometry()->getVertexArray());
        if (z && !vertices->empty())
            *z = vertices->front().z();
        return static_cast<unsigned>(vertices->size());
    }
    return ~0u;
}

TEST(ViewLinkGuiTest, RenderThreadFramesShowTheBackgroundColourAndTheInsetUntilClosed)
{
    SceneBackgroundColor.set(0, 0, 0, 1);
    Platform::CGLSurface surface;
    surface.resize(kWidth, kHeight);
    surface.show();
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return surface.isExposed(); }));

    osg::ref_ptr<MFCLinker::OsgToMFCLinker> link = new MFCLinker::OsgToMFCLinker;
    osg::ref_ptr<osg::Group> objects = new osg::Group, walls = new osg::Group,
                             grid = new osg::Group;
    // A wall, outside the objects the inset draws: the inset shows, cleared in its colour.
    osg::ref_ptr<osg::Geode> wall = new osg::Geode;
    wall->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(100, 100, 65), 200, 200, 130)));
    walls->addChild(wall.get());
    link->SetSceneGroups(objects.get(), walls.get(), grid.get());
    link->Init(&surface); // window thread, as the frame's construction does
    osg::ref_ptr<ReadBeforeSwap> readBack = new ReadBeforeSwap;
    link->GetGraphicsContext()->setSwapCallback(readBack.get());

    const osg::Vec4f background(0.2f, 0.4f, 0.6f, 1.0f);
    const osg::Vec4f insetColour(0.8f, 0.2f, 0.2f, 1.0f);
    struct Step {
        const char* name;
        Pixels pixels{};
    };
    std::array<Step, 4> steps{{{"initial black"},
                               {"after SetBackgroundColor"},
                               {"after the inset's own colour"},
                               {"without walls: no inset"}}};
    bool doneAfterEscape = true, doneAfterClose = false;
    unsigned fanInWalk = 0, fanAfterWalk = 1;
    float fanHeight = 0.0f;
    std::string renderError;

    std::atomic<bool> readyToClose{false}, closed{false}, finished{false};
    std::thread renderThread([&] {
        // Render thread: no MakeCurrent here; the viewer makes the context current (and
        // creates it, on this thread) in its first frame.
        link->SetAuxViewport(10, 10, 60, 40);
        link->SetViewMode(0, true);
        link->Frame();
        steps[0].pixels = readBack->Last();
        link->SetBackgroundColor(background);
        link->Frame();
        steps[1].pixels = readBack->Last();
        link->SetViewClearColor(insetColour, 1);
        link->Frame();
        steps[2].pixels = readBack->Last();
        walls->removeChildren(0, walls->getNumChildren());
        link->Frame();
        steps[3].pixels = readBack->Last();

        osgGA::EventQueue* queue =
            static_cast<osgViewer::GraphicsWindow*>(link->GetGraphicsContext())->getEventQueue();
        osg::ref_ptr<E> escape = new E;
        escape->setEventType(E::KEYDOWN);
        escape->setKey(E::KEY_Escape);
        escape->setTime(queue->getTime());
        queue->addEvent(escape.get());
        link->Frame();
        doneAfterEscape = link->GetViewer()->done();

        link->SetViewMode(1, false);
        link->Frame();
        fanInWalk = FanVertexCount(*link, &fanHeight);
        link->SetViewMode(0, false);
        fanAfterWalk = FanVertexCount(*link, nullptr);

        readyToClose = true;
        if (!TestSupport::WaitUntil([&] { return closed.load(); }, 10s))
            renderError = "the window thread did not close the view";
        for (int i = 0; i < 3 && !link->GetViewer()->done(); ++i)
            link->Frame();
        doneAfterClose = link->GetViewer()->done();
        link->Frame(); // a frame after the end does nothing

        // Teardown as the render thread's end does: the viewer goes with the context
        // current, then the context.
        if (!surface.MakeCurrent())
            renderError = surface.LastError();
        link = nullptr;
        surface.ReleaseContext();
        finished = true;
    });
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return readyToClose.load(); }, 20s));
    // Window thread, while the render thread may be running.
    osg::ref_ptr<osg::GraphicsContext> window = link->GetGraphicsContext();
    link->Close();
    closed = true;
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return finished.load(); }, 20s));
    renderThread.join();

    EXPECT_EQ(renderError, "");
    EXPECT_GE(readBack->Frames(), 5);
    const Rgb black{0, 0, 0};
    const Rgb expected[4][kProbes.size()] = {
        {black, black, black},
        {ToBytes(background), ToBytes(background), ToBytes(background)},
        {ToBytes(background), ToBytes(insetColour), ToBytes(background)},
        {ToBytes(background), ToBytes(background), ToBytes(background)},
    };
    for (std::size_t s = 0; s < steps.size(); ++s)
        for (std::size_t p = 0; p < kProbes.size(); ++p)
            EXPECT_TRUE(Near(steps[s].pixels[p], expected[s][p]))
                << steps[s].name << ", " << kProbes[p].name;
    EXPECT_EQ(SceneBackgroundColor, background);
    EXPECT_FALSE(doneAfterEscape) << "Escape must not end the view";
    EXPECT_EQ(fanInWalk, 3u) << "the walk-through shows the view fan";
    EXPECT_FLOAT_EQ(fanHeight, 150.0f);
    EXPECT_EQ(fanAfterWalk, 0u) << "leaving the walk-through empties it";
    EXPECT_TRUE(doneAfterClose) << "a close ends the render loop";
}

} // namespace
