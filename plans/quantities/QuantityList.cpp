/*
 * Works out the material list of a plan from the scene graph: areas of floors and walls and counts
 * of furniture and lamps, sorted by room. Compute goes through the floors first, which creates one
 * item list per floor group child and the index from room name to list. Walls and objects are then
 * matched to a room by shooting a vertical segment through the floor group, and their values are
 * added to that room's list under the material id. Format finally writes the totals and the items
 * as one string of records.
 */
#include "plans/quantities/QuantityList.h"

#include <osg/ComputeBoundsVisitor>
#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"

namespace {

// The scene object under the transform `node` of an object group.
RENDERENGINE::CSceneObject* ObjectUnder(osg::Node* node)
{
    // Group children are transforms whose first child is the object; a null, empty or differently
    // built node gives null.
    osg::Group* holder = node ? node->asGroup() : nullptr;
    return holder && holder->getNumChildren()
               ? dynamic_cast<RENDERENGINE::CSceneObject*>(holder->getChild(0))
               : nullptr;
}

// The room (floor object) the segment meets first in the floor group, or null.
RENDERENGINE::CSceneObject* RoomOnSegment(osg::Group* floors, const osg::Vec3d& from,
                                          const osg::Vec3d& to)
{
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(from, to);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    floors->accept(visitor);
    if (!intersector->containsIntersections())
        return nullptr;
    // Hits are ordered from the segment's start, so the direction decides which floor wins where
    // several lie above each other.
    const osgUtil::LineSegmentIntersector::Intersection& hit = intersector->getFirstIntersection();
    // The path runs from the root to the hit drawable; walking it backwards finds the innermost
    // scene object.
    for (auto it = hit.nodePath.rbegin(); it != hit.nodePath.rend(); ++it)
        if (auto* object = dynamic_cast<RENDERENGINE::CSceneObject*>(*it))
            return object;
    return nullptr;
}

} // namespace

CQuantityList::~CQuantityList()
{
    for (ItemList* list : rooms)
        delete list;
    rooms.clear();
    roomIndex.clear();
}

void CQuantityList::FreeItems()
{
    // The items go, but the lists stay in place, so the indices in roomIndex still hold.
    for (ItemList* list : rooms) {
        for (QuantityItem* item : *list)
            delete item;
        list->clear();
    }
    for (QuantityItem* item : outside)
        delete item;
    outside.clear();
}

void CQuantityList::Compute()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->floorGroup)
        return;
    // The floors have to come first: AddToRoom drops what belongs to a room without a list.
    ComputeFloors();
    ComputeWalls();
    ComputeObjects(false);
    ComputeObjects(true);
}

CQuantityList::ItemList* CQuantityList::RoomList(const std::string& name)
{
    auto it = roomIndex.find(name);
    if (it == roomIndex.end() || it->second < 0 || it->second >= static_cast<int>(rooms.size()))
        return nullptr;
    return rooms[static_cast<std::size_t>(it->second)];
}

void CQuantityList::AddToRoom(const std::string& room, int id, int kind, float value)
{
    if (ItemList* list = RoomList(room))
        AddToList(*list, room, id, kind, value);
}

// One item per id in a list: a second wall of 7.5 with the id of a first one of 12.5 makes it 20.
// Kind and name stay those of the first.
void CQuantityList::AddToList(ItemList& list, const std::string& room, int id, int kind, float value)
{
    for (QuantityItem* item : list)
        if (item->id == id) {
            item->value += value;
            return;
        }
    list.push_back(new QuantityItem{id, kind, room, value});
}

void CQuantityList::ComputeFloors()
{
    osg::Group* group = RENDERENGINE::CSceneGraph::Instance()->floorGroup.get();
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        auto* floor = dynamic_cast<RENDERENGINE::CFloor*>(ObjectUnder(group->getChild(i)));
        // Every child of the floor group has its list, so that the indices match.
        auto* list = new ItemList;
        if (!floor) {
            rooms.push_back(list);
            continue;
        }
        const std::string name = floor->GetName();
        // emplace keeps the first entry, so of two rooms with one name the first gets the walls
        // and objects of both, while each list keeps its own floor items.
        roomIndex.emplace(name, static_cast<int>(rooms.size()));
        float area = 0.0f;
        if (floor->GetFloorSurface())
            floor->GetFloorSurface()->GetAreaInSquareMeters(area);
        floorArea += area;
        if (name == "卫生间" || name == "厨房")
            waterproofFloorArea += area;
        rooms.push_back(list);
        const auto& parts = floor->partRecords;
        auto partId = [&parts](std::size_t k) { return k < parts.size() ? parts[k].materialId : 0; };
        const int floorId = partId(0);
        // The floor itself is listed even without a material, then under id -1.
        list->push_back(new QuantityItem{floorId == 0 ? -1 : floorId, 2, name, area});
        if (partId(1) != 0)
            list->push_back(new QuantityItem{partId(1), 2, name, area});
        if (partId(2) != 0)
            list->push_back(new QuantityItem{partId(2), 2, name, floor->GetStripLengthByMeter(2)});
        if (partId(3) != 0)
            list->push_back(new QuantityItem{partId(3), 0, name, floor->GetStripLengthByMeter(3)});
        if (partId(4) != 0)
            list->push_back(new QuantityItem{partId(4), 0, name, floor->GetStripLengthByMeter(4)});
    }
}

void CQuantityList::ComputeWalls()
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph->wallGroup)
        return;
    for (unsigned i = 0; i < graph->wallGroup->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(graph->wallGroup->getChild(i));
        auto* wall = dynamic_cast<RENDERENGINE::CWall*>(ObjectUnder(transform));
        if (!wall)
            continue;
        const osg::Matrix& matrix = transform->getMatrix();
        for (const RENDERENGINE::CWallFaceMap::Entry& entry : wall->faceMap) {
            RENDERENGINE::CWallSurface* face = entry.face;
            if (!face || face->kind != 0)
                continue;
            float area = 0.0f;
            face->GetAreaInSquareMeters(area);
            // Added before the room search, so faces that look on no room count in the total as
            // well.
            wallArea += area;
            auto* vertices = dynamic_cast<const osg::Vec3Array*>(face->getVertexArray());
            if (!vertices || vertices->size() < 3)
                continue;
            // Vertices 0 and 2 are taken as opposite corners, so this is the middle of the face.
            // It is then moved 1 unit away from the wall's line y = 0, from y = 12 to 13 or from
            // -12 to -13, so that the segment passes beside the wall and not through it.
            osg::Vec3d probe = ((*vertices)[0] + (*vertices)[2]) * 0.5f;
            probe.y() += (*vertices)[0].y() > 0.0f ? 1.0 : -1.0;
            const osg::Vec3d below = probe - osg::Vec3d(0, 0, 999), above = probe + osg::Vec3d(0, 0, 999);
            RENDERENGINE::CSceneObject* room =
                RoomOnSegment(graph->floorGroup.get(), below * matrix, above * matrix);
            if (!room) {
                // Faces on no room are gathered with an empty name, by material id.
                if (entry.part.materialId != 0)
                    AddToList(outside, "", entry.part.materialId, 2, area);
                continue;
            }
            const std::string name = room->GetName();
            if (name == "厨房" || name == "洗手间")
                waterproofWallArea += area;
            if (entry.part.materialId != 0)
                AddToRoom(name, entry.part.materialId, 2, area);
        }
    }
}

// Adds 1 for each object to the room it stands in, so that its item holds a count: three lamps
// with id 7 in one room give one item of value 3.
void CQuantityList::ComputeObjects(bool lamps)
{
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    osg::Group* group = lamps ? graph->lightGroup.get() : graph->furnitureGroup.get();
    if (!group)
        return;
    for (unsigned i = 0; i < group->getNumChildren(); ++i) {
        osg::Node* transform = group->getChild(i);
        RENDERENGINE::CSceneObject* object = ObjectUnder(transform);
        if (!object)
            continue;
        osg::ComputeBoundsVisitor bounds;
        transform->accept(bounds);
        const osg::BoundingBox& box = bounds.getBoundingBox();
        if (!box.valid())
            continue;
        auto vertical = [&](double x, double y) {
            return RoomOnSegment(graph->floorGroup.get(), osg::Vec3d(x, y, 999),
                                 osg::Vec3d(x, y, -999));
        };
        RENDERENGINE::CSceneObject* room = nullptr;
        const int kind = object->GetKind();
        if (!lamps && kind >= 7 && kind <= 10) {
            // Doors, windows and balconies sit in walls: probe at their corners.
            room = vertical(box.xMin(), box.yMin());
            // The opposite corner is asked when the first one lies over no room; with rooms on
            // both sides the first found gets the object.
            if (!room)
                room = vertical(box.xMax(), box.yMax());
        } else {
            room = vertical(box.center().x(), box.center().y());
        }
        if (!room)
            continue;
        const int id = object->partRecords.empty() ? 0 : object->partRecords[0].materialId;
        AddToRoom(room->GetName(), id, 0, 1.0f);
    }
}

// Each record ends in '&' and has its fields parted by '|'. A leading 1 marks a total, 0 an item;
// three pieces of id 7 in the room 厨房 give items=0|7|3|个|厨房&. Totals of 0 are left out.
void CQuantityList::Format(std::string& text) const
{
    text.clear();
    if (floorArea > 0.0f)
        text += Platform::FormatC("items=1|1|%.2f|平米|地板总面积&", floorArea);
    if (wallArea > 0.0f)
        text += Platform::FormatC("items=1|2|%.2f|平米|用户添加的墙总面积&", wallArea);
    if (waterproofWallArea > 0.0f)
        text += Platform::FormatC("items=1|3|%.2f|平米|防水墙面总面积&", waterproofWallArea);
    if (waterproofFloorArea > 0.0f)
        text += Platform::FormatC("items=1|4|%.2f|平米|防水地板总面积&", waterproofFloorArea);
    std::vector<const ItemList*> lists(rooms.begin(), rooms.end());
    // Items outside the rooms come last, and their empty name leaves the last field blank.
    lists.push_back(&outside);
    for (const ItemList* list : lists)
        for (const QuantityItem* item : *list) {
            if (item->kind == 0)
                text += Platform::FormatC("items=0|%d|%d|个|", item->id, static_cast<int>(item->value));
            else
                text += Platform::FormatC("items=0|%d|%.2f|平米|", item->id, item->value);
            text += item->name + "&";
        }
}
