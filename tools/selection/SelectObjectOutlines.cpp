// The selection tool's marks of a selected surface: the corner ticks just inside a
// selected wall face or strip and the orange click marker where a floor or wall face was
// clicked. Both are line lists in world coordinates, in one geode of the tool-drawing
// group; the surface selection that fills them is here too.
#include <cmath>

#include <osg/MatrixTransform>
#include <osg/PolygonOffset>

#include "platform/Diagnostics.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/SceneObject.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/selection/SelectObject.h"

namespace DWELLIX {
namespace {

constexpr int kLineList = 1; // GL_LINES in the auxiliary drawable's mode numbering

constexpr float kTick = 5.0f;        // face-outline tick length
constexpr float kThinAxis = 1.0f;    // an axis this thin is widened by this on each side
constexpr float kInset = 0.1f;       // of the box size, on each side
constexpr float kCrossHalf = 2.5f;   // click-marker cross
constexpr float kBracketHalf = 5.0f; // half the bracket square
constexpr float kBracketArm = 2.5f;
constexpr float kFloorLift = 0.5f;

// The strips of a room (skirting, waist line, top line) and the floor part that holds
// each one's material. They are told apart by class name, as the strips are drawables
// of their room.
int StripPart(const osg::Drawable* drawable)
{
    const std::string name = drawable->className();
    if (name == "CBottomLineItem")
        return 2;
    if (name == "CMiddleLineItem")
        return 3;
    if (name == "CTopLineItem")
        return 4;
    return -1;
}

const osg::Vec3Array* VerticesOf(const osg::Drawable* drawable)
{
    const osg::Geometry* geometry = drawable ? drawable->asGeometry() : nullptr;
    return geometry ? dynamic_cast<const osg::Vec3Array*>(geometry->getVertexArray()) : nullptr;
}

// The cross and the four corner brackets around `c` in the plane of axes u and v, each
// point taken through `m`.
void AddMarker(osg::Vec3Array& out, const osg::Vec3f& c, const osg::Vec3f& u,
               const osg::Vec3f& v, const osg::Matrix& m)
{
    auto add = [&](const osg::Vec3f& a, const osg::Vec3f& b) {
        out.push_back(a * m);
        out.push_back(b * m);
    };
    add(c - u * kCrossHalf, c + u * kCrossHalf);
    add(c - v * kCrossHalf, c + v * kCrossHalf);
    const float corners[4][2] = {{-1, -1}, {+1, -1}, {+1, +1}, {-1, +1}};
    for (const auto& s : corners) {
        const osg::Vec3f corner = c + u * (s[0] * kBracketHalf) + v * (s[1] * kBracketHalf);
        add(corner, corner - u * (s[0] * kBracketArm));
        add(corner, corner - v * (s[1] * kBracketArm));
    }
}

} // namespace

void SelectObject::CreateOutlineDrawables()
{
    m_faceOutline = new RENDERENGINE::CAuxDrawable(kLineList);
    m_clickMarker = new RENDERENGINE::CAuxDrawable(kLineList);
    m_clickMarker->SetColor(CColorPalette::GetOrange());
    // Drawn in front of the face it lies on.
    m_clickMarker->getOrCreateStateSet()->setAttributeAndModes(new osg::PolygonOffset(-2.0f, 1.0f),
                                                               osg::StateAttribute::ON);
    m_marksGeode = new osg::Geode;
    m_marksGeode->addDrawable(m_faceOutline.get());
    m_marksGeode->addDrawable(m_clickMarker.get());
    AttachMarks();
}

void SelectObject::AttachMarks()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !m_marksGeode || graph->toolDrawingGroup->containsNode(m_marksGeode.get()))
        return;
    graph->toolDrawingGroup->addChild(m_marksGeode.get());
}

bool SelectObject::SelectSurface(const Hit& hit)
{
    AttachMarks();
    osg::Drawable* drawable = hit.drawable.get();
    bool result = false;
    if (drawable) {
        osg::Node* owner = drawable->getNumParents() ? drawable->getParent(0) : nullptr;
        const int stripPart = StripPart(drawable);
        if (stripPart >= 0) {
            auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(owner);
            m_selectedDrawable = drawable;
            m_selectedHolder = owner;
            m_selectedMaterialId =
                floor && static_cast<std::size_t>(stripPart) < floor->partRecords.size()
                    ? floor->partRecords[stripPart].materialId
                    : 0;
            UpdateAuxOutterDrawable(drawable);
            result = true;
        } else if (auto* floorFace = dynamic_cast<RENDERENGINE::CFloorSurface*>(drawable)) {
            auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(owner);
            m_selectedDrawable = drawable;
            m_selectedHolder = owner;
            m_selectedMaterialId =
                floor && !floor->partRecords.empty() ? floor->partRecords[0].materialId : 0;
            UpdateClickMarker(hit);
            ClearSurfaceOutline();
            if (const osg::Vec3Array* vertices = VerticesOf(floorFace))
                for (const osg::Vec3f& v : *vertices)
                    RENDERENGINE::PrintPoint(v);
            result = true;
        } else if (auto* wallFace = dynamic_cast<RENDERENGINE::CWallSurface*>(drawable)) {
            auto* wall = dynamic_cast<RENDERENGINE::CWall*>(owner);
            if (wall && (wallFace->kind == 0 || wallFace->kind == 1)) {
                m_selectedDrawable = drawable;
                m_selectedHolder = owner;
                const RENDERENGINE::CSceneObjectPart* part = wall->GetSurfacePart(wallFace);
                m_selectedMaterialId = part ? part->materialId : 0;
                if (wallFace->kind == 0) {
                    UpdateAuxOutterDrawable(drawable);
                    UpdateClickMarker(hit);
                } else {
                    ClearSurfaceOutline();
                    ClearClickMarker();
                }
                result = true;
            }
        }
    }
    if (result) {
        m_surfaceSelected = true;
    } else {
        ClearSurfaceOutline();
        ClearClickMarker();
        m_surfaceSelected = false;
    }
    return result;
}

void SelectObject::UpdateAuxOutterDrawable(osg::Drawable* drawable)
{
    const osg::Vec3Array* vertices = VerticesOf(drawable);
    if (!vertices || vertices->size() < 2)
        return;
    // A strip lies in scene coordinates: measured back in its wall's frame, so the box
    // follows the wall's direction, and taken out again with the strip's placement.
    const auto* strip = dynamic_cast<const RENDERENGINE::CStripItem*>(drawable);
    osg::ref_ptr<osg::Vec3Array> local;
    if (strip) {
        const osg::Matrix back = osg::Matrix::inverse(strip->GetTransform());
        local = new osg::Vec3Array;
        for (const osg::Vec3f& v : *vertices)
            local->push_back(v * back);
        vertices = local.get();
    }
    osg::Vec3f min, max;
    GeometryMath::GetArrayMinMax(*vertices, min, max);
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(min[axis] - max[axis]) <= kThinAxis) {
            min[axis] -= kThinAxis;
            max[axis] += kThinAxis;
            break;
        }
    }
    const osg::Vec3f d = (max - min) * kInset;
    min += d;
    max -= d;
    if (drawable->getNumParents() == 0) {
        Platform::Diag("SelectObject::UpdateAuxOutterDrawable() 无法获得节点指针！");
        return;
    }
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    const osg::Matrix m = strip ? osg::Matrix(strip->GetTransform())
                                : GeometryMath::GetSceneObjectWorldMatrix(
                                      dynamic_cast<RENDERENGINE::CSceneObject*>(
                                          drawable->getParent(0)),
                                      graph ? graph->objectRoot.get() : nullptr);
    const osg::Vec3f c[8] = {{min.x(), min.y(), min.z()}, {max.x(), min.y(), min.z()},
                             {max.x(), max.y(), min.z()}, {min.x(), max.y(), min.z()},
                             {min.x(), min.y(), max.z()}, {max.x(), min.y(), max.z()},
                             {max.x(), max.y(), max.z()}, {min.x(), max.y(), max.z()}};
    // Along x and along z, pointing into the box.
    const float sx[8] = {+1, -1, -1, +1, +1, -1, -1, +1};
    const float sz[8] = {+1, +1, +1, +1, -1, -1, -1, -1};
    osg::ref_ptr<osg::Vec3Array> lines = new osg::Vec3Array;
    for (int i = 0; i < 8; ++i) {
        lines->push_back(c[i] * m);
        lines->push_back((c[i] + osg::Vec3f(sx[i] * kTick, 0, 0)) * m);
        lines->push_back(c[i] * m);
        lines->push_back((c[i] + osg::Vec3f(0, 0, sz[i] * kTick)) * m);
    }
    m_faceOutline->SetVertices(lines.get());
}

void SelectObject::UpdateClickMarker(const Hit& hit)
{
    osg::ref_ptr<osg::Vec3Array> lines = new osg::Vec3Array;
    const osg::Drawable* drawable = hit.drawable.get();
    if (dynamic_cast<const RENDERENGINE::CFloorSurface*>(drawable)) {
        const osg::Vec3f p =
            osg::Vec3f(hit.getWorldIntersectPoint()) + osg::Vec3f(0, 0, kFloorLift);
        AddMarker(*lines, p, osg::Vec3f(1, 0, 0), osg::Vec3f(0, 1, 0), osg::Matrix::identity());
    } else if (dynamic_cast<const RENDERENGINE::CWallSurface*>(drawable)) {
        const osg::Node* wall = drawable->getNumParents() ? drawable->getParent(0) : nullptr;
        const auto* transform = wall && wall->getNumParents()
                                    ? dynamic_cast<const osg::MatrixTransform*>(wall->getParent(0))
                                    : nullptr;
        if (transform) {
            // As far outside the face as the face lies from the wall's middle.
            osg::Vec3f p(hit.getLocalIntersectPoint());
            p.y() *= 2.0f;
            AddMarker(*lines, p, osg::Vec3f(1, 0, 0), osg::Vec3f(0, 0, 1), transform->getMatrix());
        }
    }
    m_clickMarker->SetVertices(lines.get());
}

void SelectObject::ClearSurfaceOutline()
{
    if (m_faceOutline)
        m_faceOutline->ClearVertices();
    m_surfaceSelected = false;
}

void SelectObject::ClearClickMarker()
{
    if (m_clickMarker)
        m_clickMarker->ClearVertices();
}

} // namespace DWELLIX
