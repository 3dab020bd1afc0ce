#pragma once
// The photo-realistic still: the scene, its camera and lights are written for the ray
// tracer, which renders the picture on a worker of its own and reports in the progress
// box (activity channel 4); at its end the shell's rendering flag goes back to 0.
//
// Render thread: the driver is made on the stack for one render; the camera record it
// is given is borrowed and must stay valid while Render runs. The worker keeps its own
// copies of path and size.
//
// So far the render is in its least form: the ray tracer is not driven yet, and the
// picture written at the path is the off-screen capture of the scene seen from the
// camera record at the asked size.
#include <cstdint>
#include <osg/Vec3>
#include <string>
#include <vector>

struct OfflineRenderCamera {
    osg::Vec3 location;
    osg::Vec3 lookAt;
    osg::Vec3 sky;
    float angle = 0.0f; // vertical field of view, degrees
    float right = 0.0f; // minus the aspect ratio
};

namespace OFFLINE_RENDER {

class CExportScene {
public:
    virtual ~CExportScene() = default;
    void SetCamera(OfflineRenderCamera* camera) { m_camera = camera; }
    const OfflineRenderCamera* GetCamera() const { return m_camera; }

protected:
    OfflineRenderCamera* m_camera = nullptr;
};

class COfflineRender : public CExportScene {
public:
    struct Light {
        osg::Vec3 position;
        osg::Vec3 colour;
    };
    void AddDefaultLights(const osg::Vec3& position, const osg::Vec3& colour);
    const std::vector<Light>& Lights() const { return m_lights; }
    // Starts the render of the scene into `path` (GBK) at width x height; false, with the
    // rendering already over (the shell told), when it cannot start.
    bool Render(const std::string& path, std::uint16_t width, std::uint16_t height);

private:
    std::vector<Light> m_lights;
};

} // namespace OFFLINE_RENDER
