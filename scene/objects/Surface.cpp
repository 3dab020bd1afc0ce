#include "scene/objects/Surface.h"

#include <osg/CullFace>
#include <osg/Material>
#include <osg/TexMat>
#include <osg/Texture2D>
#include <osgUtil/Tessellator>

#include "platform/Diagnostics.h"
#include "scene/objects/GeometryMath.h"

namespace RENDERENGINE {

namespace {

const osg::Vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

template <class T> T* StateAttribute(const osg::StateSet* state, osg::StateAttribute::Type type)
{
    return state ? dynamic_cast<T*>(const_cast<osg::StateAttribute*>(state->getAttribute(type)))
                 : nullptr;
}

template <class T>
T* TextureStateAttribute(const osg::StateSet* state, osg::StateAttribute::Type type)
{
    return state ? dynamic_cast<T*>(
                       const_cast<osg::StateAttribute*>(state->getTextureAttribute(0, type)))
                 : nullptr;
}

} // namespace

CSurface::CSurface()
{
    setDataVariance(osg::Object::DYNAMIC);
    // Faces change their vertices and looks at run time: draw from the arrays each frame
    // rather than from compiled display lists.
    setUseDisplayList(false);
}

void CSurface::Reset()
{
    osg::ref_ptr<osg::StateSet> state = new osg::StateSet;
    state->setDataVariance(osg::Object::DYNAMIC);

    setVertexArray(new osg::Vec3Array);
    removePrimitiveSet(0, getNumPrimitiveSets());
    addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 0));

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);

    osg::ref_ptr<osg::CullFace> cull = new osg::CullFace(osg::CullFace::BACK);
    state->setAttributeAndModes(cull.get(), osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Material> material = new osg::Material;
    material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    material->setAmbient(osg::Material::FRONT_AND_BACK, kWhite);
    material->setDiffuse(osg::Material::FRONT_AND_BACK, kWhite);
    state->setAttribute(material.get(), osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    state->setTextureAttribute(0, texture.get(), osg::StateAttribute::PROTECTED);
    state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    coords->push_back(osg::Vec2f(0.0f, 0.0f));
    setTexCoordArray(0, coords.get(), osg::Array::BIND_PER_VERTEX);

    state->setTextureAttribute(0, new osg::TexMat, osg::StateAttribute::OFF);

    setStateSet(state.get());
    dirtyBound();
}

void CSurface::SetVertices(const osg::Vec3Array* source, GLenum mode)
{
    if (!source)
        return;
    auto* vertices = dynamic_cast<osg::Vec3Array*>(getVertexArray());
    if (!vertices) {
        vertices = new osg::Vec3Array;
        setVertexArray(vertices);
    }
    vertices->assign(source->begin(), source->end());
    vertices->dirty();
    const auto count = static_cast<GLsizei>(vertices->size());
    if (getNumPrimitiveSets() > 0)
        setPrimitiveSet(0, new osg::DrawArrays(mode, 0, count));
    else
        addPrimitiveSet(new osg::DrawArrays(mode, 0, count));

    auto* coords = dynamic_cast<osg::Vec2Array*>(getTexCoordArray(0));
    if (texCoordsPending || !coords) {
        setTexCoordArray(0, new osg::Vec2Array(vertices->size()), osg::Array::BIND_PER_VERTEX);
        texCoordsPending = false;
    } else if (coords->size() < vertices->size()) {
        // Per-vertex coordinates must cover every vertex, or GL reads past the array.
        coords->resize(vertices->size(), osg::Vec2f(0.0f, 0.0f));
        coords->dirty();
    }
    dirtyBound();
}

void CSurface::SetNormal(const osg::Vec3f& normal)
{
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(normal);
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
}

void CSurface::SetCullFaceMode(GLenum face)
{
    osg::StateSet* state = getOrCreateStateSet();
    if (auto* cull = StateAttribute<osg::CullFace>(state, osg::StateAttribute::CULLFACE)) {
        cull->setMode(static_cast<osg::CullFace::Mode>(face));
        state->setAttributeAndModes(cull, osg::StateAttribute::ON);
    }
}

void CSurface::SetColor(const osg::Vec4& color)
{
    ClearTexture();
    osg::StateSet* state = getOrCreateStateSet();
    if (auto* material = StateAttribute<osg::Material>(state, osg::StateAttribute::MATERIAL)) {
        material->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
        material->setAmbient(osg::Material::FRONT_AND_BACK, color);
        material->setDiffuse(osg::Material::FRONT_AND_BACK, color);
        state->setAttribute(material, osg::StateAttribute::ON);
    }
}

void CSurface::ClearTexture()
{
    osg::StateSet* state = getStateSet();
    auto* texture = TextureStateAttribute<osg::Texture2D>(state, osg::StateAttribute::TEXTURE);
    if (!texture)
        return;
    texture->setImage(nullptr);
    state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF);
}

void CSurface::SetImage(osg::Image* image)
{
    if (!image)
        return;
    SetColor(kWhite);
    osg::StateSet* state = getOrCreateStateSet();
    if (auto* texture =
            TextureStateAttribute<osg::Texture2D>(state, osg::StateAttribute::TEXTURE)) {
        texture->setImage(image);
        state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::ON);
    }
}

void CSurface::SetTexCoords(const osg::Vec2Array* coords)
{
    if (!coords)
        return;
    auto* own = dynamic_cast<osg::Vec2Array*>(getTexCoordArray(0));
    if (!own) {
        own = new osg::Vec2Array;
        setTexCoordArray(0, own, osg::Array::BIND_PER_VERTEX);
    }
    own->assign(coords->begin(), coords->end());
    own->dirty();
}

void CSurface::SetTexMatrix(const osg::Matrix& matrix)
{
    osg::StateSet* state = getOrCreateStateSet();
    if (auto* texMat = TextureStateAttribute<osg::TexMat>(state, osg::StateAttribute::TEXMAT)) {
        texMat->setMatrix(matrix);
        state->setTextureAttribute(0, texMat, osg::StateAttribute::ON);
    }
}

osg::Vec3f CSurface::GetNormal() const
{
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(getNormalArray());
    if (!normals || normals->empty())
        return osg::Vec3f(0.0f, 0.0f, 0.0f);
    return normals->front();
}

float CSurface::GetArea(int plane) const
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (!vertices)
        return 0.0f;
    osg::ref_ptr<osg::Vec2Array> points = new osg::Vec2Array;
    if (plane < 0 || plane > 2) {
        Platform::Diag("CSurface::GetArea()出现异常！");
    } else {
        for (const osg::Vec3f& v : *vertices) {
            if (plane == 0)
                points->push_back(osg::Vec2f(v.x(), v.y()));
            else if (plane == 1)
                points->push_back(osg::Vec2f(v.y(), v.z()));
            else
                points->push_back(osg::Vec2f(v.x(), v.z()));
        }
    }
    float area = 0.0f;
    if (!GeometryMath::GetPolygonArea2D(*points, area))
        return 0.0f;
    return area;
}

void CSurface::Tessellate()
{
    osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
    tessellator->retessellatePolygons(*this);
    dirtyBound();
}

osg::Texture2D* CSurface::GetTexture() const
{
    return TextureStateAttribute<osg::Texture2D>(getStateSet(), osg::StateAttribute::TEXTURE);
}

osg::Material* CSurface::GetMaterial() const
{
    return StateAttribute<osg::Material>(getStateSet(), osg::StateAttribute::MATERIAL);
}

osg::Vec4 IntToColor(int packed)
{
    const auto bits = static_cast<unsigned>(packed);
    return osg::Vec4(static_cast<float>(bits & 0xFFu) / 255.0f,
                     static_cast<float>((bits >> 8) & 0xFFu) / 255.0f,
                     static_cast<float>((bits >> 16) & 0xFFu) / 255.0f, 1.0f);
}

} // namespace RENDERENGINE
