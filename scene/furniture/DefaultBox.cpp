#include "scene/furniture/DefaultBox.h"

#include <mutex>

#include <osg/Image>

#include "scene/furniture/LoadedFileCache.h"
#include "scene/furniture/ModelCache.h"
#include "scene/objects/Surface.h"

namespace RENDERENGINE {

namespace {

const osg::Vec3f kCorners[8] = {
    {-15.0f, -15.0f, 0.0f},  {15.0f, -15.0f, 0.0f},  {15.0f, 15.0f, 0.0f},  {-15.0f, 15.0f, 0.0f},
    {-15.0f, -15.0f, 30.0f}, {15.0f, -15.0f, 30.0f}, {15.0f, 15.0f, 30.0f}, {-15.0f, 15.0f, 30.0f},
};

struct Face {
    int corners[4];
    osg::Vec3f normal;
    osg::Vec2f texCoords[4];
};

// Each face shows the picture upright when seen from outside.
const Face kFaces[6] = {
    {{4, 5, 6, 7}, {0, 0, 1}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},  // top
    {{0, 1, 2, 3}, {0, 0, -1}, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}}, // bottom
    {{0, 3, 7, 4}, {-1, 0, 0}, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}}, // -x
    {{1, 2, 6, 5}, {1, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},  // +x
    {{0, 1, 5, 4}, {0, -1, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, // -y
    {{3, 2, 6, 7}, {0, 1, 0}, {{1, 0}, {0, 0}, {0, 1}, {1, 1}}},  // +y
};

} // namespace

CDefaultBox::CDefaultBox()
{
    // One picture for all six faces and every other box: they share its texture and state.
    osg::ref_ptr<osg::Image> picture = CLoadedFileCache::Picture(DownloadPlaceholderFile());
    for (const Face& face : kFaces) {
        osg::ref_ptr<CSurface> surface = new CSurface;
        surface->Reset();
        osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
        osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
        for (int i = 0; i < 4; ++i) {
            vertices->push_back(kCorners[face.corners[i]]);
            coords->push_back(face.texCoords[i]);
        }
        surface->SetVertices(vertices.get(), GL_QUADS);
        surface->SetNormal(face.normal);
        surface->SetTexCoords(coords.get());
        surface->SetImage(picture.get()); // null: the face stays white
        addDrawable(surface.get());
    }
}

} // namespace RENDERENGINE

namespace RENDERENGINE {

osg::ref_ptr<CDefaultBox> CDefaultBox::Shared()
{
    constexpr unsigned kObjectsPerBox = 256;
    static std::mutex lock;
    static auto* current = new osg::ref_ptr<CDefaultBox>;
    static auto* picture = new osg::ref_ptr<osg::Image>;
    static unsigned handedOut = 0;
    // A download picture that came, went or changed since the last box makes a new one.
    osg::ref_ptr<osg::Image> now = CLoadedFileCache::Picture(DownloadPlaceholderFile());
    std::lock_guard<std::mutex> guard(lock);
    if (!*current || handedOut >= kObjectsPerBox || now != *picture) {
        *current = new CDefaultBox;
        *picture = now;
        handedOut = 0;
    }
    ++handedOut;
    return *current;
}

} // namespace RENDERENGINE
