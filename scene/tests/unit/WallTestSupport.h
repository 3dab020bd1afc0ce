#pragma once
// Walls placed the way the wall tool places them, a download queue that records what
// faces ask for, and pictures in the model cache, for the wall tests.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <osg/Image>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/furniture/ModelCache.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"

namespace WallTest {

// Records QueueModelDownload and DetachDownloadOwner calls while registered.
class RecordingDownloads : public RENDERENGINE::IWebClientLink {
public:
    RecordingDownloads() { RENDERENGINE::RegisterWebClientLink(this); }
    ~RecordingDownloads() override { RENDERENGINE::RegisterWebClientLink(nullptr); }

    void QueueModelDownload(int modelId, int fileType, osg::Referenced* waiting) override
    {
        queued.push_back({modelId, fileType, waiting});
    }
    std::optional<RENDERENGINE::DownloadRequest>
    DetachDownloadOwner(const osg::Referenced* object) override
    {
        detached.push_back(object);
        return std::nullopt;
    }
    void AddTextRecord(const std::string& action, const std::string& detail, int code,
                       const std::string& result) override
    {
        textRecords.push_back(action + "|" + detail + "|" + std::to_string(code) + "|" + result);
    }

    struct Queued {
        int id;
        int fileType;
        osg::Referenced* waiting;
    };
    std::vector<Queued> queued;
    std::vector<const osg::Referenced*> detached;
    std::vector<std::string> textRecords;
};

// A wall from `start` to `end` (z 0) built like the wall tool does: placed at the middle
// at half the height, turned to the direction, under its own transform in `group`.
inline osg::ref_ptr<RENDERENGINE::CWall> PlaceWall(osg::Group* group, const osg::Vec3f& start,
                                                   const osg::Vec3f& end, float thickness = 10.0f,
                                                   float height = 130.0f)
{
    osg::ref_ptr<RENDERENGINE::CWall> wall = new RENDERENGINE::CWall;
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    const osg::Vec3f d = end - start;
    transform->setMatrix(
        osg::Matrix::rotate(std::atan2(d.y(), d.x()), osg::Vec3d(0, 0, 1)) *
        osg::Matrix::translate((start + end) / 2.0f + osg::Vec3f(0.0f, 0.0f, height / 2.0f)));
    transform->addChild(wall.get());
    if (group)
        group->addChild(transform.get());
    wall->BuildWallGeometry(start, end, thickness, height);
    return wall;
}

// A solid-colour PNG of w x h pixels at the GBK path; its folder is made.
inline void WritePng(const std::string& gbkPath, int w, int h, unsigned char r = 200,
                     unsigned char g = 40, unsigned char b = 40)
{
    const std::filesystem::path path(Platform::ToFsPath(gbkPath));
    std::filesystem::create_directories(path.parent_path());
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(w, h, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int i = 0; i < w * h; ++i) {
        image->data()[3 * i] = r;
        image->data()[3 * i + 1] = g;
        image->data()[3 * i + 2] = b;
    }
    osgDB::writeImageFile(*image, path.string());
}

// Cache pictures written by a test, removed again when it ends.
class CachePictures {
public:
    void Add(int id, int w, int h)
    {
        const std::string file = RENDERENGINE::ModelCacheFile(id, "png");
        WritePng(file, w, h);
        m_files.push_back(file);
    }
    ~CachePictures()
    {
        for (const std::string& file : m_files)
            std::filesystem::remove(Platform::ToFsPath(file));
    }

private:
    std::vector<std::string> m_files;
};

inline std::vector<RENDERENGINE::CWallSurface*> FacesOfKind(RENDERENGINE::CWall& wall, int kind)
{
    std::vector<RENDERENGINE::CWallSurface*> faces;
    for (unsigned int i = 0; i < wall.getNumDrawables(); ++i)
        if (auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(wall.getDrawable(i));
            face && face->kind == kind)
            faces.push_back(face);
    return faces;
}

} // namespace WallTest
