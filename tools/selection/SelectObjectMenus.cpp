// The selection tool's menus: the context menu of a right click, the operation bar at the
// click, and the turn commands they give on the selection (the objects or a face's
// texture).
#include <cmath>

#include <osgViewer/View>

#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"

namespace DWELLIX {
namespace {

// A heading this close below a multiple of 45 degrees counts as on it (the rotate command).
constexpr double kHeadingToleranceDegrees = 1e-3;

} // namespace

void SelectObject::OnRightRelease(float x, float y)
{
    if (std::fabs(x - m_rightPress.x()) <= kClickSlop &&
        std::fabs(y - m_rightPress.y()) <= kClickSlop) {
        // Over a plan picture being scaled, the click asks for the ruler's real length.
        if (ShownRuler())
            RENDERENGINE::InViewLink().ShowDimensionBox();
        else
            // A selected room has its own menu, with its style dialog.
            RENDERENGINE::InViewLink().ShowContextMenu(SelectedRoom() ? 3 : 0, x, y);
    }
}

void SelectObject::ShowOperationBarAt(float x, float y)
{
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    osgViewer::View* view = renderer ? renderer->GetViewLink().GetView(0) : nullptr;
    const osg::Viewport* viewport =
        view && view->getCamera() ? view->getCamera()->getViewport() : nullptr;
    if (!viewport)
        return;
    RENDERENGINE::InViewLink().ShowOperationBar(viewport->width(), viewport->height(), x, y);
}

bool SelectObject::RotateSelectedObjects()
{
    PruneSelection();
    if (m_selection.empty())
        return false;
    std::vector<ObjInfo> before, after;
    bool light = false;
    for (const SelectedEntry& entry : m_selection) {
        CSceneObject* object = AsObject(entry.node.get());
        osg::MatrixTransform* transform = ParentTransform(object);
        if (!object || !transform)
            continue;
        const int kind = object->GetKind();
        if (KindIn(kind, {0, 2, 3, 5, 6, 11})) {
            AppendObjInfo(object, before);
            double angle = 0.0;
            osg::Vec3d axis;
            RotationOf(transform->getMatrix(), angle, axis);
            if (axis.z() < 0.0)
                angle = 2.0 * kPi - angle;
            // The angle comes back from a float matrix: a heading of exactly 45 degrees
            // may read as 44.9999 and must still count as a full step, while one that is
            // really short of it (44.99) turns to it.
            const double degrees = osg::RadiansToDegrees(angle);
            const int n = static_cast<int>((degrees + kHeadingToleranceDegrees) / 45.0) + 1;
            transform->setMatrix(
                WithRotation(transform->getMatrix(), n * kPi / 4.0, osg::Vec3d(0, 0, 1)));
            AppendObjInfo(object, after);
        } else if (KindIn(kind, {1, 4})) {
            AppendObjInfo(object, before);
            transform->setMatrix(osg::Matrix::rotate(kPi / 4.0, osg::Vec3d(0, 1, 0)) *
                                 transform->getMatrix());
            AppendObjInfo(object, after);
        } else {
            continue;
        }
        if (!object->partRecords.empty())
            RENDERENGINE::WebClientLink().AddUsageObjectRecord(
                5, -1, 7, object->partRecords.front().materialId,
                RENDERENGINE::GetSceneObjectTypeName(kind));
        light = light || object->GetType() == 1;
    }
    if (!before.empty())
        PushRecord(before, after, std::vector<int>(before.size(), 4));
    if (light)
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    return true;
}

void SelectObject::RotateSelectedSurfaceTexture()
{
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(m_selectedHolder.get())) {
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(m_selectedDrawable.get());
        RENDERENGINE::CSceneObjectPart* part = face ? wall->GetSurfacePart(face) : nullptr;
        if (!part || part->code > 7)
            return;
        std::vector<ObjInfo> before, after;
        AppendObjInfo(wall, before);
        part->code = (part->code + 1) % 8;
        face->SetTexture(part->materialId, part->code);
        AppendObjInfo(wall, after);
        PushRecord(before, after, {5});
        return;
    }
    if (auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(m_selectedHolder.get())) {
        if (!m_selectedDrawable || m_selectedDrawable.get() != floor->GetFloorSurface() ||
            floor->partRecords.empty())
            return;
        RENDERENGINE::CSceneObjectPart& part = floor->partRecords.front();
        if (part.code > 7)
            return;
        std::vector<ObjInfo> before, after;
        AppendObjInfo(floor, before);
        part.code = (part.code + 1) % 8;
        floor->GetFloorSurface()->ModifyTexture(part.materialId, part.code);
        AppendObjInfo(floor, after);
        PushRecord(before, after, {5});
    }
}

} // namespace DWELLIX
