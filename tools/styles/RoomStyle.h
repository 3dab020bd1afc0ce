#pragma once
// The room-style engine behind the style dialog: records the finish of one room (its
// floor, ceiling and strip materials, the wallpaper used most on its inner wall faces and
// the items standing in it) and copies it onto another room, applies one of three preset
// styles, or clears a room.
//
// Render thread only: the engine changes the object groups of the scene graph, so the
// dialog hands every call to the render thread and waits. The records it keeps are
// copies; object pointers are held only for the length of one operation. Every change an
// operation makes is gathered, and CommitUndoStep turns what was gathered since the last
// commit into one undo step (sent to co-design partners like every undo record) and
// marks the design modified.
#include <list>
#include <memory>
#include <vector>

#include <osg/Vec3f>

#include "scene/objects/SceneObject.h"
#include "scene/records/ObjInfo.h"

namespace RENDERENGINE {
class CFloor;
class CWall;
class CWallSurface;
class CLightInDoorObject;
} // namespace RENDERENGINE

class CRoomStyle {
public:
    CRoomStyle();
    ~CRoomStyle();
    CRoomStyle(const CRoomStyle&) = delete;
    CRoomStyle& operator=(const CRoomStyle&) = delete;

    // --- Recording ---
    // RecordRoomSurfaces, CountWallpapers, RecordFurniture.
    void RecordStyle(RENDERENGINE::CFloor* room);
    // The room's record and its five parts (floor, ceiling, skirting, waist line, top line).
    void RecordRoomSurfaces(RENDERENGINE::CFloor* room);
    // The floor-standing items standing in the room and, when there is one, the room's
    // origin; a room without items keeps the origin recorded before.
    void RecordFurniture(RENDERENGINE::CFloor* room);
    const osg::Vec3f& GetRecordedOrigin() const { return recordedOrigin; }
    // Counts the looks of every plain wall face inside the room (each face without a
    // material counts alone) and keeps the most used one in `wallpaperPart`.
    void CountWallpapers(RENDERENGINE::CFloor* room);

    // --- Applying ---
    // Parts 0 and 1 onto the floor and ceiling faces, then the strips of parts 2 to 4
    // whose material id is not 0.
    void ApplyRoomSurfaces(RENDERENGINE::CFloor* room, ObjInfo record);
    void ApplyFloorFacePart(RENDERENGINE::CFloor* room, const ObjPartInfo& part);
    void ApplyCeilingPart(RENDERENGINE::CFloor* room, const ObjPartInfo& part);
    // The part onto every plain face inside the room; answers the number of walls
    // visited (those with such a face).
    int ApplyWallpaper(RENDERENGINE::CFloor* room, const ObjPartInfo& part);
    // The room's own items go; the records come in, moved by the room's origin minus
    // `origin`.
    void ApplyFurniture(RENDERENGINE::CFloor* room, std::vector<ObjInfo> records, osg::Vec3f origin);
    void ApplyPresetStyle1(RENDERENGINE::CFloor* room);
    void ApplyPresetStyle2(RENDERENGINE::CFloor* room);
    void ApplyPresetStyle3(RENDERENGINE::CFloor* room);
    // Every door standing in the room rebuilt with model `modelId` in its place.
    void ReplaceDoors(RENDERENGINE::CFloor* room, int modelId);

    // --- Clearing ---
    // Items and lamps, floor and ceiling materials, strips and wallpaper of the room.
    void ClearRoom(RENDERENGINE::CFloor* room);
    void RemoveRoomFurniture(RENDERENGINE::CFloor* room);
    void RemoveRoomObjectsAndLamps(RENDERENGINE::CFloor* room);
    void ClearRoomSurfaces(RENDERENGINE::CFloor* room);
    void ClearWallpaper(RENDERENGINE::CFloor* room);

    // --- Collecting ---
    bool CollectDoors(RENDERENGINE::CFloor* room);
    bool CollectFloorFurniture(RENDERENGINE::CFloor* room);
    void CollectRoomObjects(RENDERENGINE::CFloor* room);
    bool HasRoomFurniture() const { return !roomObjects.empty(); }
    bool HasRoomLamps() const { return !roomLamps.empty(); }
    // The minimum corner of the floor face in world coordinates, z 0; also stored as the
    // recorded origin.
    osg::Vec3f GetRoomOrigin(RENDERENGINE::CFloor* room);

    // BeginUndoStep notes the walls and rooms as they are; CommitUndoStep turns every
    // change since then (material changes of walls and rooms, with the design's price
    // brought up to date, and the removals and additions of items) into one undo step and
    // marks the design modified. Nothing is pushed when nothing changed; the answer says
    // whether a step was pushed.
    void BeginUndoStep();
    bool CommitUndoStep();

    // The recorded style.
    ObjPartInfo wallpaperPart;
    ObjInfo roomRecord;
    std::vector<ObjInfo> furnitureRecords;
    ObjPartInfo surfaceParts[5];
    osg::Vec3f recordedOrigin{0.0f, 0.0f, 0.0f};

    // Working state of the last operation.
    std::list<RENDERENGINE::CSceneObject*> roomDoors;
    std::vector<ObjInfo> doorRecords;
    std::list<RENDERENGINE::CSceneObject*> roomWindows;
    std::list<RENDERENGINE::CWall*> visitedWalls;
    std::vector<RENDERENGINE::CSceneObjectPart> visitedFaceParts;
    std::vector<RENDERENGINE::CWallSurface*> visitedFaces;
    std::list<RENDERENGINE::CLightInDoorObject*> roomLamps;
    std::list<RENDERENGINE::CSceneObject*> roomObjects;

private:
    // The index of the most used entry of the count table (of equal counts the later).
    void PickMostUsedWallpaper(const std::vector<int>& counts,
                               const std::vector<RENDERENGINE::CSceneObjectPart>& records);
    void ApplyPreset(RENDERENGINE::CFloor* room, const ObjPartInfo& floorPart,
                     const ObjPartInfo& wallpaper, const ObjPartInfo& skirting, int doorModel,
                     bool skirtingFirst);

    // A removal (at once, with the record taken now) and an addition (at once, at the
    // record's index when that lies inside the group, else at the end), both gathered.
    void RemoveObject(RENDERENGINE::CSceneObject* object);
    void AddObject(const ObjInfo& record);

    struct Pending;
    std::unique_ptr<Pending> m_pending;
    std::vector<ObjInfo> m_before, m_after;
    std::vector<int> m_steps;
};
