// The selection tool's picking: what a press hits (the plan view's grab of a piece of
// furniture, the drag armed on the first selected object) and what a click selects
// (alone, or added and removed with Ctrl among compatible kinds).
#include <cmath>

#include "platform/Diagnostics.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/rooms/Floor.h"
#include "scene/walls/Wall.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"

namespace DWELLIX {
namespace {

// Objects that stand on the floor or hang from the ceiling can be selected together,
// and so can wall items and wall lamps; every other kind only with its own kind.
bool Compatible(int a, int b)
{
    if (a == b)
        return true;
    const auto floorOrCeiling = {0, 2, 3, 5, 6};
    const auto onWall = {1, 4};
    return (KindIn(a, floorOrCeiling) && KindIn(b, floorOrCeiling)) ||
           (KindIn(a, onWall) && KindIn(b, onWall));
}

} // namespace

bool SelectObject::OnPress(const osgGA::GUIEventAdapter& ea, int viewMode)
{
    const float x = ea.getX(), y = ea.getY();
    if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        m_rightPress.set(x, y);
        return false;
    }
    if (ea.getButton() != E::LEFT_MOUSE_BUTTON)
        return false;
    m_leftPressed = true;
    m_leftPress.set(x, y);
    m_dragArmed = false;
    bool result = false;
    Hit hit;
    const bool picked = Pick(x, y, hit);
    // In the plan view a press on a piece of furniture or a lamp that is not the
    // selection takes it as a click would, so the drag that follows moves it: from above
    // the left drag would otherwise pan the view away from the piece the user grabbed.
    // With Ctrl the press only adds to the selection at its release, as ever.
    if (picked && viewMode == 2 && !(ea.getModKeyMask() & E::MODKEY_CTRL)) {
        CSceneObject* object = AsObject(GetHitGeode(hit));
        if (object && (object->GetType() == 0 || object->GetType() == 1) &&
            !dynamic_cast<RENDERENGINE::CScaleRulerNode*>(object) &&
            (m_selection.empty() || object != m_selection.front().node.get())) {
            for (const SelectedEntry& entry : m_selection)
                if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(entry.node.get()))
                    wall->ClearLabels();
            HideSelectionMarks();
            m_selection.clear();
            object->ShowOutline();
            m_selection.push_back({object});
        }
    }
    if (!m_selection.empty() && picked) {
        osg::Geode* geode = GetHitGeode(hit);
        CSceneObject* object = AsObject(geode);
        if (object && geode == m_selection.front().node.get()) {
            const int type = object->GetType();
            // Walls move only in the plan view; floors never.
            if (!(type == 3 || (type == 2 && viewMode != 2))) {
                SetToolCursor(kCursorHand);
                m_dragArmed = true;
                m_grabPoint = osg::Vec3f(hit.getWorldIntersectPoint());
                result = true;
            }
        }
    }
    m_surfaceSelected = false;
    m_dragMode = 0;
    m_dragStartPending = true;
    if (m_dragArmed)
        SnapshotSelection();
    return result;
}

bool SelectObject::OnClick(float x, float y, bool ctrl)
{
    if (std::fabs(x - m_leftPress.x()) > kClickSlop || std::fabs(y - m_leftPress.y()) > kClickSlop)
        return false; // a camera drag
    Hit hit;
    osg::Geode* geode = nullptr;
    if (Pick(x, y, hit))
        geode = GetHitGeode(hit);
    if (!geode) {
        Reset();
        return true;
    }
    if (SelectSurface(hit))
        ShowOperationBarAt(x, y);
    CSceneObject* clicked = AsObject(geode);
    if (!clicked)
        return false;
    const int clickedKind = clicked->GetKind();
    for (const SelectedEntry& entry : m_selection)
        if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(entry.node.get()))
            wall->ClearLabels();

    if (ctrl) {
        if (m_selection.empty()) {
            clicked->ShowOutline();
            m_selection.push_back({clicked});
        } else {
            CSceneObject* first = FirstObject();
            if (!first)
                return false;
            if (Compatible(first->GetKind(), clickedKind)) {
                auto it = std::find_if(m_selection.begin(), m_selection.end(),
                                       [&](const SelectedEntry& e) { return e.node == clicked; });
                if (it != m_selection.end()) {
                    clicked->HideOutline();
                    m_selection.erase(it);
                } else {
                    clicked->ShowOutline();
                    m_selection.push_back({clicked});
                }
            } else {
                HideSelectionMarks();
                m_selection.clear();
                clicked->ShowOutline();
                m_selection.push_back({clicked});
            }
        }
        ShowOperationBarAt(x, y);
        TextRecord("同时选中多个物体", "", -1);
    } else {
        HideSelectionMarks();
        m_selection.clear();
        clicked->ShowOutline();
        m_selection.push_back({clicked});
        // A ruler handle is only dragged: no bar for it.
        if (!dynamic_cast<RENDERENGINE::CScaleRulerNode*>(clicked))
            ShowOperationBarAt(x, y);
        CSceneObject* first = FirstObject();
        if (dynamic_cast<RENDERENGINE::CWall*>(first)) {
            TextRecord("选中墙体", "", -1);
        } else if (dynamic_cast<RENDERENGINE::CFloor*>(first)) {
            TextRecord("选中地板", "", -1);
        } else if (dynamic_cast<RENDERENGINE::CInDoorObject*>(first) &&
                   !first->partRecords.empty()) {
            const RENDERENGINE::CSceneObjectPart& part = first->partRecords.front();
            TextRecord("选中", RENDERENGINE::GetSceneObjectTypeName(first->GetKind()),
                       part.materialId);
            Platform::Diag(FormatPoint("该物体的ID号为： ", part.materialId));
            Platform::Diag(FormatPoint("该物体的反射度为： ", part.reflection));
            Platform::Diag(FormatPoint("该物体价格为： ", part.unitPrice));
            Platform::Diag(FormatPoint("该物体的纹理类别为： ", part.code));
        }
    }
    if (RENDERENGINE::CScaleRuler* ruler = ShownRuler()) {
        TextRecord("选中比例尺节点", "", -1);
        ruler->SelectNode(dynamic_cast<RENDERENGINE::CScaleRulerNode*>(FirstObject()));
    }
    for (const SelectedEntry& entry : m_selection)
        if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(entry.node.get()))
            wall->UpdateLabels();
    m_dragMode = 0;
    m_dragStartPending = true;
    return true;
}

} // namespace DWELLIX
