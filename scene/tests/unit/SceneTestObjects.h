#pragma once
// Small scene objects and a shadow picture of their own for the scene tests: no GL
// context, no program folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <osg/Geometry>
#include <osg/Vec3>

#include "platform/Text.h"
#include "scene/records/ObjInfo.h"
#include "scene/objects/SceneObject.h"

namespace SceneTest {

// A scene object with no class behaviour of its own.
class CTestObject : public RENDERENGINE::CSceneObject {
public:
    explicit CTestObject(int kindCode = 0) { SetKind(kindCode); }
    bool GetObjInfo(ObjInfo&) const override { return false; }
    int GetType() const override { return 0; }
    void UpdateLabels() override {}
};

// A scene object of type `type` (as the records number the groups: 0 furniture, 1 lamp,
// 2 wall, 3 floor).
class CTypedObject : public RENDERENGINE::CSceneObject {
public:
    explicit CTypedObject(int type) : m_type(type) {}
    bool GetObjInfo(ObjInfo&) const override { return false; }
    int GetType() const override { return m_type; }
    void UpdateLabels() override {}

private:
    int m_type;
};

// A geometry whose bounding box runs from `min` to `max` (two points).
inline osg::ref_ptr<osg::Geometry> BoxGeometry(const osg::Vec3& min, const osg::Vec3& max)
{
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> points = new osg::Vec3Array;
    points->push_back(min);
    points->push_back(max);
    geometry->setVertexArray(points.get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_POINTS, 0, 2));
    return geometry;
}

// Writes a 4 x 4 uncompressed 32-bit TGA into a fresh temporary folder and points the
// shadow builder at it while alive.
class ScopedShadowPicture {
public:
    ScopedShadowPicture()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "habiro-shadow-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        const std::string file = m_folder + "/shadow.tga";
        std::ofstream out(file, std::ios::binary);
        const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        for (int i = 0; i < 16; ++i) {
            const unsigned char pixel[4] = {0, 0, 0, static_cast<unsigned char>(i * 16)};
            out.write(reinterpret_cast<const char*>(pixel), sizeof pixel);
        }
        out.close();
        RENDERENGINE::SetShadowImageFile(Platform::FromFsPath(file));
    }
    ~ScopedShadowPicture()
    {
        RENDERENGINE::SetShadowImageFile("");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ScopedShadowPicture(const ScopedShadowPicture&) = delete;
    ScopedShadowPicture& operator=(const ScopedShadowPicture&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

} // namespace SceneTest
