/*
 * Builds and measures the plan background that hangs under one child transform: either a textured
 * rectangle made from a picture or a drawing node made from a DWG file. Width queries and
 * rescaling look at the first child only and ask first whether it is a drawing, then whether it is
 * a picture rectangle. Loading appends a child, so the transform has to be emptied with Clear
 * before another background can be measured or scaled. A drawing is rescaled through its matrix, a
 * picture by replacing its corner vertices.
 */
#include "plans/import/DwgGraph.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Texture2D>
#include <osgDB/ReadFile>

#include "plans/import/DwgGeometryNodes.h"
#include "platform/Text.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/UnitManager.h"

namespace DwgGeometry {
namespace {

constexpr int kPixels = 2; // CUnitManager unit type: picture pixels

// Counter-clockwise from the lower left as seen from +z, which the texture coordinates and the
// upward normal in LoadBackgroundImage rely on. A 4 by 2 rectangle gives (-2,-1), (2,-1), (2,1),
// (-2,1).
osg::ref_ptr<osg::Vec3Array> Corners(float w, float h)
{
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    corners->push_back(osg::Vec3(-w / 2, -h / 2, 0));
    corners->push_back(osg::Vec3(w / 2, -h / 2, 0));
    corners->push_back(osg::Vec3(w / 2, h / 2, 0));
    corners->push_back(osg::Vec3(-w / 2, h / 2, 0));
    return corners;
}

// The image rectangle's geometry: the first drawable of the first geode under the child
// transform, or null.
osg::Geometry* Rectangle(osg::MatrixTransform* child)
{
    if (child->getNumChildren() == 0)
        return nullptr;
    osg::Geode* geode = child->getChild(0)->asGeode();
    return geode && geode->getNumDrawables() ? geode->getDrawable(0)->asGeometry() : nullptr;
}

} // namespace

CDwgGraph::CDwgGraph() : childTransform(new osg::MatrixTransform)
{
    addChild(childTransform.get());
}

void CDwgGraph::LoadBackgroundImage(const std::string& path)
{
    osg::ref_ptr<osg::Image> image = osgDB::readImageFile(Platform::ToFsPath(path));
    if (!image)
        return;
    const float w = CUnitManager::GetWorldValue(float(image->s()), kPixels);
    const float h = CUnitManager::GetWorldValue(float(image->t()), kPixels);
    osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
    geometry->setVertexArray(Corners(w, h).get());
    geometry->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    osg::ref_ptr<osg::Vec3Array> normal = new osg::Vec3Array;
    normal->push_back(osg::Vec3(0, 0, 1));
    geometry->setNormalArray(normal.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec4Array> colour = new osg::Vec4Array;
    colour->push_back(osg::Vec4(1, 1, 1, 1));
    geometry->setColorArray(colour.get(), osg::Array::BIND_OVERALL);
    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    for (const osg::Vec2& c : {osg::Vec2(0, 0), osg::Vec2(1, 0), osg::Vec2(1, 1), osg::Vec2(0, 1)})
        coords->push_back(c);
    geometry->setTexCoordArray(0, coords.get());
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    // Keeps filtering at the border from blending in the opposite edge of the picture.
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get(),
                                                                 osg::StateAttribute::ON);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(geometry.get());
    childTransform->addChild(geode.get());
}

CDwgDrawing* CDwgGraph::ImportDwg(const std::string& path)
{
    osg::ref_ptr<CDwgDrawing> drawing = new CDwgDrawing;
    drawing->LoadFile(path);
    // The child transform's reference keeps the returned node alive once the local one is gone;
    // after Clear the pointer is valid only if the caller holds a reference.
    childTransform->addChild(drawing.get());
    return drawing.get();
}

namespace {
// The drawing node under the child transform, or null.
CDwgDrawing* Drawing(osg::MatrixTransform* child)
{
    return child->getNumChildren() ? dynamic_cast<CDwgDrawing*>(child->getChild(0)) : nullptr;
}
float DrawingWidth(CDwgDrawing* drawing)
{
    // The visitor applies the drawing's own matrix, so the width includes earlier rescaling but
    // not the child transform's matrix.
    osg::ComputeBoundsVisitor bounds;
    drawing->accept(bounds);
    const osg::BoundingBox& box = bounds.getBoundingBox();
    return box.valid() ? box.xMax() - box.xMin() : 0.0f;
}
} // namespace

float CDwgGraph::GetBackgroundWidth() const
{
    if (CDwgDrawing* drawing = Drawing(childTransform.get()))
        return DrawingWidth(drawing);
    const osg::Geometry* geometry = Rectangle(childTransform.get());
    const auto* vertices =
        geometry ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    if (!vertices || vertices->empty())
        return 0.0f;
    osg::Vec3f min, max;
    GeometryMath::GetArrayMinMax(*vertices, min, max);
    return max.x() - min.x();
}

void CDwgGraph::ScaleBackgroundToWidth(float width)
{
    // A drawing is scaled about the origin in x and y; an empty one keeps its scale.
    if (CDwgDrawing* drawing = Drawing(childTransform.get())) {
        const float current = DrawingWidth(drawing);
        // Written as negations so that a NaN width is turned away too.
        if (!(width > 0.0f) || !(current > 0.0f))
            return;
        const double k = width / current;
        // Multiplied after the existing matrix, so calls build on each other: a drawing 50 wide
        // asked for 200 gets k = 4, and asking for 200 again gives k = 1.
        drawing->setMatrix(drawing->getMatrix() * osg::Matrix::scale(k, k, 1.0));
        return;
    }
    osg::Geometry* geometry = Rectangle(childTransform.get());
    const auto* vertices =
        geometry ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
    if (!vertices || vertices->empty() || !(width > 0.0f))
        return;
    osg::Vec3f min, max;
    GeometryMath::GetArrayMinMax(*vertices, min, max);
    const float cw = max.x() - min.x();
    if (!(cw > 0.0f))
        return;
    // Height follows the width: 200 by 100 rescaled to 300 gives 100 * 300 / 200 = 150.
    const float nh = (max.y() - min.y()) * width / cw;
    geometry->setVertexArray(Corners(width, nh).get());
    geometry->setPrimitiveSet(0, new osg::DrawArrays(GL_QUADS, 0, 4));
    // The cached bound has to be worked out again from the new corners, since culling uses it.
    geometry->dirtyBound();
}

} // namespace DwgGeometry
