#pragma once
// Model-cache files for the tests of furniture, lamps, floor faces and the placeholder:
// small models (a box, a chair of boxes) and pictures written with the scene-graph
// library, a download queue that behaves like the web client's, and the download picture
// in the test program's folder.
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/records/ComPara.h"
#include "scene/furniture/ModelCache.h"
#include "scene/links/WebClientLink.h"

namespace ModelCacheTest {

// The download queue as the render thread takes from it: requests in order, taken from
// the front, and the design time they carry. Registered by the case.
class DownloadQueue : public RENDERENGINE::IWebClientLink {
public:
    std::optional<RENDERENGINE::DownloadRequest> TakeFrontDownload() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (queue.empty())
            return std::nullopt;
        RENDERENGINE::DownloadRequest front = queue.front();
        queue.pop_front();
        return front;
    }
    bool IsDownloadQueueEmpty() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return queue.empty();
    }
    std::string GetCurrentDesignTime() override { return designTime; }

    std::deque<RENDERENGINE::DownloadRequest> queue;
    std::string designTime;

protected:
    std::mutex m_lock;
};

// The web client's download queue, registered while it lives: each waiting object held
// weakly; detaching clears the first matching request's object, as the web client does.
class FakeDownloads : public DownloadQueue {
public:
    FakeDownloads()
    {
        designTime = "1215101010";
        RENDERENGINE::RegisterWebClientLink(this);
    }
    ~FakeDownloads() override { RENDERENGINE::RegisterWebClientLink(nullptr); }

    void QueueModelDownload(int modelId, int fileType, osg::Referenced* waiting) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        RENDERENGINE::DownloadRequest request;
        request.modelId = modelId;
        request.fileType = fileType;
        request.designTime = designTime;
        request.waitingObject = waiting;
        queue.push_back(request);
    }
    std::optional<RENDERENGINE::DownloadRequest>
    DetachDownloadOwner(const osg::Referenced* object) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (RENDERENGINE::DownloadRequest& request : queue) {
            osg::ref_ptr<osg::Referenced> waiting;
            if (request.waitingObject.lock(waiting) && waiting.get() == object) {
                RENDERENGINE::DownloadRequest copy = request;
                request.waitingObject = nullptr;
                return copy;
            }
        }
        return std::nullopt;
    }
    // The object request `index` waits for, null once freed or detached.
    osg::Referenced* WaitingAt(std::size_t index)
    {
        osg::ref_ptr<osg::Referenced> waiting;
        return queue.at(index).waitingObject.lock(waiting) ? waiting.get() : nullptr;
    }
    // The command record the download thread posts once the front request's file has
    // arrived (the render thread's side of the hand-over is what the tests run).
    osg::ref_ptr<CComPara> FinishFront()
    {
        RENDERENGINE::DownloadRequest request = *TakeFrontDownload();
        osg::ref_ptr<CComPara> record = new CComPara;
        record->code = 6;
        record->fileId = request.modelId;
        osg::ref_ptr<osg::Referenced> waiting;
        if (request.waitingObject.lock(waiting))
            record->waitingObject = waiting.get();
        record->text = request.designTime;
        return record;
    }
};

// Six quads of an axis-aligned box.
inline osg::ref_ptr<osg::Geometry> BoxQuads(const osg::Vec3& min, const osg::Vec3& max)
{
    const osg::Vec3 c[8] = {{min.x(), min.y(), min.z()}, {max.x(), min.y(), min.z()},
                            {max.x(), max.y(), min.z()}, {min.x(), max.y(), min.z()},
                            {min.x(), min.y(), max.z()}, {max.x(), min.y(), max.z()},
                            {max.x(), max.y(), max.z()}, {min.x(), max.y(), max.z()}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    for (const auto& face : faces)
        for (int corner : face)
            vertices->push_back(c[corner]);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(vertices.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 24));
    return geometry;
}

// A model of one box from `min` to `max`.
inline osg::ref_ptr<osg::Node> BoxModel(const osg::Vec3& min, const osg::Vec3& max)
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(BoxQuads(min, max).get());
    return geode;
}

// A chair: seat, back and four legs, six boxes of one geode, 40 x 40 x 80.
inline osg::ref_ptr<osg::Node> ChairModel()
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(BoxQuads({-20, -20, 40}, {20, 20, 44}).get());
    geode->addDrawable(BoxQuads({-20, 16, 44}, {20, 20, 80}).get());
    for (float x : {-20.0f, 16.0f})
        for (float y : {-20.0f, 16.0f})
            geode->addDrawable(BoxQuads({x, y, 0}, {x + 4, y + 4, 40}).get());
    return geode;
}

// A solid-colour w x h PNG at the GBK path; its folder is made.
inline void WritePicture(const std::string& gbkPath, int w, int h)
{
    const std::filesystem::path path(Platform::ToFsPath(gbkPath));
    std::filesystem::create_directories(path.parent_path());
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(w, h, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int i = 0; i < w * h * 3; ++i)
        image->data()[i] = static_cast<unsigned char>(60 + i % 3 * 60);
    osgDB::writeImageFile(*image, path.string());
}

// The download picture AppDir() + "Data/download.png", which the build puts only beside
// the programs. Written whole under another name and renamed into place, so test
// processes running side by side never read half a file; it stays, like the program's.
inline void EnsureDownloadPicture()
{
    const std::string file = RENDERENGINE::DownloadPlaceholderFile();
    if (std::filesystem::exists(Platform::ToFsPath(file)))
        return;
    const std::string part = file + "." + std::to_string(::getpid()) + ".png";
    WritePicture(part, 16, 16);
    std::filesystem::rename(Platform::ToFsPath(part), Platform::ToFsPath(file));
}

// The width in pixels of the download picture (made sure of first).
inline int DownloadPictureWidth()
{
    EnsureDownloadPicture();
    osg::ref_ptr<osg::Image> image =
        osgDB::readRefImageFile(Platform::ToFsPath(RENDERENGINE::DownloadPlaceholderFile()));
    return image ? image->s() : 0;
}

// Cache id `k` (0..1023) of the running test program: every test case runs in a process of
// its own, side by side with the others, so each process takes a cache folder of its own
// (from its process id) and no two processes ever touch the same file.
inline int TestId(int k)
{
    return ((100000 + ::getpid() % 100000) << 10) + k;
}

// Cache files written by one test and removed when it ends, with the process's folder.
class ScopedCacheFiles {
public:
    ScopedCacheFiles() = default;
    ScopedCacheFiles(const ScopedCacheFiles&) = delete;
    ScopedCacheFiles& operator=(const ScopedCacheFiles&) = delete;
    ~ScopedCacheFiles()
    {
        std::error_code ignored;
        for (const std::string& file : m_files) {
            const std::filesystem::path path(Platform::ToFsPath(file));
            std::filesystem::remove(path, ignored);
            std::filesystem::remove(path.parent_path(), ignored); // only once empty
        }
    }

    // The model in the cache's format (the native binary format, named ".x3d").
    void AddModel(int id, const osg::Node& model)
    {
        const std::string file = RENDERENGINE::ModelCacheFile(id, "x3d");
        const std::filesystem::path path(Platform::ToFsPath(file));
        std::filesystem::create_directories(path.parent_path());
        const std::string native = path.string() + ".ive";
        osgDB::writeNodeFile(model, native);
        std::filesystem::rename(native, path);
        m_files.push_back(file);
    }
    void AddPicture(int id, int w, int h)
    {
        const std::string file = RENDERENGINE::ModelCacheFile(id, "png");
        WritePicture(file, w, h);
        m_files.push_back(file);
    }
    // A file of the cache that no reader understands.
    void AddBroken(int id, const char* extension)
    {
        const std::string file = RENDERENGINE::ModelCacheFile(id, extension);
        std::filesystem::create_directories(
            std::filesystem::path(Platform::ToFsPath(file)).parent_path());
        std::ofstream(Platform::ToFsPath(file)) << "not a model";
        m_files.push_back(file);
    }

private:
    std::vector<std::string> m_files;
};

} // namespace ModelCacheTest
