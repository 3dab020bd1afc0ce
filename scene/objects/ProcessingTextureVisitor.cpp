#include "scene/objects/ProcessingTextureVisitor.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>

namespace RENDERENGINE {

CProcessingTextureVisitor::CProcessingTextureVisitor()
    : osg::NodeVisitor(osg::NodeVisitor::TRAVERSE_ALL_CHILDREN)
{
}

void CProcessingTextureVisitor::apply(osg::Geode& geode)
{
    for (unsigned int i = 0; i < geode.getNumDrawables(); ++i) {
        auto* geometry = dynamic_cast<osg::Geometry*>(geode.getDrawable(i));
        if (!geometry)
            continue;
        osg::StateSet* state = geometry->getOrCreateStateSet();
        for (unsigned int unit = 0; unit < geometry->getNumTexCoordArrays(); ++unit) {
            auto* texture = dynamic_cast<osg::Texture2D*>(
                state->getTextureAttribute(unit, osg::StateAttribute::TEXTURE));
            if (!texture)
                continue;
            texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
            texture->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        }
    }
}

} // namespace RENDERENGINE
