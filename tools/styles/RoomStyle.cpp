#include "tools/styles/RoomStyle.h"

#include <memory>
#include <string>

#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/objects/GeometryMath.h"
#include "scene/records/DesignState.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/rooms/Floor.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"

using RENDERENGINE::CFloor;
using RENDERENGINE::CSceneObject;
using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;

namespace {

constexpr int kDoor = 7, kWindow = 8, kFloorItem = 0;

RENDERENGINE::CSceneGraph* Graph()
{
    return RENDERENGINE::CSceneGraph::Instance();
}

// Calls `visit` with every object of class T that sits first under a transform child of
// `group`, in child order; other children are skipped.
template <typename T, typename F> void ForEachObject(osg::Group* group, F visit)
{
    if (!group)
        return;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(group->getChild(i));
        if (!transform || transform->getNumChildren() == 0)
            continue;
        if (T* object = dynamic_cast<T*>(transform->getChild(0)))
            visit(object);
    }
}

template <typename F> void ForEachObject(osg::Group* group, F visit)
{
    ForEachObject<CSceneObject>(group, visit);
}

osg::Group* FurnitureGroup()
{
    return Graph() ? Graph()->furnitureGroup.get() : nullptr;
}

// Plain faces (kind 0) of the wall that lie inside the room, in face-map order.
std::vector<CWallSurface*> PlainFacesInside(CWall* wall, const CFloor* room)
{
    std::vector<CWallSurface*> faces;
    for (const auto& entry : wall->faceMap)
        if (entry.face && entry.face->kind == 0 && room->IsInFloor(entry.face))
            faces.push_back(entry.face);
    return faces;
}

// Whether the object stands in the room: straight down from the centre of its bounding
// box, the first room met is this one. Only the rooms are probed: the object's own
// geometry (a closed model's bottom, a chair's seat) lies under that centre too and must
// not hide the floor.
bool StandsIn(const CFloor* room, CSceneObject* object)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    auto* transform = object && object->getNumParents()
                          ? dynamic_cast<osg::MatrixTransform*>(object->getParent(0))
                          : nullptr;
    if (!graph || !room || !transform)
        return false;
    RENDERENGINE::ComputeAABBVisitor box;
    object->accept(box);
    if (!box.getBoundingBox().valid())
        return false;
    const osg::Vec3d centre = osg::Vec3d(box.getBoundingBox().center()) * transform->getMatrix();
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(centre, osg::Vec3d(centre.x(), centre.y(), -10.0));
    osgUtil::IntersectionVisitor visitor(intersector.get());
    graph->floorGroup->accept(visitor);
    if (!intersector->containsIntersections())
        return false;
    for (const osg::Node* node : intersector->getFirstIntersection().nodePath)
        if (node == room)
            return true;
    return false;
}

ObjPartInfo Part(int materialId, int reflection, float unitPrice, int code)
{
    ObjPartInfo part;
    part.materialId = materialId;
    part.reflection = reflection;
    part.unitPrice = unitPrice;
    part.code = code;
    return part;
}

// The records of every wall and room, and their summed price, before an operation.
struct SurfaceSnapshot {
    std::vector<std::string> walls, floors;
    std::vector<ObjInfo> wallRecords, floorRecords;
    float price = 0.0f;
};

void TakeSnapshot(SurfaceSnapshot& snapshot)
{
    RENDERENGINE::CSceneGraph* graph = Graph();
    if (!graph)
        return;
    auto take = [&](osg::Group* group, std::vector<std::string>& tokens,
                    std::vector<ObjInfo>& records) {
        for (unsigned i = 0; i < group->getNumChildren(); ++i) {
            auto* transform = dynamic_cast<osg::MatrixTransform*>(group->getChild(i));
            auto* object = transform && transform->getNumChildren()
                               ? dynamic_cast<CSceneObject*>(transform->getChild(0))
                               : nullptr;
            ObjInfo record;
            if (object)
                object->GetObjInfo(record);
            std::string token;
            ObjInfoToString(record, token);
            tokens.push_back(token);
            records.push_back(record);
            if (auto* wall = dynamic_cast<CWall*>(object))
                snapshot.price += wall->GetTotalPrice();
            else if (auto* floor = dynamic_cast<CFloor*>(object))
                snapshot.price += floor->GetTotalPrice();
        }
    };
    take(graph->wallGroup.get(), snapshot.walls, snapshot.wallRecords);
    take(graph->floorGroup.get(), snapshot.floors, snapshot.floorRecords);
}

} // namespace

// The walls and rooms as they were when the current undo step began (null: none began).
struct CRoomStyle::Pending {
    SurfaceSnapshot before;
};

CRoomStyle::CRoomStyle() = default;
CRoomStyle::~CRoomStyle() = default;

// --- Recording ---

void CRoomStyle::RecordStyle(CFloor* room)
{
    RecordRoomSurfaces(room);
    CountWallpapers(room);
    RecordFurniture(room);
}

void CRoomStyle::RecordRoomSurfaces(CFloor* room)
{
    if (!room)
        return;
    roomRecord = ObjInfo();
    room->GetObjInfo(roomRecord);
    for (int i = 0; i < 5; ++i)
        surfaceParts[i] = i < int(roomRecord.parts.size()) ? roomRecord.parts[i] : ObjPartInfo();
}

void CRoomStyle::RecordFurniture(CFloor* room)
{
    if (CollectFloorFurniture(room))
        GetRoomOrigin(room);
}

void CRoomStyle::CountWallpapers(CFloor* room)
{
    visitedFaces.clear();
    visitedFaceParts.clear();
    // The use table grows with the looks found (materialId, code, count per entry).
    std::vector<int> ids, codes, counts;
    std::vector<RENDERENGINE::CSceneObjectPart> records;
    if (room && Graph()) {
        ForEachObject<CWall>(Graph()->wallGroup.get(), [&](CWall* wall) {
            for (CWallSurface* face : PlainFacesInside(wall, room)) {
                const RENDERENGINE::CSceneObjectPart* found = wall->GetSurfacePart(face);
                const RENDERENGINE::CSceneObjectPart part =
                    found ? *found : RENDERENGINE::CSceneObjectPart();
                visitedFaces.push_back(face);
                visitedFaceParts.push_back(part);
                bool matched = false;
                if (part.materialId != 0) {
                    for (std::size_t i = 0; i < ids.size() && !matched; ++i) {
                        if (ids[i] == part.materialId && codes[i] == part.code) {
                            ++counts[i];
                            matched = true;
                        }
                    }
                }
                if (!matched) {
                    ids.push_back(part.materialId);
                    codes.push_back(part.code);
                    counts.push_back(1);
                    records.push_back(part);
                }
            }
        });
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string line = Platform::FormatC(
            "第%zu号壁纸的furID为：%d ,texturetype为%d, 使用次数为：%d", i, ids[i], codes[i], counts[i]);
        Platform::Diag(line);
        Platform::Diag(line);
    }
    PickMostUsedWallpaper(counts, records);
}

void CRoomStyle::PickMostUsedWallpaper(const std::vector<int>& counts,
                                       const std::vector<RENDERENGINE::CSceneObjectPart>& records)
{
    int best = -1;
    std::size_t index = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] >= best) {
            best = counts[i];
            index = i;
        }
    }
    const RENDERENGINE::CSceneObjectPart chosen =
        index < records.size() ? records[index] : RENDERENGINE::CSceneObjectPart();
    wallpaperPart = ObjPartInfo();
    wallpaperPart.materialId = chosen.materialId;
    wallpaperPart.reflection = chosen.reflection;
    wallpaperPart.unitPrice = chosen.unitPrice;
    wallpaperPart.code = chosen.code;
    Platform::Diag(Platform::FormatC("使用次数最多的墙纸是%zu号，m_furID为：%d， m_textureType是：%d， 使用次数为：%d",
                                     index, wallpaperPart.materialId, wallpaperPart.code, best));
}

// --- Applying ---

void CRoomStyle::ApplyRoomSurfaces(CFloor* room, ObjInfo record)
{
    if (!room)
        return;
    roomRecord = record;
    for (int i = 0; i < 5; ++i)
        surfaceParts[i] = i < int(record.parts.size()) ? record.parts[i] : ObjPartInfo();
    ApplyFloorFacePart(room, surfaceParts[0]);
    ApplyCeilingPart(room, surfaceParts[1]);
    // A strip part without material leaves the room's strips of that kind as they are.
    if (surfaceParts[2].materialId != 0)
        room->CreateBottomLineStrips(surfaceParts[2]);
    if (surfaceParts[3].materialId != 0)
        room->CreateMiddleLineStrips(surfaceParts[3]);
    if (surfaceParts[4].materialId != 0)
        room->CreateTopLineStrips(surfaceParts[4]);
}

void CRoomStyle::ApplyFloorFacePart(CFloor* room, const ObjPartInfo& part)
{
    if (room && room->GetFloorSurface())
        room->ModifySurface(room->GetFloorSurface(), &part);
}

void CRoomStyle::ApplyCeilingPart(CFloor* room, const ObjPartInfo& part)
{
    if (room && room->GetRoofSurface())
        room->ModifySurface(room->GetRoofSurface(), &part);
}

int CRoomStyle::ApplyWallpaper(CFloor* room, const ObjPartInfo& part)
{
    visitedFaces.clear();
    visitedFaceParts.clear();
    visitedWalls.clear();
    if (!room || !Graph())
        return 0;
    // Every wall with a plain face inside the room is one that borders it.
    ForEachObject<CWall>(Graph()->wallGroup.get(), [&](CWall* wall) {
        const std::vector<CWallSurface*> faces = PlainFacesInside(wall, room);
        if (faces.empty())
            return;
        visitedWalls.push_back(wall);
        for (CWallSurface* face : faces) {
            const RENDERENGINE::CSceneObjectPart* found = wall->GetSurfacePart(face);
            visitedFaces.push_back(face);
            visitedFaceParts.push_back(found ? *found : RENDERENGINE::CSceneObjectPart());
            wall->ModifySurface(face, &part);
        }
    });
    return int(visitedWalls.size());
}

void CRoomStyle::ApplyFurniture(CFloor* room, std::vector<ObjInfo> records, osg::Vec3f origin)
{
    if (!room)
        return;
    RemoveRoomFurniture(room);
    const osg::Vec3f target = GetRoomOrigin(room);
    for (const ObjInfo& record : records) {
        ObjInfo copy = record;
        copy.position = record.position - origin + target;
        AddObject(copy);
    }
}

void CRoomStyle::ApplyPreset(CFloor* room, const ObjPartInfo& floorPart,
                             const ObjPartInfo& wallpaper, const ObjPartInfo& skirting,
                             int doorModel, bool skirtingFirst)
{
    if (!room)
        return;
    ApplyFloorFacePart(room, floorPart);
    if (skirtingFirst)
        room->CreateBottomLineStrips(skirting);
    ApplyWallpaper(room, wallpaper);
    if (!skirtingFirst)
        room->CreateBottomLineStrips(skirting);
    ReplaceDoors(room, doorModel);
}

void CRoomStyle::ApplyPresetStyle1(CFloor* room)
{
    ApplyPreset(room, Part(67, 5, 303.0f, 3), Part(831, 0, 100.0f, 9947657),
                Part(984, 7, 50.0f, 0), 2499, false);
}

void CRoomStyle::ApplyPresetStyle2(CFloor* room)
{
    ApplyPreset(room, Part(9484, 5, 498.0f, 1), Part(2846, 0, 85.0f, 0), Part(989, 7, 50.0f, 0),
                2494, true);
}

void CRoomStyle::ApplyPresetStyle3(CFloor* room)
{
    ApplyPreset(room, Part(5045, 6, 88.0f, 0), Part(2840, 0, 85.0f, 0), Part(984, 7, 50.0f, 0),
                2497, false);
}

void CRoomStyle::ReplaceDoors(CFloor* room, int modelId)
{
    if (!CollectDoors(room))
        return;
    for (const ObjInfo& record : doorRecords) {
        ObjInfo copy = record;
        if (!copy.parts.empty())
            copy.parts[0].materialId = modelId;
        // The same index: the new door takes the old one's place in the group.
        osg::Group* group = FurnitureGroup();
        CSceneObject* door = nullptr;
        if (group && record.id >= 0 && unsigned(record.id) < group->getNumChildren()) {
            auto* transform = group->getChild(unsigned(record.id))->asGroup();
            door = transform && transform->getNumChildren()
                       ? dynamic_cast<CSceneObject*>(transform->getChild(0))
                       : nullptr;
        }
        if (!door)
            continue;
        RemoveObject(door);
        AddObject(copy);
    }
}

// --- Clearing ---

void CRoomStyle::ClearRoom(CFloor* room)
{
    RemoveRoomObjectsAndLamps(room);
    ClearRoomSurfaces(room);
    ClearWallpaper(room);
}

void CRoomStyle::RemoveRoomFurniture(CFloor* room)
{
    CollectRoomObjects(room);
    if (!HasRoomFurniture())
        return;
    // Each record is taken just before its removal, so its id counts the removals
    // before it.
    for (CSceneObject* object : roomObjects) {
        RemoveObject(object);
        RENDERENGINE::ShellLink().NotifySceneChanged(2);
    }
    roomObjects.clear();
}

void CRoomStyle::RemoveRoomObjectsAndLamps(CFloor* room)
{
    RemoveRoomFurniture(room);
    if (!HasRoomLamps())
        return;
    for (RENDERENGINE::CLightInDoorObject* lamp : roomLamps) {
        RemoveObject(lamp);
        RENDERENGINE::ShellLink().NotifySceneChanged(1);
        RENDERENGINE::ShellLink().NotifySceneChanged(2);
    }
    roomLamps.clear();
}

void CRoomStyle::ClearRoomSurfaces(CFloor* room)
{
    if (!room)
        return;
    RecordRoomSurfaces(room);
    if (surfaceParts[0].materialId != 0 && room->GetFloorSurface())
        room->RemoveFurniture(room->GetFloorSurface());
    if (surfaceParts[1].materialId != 0 && room->GetRoofSurface())
        room->RemoveFurniture(room->GetRoofSurface());
    if (surfaceParts[2].materialId != 0)
        room->RemoveBottomLineStrips();
    if (surfaceParts[3].materialId != 0)
        room->RemoveMiddleLineStrips();
    if (surfaceParts[4].materialId != 0)
        room->RemoveTopLineStrips();
    RENDERENGINE::ShellLink().NotifySceneChanged(2);
}

void CRoomStyle::ClearWallpaper(CFloor* room)
{
    if (!room || !Graph())
        return;
    ForEachObject<CWall>(Graph()->wallGroup.get(), [&](CWall* wall) {
        for (CWallSurface* face : PlainFacesInside(wall, room)) {
            const RENDERENGINE::CSceneObjectPart* part = wall->GetSurfacePart(face);
            if (!part || part->materialId == 0)
                continue;
            wall->RemoveFurniture(face);
            RENDERENGINE::ShellLink().NotifySceneChanged(2);
        }
    });
}

// --- Collecting ---

namespace {

// The records of the furniture group's objects of `kind` that stand in `room`.
std::vector<ObjInfo> RecordsOfKindIn(CFloor* room, int kind)
{
    std::vector<ObjInfo> records;
    if (!room)
        return records;
    ForEachObject<RENDERENGINE::CInDoorObject>(FurnitureGroup(), [&](RENDERENGINE::CInDoorObject* item) {
        if (!StandsIn(room, item))
            return;
        ObjInfo record;
        item->GetObjInfo(record);
        if (record.kind == kind)
            records.push_back(record);
    });
    return records;
}

} // namespace

bool CRoomStyle::CollectFloorFurniture(CFloor* room)
{
    furnitureRecords = RecordsOfKindIn(room, kFloorItem);
    return !furnitureRecords.empty();
}

bool CRoomStyle::CollectDoors(CFloor* room)
{
    doorRecords = RecordsOfKindIn(room, kDoor);
    return !doorRecords.empty();
}

void CRoomStyle::CollectRoomObjects(CFloor* room)
{
    roomDoors.clear();
    roomWindows.clear();
    roomObjects.clear();
    roomLamps.clear();
    if (!room || !Graph())
        return;
    ForEachObject(FurnitureGroup(), [&](CSceneObject* object) {
        if (!StandsIn(room, object))
            return;
        const int kind = object->GetKind();
        (kind == kDoor ? roomDoors : kind == kWindow ? roomWindows : roomObjects).push_back(object);
    });
    ForEachObject<RENDERENGINE::CLightInDoorObject>(
        Graph()->lightGroup.get(), [&](RENDERENGINE::CLightInDoorObject* lamp) {
            if (StandsIn(room, lamp))
                roomLamps.push_back(lamp);
        });
}

osg::Vec3f CRoomStyle::GetRoomOrigin(CFloor* room)
{
    osg::Vec3f origin(0.0f, 0.0f, 0.0f);
    RENDERENGINE::CFloorSurface* face = room ? room->GetFloorSurface() : nullptr;
    const auto* vertices = face ? dynamic_cast<const osg::Vec3Array*>(face->getVertexArray()) : nullptr;
    if (vertices && !vertices->empty()) {
        osg::Vec3f min, max;
        GeometryMath::GetArrayMinMax(*vertices, min, max);
        auto* transform = room->getNumParents()
                              ? dynamic_cast<osg::MatrixTransform*>(room->getParent(0))
                              : nullptr;
        origin = transform ? osg::Vec3f(osg::Vec3d(min) * transform->getMatrix()) : min;
    }
    origin.z() = 0.0f;
    recordedOrigin = origin;
    return origin;
}

// --- The undo step ---

void CRoomStyle::BeginUndoStep()
{
    m_pending = std::make_unique<Pending>();
    TakeSnapshot(m_pending->before);
    m_before.clear();
    m_after.clear();
    m_steps.clear();
}

void CRoomStyle::RemoveObject(CSceneObject* object)
{
    if (!object)
        return;
    ObjInfo record;
    object->GetObjInfo(record);
    m_before.push_back(record);
    m_after.push_back(ObjInfo());
    m_steps.push_back(1);
    ExecuteRemoveSceneObject(record);
}

void CRoomStyle::AddObject(const ObjInfo& record)
{
    osg::Group* group = record.type == 1 && Graph() ? Graph()->lightGroup.get() : FurnitureGroup();
    if (!group)
        return;
    const unsigned count = group->getNumChildren();
    ExecuteAddSceneObject(record);
    if (group->getNumChildren() == count)
        return; // nothing was built
    // The index where it went: its own id when that was inside the group, else the end.
    ObjInfo added = record;
    added.id = record.id >= 0 && unsigned(record.id) < count ? record.id : int(count);
    m_before.push_back(added);
    m_after.push_back(ObjInfo());
    m_steps.push_back(0);
}

bool CRoomStyle::CommitUndoStep()
{
    std::vector<ObjInfo> before, after;
    std::vector<int> steps;
    if (m_pending) {
        SurfaceSnapshot now;
        TakeSnapshot(now);
        const SurfaceSnapshot& was = m_pending->before;
        // Walls and rooms keep their places: only furniture and lamps come and go.
        auto changed = [&](const std::vector<std::string>& a, const std::vector<std::string>& b,
                           const std::vector<ObjInfo>& ra, const std::vector<ObjInfo>& rb) {
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
                if (a[i] == b[i])
                    continue;
                before.push_back(ra[i]);
                after.push_back(rb[i]);
                steps.push_back(5);
            }
        };
        changed(was.walls, now.walls, was.wallRecords, now.wallRecords);
        changed(was.floors, now.floors, was.floorRecords, now.floorRecords);
        // The material changes of faces and strips are priced here; additions and
        // removals kept the price themselves.
        g_totalPrice += now.price - was.price;
        m_pending.reset();
    }
    before.insert(before.end(), m_before.begin(), m_before.end());
    after.insert(after.end(), m_after.begin(), m_after.end());
    steps.insert(steps.end(), m_steps.begin(), m_steps.end());
    m_before.clear();
    m_after.clear();
    m_steps.clear();
    RENDERENGINE::InViewLink().UpdatePriceLabel();
    if (steps.empty())
        return false;
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(before, after, steps));
    g_designModified = true;
    return true;
}
