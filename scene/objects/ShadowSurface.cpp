#include "scene/objects/ShadowSurface.h"

#include <string>

#include <osg/Texture2D>
#include <osg/observer_ptr>
#include <osgDB/FileUtils>
#include <osgDB/ReadFile>

#include "platform/Text.h"
#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

osg::ref_ptr<osg::StateSet> CShadowSurface::SharedState()
{
    // Held weakly: the quads keep it, and with the last quad the picture goes too.
    static std::string s_file;
    static osg::observer_ptr<osg::StateSet> s_state;
    const std::string& file = GetShadowImageFile();
    osg::ref_ptr<osg::StateSet> state;
    if (file == s_file && s_state.lock(state)) {
        // A state set searches its list of parents from the start for each quad that
        // leaves it: one set for every shadow of a large design would make freeing the
        // design quadratic. The quads share a set in groups, the picture and texture all.
        constexpr unsigned kQuadsPerState = 256;
        if (state->getNumParents() < kQuadsPerState)
            return state;
        state = new osg::StateSet(*state, osg::CopyOp::SHALLOW_COPY);
        s_state = state.get();
        return state;
    }

    // A missing picture is the usual case of a folder without it: no reader complaint.
    const std::string picture = Platform::ToFsPath(file);
    if (!osgDB::fileExists(picture))
        return nullptr;
    osg::ref_ptr<osg::Image> image = osgDB::readRefImageFile(picture);
    if (!image)
        return nullptr;
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    // As the furniture's texture pass leaves it; set here, so that pass finds it done.
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    state = new osg::StateSet;
    state->setTextureAttributeAndModes(0, texture.get(),
                                       osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    state->setMode(GL_BLEND, osg::StateAttribute::ON);
    state->setRenderingHint(osg::StateSet::TRANSPARENT_BIN);
    s_file = file;
    s_state = state.get();
    return state;
}

osg::Vec3Array* CShadowSurface::SharedNormals()
{
    static const osg::ref_ptr<osg::Vec3Array> normals = [] {
        osg::ref_ptr<osg::Vec3Array> array = new osg::Vec3Array;
        array->push_back(osg::Vec3(0.0f, 0.0f, 1.0f));
        return array;
    }();
    return normals.get();
}

osg::Vec2Array* CShadowSurface::SharedTexCoords()
{
    static const osg::ref_ptr<osg::Vec2Array> coords = [] {
        osg::ref_ptr<osg::Vec2Array> array = new osg::Vec2Array;
        array->push_back(osg::Vec2(0.0f, 0.0f));
        array->push_back(osg::Vec2(1.0f, 0.0f));
        array->push_back(osg::Vec2(1.0f, 1.0f));
        array->push_back(osg::Vec2(0.0f, 1.0f));
        return array;
    }();
    return coords.get();
}

} // namespace RENDERENGINE
