/*
 * Each handle's place lives in the matrix of the transform above it, and the line's two vertices
 * are a copy of those places. AlignNodes reads the matrices, snaps the selected handle and
 * rewrites the line; ComputeScaledImageWorldWidth measures the line and not the transforms. So a
 * drag has to go through SelectNode, the move itself and AlignNodes, in that order, before the
 * computed width reflects it. AddToScene creates the transforms and must run before handles can be
 * placed.
 */
#include "scene/ruler/ScaleRuler.h"

#include <cmath>

#include <osg/LineWidth>

#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/WallSettings.h"

namespace RENDERENGINE {
namespace {

constexpr float kRestX = 25.0f;  // the handles rest at x -25 and +25 when shown
constexpr float kSnap = 5.0f;    // a dragged handle within this of the other's x or y snaps
constexpr int kMillimetres = 5;  // CUnitManager unit type

osg::ref_ptr<osg::Vec3Array> Points(std::initializer_list<osg::Vec3f> points)
{
    return new osg::Vec3Array(points.begin(), points.end());
}

// OSG multiplies row vectors from the left, so a translation appended on the right acts after the
// existing matrix: `by` is in the parent's axes, whatever the transform already holds.
void Translate(osg::MatrixTransform* transform, const osg::Vec3f& by)
{
    transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(osg::Vec3d(by)));
}

} // namespace

CScaleRulerNode::CScaleRulerNode()
{
    kind = 13;
    const float h = g_wallHeight + 1.0f;
    // With the default sizes s = 4 and a = 8: the square's corners lie 4 units from the centre and
    // each arm runs from a corner at 4 out to 8.
    const float s = handleSize / 2.0f;
    const float a = s + armLength;
    handleQuad = new CAuxDrawable(GL_QUADS, Points({{-s, 0, h}, {0, -s, h}, {s, 0, h}, {0, s, h}}));
    handleQuad->SetColor(CColorPalette::GetBlack());
    handleArms = new CAuxDrawable(GL_LINES, Points({{-s, 0, h},
                                                    {-a, 0, h},
                                                    {s, 0, h},
                                                    {a, 0, h},
                                                    {0, s, h},
                                                    {0, a, h},
                                                    {0, -s, h},
                                                    {0, -a, h}}));
    handleArms->SetColor(CColorPalette::GetBlue());
    addDrawable(handleQuad.get());
    addDrawable(handleArms.get());
    valid = true;
}

bool CScaleRulerNode::GetObjInfo(ObjInfo& /*info*/) const
{
    return true;
}

void CScaleRulerNode::SetColor(const osg::Vec4& color)
{
    handleQuad->SetColor(color);
}

CScaleRuler::CScaleRuler()
{
    handleA = new CScaleRulerNode;
    handleB = new CScaleRulerNode;
    line = new CAuxDrawable(GL_LINES);
    line->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(4.0f),
                                                      osg::StateAttribute::ON);
    label = new osgText::Text;
    // DYNAMIC makes a threaded OSG viewer finish drawing the object before the next frame may
    // change it.
    label->setDataVariance(osg::Object::DYNAMIC);
    label->setCharacterSize(6.0f);
    label->setAxisAlignment(osgText::Text::SCREEN);
    label->setColor(CColorPalette::GetGray());
}

void CScaleRuler::AddToScene(osg::Group* group)
{
    if (!group)
        return;
    // The transforms made by the first call are attached again with their matrices untouched, so
    // the handles keep their places.
    if (addedOnce) {
        group->addChild(transformA.get());
        group->addChild(transformB.get());
        return;
    }
    addedOnce = true;
    auto place = [&](CScaleRulerNode* handle, float x) {
        handle->setNodeMask(0);
        osg::ref_ptr<osg::MatrixTransform> transform =
            new osg::MatrixTransform(osg::Matrix::translate(x, 0.0, 0.0));
        transform->setDataVariance(osg::Object::DYNAMIC);
        transform->addChild(handle);
        group->addChild(transform.get());
        return transform;
    };
    transformA = place(handleA.get(), -kRestX);
    transformB = place(handleB.get(), kRestX);
    line->SetVertices(Points({{-kRestX, 0, 0}, {kRestX, 0, 0}}).get());
    lineGeode = new osg::Geode;
    lineGeode->setDataVariance(osg::Object::DYNAMIC);
    lineGeode->addDrawable(line.get());
    lineGeode->addDrawable(label.get());
    lineGeode->setNodeMask(0);
    group->addChild(lineGeode.get());
    // Rewrites the line only if a handle was selected beforehand; otherwise the vertices set above
    // stand.
    AlignNodes();
}

// Moves the transforms and the line together, because the measurement reads the line alone. The
// transforms are null until AddToScene has run. `selected` is kept.
void CScaleRuler::ResetPlacement()
{
    if (transformA)
        transformA->setMatrix(osg::Matrix::translate(-kRestX, 0.0, 0.0));
    if (transformB)
        transformB->setMatrix(osg::Matrix::translate(kRestX, 0.0, 0.0));
    line->SetVertices(Points({{-kRestX, 0, 0}, {kRestX, 0, 0}}).get());
}

void CScaleRuler::SetState(int value)
{
    state = value;
    // A zero mask makes OSG's visitors pass the node by, which hides it from drawing and picking
    // alike.
    const osg::Node::NodeMask mask = value == 1 ? ~0u : 0u;
    handleA->setNodeMask(mask);
    handleB->setNodeMask(mask);
    if (lineGeode)
        lineGeode->setNodeMask(mask);
    // Passing 1 while the ruler is already shown also discards the dragged places; hiding leaves
    // them as they are.
    if (value == 1)
        ResetPlacement();
}

void CScaleRuler::SelectNode(CScaleRulerNode* node)
{
    if (!node)
        return;
    // Nothing here clears the selection, so later AlignNodes calls go on snapping this handle
    // until the other one is selected.
    selected = node;
    node->SetColor(CColorPalette::GetRed());
    (node == handleA.get() ? handleB : handleA)->SetColor(CColorPalette::GetBlack());
}

osg::Vec3f CScaleRuler::WorldPosition(const osg::MatrixTransform* transform) const
{
    return transform ? osg::Vec3f(transform->getMatrix().getTrans()) : osg::Vec3f();
}

void CScaleRuler::AlignNodes()
{
    if (!transformA || !transformB)
        return;
    osg::Vec3f a = WorldPosition(transformA.get());
    osg::Vec3f b = WorldPosition(transformB.get());
    // The dragged handle lines up with the other one, vertically before horizontally.
    auto snap = [](osg::MatrixTransform* moving, const osg::Vec3f& from, const osg::Vec3f& to) {
        // Only one axis snaps per call. With the other handle at (0, 0), one at (3, 4) moves to
        // (0, 4) and keeps its y; one at (3, 0) lands on the other, a case
        // ComputeScaledImageWorldWidth rejects.
        if (std::fabs(to.x() - from.x()) <= kSnap)
            Translate(moving, osg::Vec3f(to.x() - from.x(), 0, 0));
        else if (std::fabs(to.y() - from.y()) <= kSnap)
            Translate(moving, osg::Vec3f(0, to.y() - from.y(), 0));
    };
    if (selected == handleB.get())
        snap(transformB.get(), b, a);
    else if (selected == handleA.get())
        snap(transformA.get(), a, b);
    else
        return;
    // The line joins the handles where they stand now, snapped.
    a = WorldPosition(transformA.get());
    b = WorldPosition(transformB.get());
    // One height for both ends keeps the line level whatever z the transforms carry.
    a.z() = b.z() = g_wallHeight + 1.0f;
    line->SetVertices(Points({a, b}).get());
}

bool CScaleRuler::ComputeScaledImageWorldWidth(float pictureWidth, float& newWidth) const
{
    if (realLength <= 0.0f) {
        Platform::Diag("CScaleRuler::ComputeScaledImageWorldWidth()输入的数值小于0！");
        return false;
    }
    // The line has no vertices until AddToScene or SetState(1) writes them; the cast then yields
    // null and the call fails without a diagnostic.
    const auto* points = dynamic_cast<const osg::Vec3Array*>(line->getVertexArray());
    if (!points || points->size() < 2)
        return false;
    const float d = CUnitManager::GetUnitValue(
        GeometryMath::DistanceInPlane(points->front(), points->back(), 1), kMillimetres);
    if (d <= 0.0f) {
        // Both handles on one point measure nothing: the picture keeps its width.
        Platform::Diag("CScaleRuler::ComputeScaledImageWorldWidth()比例尺两端重合！");
        return false;
    }
    // Example: the line at rest is 50 units, or 1000 mm; with 2000 typed, a picture 300 wide
    // becomes 300 * 2000 / 1000 = 600.
    newWidth = pictureWidth * realLength / d;
    return true;
}

} // namespace RENDERENGINE
