#pragma once
// The render engine with a scene renderer on an offscreen surface of 400 x 300, registered
// as the program's renderer, and the change records posted meanwhile caught for the case
// (SceneTest::RunPosted runs them).
#include <memory>

#include "platform/GLSurface.h"
#include "scene/records/ComPara.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"

namespace SceneTest {

class OffscreenRenderer {
public:
    // Makes the render engine, the surface and the renderer; records posted from now on
    // go to `posted`.
    void Start(PostedRecords& posted)
    {
        EnsureOffscreenQt();
        RENDERENGINE::InitRenderEngine();
        surface = std::make_unique<Platform::CGLSurface>();
        surface->resize(400, 300);
        renderer = std::make_unique<RENDERENGINE::CSceneRenderer>();
        renderer->Init(surface.get());
        RENDERENGINE::CSceneRenderer::SetInstance(renderer.get());
        SetPostCommandHook([&posted](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
    }
    // Catches no more records, drops the renderer, releases the render engine and then
    // the surface.
    void Stop()
    {
        SetPostCommandHook(nullptr);
        RENDERENGINE::CSceneRenderer::SetInstance(nullptr);
        renderer.reset();
        RENDERENGINE::ReleaseRenderEngine();
        surface.reset();
    }

    std::unique_ptr<Platform::CGLSurface> surface;
    std::unique_ptr<RENDERENGINE::CSceneRenderer> renderer;
};

} // namespace SceneTest
