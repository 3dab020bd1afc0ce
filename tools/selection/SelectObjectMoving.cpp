// The selection tool's moving: the drag mode a left or Alt drag takes, moving, turning and
// scaling the selection under the pointer, the objects that stand on moved ones, and the
// end of a drag (walls pushed out of, the check that moved pieces stay in a room, the
// snap of a turn to 45 degrees, one undo record). The wall slide of doors, windows and
// wall items is in SelectObjectWallItems.
#include <cmath>

#include "platform/Diagnostics.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"

namespace DWELLIX {
namespace {

// Carries one gesture of the selection tool from the first pointer movement to its undo record.
// OnDrag picks a drag mode and hands the pointer to DragSelection, whose first call only runs
// BeginDrag; later calls change the matrices, and EndDrag corrects the result and records it. The
// before list holds the selected objects first and then the ones standing on them, and both
// restoring and recording walk it in that order. m_dragStartPending must be true again after each
// gesture, or the next one would reuse old grab offsets and heights.
constexpr float kFloorProbeZ = -100.0f;

osg::ref_ptr<osg::LineSegment> PickSegment(float x, float y)
{
    osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment;
    MakePickSegment(x, y, *segment);
    return segment;
}

// Tests 0, 45, 90, 135 and 180 degrees, in radians and with open bounds. With a band of 0.05, an
// angle of 0.80 is near 45 degrees (0.785), while 0.70 lies below the lower bound of 0.735 and is
// not.
bool NearSnapAngle(double angle, double band)
{
    for (int i = 0; i <= 4; ++i) {
        const double snap = i * kPi / 4.0;
        if (angle > snap - band && angle < snap + band)
            return true;
    }
    return false;
}

// The usage entry of a move or turn, for an object that names its model.
void ObjectTextRecord(const std::string& what, const CSceneObject* object)
{
    if (object && !object->partRecords.empty())
        TextRecord(what, RENDERENGINE::GetSceneObjectTypeName(object->GetKind()),
                   object->partRecords.front().materialId);
}

// Only the centre of the bounding box counts, so a piece partly over a room's edge still passes. A
// missing graph, a missing transform or an empty box gives false, which EndDrag treats as outside
// and answers by putting the whole selection back.
bool InSomeRoom(osg::Node* transform)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!graph || !transform)
        return false;
    const osg::BoundingBox box = BoxOf(transform);
    if (!box.valid())
        return false;
    const osg::Vec3 c = box.center();
    // The probe starts at the top of the box and runs straight down to below zero, so a floor is
    // found even when the piece stands on other furniture.
    HitList hits;
    return IntersectLineSegment(*Segment(osg::Vec3(c.x(), c.y(), box.zMax()),
                                         osg::Vec3(c.x(), c.y(), kFloorProbeZ)),
                                graph->floorGroup.get(), hits);
}

} // namespace

// The mode is chosen anew on each event from the kind of the first selected object, and the rest
// of the selection follows that choice.
bool SelectObject::OnDrag(const osgGA::GUIEventAdapter& ea, int viewMode)
{
    const float x = ea.getX(), y = ea.getY();
    // OnClick accepts a release within the same slop on both axes, so a slightly shaky click does
    // not move anything.
    if (std::fabs(x - m_leftPress.x()) <= kClickSlop && std::fabs(y - m_leftPress.y()) <= kClickSlop)
        return true;
    if (ea.getButtonMask() != E::LEFT_MOUSE_BUTTON)
        return false;
    const unsigned mods = ea.getModKeyMask();
    // An Alt drag needs only a selection; unlike the plain drag below, it does not ask that the
    // press landed on the first selected object.
    if (mods & E::MODKEY_ALT) {
        SetToolCursor(kCursorHand);
        if (m_selection.empty())
            return false;
        const int kind = GetSceneObjectKind(m_selection.front().node.get());
        // Mode 3 turns about the object's z axis, mode 4 about its y axis.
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
        // Mode 1 slides freely at constant height, mode 2 follows a wall and mode 5 scales. Kind 6
        // slides unless Shift is held, and kinds 12 and 13 move only in the plan view.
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

// Runs once per gesture and stores the reference values that later pointer positions are measured
// against.
void SelectObject::BeginDrag(float x, float y)
{
    RENDERENGINE::InViewLink().HideOperationBar();
    if (m_dragMode < 1 || m_dragMode > 5)
        return;
    // Must come before CollectSupportedObjects, which appends to the before list that this call
    // clears and refills.
    SnapshotSelection();
    switch (m_dragMode) {
    case 1: {
        m_startHeights.clear();
        // Heights and grab offsets get one entry per selected object, even for one without a
        // transform, because DragSelection reads them by the object's position in the selection.
        for (const SelectedEntry& entry : m_selection) {
            osg::MatrixTransform* transform = ParentTransform(entry.node.get());
            m_startHeights.push_back(transform ? float(transform->getMatrix().getTrans().z())
                                               : 0.0f);
        }
        m_dragPlaneHeight = m_startHeights.empty() ? 0.0f : m_startHeights.front();
        // The plane goes through the point actually hit, so that point stays under the pointer;
        // the first object's own height serves only when nothing is picked.
        Hit hit;
        if (Pick(x, y, hit))
            m_dragPlaneHeight = float(hit.getWorldIntersectPoint().z());
        const osg::Vec3 p = OnPlane(m_dragPlaneHeight, *PickSegment(x, y));
        m_grabOffsets.clear();
        for (const SelectedEntry& entry : m_selection) {
            osg::MatrixTransform* transform = ParentTransform(entry.node.get());
            // Keeps the distance between pointer and object origin. With the pointer at (300, 200)
            // and the object at (250, 180) the offset is (50, 20), so a pointer at (400, 200)
            // later puts the object at (350, 180) instead of jumping its origin to the pointer.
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
    // The first event only takes the references and moves nothing; movement is measured from here,
    // not from the press.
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
            // The loop header still advances the index on this path, so the objects after a
            // skipped one keep their own offset and height.
            if (!object || object->GetKind() == 12)
                continue; // load-bearing walls stay
            osg::ref_ptr<osg::MatrixTransform> transform = GetOrCreateParentTransform(object);
            osg::Matrix matrix = transform->getMatrix();
            // The height comes from the start of the drag, so sliding never lifts or lowers a
            // piece; EndDrag settles it vertically.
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
        // The first object's angle sets the speed for the whole selection. Ten units of pointer
        // travel turn it by 0.1 radians normally, but near a 45 degree step by 0.01 in mode 3 and
        // 0.03 in mode 4, which makes the step easier to hit.
        const bool slow = NearSnapAngle(angle, aboutZ ? 0.02 : 0.05);
        const double speed = slow ? (aboutZ ? 0.001 : 0.003) : 0.01;
        const osg::Matrix turn =
            osg::Matrix::rotate((x - m_lastX) * speed,
                                aboutZ ? osg::Vec3d(0, 0, 1) : osg::Vec3d(0, 1, 0));
        for (const SelectedEntry& entry : m_selection)
            if (osg::MatrixTransform* transform = ParentTransform(entry.node.get())) {
                RENDERENGINE::CIndexedChildChange change(transform);
                // With the turn on the left it acts in the object's own frame before its
                // placement, so each object turns about its own origin and stays where it is.
                transform->setMatrix(turn * transform->getMatrix());
            }
        m_lastX = x;
        return true;
    }
    case 5: {
        // The factor is relative to the last event and builds up over the drag: 50 units of
        // increasing y give 1.05, and the same again gives about 1.10 in total.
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

// Finds what stands on the selection with one upward ray from each box centre, so an object
// resting only beside the centre is not found. The objects found are not carried along during the
// drag; EndDrag settles them once their support has moved.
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
                // The ray starts inside the moved object and can hit it or another selected one;
                // those are already in the before list and must not be added as supported.
                if (!object || IsSelected(object) || KindIn(object->GetKind(), {2, 5, 11}))
                    continue;
                m_supported.push_back(object);
            }
        }
    }
    // Appended after the selected objects, the order that RestoreFromBeforeList and PushDragRecord
    // rely on.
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
        // The index advances even when the node has no transform, so one such node does not shift
        // the records of those after it.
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
        // Walls skip the push, the settling and the room check.
        if (type != 2) {
            for (const SelectedEntry& entry : m_selection) {
                CSceneObject* object = AsObject(entry.node.get());
                // The kind tested is that of the first object and decides for the whole selection.
                // Settling follows the push, so it works from the final position in plan.
                if (!KindIn(kind, {1, 4, 7, 8, 9, 10, 11}))
                    PushObjectOutOfWalls(object);
                SettleObjectVertically(object);
            }
            if (kind != 11) {
                bool inside = true;
                // One piece outside is enough to send the entire selection back. This path returns
                // before any undo record, notification or modified mark is made.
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
        // Must run before the two lists are cleared, as it compares and records both.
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
            // An angle of 0.80 becomes 0.785, exactly 45 degrees; 0.90 is more than 0.05 away and
            // stays. The snap comes before PushDragRecord so that the undo record holds the final
            // angle.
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
    // Both lists must match entry for entry: two selected and one supported object give three
    // records each. On a mismatch nothing is recorded and the changed flag stays as it was.
    if (after.empty() || after.size() != m_beforeList.size())
        return false;
    if (changed)
        for (const ObjInfo& record : after)
            *changed = *changed || record.type == 2 || record.type == 1;
    PushRecord(m_beforeList, after, std::vector<int>(after.size(), 4));
    return true;
}

// Called when a press arms a drag and again by BeginDrag. Supported objects left from an earlier
// gesture would make the after list longer than the before list, and PushDragRecord would then
// drop the record.
void SelectObject::SnapshotSelection()
{
    // The supported objects belong to one gesture; a refused move leaves its list.
    m_supported.clear();
    m_beforeList.clear();
    for (const SelectedEntry& entry : m_selection)
        AppendObjInfo(AsObject(entry.node.get()), m_beforeList);
}

} // namespace DWELLIX
