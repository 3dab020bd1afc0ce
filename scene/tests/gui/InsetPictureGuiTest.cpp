// The inset's kept picture against the inset drawn anew: after changes the scene makes
// without telling anyone (a material's colour in place, a node hidden deep inside, a
// vertex moved) and in the walk-through, whose fan is drawn over the kept picture, a
// frame that copies the kept picture back shows the same pixels as one that draws.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/ShapeDrawable>

#include "platform/GLSurface.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/InsetPicture.h"
#include "scene/view/OsgToMFCLinker.h"

namespace {

using namespace std::chrono_literals;
using RENDERENGINE::CInsetPicture;

// Builds a small scene behind a view link, draws it on a second thread and compares whole back
// buffers. Each step yields three frames: the first after a change, a later one that may reuse the
// inset, and one with keeping switched off, which is the reference. The steps are cumulative, each
// starting from the scene the earlier ones left. The main thread reads the results only after
// joining the render thread, so the step fields need no lock.
constexpr int kWindowWidth = 200, kWindowHeight = 160;

// The whole back buffer just before each swap.
class WindowPixels : public osg::GraphicsContext::SwapCallback {
public:
    // The read must come before the real swap, since the back buffer's contents are undefined
    // after it; without the forwarded call at the end the window would show nothing.
    void swapBuffersImplementation(osg::GraphicsContext* gc) override
    {
        // 200 x 160 x 4 = 128000 bytes, zeroed first so that a failed read cannot leave the
        // previous frame's pixels behind.
        last.assign(std::size_t(kWindowWidth) * kWindowHeight * 4, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, last.data());
        gc->swapBuffersImplementation();
    }
    std::vector<unsigned char> last; // render thread only
};

// How many pixels of two frames differ.
int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    // Alpha is ignored, and frames of unequal length are compared only over their common part, so
    // an empty frame counts as no difference.
    int count = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        count += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return count;
}

// A cube with edge length size: centre z 40 and size 120 give z -20..100. The geode's state set
// refers to the caller's material object, so changing that object later recolours the box without
// touching any node.
osg::ref_ptr<osg::Geode> Box(const osg::Vec3& centre, float size, osg::Material* material)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    osg::ref_ptr<osg::ShapeDrawable> shape = new osg::ShapeDrawable(new osg::Box(centre, size, size, size));
    // Drawn from buffer objects, as the scene's faces are: a change to an array shows
    // once the array is marked dirty.
    shape->setUseDisplayList(false);
    shape->setUseVertexBufferObjects(true);
    geode->addDrawable(shape.get());
    geode->getOrCreateStateSet()->setAttributeAndModes(material);
    return geode;
}

TEST(InsetPictureGuiTest, AKeptPictureShowsWhatDrawingTheInsetShows)
{
    Platform::CGLSurface surface;
    surface.resize(kWindowWidth, kWindowHeight);
    surface.show();
    // Asserted before the render thread exists, so an early return leaves no thread running.
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return surface.isExposed(); }));

    osg::ref_ptr<MFCLinker::OsgToMFCLinker> link = new MFCLinker::OsgToMFCLinker;
    osg::ref_ptr<osg::Group> objects = new osg::Group, walls = new osg::Group,
                             grid = new osg::Group;
    osg::ref_ptr<osg::Geode> wall = new osg::Geode;
    // Covers x and y 0..400 and z 0..130. A wall is needed for the inset to appear at all, as the
    // view link's own test expects none once the walls are removed.
    wall->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(200, 200, 65), 400, 400, 130)));
    walls->addChild(wall.get());
    osg::ref_ptr<osg::Material> red = new osg::Material, green = new osg::Material;
    red->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.9f, 0.1f, 0.1f, 1.0f));
    green->setDiffuse(osg::Material::FRONT_AND_BACK, osg::Vec4(0.1f, 0.8f, 0.2f, 1.0f));
    // An identity transform that puts the second box one level deeper, so hiding it changes no
    // direct child of the objects group.
    osg::ref_ptr<osg::MatrixTransform> placed = new osg::MatrixTransform;
    osg::ref_ptr<osg::Geode> first = Box(osg::Vec3(100, 100, 40), 120, red.get());
    osg::ref_ptr<osg::Geode> second = Box(osg::Vec3(300, 280, 40), 100, green.get());
    placed->addChild(second.get());
    objects->addChild(first.get());
    objects->addChild(placed.get());
    link->SetSceneGroups(objects.get(), walls.get(), grid.get());
    link->Init(&surface);
    osg::ref_ptr<WindowPixels> pixels = new WindowPixels;
    link->GetGraphicsContext()->setSwapCallback(pixels.get());

    struct Step {
        const char* name;
        std::function<void()> change; // render thread, between frames
        // The -1 start values match no expected result, so a step the thread never reached fails
        // its checks.
        int changedFrameDiffers = -1, keptFrameDiffers = -1, reused = -1;
        bool changedPicture = false;
    };
    std::vector<Step> steps;
    steps.push_back({"nothing changed", [] {}});
    steps.push_back({"a material's colour changed in place", [&] {
                         red->setDiffuse(osg::Material::FRONT_AND_BACK,
                                         osg::Vec4(0.1f, 0.2f, 0.9f, 1.0f));
                     }});
    steps.push_back({"a node deep inside hidden", [&] { second->setNodeMask(0); }});
    steps.push_back({"a vertex moved in its array", [&] {
                         auto* shape = static_cast<osg::Geometry*>(first->getDrawable(0));
                         auto* vertices = static_cast<osg::Vec3Array*>(shape->getVertexArray());
                         // Moves the first box from x 40..160 to x 100..220.
                         for (osg::Vec3& vertex : *vertices)
                             vertex += osg::Vec3(60, 0, 0);
                         vertices->dirty();
                         // The cached bounding box still describes the old corners; unless it is
                         // recomputed, culling would go by the old place.
                         shape->dirtyBound();
                     }});
    // Kept last because the visibility check at the end leaves out the last step.
    steps.push_back({"the walk-through, with its fan", [&] { link->SetViewMode(1, false); }});

    std::string renderError;
    std::atomic<bool> finished{false};
    // Points into the link, so it is used only until the render thread drops the link.
    const CInsetPicture* inset = nullptr;
    std::thread renderThread([&] {
        link->SetAuxViewport(10, 10, 120, 100);
        link->SetViewMode(0, true);
        for (int i = 0; i < 3; ++i)
            link->Frame();
        inset = link->GetInsetPicture();
        for (Step& step : steps) {
            // The switch is static and the previous step left it off, so it is turned on again
            // before the picture can be kept.
            CInsetPicture::SetEnabled(true);
            link->Frame();
            link->Frame(); // the picture is kept by now
            // Copied, because every swap overwrites the buffer.
            const std::vector<unsigned char> before = pixels->last;
            step.change();
            link->Frame(); // the first frame after the change
            const std::vector<unsigned char> changed = pixels->last;
            // Counted after the first changed frame, which may have to draw; the two frames that
            // follow must each reuse the picture, hence the expected 2.
            const unsigned reusedBefore = inset->GetReuseCount();
            link->Frame();
            link->Frame();
            step.reused = static_cast<int>(inset->GetReuseCount() - reusedBefore);
            const std::vector<unsigned char> kept = pixels->last;
            // The reference frame shows the same changed scene, so any difference from it comes
            // from the keeping.
            CInsetPicture::SetEnabled(false);
            link->Frame(); // drawn anew
            step.changedFrameDiffers = Differing(changed, pixels->last);
            step.keptFrameDiffers = Differing(kept, pixels->last);
            step.changedPicture = Differing(before, pixels->last) > 0;
        }
        // Restores the static switch for whatever test runs next in this process.
        CInsetPicture::SetEnabled(true);
        if (!surface.MakeCurrent())
            renderError = surface.LastError();
        // Dropped with the context current, so the viewer can free its GL objects; the context is
        // released only afterwards.
        link = nullptr;
        surface.ReleaseContext();
        finished = true;
    });
    // An expectation rather than an assertion: the join below must run even after a timeout, since
    // destroying a joinable thread ends the process.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return finished.load(); }, 60s));
    renderThread.join();

    EXPECT_EQ(renderError, "");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.changedFrameDiffers, 0) << "pixels after the change differ from a drawing";
        EXPECT_EQ(step.keptFrameDiffers, 0) << "pixels of the kept picture differ from a drawing";
        EXPECT_EQ(step.reused, 2) << "the frames after the change keep the picture";
    }
    // Steps 1 to 3 of 0 to 4. Without a visible change, matching pixels would not show that the
    // kept picture was renewed.
    for (std::size_t i = 1; i + 1 < steps.size(); ++i)
        EXPECT_TRUE(steps[i].changedPicture) << steps[i].name << ": the change shows at once";
}

} // namespace
