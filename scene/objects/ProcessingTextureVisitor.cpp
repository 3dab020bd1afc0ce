/*
 * Switches the 2D textures of the geometries under each visited geode to plain linear filtering.
 * Each drawable is first tested for whether it needs anything, so a second visit finds already
 * linear ones unchanged. Textured surfaces set their own filtering; a geometry also held by
 * another scene object is copied first, and the rest are edited in place.
 */
#include "scene/objects/ProcessingTextureVisitor.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>

#include "scene/objects/SceneObject.h"
#include "scene/objects/Surface.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {

namespace {

osg::Texture2D* TextureAt(const osg::StateSet* state, unsigned int unit)
{
    return state ? dynamic_cast<osg::Texture2D*>(const_cast<osg::StateAttribute*>(
                       state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE)))
                 : nullptr;
}

bool IsLinear(const osg::Texture2D& texture)
{
    // Exact match on both filters: a mipmapped minifier such as LINEAR_MIPMAP_LINEAR counts as not
    // linear and gets replaced.
    return texture.getFilter(osg::Texture::MIN_FILTER) == osg::Texture::LINEAR &&
           texture.getFilter(osg::Texture::MAG_FILTER) == osg::Texture::LINEAR;
}

// Whether the visit would change anything of `geometry`.
bool NeedsChange(const osg::Geometry& geometry)
{
    const osg::StateSet* state = geometry.getStateSet();
    // Without a state set the answer is yes, and the visit then gives the geometry an empty one.
    if (!state)
        return true;
    // Units follow the texture coordinate arrays: with two arrays, units 0 and 1 are looked at and
    // a texture on unit 2 is ignored.
    for (unsigned int unit = 0; unit < geometry.getNumTexCoordArrays(); ++unit)
        if (const osg::Texture2D* texture = TextureAt(state, unit); texture && !IsLinear(*texture))
            return true;
    return false;
}

bool SharedWithAnotherObject(const osg::Geometry& geometry, const osg::Geode& geode)
{
    for (unsigned int i = 0; i < geometry.getNumParents(); ++i) {
        const osg::Node* parent = geometry.getParent(i);
        // Parents that are not scene objects do not count as sharing.
        if (parent != &geode && dynamic_cast<const CSceneObject*>(parent))
            return true;
    }
    return false;
}

} // namespace

CProcessingTextureVisitor::CProcessingTextureVisitor()
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
}

void CProcessingTextureVisitor::apply(osg::Geode& geode)
{
    RENDERENGINE::NoteSceneChange();
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        auto* geometry = dynamic_cast<osg::Geometry*>(geode.getDrawable(i));
        if (!geometry || !NeedsChange(*geometry))
            continue;
        // Must come before the sharing test, so a textured surface is never replaced by a copy
        // here.
        if (auto* face = dynamic_cast<CSurface*>(geometry); face && face->GetTexture()) {
            face->SetLinearFiltering();
            continue;
        }
        if (SharedWithAnotherObject(*geometry, geode)) {
            // Textures are copied only together with the other state attributes.
            osg::ref_ptr<osg::Geometry> own =
                osg::clone(geometry, osg::CopyOp::DEEP_COPY_STATESETS |
                                         osg::CopyOp::DEEP_COPY_STATEATTRIBUTES |
                                         osg::CopyOp::DEEP_COPY_TEXTURES);
            // Takes the same index, so the loop stays valid, and the geode keeps the copy alive
            // after `own` goes. Vertex arrays stay shared with the original.
            geode.setDrawable(i, own.get());
            geometry = own.get();
        }
        osg::StateSet* state = geometry->getOrCreateStateSet();
        for (unsigned int unit = 0; unit < geometry->getNumTexCoordArrays(); ++unit) {
            osg::Texture2D* texture = TextureAt(state, unit);
            if (!texture)
                continue;
            texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
            texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        }
    }
}

} // namespace RENDERENGINE
