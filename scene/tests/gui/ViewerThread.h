#pragma once
// The scene drawn as the program's render thread draws it: an embedded viewer on a thread
// of the test's own, in a window on the display whose GL context is current there, the
// frames read back on that thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <osg/Vec4>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/view/OsgToMFCLinker.h"

namespace SceneTest {

// Shows a window of `width` x `height` and, on a thread of its own with the window's
// context current, sets up a single-threaded viewer embedded in it (its camera clearing to
// `clear`, near and far planes as the camera gives them) and runs `draw` with it: `draw`
// places the camera, gives the scene, draws frames and reads them back. Waits up to
// `timeout` for the thread. The error that kept it from drawing; empty when `draw` ran.
inline std::string DrawOnRenderThread(int width, int height, const osg::Vec4& clear,
                                      std::chrono::milliseconds timeout,
                                      const std::function<void(osgViewer::Viewer&)>& draw)
{
    Platform::CGLSurface surface;
    surface.resize(width, height);
    surface.show();
    if (!TestSupport::WaitUntil([&] { return surface.isExposed(); }))
        return "the window was not exposed";
    std::string error;
    std::atomic<bool> finished{false};
    std::thread renderThread([&] {
        if (!surface.MakeCurrent()) {
            error = surface.LastError();
        } else {
            osgViewer::Viewer viewer;
            viewer.setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
            MFCLinker::KeepProcessorsOfThisThread(viewer);
            viewer.setUpViewerAsEmbeddedInWindow(0, 0, width, height);
            osg::Camera* camera = viewer.getCamera();
            camera->setClearColor(clear);
            camera->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
            draw(viewer);
            viewer.setSceneData(nullptr);
        }
        surface.ReleaseContext();
        finished = true;
    });
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return finished.load(); }, timeout))
        << "the render thread did not finish in time";
    renderThread.join();
    return error;
}

} // namespace SceneTest
