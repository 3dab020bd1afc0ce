// The selection tool's keys: Return sets a door or window into its wall, the arrow keys
// nudge the selection in the directions the view faces, Delete removes the selection or a
// selected face's material.
#include "platform/Diagnostics.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/strips/StripItem.h"
#include "scene/view/LightMapManager.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/DebugTool.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/selection/SelectObject.h"
#include "tools/selection/SelectObjectSupport.h"
#include "tools/walls/DrawWall.h"

namespace DWELLIX {
namespace {

// Also the margin of the height test in OnArrowKey, so a larger step widens the bands near floor
// and wall top where vertical nudges are refused.
constexpr float kNudge = 0.5f; // one arrow-key step
// ComputeMiniTransXY switches on the same four arrow values as literals, so a change here has to
// be made there too.
constexpr int kKeyReturn = 65293, kKeyLeft = 65361, kKeyUp = 65362, kKeyRight = 65363,
              kKeyDown = 65364, kKeyDelete = 65535;

} // namespace

// Public, so it can run without handle: it checks the manager and renderer and prunes the
// selection itself before any key acts on it. True means one of the tool's own keys did its work.
bool SelectObject::OnKey(int key)
{
    DesignOperationManager* manager = DesignOperationManager::Instance();
    if (!manager || !manager->GetRenderer())
        return false;
    // The result is ignored: a key the debug tool reacts to still goes on to the switch below.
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

// A first object of any other kind is simply deselected, since Reset runs whatever the kind was.
// With nothing selected the key is left untaken.
bool SelectObject::OnReturnKey()
{
    CSceneObject* first = FirstObject();
    if (!first)
        return false;
    // The kind is read before Reset empties the selection, which is what holds the object for this
    // tool; `first` is not used after that.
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

// The first object picks the direction for the whole selection, then each object is moved,
// corrected and recorded, and the lot becomes one undo record. Kind 13 moves in view mode 2 alone,
// kind 14 not at all.
bool SelectObject::OnArrowKey(int key, int viewMode)
{
    CSceneObject* first = FirstObject();
    if (!first)
        return false;
    const int kind = first->GetKind();
    if ((kind == 13 && viewMode != 2) || kind == 14)
        return false;
    osg::Vec3f v(0, 0, 0);
    // The first group moves in the ground plane relative to the view. The second moves straight up
    // or down, and left and right leave `v` at zero for it.
    if (KindIn(kind, {0, 2, 3, 5, 6, 11, 13}))
        ComputeMiniTransXY(key, kNudge, v);
    else if (KindIn(kind, {1, 4, 7, 8, 9, 10}))
        v.z() = key == kKeyUp ? kNudge : key == kKeyDown ? -kNudge : 0.0f;

    // Has to run before the loop touches a transform, because it stores the state that undo goes
    // back to.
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
        // The test looks at the height before the step, not after it. With a wall height of 3.0,
        // an object at 2.5 still rises to 3.0 but one at 2.6 stays; going down, 0.5 reaches 0 and
        // 0.4 stays.
        if ((step.z() > 0.0f && t.z() > g_wallHeight - kNudge) ||
            (step.z() < 0.0f && t.z() < kNudge))
            step.z() = 0.0f;
        t += step;
        matrix.setTrans(t);
        transform->setMatrix(matrix);
        object->ShowOutline();
        // `kind` is the first object's and stands for the whole selection. Both corrections come
        // before AppendObjInfo so that the record holds the final position, not the raw nudge.
        if (KindIn(kind, {0, 2, 3, 5, 6, 11})) {
            PushObjectOutOfWalls(object);
            SettleObjectVertically(object);
        }
        AppendObjInfo(object, after);
    }
    // Before and after records are paired by position, so lists of different length are not
    // pushed. Step kind 4 is the one the rotate command uses as well.
    if (!after.empty() && after.size() == m_beforeList.size())
        PushRecord(m_beforeList, after, std::vector<int>(after.size(), 4));
    // The drags use this member too, so the nudge's snapshot is not left behind in it.
    m_beforeList.clear();
    if (changed)
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(first))
        UpdateWallMiddleLine(wall);
    if (RENDERENGINE::CScaleRuler* ruler = ShownRuler())
        ruler->AlignNodes();
    return true;
}

// Tries three things in order: take the material off a selected surface, restore the whole
// surfaces of a wall whose bare face is selected, and otherwise remove the selected objects. The
// first that applies ends the call.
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
        // A bare face that fails one of these tests is not an error: control falls through to the
        // removal of the selected objects.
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
        // The reference keeps the object alive after it has left the scene and the selection,
        // while type and id are frozen at their values from before the first removal.
        osg::ref_ptr<CSceneObject> object;
        int type;
        int id;
    };
    std::vector<Doomed> doomed;
    for (const SelectedEntry& entry : m_selection) {
        CSceneObject* object = AsObject(entry.node.get());
        if (!object)
            continue;
        // Kind 12 is skipped in every view and kind 14 outside view mode 2; the rest of the
        // selection is still removed.
        const int kind = object->GetKind();
        if (kind == 12 || (kind == 14 && viewMode != 2))
            continue;
        ObjInfo record;
        object->GetObjInfo(record);
        doomed.push_back({object, record.type, record.id});
    }
    // Types ascend and ids descend within a type. Ids 2 and 7 of one type go as 7, then 2; the
    // other way round, removing 2 would turn 7 into 6.
    std::stable_sort(doomed.begin(), doomed.end(), [](const Doomed& a, const Doomed& b) {
        return a.type != b.type ? a.type < b.type : a.id > b.id;
    });

    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    bool changed = false;
    for (const Doomed& d : doomed) {
        CSceneObject* object = d.object.get();
        // The object hangs under its transform and the transform under a group; if either link is
        // gone, it is no longer in the scene and gets no record.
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
            // A removal is a before record paired with an empty after record and step kind 1. The
            // three lists must grow together, since an entry is matched by its index.
            after.emplace_back();
            steps.push_back(1);
            ExecuteRemoveSceneObject(record);
            // Runs after the removal, with the saved end points, and appends to the same lists, so
            // that one undo brings back the wall and its joints together.
            RefitJointsAfterWallRemoval(start, end, before, after, steps);
            continue;
        }
        if (!object->partRecords.empty())
            usage.AddUsageObjectRecord(5, -1, 8, object->partRecords.front().materialId,
                                       RENDERENGINE::GetSceneObjectTypeName(object->GetKind()));
        // Read just before the removal, so it includes whatever the earlier removals of this loop
        // changed on the object.
        ObjInfo record;
        object->GetObjInfo(record);
        before.push_back(record);
        after.emplace_back();
        steps.push_back(1);
        ExecuteRemoveSceneObject(record);
    }
    if (!steps.empty())
        PushRecord(before, after, steps);
    // Emptied before Reset, which would otherwise hide the marks of objects that have just been
    // removed.
    m_selection.clear();
    Reset();
    g_designModified = true;
    if (changed) {
        RENDERENGINE::CLightMapManager::Instance()->SetUpdateFlag(1);
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    }
    return true;
}

// Floor and wall follow the same order: before record, old price off the total, removal, new price
// on, after record. Each failing path returns before anything is changed.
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
        // The holder's whole price is taken out and put back after the removal, so the total
        // changes by the difference. With a total of 1000 and a floor going from 300 to 120, it
        // passes through 700 and ends at 820.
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

// The heading is measured in degrees from +y, growing anticlockwise, and snapped to one of eight
// directions. The axis directions own 60 degrees each and the diagonals 30: a heading of 25 gives
// +y, one of 50 gives about (-0.71, 0.71, 0).
void SelectObject::ComputeReleativeDirectionXY(osg::Vec3f& forward, osg::Vec3f& back,
                                               osg::Vec3f& left, osg::Vec3f& right) const
{
    // Stays zero if the heading is out of range, which makes all four directions zero and the
    // nudge empty. Without a renderer the heading is 0 and forward is +y.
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
        // Dropping the height keeps a camera that looks up or down from affecting the heading.
        look.z() = 0.0f;
        heading = GeometryMath::GetAngleXY(north, northEnd, osg::Vec3f(), look);
    } else if (renderer) {
        // Two window points, one 100 above the other, are projected onto the plane at height 0;
        // the line from the first to the second is the screen's up direction on the ground.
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
    // All turns are anticlockwise, so right is three quarters of a turn: forward +y gives left -x
    // and right +x.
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
    // Makes a diagonal nudge as long as a straight one: a step of 0.5 along (-0.71, 0.71, 0) moves
    // about 0.35 on each axis. A zero vector stays zero.
    out.normalize();
    out *= step;
}

} // namespace DWELLIX
