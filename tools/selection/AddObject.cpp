/*
 * Places one pending catalogue or copied item in the scene on a left click. SetItem must come
 * first: it stores the item and its type, and the left release then builds the object, finds its
 * spot by type, checks it against the rooms, adds it to a scene group and pushes one undo record.
 * PlaceItemAt leaves the wall it used in m_placedWall, which PlacePending reads to fit a door or
 * window into that wall. When the model is not ready, the object and wall wait in m_awaitingModel
 * until OnModelAttached finishes the job.
 */
#include "tools/selection/AddObject.h"

#include <algorithm>
#include <cfloat>

#include <osg/MatrixTransform>

#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/placement/PushObjectOutOfWalls.h"
#include "tools/placement/RebuildPlanViewSymbols.h"
#include "tools/selection/SelectObject.h"
#include "tools/walls/WallIntersection.h"

namespace DWELLIX {
namespace {

using E = osgGA::GUIEventAdapter;

// Wall items, doors, windows, balconies and platforms keep their place: no push out of
// walls, no room check.
bool KeepsItsPlace(int type)
{
    return type == 1 || (type >= 7 && type <= 11);
}

// Writes to the object's first parent, so the parent transform has to exist before any of the
// Place methods run. A null object, no parent or a parent of another class leaves everything
// unchanged, and the caller is not told.
void SetMatrix(RENDERENGINE::CSceneObject* object, const osg::Matrix& matrix)
{
    auto* transform = object && object->getNumParents()
                          ? dynamic_cast<osg::MatrixTransform*>(object->getParent(0))
                          : nullptr;
    if (transform)
        transform->setMatrix(matrix);
}

} // namespace

AddObject::AddObject() : m_wallIntersection(new CWallIntersection) {}

AddObject::~AddObject() = default;

// The stored item and the m_awaitingModel list survive a reset, so a door placed earlier is still
// set into its wall when its model arrives after the tool has changed.
void AddObject::Reset()
{
    m_itemType = 0;
    m_itemPending = false;
}

// Copies chosen fields only, and reduces the parts to a single one built from the first; an item
// without parts gets one default part. Reset runs first because it would otherwise clear the type
// and the pending flag set below.
void AddObject::SetItem(const ObjInfo& item, int type)
{
    Reset();
    m_item.id = item.id;
    m_item.name = item.name;
    m_item.kind = item.kind;
    m_item.position = item.position;
    m_item.rotation = item.rotation;
    m_item.scale = item.scale;
    ObjPartInfo part;
    if (!item.parts.empty()) {
        part.materialId = item.parts.front().materialId;
        part.reflection = item.parts.front().reflection;
        part.unitPrice = item.parts.front().unitPrice;
        part.code = item.parts.front().code;
    }
    m_item.parts = {part};
    m_itemPending = true;
    m_itemType = type;
    // Within 0 to 11 the type overrides the item's own kind. A type such as 12 keeps that kind,
    // but PlacePending then builds no object and cancels.
    if (type >= 0 && type <= 11)
        m_item.kind = type;
}

bool AddObject::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getHandled())
        return true;
    if (!DesignOperation::handle(ea, aa))
        return false;
    if (IsEscapeKeyDown(ea)) {
        Cancel();
        return true;
    }
    if (ea.getEventType() != E::RELEASE)
        return false;
    if (ea.getButton() == E::RIGHT_MOUSE_BUTTON) {
        Cancel();
        return true;
    }
    if (ea.getButton() != E::LEFT_MOUSE_BUTTON)
        return false;
    // A click with no item leaves the tool and returns false, so that other handlers can still use
    // the same release.
    if (!m_itemPending) {
        Cancel();
        return false;
    }
    return PlacePending(ea.getX(), ea.getY());
}

// Returns false only when there is no object or no scene graph; a click that fails later is still
// consumed. The transform joins the scene after the checks have passed, so the early exits have
// nothing to take out again.
bool AddObject::PlacePending(float x, float y)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    const int type = m_itemType;
    osg::ref_ptr<RENDERENGINE::CInDoorObject> object;
    if (type >= 3 && type <= 5)
        object = new RENDERENGINE::CLightInDoorObject(m_item);
    else if (type >= 0 && type <= 11)
        object = new RENDERENGINE::CInDoorObject(m_item);
    if (!object || !graph) {
        Cancel();
        return false;
    }
    if (!object->valid) {
        Cancel();
        return true;
    }
    osg::ref_ptr<osg::MatrixTransform> transform = GetOrCreateParentTransform(object.get());
    if (!transform || !PlaceItemAt(x, y, object.get())) {
        Cancel();
        return true;
    }
    if (m_copyMode && !KeepsItsPlace(type)) {
        // A copy keeps the orientation of the object it was copied from.
        osg::Matrixf composed;
        // The item's old position goes into the composed matrix only to be replaced: rotation and
        // scale come from the source object, the translation from the click just placed.
        ComposeObjectMatrix(composed, m_item.position, m_item.scale, m_item.rotation);
        osg::Matrix matrix(composed);
        matrix.setTrans(transform->getMatrix().getTrans());
        transform->setMatrix(matrix);
    }
    if (!KeepsItsPlace(type)) {
        // Only the box's centre counts. With the centre at (250, 100) and the top at 80, the line
        // runs from (250, 100, 80) down to (250, 100, -100) and must cross something in the floor
        // group. A corner reaching past a wall does not fail here; the push out of walls follows.
        // An invalid box counts as outside.
        RENDERENGINE::ComputeAABBVisitor visitor;
        transform->accept(visitor);
        const osg::BoundingBox& box = visitor.getBoundingBox();
        HitList hits;
        const bool inRoom =
            box.valid() &&
            IntersectLineSegment(*osg::ref_ptr<osg::LineSegment>(new osg::LineSegment(
                                     osg::Vec3(box.center().x(), box.center().y(), box.zMax()),
                                     osg::Vec3(box.center().x(), box.center().y(), -100.0f))),
                                 graph->floorGroup.get(), hits);
        if (!inRoom) {
            // The text names the next step for the user: draw walls when there are none, build a
            // room when there are walls but no rooms, otherwise place the item inside a room.
            const char* text = graph->wallGroup->getNumChildren() == 0 ? "请先使用 建墙 按钮画墙!"
                               : graph->floorGroup->getNumChildren() > 0
                                   ? "只能将家具放到房间内部!"
                                   : "请先使用 建房 按钮生成房间!";
            RENDERENGINE::InViewLink().AFX_MB(text, "警告");
            Cancel();
            return true;
        }
    }
    // This is the object's own type code, not the item type, where 1 means an item that keeps its
    // place.
    const bool light = object->GetType() == 1;
    (light ? graph->lightGroup : graph->furnitureGroup)->addChild(transform.get());
    if (!KeepsItsPlace(type)) {
        PushObjectOutOfWalls(object.get());
        SettleObjectVertically(object.get());
    }
    const bool opening = type >= 7 && type <= 9;
    osg::ref_ptr<osg::MatrixTransform> wall;
    // wall stays null unless the item is an opening and its wall still exists; the block further
    // down relies on that. The shift has to precede the symbols and the undo record, so both see
    // the corrected position.
    if (opening && m_placedWall.lock(wall))
        KeepWithinWall(object.get(), wall.get());
    RebuildPlanViewSymbolsForObject(object.get());
    if (!object->partRecords.empty())
        g_totalPrice += object->partRecords.front().unitPrice;
    RENDERENGINE::InViewLink().UpdatePriceLabel();

    // Read after the moves above, so the record holds the final place rather than the clicked one.
    ObjInfo added;
    object->GetObjInfo(added);
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(std::vector<ObjInfo>{added},
                                                std::vector<ObjInfo>{ObjInfo()},
                                                std::vector<int>{0}));
    if (wall) {
        // The opening needs the model's real size: with the placeholder box still shown
        // the object is set in when its model arrives.
        if (object->openingReady)
            SetIntoWall(object.get(), wall.get());
        else
            m_awaitingModel.push_back({object.get(), wall.get()});
    }
    if (light)
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
    // In copy mode the tool stays current and the item stays pending, so the next left release
    // places another copy.
    if (!m_copyMode)
        if (DesignOperationManager* manager = DesignOperationManager::Instance())
            manager->SetCurrentOperation(SelectObject::Instance());
    g_designModified = true;
    return true;
}

// Types 0, 3 and 6 go to the point hit, 2, 5 and 11 to ceiling height, and the remaining 1, 4 and
// 7 to 10 onto a wall. For those, a wall hit directly is preferred; failing that, the wall face
// nearest to whatever was hit is used.
bool AddObject::PlaceItemAt(float x, float y, RENDERENGINE::CSceneObject* object)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph)
        return false;
    // Cleared before anything can fail, so a wall from an earlier click is never taken for this
    // one's.
    m_placedWall = nullptr;
    osg::ref_ptr<osg::LineSegment> segment = new osg::LineSegment;
    MakePickSegment(x, y, *segment);
    const int type = m_itemType;
    if (type < 0 || type > 11)
        return false;
    Hit hit;
    if (type == 0 || type == 3 || type == 6) {
        if (!PickSceneObjectAtMouse(x, y, hit, graph->objectRoot.get()))
            return false;
        PlaceAtHit(object, hit);
        return true;
    }
    if (type == 2 || type == 5 || type == 11) {
        if (!PickSceneObjectAtMouse(x, y, hit, graph->objectRoot.get()))
            return false;
        PlaceAtCeiling(object, osg::Vec3f(hit.getWorldIntersectPoint()));
        return true;
    }
    m_wallIntersection->ComputeIntersection(graph->wallGroup.get(), segment.get());
    if (m_wallIntersection->GetHitTransform()) {
        m_placedWall = m_wallIntersection->GetHitTransform();
        PlaceInWall(object, m_wallIntersection->GetHitPoint(), m_wallIntersection->GetHitNormal());
        return true;
    }
    if (!GetFirstSceneObjectHit(*segment, hit, graph->objectRoot.get()))
        return false;
    osg::Vec3f point(hit.getWorldIntersectPoint());
    // Only x and y of the hit are kept; the search for a wall face starts at a fixed height, just
    // above the sill for type 8 and near the ground for the others.
    point.z() = type == 8 ? g_windowSillHeight + 1.0f : 1.2f;
    return PlaceOnWall(object, point, *segment);
}

void AddObject::PlaceAtHit(RENDERENGINE::CSceneObject* object, const Hit& hit)
{
    osg::Vec3f point(hit.getWorldIntersectPoint());
    // An item aimed at a wall goes to its foot: a hit at height 150 becomes 0.1, while a hit at 75
    // on another object keeps its 75.
    if (dynamic_cast<RENDERENGINE::CWall*>(GetHitGeode(hit)))
        point.z() = 0.1f;
    SetMatrix(object, osg::Matrix::translate(point));
}

void AddObject::PlaceAtCeiling(RENDERENGINE::CSceneObject* object, const osg::Vec3f& point)
{
    SetMatrix(object, osg::Matrix::translate(point.x(), point.y(), g_wallHeight));
}

// Turns the object's +y axis to the given direction, then moves it; with OSG's row vectors the
// left factor applies first. A direction of (1, 0, 0) gives a quarter turn. Types 1 and 4 keep the
// height of the hit.
void AddObject::PlaceInWall(RENDERENGINE::CSceneObject* object, const osg::Vec3f& position,
                            const osg::Vec3f& direction)
{
    osg::Vec3f at = position;
    if (m_itemType == 7 || m_itemType == 9 || m_itemType == 10)
        at.z() = 0.2f;
    else if (m_itemType == 8)
        at.z() = g_windowSillHeight;
    SetMatrix(object, osg::Matrix::rotate(osg::Vec3d(0, 1, 0), osg::Vec3d(direction)) *
                          osg::Matrix::translate(at));
}

// Accepts only a face of kind 0 whose wall hangs under a matrix transform; otherwise returns false
// and leaves the object where it was.
bool AddObject::PlaceOnWall(RENDERENGINE::CSceneObject* object, const osg::Vec3f& point,
                            const osg::LineSegment&)
{
    Hit hit;
    if (!FindNearestWallFace(point, hit, 0.0f, 0.0f))
        return false;
    const auto* face = dynamic_cast<const RENDERENGINE::CWallSurface*>(hit.drawable.get());
    const osg::Node* wall = GetHitGeode(hit);
    const auto* transform = wall && wall->getNumParents()
                                ? dynamic_cast<const osg::MatrixTransform*>(wall->getParent(0))
                                : nullptr;
    if (!face || face->kind != 0 || !transform)
        return false;
    const osg::Matrix& m = transform->getMatrix();
    // Subtracting the transformed origin removes the translation, leaving a direction. For a wall
    // moved by (500, 0, 0), the normal (0, 1, 0) gives (500, 1, 0) - (500, 0, 0) = (0, 1, 0).
    osg::Vec3d normal = osg::Vec3d(face->GetNormal()) * m - osg::Vec3d(0, 0, 0) * m;
    normal.normalize();
    SetMatrix(object, osg::Matrix::rotate(osg::Vec3d(0, 1, 0), normal) *
                          osg::Matrix::translate(hit.getWorldIntersectPoint()));
    m_placedWall = const_cast<osg::MatrixTransform*>(transform);
    return true;
}

// Slides the object along its wall until it clears both ends by the wall's thickness. Both boxes
// are taken below their transforms, in local coordinates, which is why the corners are converted
// to the wall's frame.
void AddObject::KeepWithinWall(RENDERENGINE::CSceneObject* object, osg::MatrixTransform* wallTransform)
{
    auto* wall = wallTransform && wallTransform->getNumChildren()
                     ? dynamic_cast<RENDERENGINE::CWall*>(wallTransform->getChild(0))
                     : nullptr;
    auto* transform = object && object->getNumParents()
                          ? dynamic_cast<osg::MatrixTransform*>(object->getParent(0))
                          : nullptr;
    if (!wall || !transform)
        return;
    RENDERENGINE::ComputeAABBVisitor wallVisitor, objectVisitor;
    wall->accept(wallVisitor);
    object->accept(objectVisitor);
    const osg::BoundingBox& wallBox = wallVisitor.getBoundingBox();
    const osg::BoundingBox& box = objectVisitor.getBoundingBox();
    if (!wallBox.valid() || !box.valid())
        return;
    // The object's extent along the wall, in the wall's frame (x along the wall).
    const osg::Matrix toWall = transform->getMatrix() * osg::Matrix::inverse(wallTransform->getMatrix());
    float from = FLT_MAX, to = -FLT_MAX;
    // All eight corners are needed, because an object turned round in the wall has its smallest
    // local x at the largest x along the wall.
    for (unsigned i = 0; i < 8; ++i) {
        const float x = static_cast<float>((osg::Vec3d(box.corner(i)) * toWall).x());
        from = std::min(from, x);
        to = std::max(to, x);
    }
    // A wall joined at an end reaches up to a thickness into the other wall's body there.
    const float thickness = wall->GetWallWidth();
    // A wall from 0 to 400 with thickness 20 leaves 20 to 380. A door spanning 350 to 440 gets a
    // shift of 380 - 440 = -60 and ends at 290 to 380.
    const float first = wallBox.xMin() + thickness, last = wallBox.xMax() - thickness;
    // An object longer than the free stretch cannot clear both ends, so it stays where it was put.
    if (to - from > last - first)
        return;
    float shift = 0;
    if (from < first)
        shift = first - from;
    else if (to > last)
        shift = last - to;
    if (shift == 0)
        return;
    // Turns the shift from the wall's x axis into the scene's axes without the wall's translation;
    // the zero in z keeps the object's height.
    const osg::Vec3d along = osg::Matrix::transform3x3(osg::Vec3d(shift, 0, 0), wallTransform->getMatrix());
    transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(along.x(), along.y(), 0));
}

// Fits the object again because the real model may be longer than the placeholder measured at the
// click. The symbols come last, as the object may have moved.
void AddObject::SetIntoWall(RENDERENGINE::CSceneObject* object, osg::MatrixTransform* wall)
{
    KeepWithinWall(object, wall);
    if (SelectObject* select = SelectObject::Instance())
        select->EmbedDoorWindow(object);
    RebuildPlanViewSymbolsForObject(object);
}

// Looks for the entry waiting for this object and drops dead entries met on the way; an object
// that is not listed changes nothing else.
void AddObject::OnModelAttached(RENDERENGINE::CSceneObject* object)
{
    for (auto it = m_awaitingModel.begin(); it != m_awaitingModel.end();) {
        osg::ref_ptr<RENDERENGINE::CSceneObject> waiting;
        osg::ref_ptr<osg::MatrixTransform> wall;
        if (!it->object.lock(waiting) || !it->wall.lock(wall)) {
            it = m_awaitingModel.erase(it); // gone with an undo or a new design
            continue;
        }
        if (waiting.get() != object) {
            ++it;
            continue;
        }
        // The erase ends the iterator's use, hence the return below. The local references keep the
        // object and wall alive without the entry, which is gone even when the following test
        // fails.
        m_awaitingModel.erase(it);
        // Still in the design (an undo may have taken it out) and a model arrived.
        if (object->openingReady && object->getNumParents() &&
            object->getParent(0)->getNumParents() && wall->getNumParents())
            SetIntoWall(object, wall.get());
        return;
    }
}

} // namespace DWELLIX
