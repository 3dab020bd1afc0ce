#include "tools/selection/SelectObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <osg/MatrixTransform>
#include <osg/PolygonOffset>
#include <osg/Quat>
#include <osgViewer/View>

#include "platform/Diagnostics.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/ColorPalette.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/objects/SceneObject.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/ruler/ScaleRuler.h"
#include "scene/strips/StripItem.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/DebugTool.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/PickSceneObject.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/walls/DrawWall.h"
#include "tools/walls/WallCutter.h"
#include "tools/walls/WallIntersection.h"
#include "tools/framework/ToolScene.h"

namespace DWELLIX {
namespace {

using RENDERENGINE::CSceneObject;
using E = osgGA::GUIEventAdapter;

constexpr float kPi = 3.14159265358979f;
constexpr float kClickSlop = 1.0f; // pixels
constexpr float kFloorProbeZ = -100.0f;
constexpr float kNudge = 0.5f; // one arrow-key step
constexpr float kDoorHeight = 0.2f;   // doors and balconies slide just above the floor
constexpr float kOpeningSnap = 0.7f;  // widths of an opening within which a door jumps on
// A heading this close below a multiple of 45 degrees counts as on it (the rotate command).
constexpr double kHeadingToleranceDegrees = 1e-3;
constexpr float kOpeningStop = 1.2f;  // widths within which no farther opening is tried
constexpr float kLBalconyLift = 0.1f; // above the bottom of the wall
constexpr int kKeyReturn = 65293, kKeyLeft = 65361, kKeyUp = 65362, kKeyRight = 65363,
              kKeyDown = 65364, kKeyDelete = 65535;

int ViewMode()
{
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    return renderer ? renderer->GetViewMode() : 0;
}

bool Pick(float x, float y, Hit& hit)
{
    osg::Node* root = ObjectRoot();
    return root && PickSceneObjectAtMouse(x, y, hit, root);
}

CSceneObject* AsObject(osg::Node* node)
{
    return dynamic_cast<CSceneObject*>(node);
}

bool KindIn(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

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

osg::MatrixTransform* ParentTransform(osg::Node* node)
{
    return node && node->getNumParents()
               ? dynamic_cast<osg::MatrixTransform*>(node->getParent(0))
               : nullptr;
}

osg::BoundingBox BoxOf(osg::Node* node)
{
    RENDERENGINE::ComputeAABBVisitor visitor;
    node->accept(visitor);
    return visitor.getBoundingBox();
}

osg::ref_ptr<osg::LineSegment> Segment(const osg::Vec3& from, const osg::Vec3& to)
{
    return new osg::LineSegment(from, to);
}

osg::ref_ptr<osg::LineSegment> PickSegment(float x, float y)
{
    osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment;
    MakePickSegment(x, y, *segment);
    return segment;
}

osg::Vec3 OnPlane(float height, const osg::LineSegment& segment)
{
    return GeometryMath::IntersectLineWithPlane(
        osg::Plane(osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, height)), segment);
}

// The rotation of a placement matrix as angle (0 to 2 pi) and axis, its scale left out.
void RotationOf(const osg::Matrix& matrix, double& angle, osg::Vec3d& axis)
{
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    matrix.decompose(translation, rotation, scale, scaleOrientation);
    rotation.getRotate(angle, axis);
}

// `matrix` with its rotation replaced by `angle` about `axis`; scale and translation
// stay.
osg::Matrix WithRotation(const osg::Matrix& matrix, double angle, const osg::Vec3d& axis)
{
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    matrix.decompose(translation, rotation, scale, scaleOrientation);
    return osg::Matrix::scale(scale) * osg::Matrix::rotate(angle, axis) *
           osg::Matrix::translate(translation);
}

bool NearSnapAngle(double angle, double band)
{
    for (int i = 0; i <= 4; ++i) {
        const double snap = i * kPi / 4.0;
        if (angle > snap - band && angle < snap + band)
            return true;
    }
    return false;
}

void TextRecord(const std::string& what, const std::string& detail, int code)
{
    RENDERENGINE::WebClientLink().AddTextRecord(what, detail, code, "成功");
}

// The usage entry of a move or turn, for an object that names its model.
void ObjectTextRecord(const std::string& what, const CSceneObject* object)
{
    if (object && !object->partRecords.empty())
        TextRecord(what, RENDERENGINE::GetSceneObjectTypeName(object->GetKind()),
                   object->partRecords.front().materialId);
}

void PushRecord(const std::vector<ObjInfo>& before, const std::vector<ObjInfo>& after,
                const std::vector<int>& steps)
{
    // The scale ruler's handles are no part of the design and give no record (type -1):
    // their moves are neither undone nor sent to partners.
    std::vector<ObjInfo> keptBefore, keptAfter;
    std::vector<int> keptSteps;
    if (before.size() == after.size() && after.size() == steps.size()) {
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (before[i].type < 0 && after[i].type < 0)
                continue;
            keptBefore.push_back(before[i]);
            keptAfter.push_back(after[i]);
            keptSteps.push_back(steps[i]);
        }
        if (keptAfter.empty())
            return;
    } else {
        keptBefore = before;
        keptAfter = after;
        keptSteps = steps;
    }
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(keptBefore, keptAfter, keptSteps));
    // An undo record is an edit the design file must keep.
    g_designModified = true;
}

// The scale ruler while it is shown over an imported plan picture, else null.
RENDERENGINE::CScaleRuler* ShownRuler()
{
    RENDERENGINE::CScaleRuler* ruler = RENDERENGINE::CScaleRuler::Instance();
    return ruler && ruler->GetState() == 1 ? ruler : nullptr;
}

bool InSomeRoom(osg::Node* transform)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!graph || !transform)
        return false;
    const osg::BoundingBox box = BoxOf(transform);
    if (!box.valid())
        return false;
    const osg::Vec3 c = box.center();
    HitList hits;
    return IntersectLineSegment(*Segment(osg::Vec3(c.x(), c.y(), box.zMax()),
                                         osg::Vec3(c.x(), c.y(), kFloorProbeZ)),
                                graph->floorGroup.get(), hits);
}

std::string FormatPoint(const char* label, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(label) + text;
}

} // namespace

SelectObject::SelectObject() : m_wallIntersection(new CWallIntersection)
{
    CreateOutlineDrawables();
}

SelectObject::~SelectObject()
{
    if (m_marksGeode)
        for (unsigned i = m_marksGeode->getNumParents(); i-- > 0;)
            m_marksGeode->getParent(i)->removeChild(m_marksGeode.get());
}

// --- Events ---

bool SelectObject::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    // A key taken by an earlier handler still reaches the key table (the view's own
    // handlers mark the keys they see), except while an in-view box is open: the box
    // has every key, and Delete or an arrow typed into it must not reach the selection
    // behind it.
    if (ea.getHandled() &&
        (ea.getEventType() != E::KEYDOWN || RENDERENGINE::InViewLink().IsModal()))
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    PruneSelection();
    const int viewMode = ViewMode();
    switch (ea.getEventType()) {
    case E::PUSH: return OnPress(ea, viewMode);
    case E::RELEASE: return OnRelease(ea);
    case E::DRAG: return OnDrag(ea, viewMode);
    case E::KEYDOWN: return OnKey(ea.getKey());
    default: return false;
    }
}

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

RENDERENGINE::CFloor* SelectObject::SelectedRoom() const
{
    return m_selection.empty() ? nullptr
                               : dynamic_cast<RENDERENGINE::CFloor*>(m_selection.front().node.get());
}

bool SelectObject::OnRelease(const osgGA::GUIEventAdapter& ea)
{
    const float x = ea.getX(), y = ea.getY();
    if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        if (std::fabs(x - m_rightPress.x()) <= kClickSlop &&
            std::fabs(y - m_rightPress.y()) <= kClickSlop) {
            // Over a plan picture being scaled, the click asks for the ruler's real length.
            if (ShownRuler())
                RENDERENGINE::InViewLink().ShowDimensionBox();
            else
                // A selected room has its own menu, with its style dialog.
                RENDERENGINE::InViewLink().ShowContextMenu(SelectedRoom() ? 3 : 0, x, y);
        }
        return false;
    }
    if (ea.getButton() != E::LEFT_MOUSE_BUTTON || !m_leftPressed)
        return false;
    SetToolCursor(kCursorArrow);
    m_leftPressed = false;
    if (m_dragMode == 0)
        return OnClick(x, y, (ea.getModKeyMask() & E::MODKEY_CTRL) != 0);
    if (m_dragMode >= 1 && m_dragMode <= 5)
        return EndDrag(x, y);
    m_dragMode = 0;
    m_dragStartPending = true;
    return false;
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

bool SelectObject::OnDrag(const osgGA::GUIEventAdapter& ea, int viewMode)
{
    const float x = ea.getX(), y = ea.getY();
    if (std::fabs(x - m_leftPress.x()) <= kClickSlop && std::fabs(y - m_leftPress.y()) <= kClickSlop)
        return true;
    if (ea.getButtonMask() != E::LEFT_MOUSE_BUTTON)
        return false;
    const unsigned mods = ea.getModKeyMask();
    if (mods & E::MODKEY_ALT) {
        SetToolCursor(kCursorHand);
        if (m_selection.empty())
            return false;
        const int kind = GetSceneObjectKind(m_selection.front().node.get());
        if (KindIn(kind, {0, 2, 3, 5, 6, 11}))
            m_dragMode = 3;
        else if (KindIn(kind, {1, 4}))
            m_dragMode = 4;
        else
            return true; // doors, windows, walls and floors do not turn; the camera stays
    } else {
        if (!m_dragArmed || m_selection.empty())
            return false;
        const int kind = GetSceneObjectKind(m_selection.front().node.get());
        if (KindIn(kind, {0, 2, 3, 5, 11}))
            m_dragMode = 1;
        else if (KindIn(kind, {1, 4, 7, 8, 9, 10}))
            m_dragMode = 2;
        else if (kind == 6)
            m_dragMode = (mods & E::MODKEY_SHIFT) ? 5 : 1;
        else if (KindIn(kind, {12, 13}) && viewMode == 2)
            m_dragMode = 1;
        else
            return false;
    }
    DragSelection(x, y);
    // The ruler lines up after its handle moved, so the line ends where the handles
    // stand when the drag ends.
    if (RENDERENGINE::CScaleRuler* ruler = ShownRuler())
        if (KindIn(GetSceneObjectKind(m_selection.front().node.get()), {12, 13}))
            ruler->AlignNodes();
    for (const SelectedEntry& entry : m_selection)
        if (CSceneObject* object = AsObject(entry.node.get()))
            object->UpdateLabels();
    return true;
}

// --- Dragging ---

void SelectObject::BeginDrag(float x, float y)
{
    RENDERENGINE::InViewLink().HideOperationBar();
    if (m_dragMode < 1 || m_dragMode > 5)
        return;
    SnapshotSelection();
    switch (m_dragMode) {
    case 1: {
        m_startHeights.clear();
        for (const SelectedEntry& entry : m_selection) {
            osg::MatrixTransform* transform = ParentTransform(entry.node.get());
            m_startHeights.push_back(transform ? float(transform->getMatrix().getTrans().z())
                                               : 0.0f);
        }
        m_dragPlaneHeight = m_startHeights.empty() ? 0.0f : m_startHeights.front();
        Hit hit;
        if (Pick(x, y, hit))
            m_dragPlaneHeight = float(hit.getWorldIntersectPoint().z());
        const osg::Vec3 p = OnPlane(m_dragPlaneHeight, *PickSegment(x, y));
        m_grabOffsets.clear();
        for (const SelectedEntry& entry : m_selection) {
            osg::MatrixTransform* transform = ParentTransform(entry.node.get());
            osg::Vec3f offset =
                transform ? p - osg::Vec3f(transform->getMatrix().getTrans()) : osg::Vec3f();
            offset.z() = 0.0f;
            m_grabOffsets.push_back(offset);
        }
        m_supported.clear();
        if (!KindIn(GetSceneObjectKind(m_selection.front().node.get()), {2, 5, 11}))
            CollectSupportedObjects();
        break;
    }
    case 3:
    case 4: m_lastX = x; break;
    case 5: m_lastY = y; break;
    default: break;
    }
}

bool SelectObject::DragSelection(float x, float y)
{
    if (m_selection.empty())
        return false;
    if (m_dragStartPending) {
        BeginDrag(x, y);
        m_dragStartPending = false;
        return true;
    }
    const osg::ref_ptr<osg::LineSegment> segment = PickSegment(x, y);
    switch (m_dragMode) {
    case 1: {
        const osg::Vec3 p = OnPlane(m_dragPlaneHeight, *segment);
        std::size_t i = 0;
        for (auto it = m_selection.begin();
             it != m_selection.end() && i < m_grabOffsets.size() && i < m_startHeights.size();
             ++it, ++i) {
            CSceneObject* object = AsObject(it->node.get());
            if (!object || object->GetKind() == 12)
                continue; // load-bearing walls stay
            osg::ref_ptr<osg::MatrixTransform> transform = GetOrCreateParentTransform(object);
            osg::Matrix matrix = transform->getMatrix();
            matrix.setTrans(p.x() - m_grabOffsets[i].x(), p.y() - m_grabOffsets[i].y(),
                            m_startHeights[i]);
            RENDERENGINE::CIndexedChildChange change(transform.get());
            transform->setMatrix(matrix);
        }
        return true;
    }
    case 2: return DragAlongWall(*segment);
    case 3:
    case 4: {
        osg::MatrixTransform* first = ParentTransform(m_selection.front().node.get());
        if (!first)
            return false;
        double angle = 0.0;
        osg::Vec3d axis;
        RotationOf(first->getMatrix(), angle, axis);
        Platform::Diag(FormatPoint("", angle));
        const bool aboutZ = m_dragMode == 3;
        const bool slow = NearSnapAngle(angle, aboutZ ? 0.02 : 0.05);
        const double speed = slow ? (aboutZ ? 0.001 : 0.003) : 0.01;
        const osg::Matrix turn =
            osg::Matrix::rotate((x - m_lastX) * speed,
                                aboutZ ? osg::Vec3d(0, 0, 1) : osg::Vec3d(0, 1, 0));
        for (const SelectedEntry& entry : m_selection)
            if (osg::MatrixTransform* transform = ParentTransform(entry.node.get())) {
                RENDERENGINE::CIndexedChildChange change(transform);
                transform->setMatrix(turn * transform->getMatrix());
            }
        m_lastX = x;
        return true;
    }
    case 5: {
        const double s = (y - m_lastY) * 0.001 + 1.0;
        for (const SelectedEntry& entry : m_selection) {
            if (GetSceneObjectKind(entry.node.get()) != 6)
                continue;
            if (osg::MatrixTransform* transform = ParentTransform(entry.node.get())) {
                RENDERENGINE::CIndexedChildChange change(transform);
                transform->setMatrix(osg::Matrix::scale(s, s, s) * transform->getMatrix());
            }
        }
        m_lastY = y;
        return true;
    }
    default: return false;
    }
}

bool SelectObject::DragAlongWall(const osg::LineSegment& segment)
{
    if (!FirstObject())
        return false;
    return ViewMode() == 2 ? MoveAlongWallInPlan(segment) : MoveAlongWall(segment);
}

bool SelectObject::MoveAlongWallInPlan(const osg::LineSegment& segment)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* first = FirstObject();
    osg::MatrixTransform* transform = ParentTransform(first);
    if (!graph || !transform)
        return false;
    HitList hits;
    if (IntersectLineSegment(segment, graph->wallGroup.get(), hits))
        return true; // the pointer is on a wall: the object waits beside it
    osg::Vec3 point, normal;
    if (!FindNearestWallPoint(segment, float(transform->getMatrix().getTrans().z()), point,
                              normal))
        return false;
    osg::Vec3d translation, scale;
    osg::Quat rotation, scaleOrientation;
    transform->getMatrix().decompose(translation, rotation, scale, scaleOrientation);
    osg::Quat facing;
    facing.makeRotate(osg::Vec3d(0, 1, 0), osg::Vec3d(normal));
    transform->setMatrix(osg::Matrix::scale(scale) * osg::Matrix::rotate(facing) *
                         osg::Matrix::translate(osg::Vec3d(point)));
    RebuildPlanViewSymbolsForObject(first);
    return true;
}

bool SelectObject::MoveAlongWall(const osg::LineSegment& segment)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* first = FirstObject();
    osg::MatrixTransform* transform = ParentTransform(first);
    if (!graph || !transform)
        return false;
    m_wallIntersection->ComputeIntersection(graph->wallGroup.get(), &segment);
    osg::MatrixTransform* wallTransform = m_wallIntersection->GetHitTransform();
    if (!wallTransform)
        return false;

    // Facing out of the hit side, keeping the object's own turn about its front axis.
    osg::Quat outward;
    outward.makeRotate(osg::Vec3d(0, 1, 0), osg::Vec3d(m_wallIntersection->GetHitNormal()));
    osg::Vec3f position, scale;
    osg::Vec2f rotation;
    DecomposeObjectMatrix(osg::Matrixf(transform->getMatrix()), position, scale, rotation);
    const osg::Matrix turn = osg::Matrix::rotate(osg::DegreesToRadians(double(rotation[1])),
                                                 osg::Vec3d(0, 1, 0)) *
                             osg::Matrix::rotate(outward);

    // The grab point and the origin on the wall's middle plane, so the object keeps its
    // offset from the pointer along the wall.
    const osg::Matrix w = wallTransform->getMatrix();
    const osg::Matrix toWall = osg::Matrix::inverse(w);
    auto onMiddlePlane = [&](const osg::Vec3f& p) {
        osg::Vec3d local = osg::Vec3d(p) * toWall;
        local.y() = 0.0;
        return osg::Vec3f(local * w);
    };
    const osg::Vec3f origin(transform->getMatrix().getTrans());
    osg::Vec3f q = m_wallIntersection->GetHitPoint() +
                   (onMiddlePlane(origin) - onMiddlePlane(m_grabPoint));
    m_grabPoint = m_wallIntersection->GetHitPoint();

    const int kind = first->GetKind();
    if (KindIn(kind, {7, 9, 10}))
        q.z() = kDoorHeight;
    else if (kind == 8)
        q.z() = g_windowSillHeight;
    osg::Matrix matrix = turn * osg::Matrix::translate(osg::Vec3d(q));
    if (kind == 8)
        matrix = osg::Matrix::scale(osg::Vec3d(first->GetModelScale())) * matrix;
    transform->setMatrix(matrix);
    if (KindIn(kind, {7, 8, 9, 10}))
        SnapToWallOpening(first);
    return true;
}

bool SelectObject::SnapToWallOpening(CSceneObject* object)
{
    osg::MatrixTransform* wallTransform = m_wallIntersection->GetHitTransform();
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!dynamic_cast<RENDERENGINE::CInDoorObject*>(object) || !wallTransform || !transform ||
        wallTransform->getNumChildren() == 0)
        return false;
    auto* wall = dynamic_cast<RENDERENGINE::CWall*>(wallTransform->getChild(0));
    if (!wall)
        return false;
    const float side = m_wallIntersection->GetLocalHitPoint().y();
    const osg::Vec3f hitPoint = m_wallIntersection->GetHitPoint();
    const bool balcony = object->GetKind() == 9;
    const osg::Matrix w = wallTransform->getMatrix();
    for (const auto& entry : wall->faceMap) {
        const RENDERENGINE::CWallSurface* face = entry.face;
        if (!face || face->kind != 2 || !(face->FirstVertex().y() * side > 0.0f))
            continue;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        osg::Vec3f c = (min + max) * 0.5f;
        c.y() = balcony ? -side : 0.0f;
        const osg::Vec3f centre(osg::Vec3d(c) * w);
        const float d = GeometryMath::DistanceInPlane(centre, hitPoint, 1);
        const float width = max.x() - min.x();
        if (d > kOpeningStop * width)
            continue;
        if (d > kOpeningSnap * width)
            return true; // near enough to stop looking, too far to jump
        if (object->GetType() != 2)
            object->ClearLabels();
        const osg::Vec3f from =
            balcony ? osg::Vec3f(transform->getMatrix().getTrans()) : BoxOf(transform).center();
        osg::Vec3f b = centre - from;
        b.z() = 0.0f;
        transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(osg::Vec3d(b)));
        return true;
    }
    return false;
}

namespace {

// The first wall hit of a probe through the wall group: the wall and the hit.
RENDERENGINE::CWall* ProbeWall(osg::Group* walls, const osg::Vec3f& from, const osg::Vec3f& to,
                               Hit& hit)
{
    HitList hits;
    if (!IntersectLineSegment(*Segment(from, to), walls, hits) || !GetFirstWallHit(hits, hit))
        return nullptr;
    return dynamic_cast<RENDERENGINE::CWall*>(GetHitGeode(hit));
}

} // namespace

void SelectObject::EmbedDoorWindow(osg::Node* node)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* object = AsObject(node);
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!graph || !object || !transform || !object->openingReady)
        return;
    object->ClearLabels();
    const osg::BoundingBox box = BoxOf(object);
    if (!box.valid())
        return;
    const float depth = 1.5f * box.radius();
    const osg::Matrix m = transform->getMatrix();
    // From the object's front face backwards through it into the wall.
    const osg::Vec3f a0(box.xMin(), box.yMax(), box.zMin() + 1.0f);
    const osg::Vec3f b0(box.xMax(), box.yMax(), box.zMax());
    Hit hits[2];
    RENDERENGINE::CWall* walls[2] = {nullptr, nullptr};
    int i = 0;
    for (const osg::Vec3f& from : {a0, b0}) {
        const osg::Vec3f to = from - osg::Vec3f(0.0f, depth, 0.0f);
        walls[i] = ProbeWall(graph->wallGroup.get(), osg::Vec3f(osg::Vec3d(from) * m),
                             osg::Vec3f(osg::Vec3d(to) * m), hits[i]);
        if (!walls[i])
            return;
        ++i;
    }
    if (walls[0] != walls[1])
        return;
    RENDERENGINE::CWall* wall = walls[0];
    osg::MatrixTransform* wallTransform = ParentTransform(wall);
    if (!wallTransform)
        return;
    const osg::Vec3f p1(hits[0].getWorldIntersectPoint()), p2(hits[1].getWorldIntersectPoint());
    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    AppendObjInfo(wall, before);
    const bool cut = CWallCutter::CutRectangleByWorldPoints(wall, p1, p2, graph->wallGroup.get());
    AppendObjInfo(wall, after);
    steps.push_back(5);
    if (cut) {
        const osg::Matrix w = wallTransform->getMatrix();
        const osg::Matrix toWall = osg::Matrix::inverse(w);
        const osg::Vec3d l1 = osg::Vec3d(p1) * toWall, l2 = osg::Vec3d(p2) * toWall;
        osg::Vec3d c = (l1 + l2) * 0.5;
        const bool balcony = object->GetKind() == 9;
        c.y() = balcony ? -l1.y() : 0.0;
        const osg::Vec3d from = balcony ? m.getTrans() : osg::Vec3d(box.center()) * m;
        osg::Vec3d offset = c * w - from;
        offset.z() = 0.0;
        AppendObjInfo(object, before);
        transform->setMatrix(m * osg::Matrix::translate(offset));
        AppendObjInfo(object, after);
        steps.push_back(4);
    }
    PushRecord(before, after, steps);
}

void SelectObject::EmbedLShapedBalcony(osg::Node* node)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    CSceneObject* object = AsObject(node);
    osg::MatrixTransform* transform = ParentTransform(object);
    if (!graph || !object || !transform || !object->openingReady)
        return;
    object->ClearLabels();
    const osg::BoundingBox box = BoxOf(object);
    if (!box.valid())
        return;
    const float r = box.radius();
    osg::Group* wallGroup = graph->wallGroup.get();
    // Along the balcony's back edge and along its side edge, each into one wall.
    auto probe = [&](const osg::Matrix& m, Hit& hitA, Hit& hitB,
                     RENDERENGINE::CWall*& a, RENDERENGINE::CWall*& b) {
        const osg::Vec3f a0(box.xMin(), box.yMax(), box.zMin());
        const osg::Vec3f b0(box.xMax(), box.yMin(), box.zMin());
        a = ProbeWall(wallGroup, osg::Vec3f(osg::Vec3d(a0) * m),
                      osg::Vec3f(osg::Vec3d(a0 + osg::Vec3f(r, 0, 0)) * m), hitA);
        b = ProbeWall(wallGroup, osg::Vec3f(osg::Vec3d(b0) * m),
                      osg::Vec3f(osg::Vec3d(b0 + osg::Vec3f(0, r, 0)) * m), hitB);
        return a && b && a != b;
    };
    Hit hitA, hitB;
    RENDERENGINE::CWall *wallA = nullptr, *wallB = nullptr;
    if (!probe(GeometryMath::GetSceneObjectWorldMatrix(object, graph->furnitureGroup.get()),
               hitA, hitB, wallA, wallB))
        return;
    osg::LineSegment* lineA = wallA->WorldMiddleLinePtr();
    osg::LineSegment* lineB = wallB->WorldMiddleLinePtr();
    osg::MatrixTransform* transformA = ParentTransform(wallA);
    osg::Vec3f corner;
    if (!lineA || !lineB || !transformA ||
        !GeometryMath::GetCommonEndPoint(*lineA, *lineB, corner,
                                         (wallA->GetWallWidth() + wallB->GetWallWidth()) * 0.5f))
        return;

    // The corner moved half a thickness into A's body, along A and away from the side hit.
    const osg::Matrix sa = transformA->getMatrix();
    const osg::Vec3f k(osg::Vec3d(corner) * osg::Matrix::inverse(sa));
    const float half = wallA->GetWallWidth() * 0.5f;
    const auto* faceA = dynamic_cast<const RENDERENGINE::CWallSurface*>(hitA.drawable.get());
    const bool positiveSide = faceA && faceA->FirstVertex().y() > 0.0f;
    const osg::Vec3f e(k.x() < 0.0f ? k.x() + half : k.x() - half,
                       positiveSide ? k.y() - half : k.y() + half, k.z());

    // One undo step for the move and both cut-offs; partners get all three.
    std::vector<ObjInfo> before, after;
    std::vector<int> steps = {4};
    AppendObjInfo(object, before);
    const osg::Matrix m = transform->getMatrix();
    osg::Vec3d offset = osg::Vec3d(e) * sa - m.getTrans();
    offset.z() = BoxOf(transformA).zMin() - BoxOf(transform).zMin() + kLBalconyLift;
    transform->setMatrix(m * osg::Matrix::translate(offset));
    AppendObjInfo(object, after);

    if (probe(GeometryMath::GetSceneObjectWorldMatrix(object, graph->furnitureGroup.get()), hitA,
              hitB, wallA, wallB)) {
        const float height = box.zMax() - box.zMin();
        AppendObjInfo(wallA, before);
        AppendObjInfo(wallB, before);
        CutOffWallEnd(wallA, osg::Vec3f(hitA.getWorldIntersectPoint()), height, corner);
        CutOffWallEnd(wallB, osg::Vec3f(hitB.getWorldIntersectPoint()), height, corner);
        AppendObjInfo(wallA, after);
        AppendObjInfo(wallB, after);
        steps.insert(steps.end(), {5, 5});
    }
    PushRecord(before, after, steps);
}

void SelectObject::CutOffWallEnd(RENDERENGINE::CWall* wall, const osg::Vec3f& worldPoint,
                                 float height, const osg::Vec3f& worldCorner)
{
    osg::MatrixTransform* transform = ParentTransform(wall);
    if (!transform)
        return;
    const osg::Matrix toWall = osg::Matrix::inverse(transform->getMatrix());
    const osg::Vec3f p(osg::Vec3d(worldPoint) * toWall);
    const osg::Vec3f k(osg::Vec3d(worldCorner) * toWall);
    CWallCutter::CutOffWallByLocalPoint(wall, p, height, p.x() < k.x() ? 3 : 4);
    wall->RemoveAuxSurfaceNearWorldPoint(worldCorner);
}

void SelectObject::CollectSupportedObjects()
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!graph)
        return;
    for (const SelectedEntry& entry : m_selection) {
        osg::MatrixTransform* transform = ParentTransform(entry.node.get());
        if (!transform)
            continue;
        const osg::BoundingBox box = BoxOf(transform);
        if (!box.valid())
            continue;
        const osg::Vec3 c = box.center();
        const osg::ref_ptr<osg::LineSegment> up =
            Segment(c, osg::Vec3(c.x(), c.y(), g_wallHeight));
        for (osg::Group* group : {graph->furnitureGroup.get(), graph->lightGroup.get()}) {
            HitList hits;
            if (!IntersectLineSegment(*up, group, hits))
                continue;
            for (const Hit& hit : hits) {
                CSceneObject* object = AsObject(GetHitGeode(hit));
                if (!object || IsSelected(object) || KindIn(object->GetKind(), {2, 5, 11}))
                    continue;
                m_supported.push_back(object);
            }
        }
    }
    for (const osg::ref_ptr<osg::Node>& node : m_supported)
        AppendObjInfo(AsObject(node.get()), m_beforeList);
}

void SelectObject::SettleSupportedObjects()
{
    for (const osg::ref_ptr<osg::Node>& node : m_supported)
        SettleObjectVertically(AsObject(node.get()));
}

void SelectObject::RestoreFromBeforeList()
{
    std::size_t i = 0;
    auto restore = [&](osg::Node* node) {
        if (i >= m_beforeList.size())
            return;
        const ObjInfo& record = m_beforeList[i++];
        if (osg::MatrixTransform* transform = ParentTransform(node)) {
            osg::Matrixf matrix;
            ComposeObjectMatrix(matrix, record.position, record.scale, record.rotation);
            transform->setMatrix(matrix);
        }
    };
    for (const SelectedEntry& entry : m_selection)
        restore(entry.node.get());
    // The objects that stood on the moved ones were settled before the check: they go
    // back too, or they would stay dropped with nothing to undo.
    for (const osg::ref_ptr<osg::Node>& node : m_supported)
        restore(node.get());
}

bool SelectObject::EndDrag(float x, float y)
{
    CSceneObject* first = FirstObject();
    const int kind = first ? first->GetKind() : -1;
    const int type = first ? first->GetType() : -1;
    bool changed = false;
    switch (m_dragMode) {
    case 1: {
        ObjectTextRecord("移动", first);
        if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(first))
            UpdateWallMiddleLine(wall);
        SettleSupportedObjects();
        for (const SelectedEntry& entry : m_selection)
            if (CSceneObject* object = AsObject(entry.node.get()))
                object->ClearLabels();
        if (type != 2) {
            for (const SelectedEntry& entry : m_selection) {
                CSceneObject* object = AsObject(entry.node.get());
                if (!KindIn(kind, {1, 4, 7, 8, 9, 10, 11}))
                    PushObjectOutOfWalls(object);
                SettleObjectVertically(object);
            }
            if (kind != 11) {
                bool inside = true;
                for (const SelectedEntry& entry : m_selection)
                    inside = inside && InSomeRoom(ParentTransform(entry.node.get()));
                if (!inside) {
                    RestoreFromBeforeList();
                    m_beforeList.clear();
                    m_dragMode = 0;
                    m_dragStartPending = true;
                    return true;
                }
            }
        }
        PushDragRecord(&changed);
        m_supported.clear();
        m_beforeList.clear();
        RebuildPlanViewSymbolsForObject(first);
        if (type != 2)
            ShowOperationBarAt(x, y);
        if (changed)
            RENDERENGINE::ShellLink().NotifySceneChanged(1);
        break;
    }
    case 2:
        PushDragRecord();
        ObjectTextRecord("移动", first);
        if (type != 2)
            ShowOperationBarAt(x, y);
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
        break;
    case 3:
        ObjectTextRecord("旋转", first);
        for (const SelectedEntry& entry : m_selection) {
            osg::MatrixTransform* transform = ParentTransform(entry.node.get());
            if (!transform)
                continue;
            double angle = 0.0;
            osg::Vec3d axis;
            RotationOf(transform->getMatrix(), angle, axis);
            for (int i = 0; i <= 4; ++i) {
                const double snap = i * kPi / 4.0;
                if (angle > snap - 0.05 && angle < snap + 0.05) {
                    transform->setMatrix(WithRotation(transform->getMatrix(), snap, axis));
                    break;
                }
            }
        }
        PushDragRecord();
        RENDERENGINE::InViewLink().ShowOperationBarWindow();
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
        break;
    case 4:
        ObjectTextRecord("旋转", first);
        PushDragRecord();
        RENDERENGINE::InViewLink().ShowOperationBarWindow();
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
        break;
    case 5:
        PushDragRecord();
        RENDERENGINE::InViewLink().ShowOperationBarWindow();
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
        break;
    default: break;
    }
    m_dragMode = 0;
    m_dragStartPending = true;
    // The scale ruler's handles are no part of the design: dragging only them leaves the
    // design as it was.
    const bool designObject =
        std::any_of(m_selection.begin(), m_selection.end(), [](const SelectedEntry& e) {
            return AsObject(e.node.get()) &&
                   !dynamic_cast<RENDERENGINE::CScaleRulerNode*>(e.node.get());
        });
    if (designObject)
        g_designModified = true;
    return true;
}

bool SelectObject::PushDragRecord(bool* changed)
{
    std::vector<ObjInfo> after;
    for (const SelectedEntry& entry : m_selection)
        AppendObjInfo(AsObject(entry.node.get()), after);
    for (const osg::ref_ptr<osg::Node>& node : m_supported)
        AppendObjInfo(AsObject(node.get()), after);
    if (after.empty() || after.size() != m_beforeList.size())
        return false;
    if (changed)
        for (const ObjInfo& record : after)
            *changed = *changed || record.type == 2 || record.type == 1;
    PushRecord(m_beforeList, after, std::vector<int>(after.size(), 4));
    return true;
}

void SelectObject::SnapshotSelection()
{
    // The supported objects belong to one gesture; a refused move leaves its list.
    m_supported.clear();
    m_beforeList.clear();
    for (const SelectedEntry& entry : m_selection)
        AppendObjInfo(AsObject(entry.node.get()), m_beforeList);
}

// --- The rotate command ---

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

// --- Arrow directions ---

void SelectObject::ComputeReleativeDirectionXY(osg::Vec3f& forward, osg::Vec3f& back,
                                               osg::Vec3f& left, osg::Vec3f& right) const
{
    forward.set(0, 0, 0);
    float heading = 0.0f;
    RENDERENGINE::CSceneRenderer* renderer = Renderer();
    const osg::Camera* camera = renderer && renderer->GetViewLink().GetView(0)
                                    ? renderer->GetViewLink().GetView(0)->getCamera()
                                    : nullptr;
    const osg::Vec3f north(0, 0, 0), northEnd(0, 1, 0);
    if (renderer && renderer->GetViewMode() == 1 && camera) {
        osg::Vec3d eye, centre, up;
        camera->getViewMatrixAsLookAt(eye, centre, up);
        osg::Vec3f look(centre - eye);
        look.z() = 0.0f;
        heading = GeometryMath::GetAngleXY(north, northEnd, osg::Vec3f(), look);
    } else if (renderer) {
        osg::Vec3 n0, f0, n1, f1;
        renderer->ScreenToWorld(0, 0, n0, f0);
        renderer->ScreenToWorld(0, 100, n1, f1);
        const osg::Vec3f a = OnPlane(0.0f, *Segment(n0, f0));
        const osg::Vec3f b = OnPlane(0.0f, *Segment(n1, f1));
        heading = GeometryMath::GetAngleXY(north, northEnd, a, b);
    }
    const osg::Quat turn45(kPi / 4.0, osg::Vec3d(0, 0, 1));
    if (heading < 0.0f || heading > 360.0f) {
        Platform::Diag("SelectObject::ComputeReleativeDirectionXY()出现异常！");
    } else if (heading <= 30.0f || heading > 330.0f) {
        forward.set(0, 1, 0);
    } else if (heading <= 60.0f) {
        forward = turn45 * osg::Vec3f(0, 1, 0);
    } else if (heading <= 120.0f) {
        forward.set(-1, 0, 0);
    } else if (heading <= 150.0f) {
        forward = turn45 * osg::Vec3f(-1, 0, 0);
    } else if (heading <= 210.0f) {
        forward.set(0, -1, 0);
    } else if (heading <= 240.0f) {
        forward = turn45 * osg::Vec3f(0, -1, 0);
    } else if (heading <= 300.0f) {
        forward.set(1, 0, 0);
    } else {
        forward = turn45 * osg::Vec3f(1, 0, 0);
    }
    back = osg::Quat(kPi, osg::Vec3d(0, 0, 1)) * forward;
    left = osg::Quat(kPi / 2.0, osg::Vec3d(0, 0, 1)) * forward;
    right = osg::Quat(kPi * 1.5, osg::Vec3d(0, 0, 1)) * forward;
}

void SelectObject::ComputeMiniTransXY(int key, float step, osg::Vec3f& out) const
{
    osg::Vec3f forward, back, left, right;
    ComputeReleativeDirectionXY(forward, back, left, right);
    switch (key) {
    case 65361: out = left; break;
    case 65362: out = forward; break;
    case 65363: out = right; break;
    case 65364: out = back; break;
    default:
        Platform::Diag("SelectObject::ComputeMiniTransXY()不处理此种按键！");
        out.set(0, 0, 0);
        return;
    }
    out.normalize();
    out *= step;
}

// --- State ---

void SelectObject::Reset()
{
    RENDERENGINE::InViewLink().HideOperationBar();
    HideSelectionMarks();
    m_selection.clear();
    ClearSurfaceOutline();
    ClearClickMarker();
    m_selectedDrawable = nullptr;
    m_selectedHolder = nullptr;
    m_dragMode = 0;
    m_dragStartPending = true;
}

bool SelectObject::OnKey(int key)
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    if (!manager || !manager->GetRenderer())
        return false;
    CDebugTool().OnKey(key);
    PruneSelection();
    const int viewMode = ViewMode();
    switch (key) {
    case kKeyReturn: return OnReturnKey();
    case kKeyLeft:
    case kKeyUp:
    case kKeyRight:
    case kKeyDown: return OnArrowKey(key, viewMode);
    case kKeyDelete: return OnDeleteKey(viewMode);
    default: return false;
    }
}

bool SelectObject::OnReturnKey()
{
    CSceneObject* first = FirstObject();
    if (!first)
        return false;
    const int kind = first->GetKind();
    if (kind == 10)
        EmbedLShapedBalcony(first);
    else if (KindIn(kind, {7, 8, 9}))
        EmbedDoorWindow(first);
    Reset();
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (graph && graph->lightGroup->getNumChildren() > 0)
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    return true;
}

void SelectObject::EmbedSelectedDoorWindow()
{
    PruneSelection();
    CSceneObject* first = FirstObject();
    if (!first)
        return;
    const int kind = first->GetKind();
    if (kind == 10)
        EmbedLShapedBalcony(first);
    else if (KindIn(kind, {7, 8, 9}))
        EmbedDoorWindow(first);
    Reset();
    RENDERENGINE::ShellLink().PostSceneChanged(3);
}

bool SelectObject::OnArrowKey(int key, int viewMode)
{
    CSceneObject* first = FirstObject();
    if (!first)
        return false;
    const int kind = first->GetKind();
    if ((kind == 13 && viewMode != 2) || kind == 14)
        return false;
    osg::Vec3f v(0, 0, 0);
    if (KindIn(kind, {0, 2, 3, 5, 6, 11, 13}))
        ComputeMiniTransXY(key, kNudge, v);
    else if (KindIn(kind, {1, 4, 7, 8, 9, 10}))
        v.z() = key == kKeyUp ? kNudge : key == kKeyDown ? -kNudge : 0.0f;

    SnapshotSelection();
    std::vector<ObjInfo> after;
    bool changed = false;
    for (const SelectedEntry& entry : m_selection) {
        CSceneObject* object = AsObject(entry.node.get());
        osg::MatrixTransform* transform = ParentTransform(object);
        if (!object || !transform)
            continue;
        changed = changed || object->GetType() == 2 || object->GetType() == 1;
        osg::Matrix matrix = transform->getMatrix();
        osg::Vec3f t(matrix.getTrans());
        osg::Vec3f step = v;
        if ((step.z() > 0.0f && t.z() > g_wallHeight - kNudge) ||
            (step.z() < 0.0f && t.z() < kNudge))
            step.z() = 0.0f;
        t += step;
        matrix.setTrans(t);
        transform->setMatrix(matrix);
        object->ShowOutline();
        if (KindIn(kind, {0, 2, 3, 5, 6, 11})) {
            PushObjectOutOfWalls(object);
            SettleObjectVertically(object);
        }
        AppendObjInfo(object, after);
    }
    if (!after.empty() && after.size() == m_beforeList.size())
        PushRecord(m_beforeList, after, std::vector<int>(after.size(), 4));
    m_beforeList.clear();
    if (changed)
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(first))
        UpdateWallMiddleLine(wall);
    if (RENDERENGINE::CScaleRuler* ruler = ShownRuler())
        ruler->AlignNodes();
    return true;
}

bool SelectObject::OnDeleteKey(int viewMode)
{
    RENDERENGINE::IWebClientLink& usage = RENDERENGINE::WebClientLink();
    if (usage.GetMenuDeleteFlag() != 1)
        usage.AddUsageRecord(4, -1, 8);

    if (m_surfaceSelected && m_selectedMaterialId != 0) {
        // A combination that cannot be taken off changes nothing, so nothing is marked.
        const bool removed = RemoveSpecialDrawableFurniture();
        ClearSurfaceOutline();
        ClearClickMarker();
        RENDERENGINE::ShellLink().NotifySceneChanged(2);
        if (removed)
            g_designModified = true;
        return true;
    }
    if (m_surfaceSelected && m_selectedMaterialId == 0) {
        auto* wall = dynamic_cast<RENDERENGINE::CWall*>(m_selectedHolder.get());
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(m_selectedDrawable.get());
        if (wall && face && !wall->IsTopOrEndSurface(face) && face->kind == 1) {
            std::vector<ObjInfo> before, after;
            AppendObjInfo(wall, before);
            wall->RestoreWholeSurfaces();
            AppendObjInfo(wall, after);
            PushRecord(before, after, {5});
            Reset();
            RENDERENGINE::InViewLink().AFX_MB("墙体已被重置。", "提示");
            return true;
        }
    }
    if (m_selection.empty()) {
        Reset();
        return false;
    }
    if (dynamic_cast<RENDERENGINE::CScaleRulerNode*>(FirstObject()))
        return false; // the ruler cannot be deleted

    // Ids are positions in their groups: the objects go from the highest id down, so
    // the id of every object still to go stays what it was when the key was pressed,
    // and each record names the object it removes.
    struct Doomed {
        osg::ref_ptr<CSceneObject> object;
        int type;
        int id;
    };
    std::vector<Doomed> doomed;
    for (const SelectedEntry& entry : m_selection) {
        CSceneObject* object = AsObject(entry.node.get());
        if (!object)
            continue;
        const int kind = object->GetKind();
        if (kind == 12 || (kind == 14 && viewMode != 2))
            continue;
        ObjInfo record;
        object->GetObjInfo(record);
        doomed.push_back({object, record.type, record.id});
    }
    std::stable_sort(doomed.begin(), doomed.end(), [](const Doomed& a, const Doomed& b) {
        return a.type != b.type ? a.type < b.type : a.id > b.id;
    });

    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    bool changed = false;
    for (const Doomed& d : doomed) {
        CSceneObject* object = d.object.get();
        if (object->getNumParents() == 0 || object->getParent(0)->getNumParents() == 0)
            continue;
        changed = changed || d.type == 2 || d.type == 1;
        if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(object)) {
            // In every view: a wall the user selected in the design view and deleted
            // must go as it does in the plan view, not stay without a word.
            osg::Vec3f start, end;
            // The rooms beside the wall give up their strips first, recorded in the same step.
            PrepareWallRemoval(wall, start, end, before, after, steps);
            usage.AddUsageObjectRecord(5, -1, 8, 0, "墙体");
            ObjInfo record;
            wall->GetObjInfo(record);
            before.push_back(record);
            after.emplace_back();
            steps.push_back(1);
            ExecuteRemoveSceneObject(record);
            RefitJointsAfterWallRemoval(start, end, before, after, steps);
            continue;
        }
        if (!object->partRecords.empty())
            usage.AddUsageObjectRecord(5, -1, 8, object->partRecords.front().materialId,
                                       RENDERENGINE::GetSceneObjectTypeName(object->GetKind()));
        ObjInfo record;
        object->GetObjInfo(record);
        before.push_back(record);
        after.emplace_back();
        steps.push_back(1);
        ExecuteRemoveSceneObject(record);
    }
    if (!steps.empty())
        PushRecord(before, after, steps);
    m_selection.clear();
    Reset();
    g_designModified = true;
    if (changed) {
        RENDERENGINE::CLightMapManager::Instance()->SetUpdateFlag(1);
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    }
    return true;
}

bool SelectObject::RemoveSpecialDrawableFurniture()
{
    if (!m_selectedDrawable || !m_selectedHolder)
        return false;
    std::vector<ObjInfo> before, after;
    if (auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(m_selectedHolder.get())) {
        auto* strip = dynamic_cast<RENDERENGINE::CStripItem*>(m_selectedDrawable.get());
        auto* face = dynamic_cast<RENDERENGINE::CFloorSurface*>(m_selectedDrawable.get());
        if (!strip && !face) {
            Platform::Diag("SelectObject::RemoveSpecialDrawableFurniture()中出现不支持的特殊 "
                           "Drawable 类型！");
            return false;
        }
        AppendObjInfo(floor, before);
        RENDERENGINE::IWebClientLink& usage = RENDERENGINE::WebClientLink();
        usage.AddUsageObjectRecord(5, -1, 8, before.front().id,
                                   std::to_string(before.front().type));
        g_totalPrice -= floor->GetTotalPrice();
        if (strip) {
            // Every strip of the kind goes with the clicked one.
            floor->RemoveFurniture(strip);
        } else {
            floor->RemoveFurniture(face);
            RENDERENGINE::WebClientLink().DetachDownloadOwner(face);
        }
        g_totalPrice += floor->GetTotalPrice();
        RENDERENGINE::InViewLink().UpdatePriceLabel();
        AppendObjInfo(floor, after);
        if (!floor->partRecords.empty())
            usage.AddUsageObjectRecord(5, -1, 8, floor->partRecords.front().materialId,
                                       std::to_string(before.front().type));
        PushRecord(before, after, {5});
        return true;
    }
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(m_selectedHolder.get())) {
        auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(m_selectedDrawable.get());
        if (!face) {
            Platform::Diag("SelectObject::RemoveSpecialDrawableFurniture()中出现不支持的特殊 "
                           "Drawable 类型！");
            return false;
        }
        AppendObjInfo(wall, before);
        g_totalPrice -= wall->GetTotalPrice();
        wall->RemoveFurniture(face);
        RENDERENGINE::WebClientLink().DetachDownloadOwner(face);
        g_totalPrice += wall->GetTotalPrice();
        RENDERENGINE::InViewLink().UpdatePriceLabel();
        AppendObjInfo(wall, after);
        PushRecord(before, after, {5});
        return true;
    }
    Platform::Diag("SelectObject::RemoveSpecialDrawableFurniture()中出现不支持的特殊 Geode 类型！");
    return false;
}

void SelectObject::HideSelectionMarks()
{
    for (const SelectedEntry& entry : m_selection) {
        if (CSceneObject* object = AsObject(entry.node.get())) {
            object->HideOutline();
            object->ClearLabels();
        }
    }
}

void SelectObject::Cancel()
{
    Reset();
    SetToolCursor(kCursorArrow);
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

void SelectObject::PruneSelection()
{
    auto inScene = [](const osg::Node* node) {
        const osg::Node* transform = node && node->getNumParents() ? node->getParent(0) : nullptr;
        return transform && transform->getNumParents() > 0;
    };
    m_selection.remove_if([&](const SelectedEntry& e) { return !inScene(e.node.get()); });
    if (m_selectedHolder && !inScene(m_selectedHolder.get())) {
        ClearSurfaceOutline();
        ClearClickMarker();
        m_selectedDrawable = nullptr;
        m_selectedHolder = nullptr;
    }
}

CSceneObject* SelectObject::FirstObject() const
{
    return m_selection.empty() ? nullptr : AsObject(m_selection.front().node.get());
}

bool SelectObject::IsSelected(const osg::Node* node) const
{
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const SelectedEntry& e) { return e.node.get() == node; });
}

} // namespace DWELLIX
