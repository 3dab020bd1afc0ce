#pragma once
// The whole design as one ray-tracer scene file: global settings, camera, lights,
// background, then the scene trees of the four object groups (furniture, lamps, walls,
// floors), each mesh with its texture block; textured meshes get an image map written
// beside the scene file.
//
// Render thread (it reads the scene graph). The camera record is borrowed; the light
// records belong to the writer.
#include <osg/Image>
#include <osg/NodeVisitor>
#include <osg/Vec3f>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plans/raytracer/BasicTreeExport.h"

namespace osg {
class Material;
class TexGen;
class Texture2D;
} // namespace osg

// The render's camera, filled by the render command.
struct OfflineRenderCamera {
    osg::Vec3f location{0.0f, 0.0f, 0.0f};
    osg::Vec3f lookAt{0.0f, 0.0f, 1.0f};
    osg::Vec3f sky{0.0f, 1.0f, 0.0f};
    float up = 1.0f;
    float right = -1.3333334f; // minus the view's aspect ratio: mirrors x
    float angle = 45.0f;       // vertical field of view, degrees; not written

    void SetLocation(const osg::Vec3f& v) { location = v; }
    void SetLookAt(const osg::Vec3f& v) { lookAt = v; }
    void SetUp(const osg::Vec3f& v) { sky = v; }
    void SetRight(float v) { right = v; }
    void SetAngle(float v) { angle = v; }
};

namespace OFFLINE_RENDER {

struct LightInfo {
    int kind = 0; // 0 point, 1 spot, 2 parallel
    osg::Vec3f position{0.0f, 0.0f, 0.0f};
    osg::Vec3f colour{1.0f, 1.0f, 1.0f};
    int castsShadows = 1;
    // Spot and parallel lights.
    osg::Vec3f pointAt{0.0f, 0.0f, 1.0f};
    // Spot lights, degrees.
    float radius = 30.0f;
    float falloff = 45.0f;
    float tightness = 0.0f;
};

// Collects a light record for every lamp that is on.
class CGetLightListVisitor : public osg::NodeVisitor {
public:
    explicit CGetLightListVisitor(std::vector<LightInfo*>& lights)
        : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_lights(lights)
    {
    }
    void apply(osg::Geode& geode) override;

private:
    std::vector<LightInfo*>& m_lights;
};

class CExportScene : public BasicTreeExport {
public:
    CExportScene() = default;
    ~CExportScene() override;

    void SetCamera(OfflineRenderCamera* camera) { m_camera = camera; }
    const OfflineRenderCamera* GetCamera() const { return m_camera; }
    // Appends and takes ownership.
    void AddLight(LightInfo* light) { m_lights.push_back(light); }
    const std::vector<LightInfo*>& Lights() const { return m_lights; }
    // A point light at `position` in `colour` and two grey parallel lights up and down;
    // with a camera set, also two parallel lights from either side of the view, as the
    // design view's head-light rig has, in half of `colour`, so faces seen edgewise are
    // lit as the design view lights them. None casts shadows.
    void AddDefaultLights(const osg::Vec3f& position, const osg::Vec3f& colour);
    void SetBackgroundColor(const osg::Vec3f& colour);

    // Writes the scene file at `scenePath` (GBK) and its image maps into the same
    // folder; nothing without a scene graph.
    void Export(const std::string& scenePath);

    static bool ContainsChineseCharacters(const std::string& text);
    static void SoftenAlpha(osg::Image* image);
    // The image-map file for a texture picture named `fileName` on material `id`.
    static std::string ImageMapName(int id, const std::string& fileName);
    // The image-map file of `image` on material `id` in this scene: ImageMapName, unless
    // another picture of the scene already has that name (names that differ only in the
    // characters ImageMapName replaces, or the same name in two folders); that one then
    // gets the name with "-2", "-3" ... before ".png". The same picture keeps its file.
    std::string ImageMapFile(int id, const osg::Image& image);
    static float GetPartReflection(osg::Object* drawable);
    static int GetPartMaterialId(osg::Object* drawable);
    // Whether the drawable belongs to a piece of furniture or a lamp.
    static bool IsPiece(osg::Object* drawable);
    // The diffuse share of a plain-coloured piece. The design view lights furniture and
    // lamps with its head-light rig alone, 0.5 where the still's head light is 0.8, and
    // leaves the lamps' light to the light maps of walls and floors; the still lights the
    // pieces also with the two default parallel lights and every lamp that is on. In full
    // that made a piece about twice as bright as the design view shows it (a dark walnut
    // and glass table top pale grey); half the share gives tops and fronts alike about
    // the design view's colours. Walls and floors keep the full share: their light maps
    // carry the lamps' light in the design view too.
    static constexpr float kPieceDiffuse = 0.5f;

protected:
    bool WriteTexture(osg::Object* drawable, osg::StateSet* state) override;

    void WriteGlobalSettings();
    void WriteCamera();
    void WriteLights();
    void WriteLight(const LightInfo& light);
    void WriteBackground();

    static osg::Material* FindMaterial(osg::StateSet* state);
    static bool FindTexGen(osg::StateSet* state);
    static osg::Texture2D* FindTexture2D(osg::StateSet* state);

    OfflineRenderCamera* m_camera = nullptr;
    std::vector<LightInfo*> m_lights;
    osg::Vec3f* m_background = nullptr;
    std::string m_folder; // the scene file's folder, where the image maps go
    // The image maps of this scene: each picture's file, and every file name given out.
    std::map<std::string, std::string> m_imageMapFiles;
    std::set<std::string> m_imageMapNames;
};

} // namespace OFFLINE_RENDER
