#pragma once
// One room: a floor face and a ceiling face over the room's outline, and the mouldings
// that run around it (skirting, waist line, top line). Its name string carries the room
// name and the outline; its five part records the materials and prices of floor,
// ceiling and the three strip kinds.
//
// Render thread only. A floor sits alone under its own osg::MatrixTransform in the scene
// graph's floor group, which owns it; the floor owns its two faces for its whole life.
//
// Floor name string: room name, "#", then x and y of every outline vertex, each written
// "%0.6f@" (z is not stored).
#include <string>
#include <utility>
#include <vector>

#include <osg/Array>

#include "scene/rooms/FloorSurface.h"
#include "scene/records/ObjInfo.h"
#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

class CWall;
class CWallSurface;

class CFloor : public CSceneObject {
public:
    // Five cleared part records, kind 14; built from `info` when given. Without one the
    // room tool sets the seed point and calls GenerateFloorAndRoofDrawable(nullptr).
    explicit CFloor(const ObjInfo* info = nullptr);

    void SetFloorByObjInfo(const ObjInfo* info);
    // From the record's outline, or (null) by room detection around the seed point; a
    // room that cannot be found leaves `valid` false and nothing built.
    void GenerateFloorAndRoofDrawable(const ObjInfo* info);
    void GenerateFloorDrawable(osg::Vec3Array* outline);
    void GenerateRoofDrawable(osg::Vec3Array* outline);

    bool GetObjInfo(ObjInfo& info) const override;
    int GetType() const override { return 3; }
    void UpdateLabels() override {}

    void ModifySurface(CFloorSurface* face, const ObjPartInfo* part);
    // Parts 0 and 1 of `info` onto the floor and ceiling faces.
    void ApplyFloorPart(const ObjInfo* info);
    virtual void ModifySurfaceTexture(CFloorSurface* face, const ObjPartInfo* part);
    void ModifySurfaceColor(CFloorSurface* face, const ObjPartInfo* part);
    // Takes the material off the face (grey) and clears its record.
    void RemoveFurniture(CFloorSurface* face);

    CFloorSurface* GetFloorSurface() const { return floorSurface.get(); }
    CFloorSurface* GetRoofSurface() const { return roofSurface.get(); }
    float GetMiddleLineHeight() const;
    float GetTopLineHeight() const;

    float GetTotalPrice() const;
    float GetPrice(const CFloorSurface* face) const;
    // Strip kinds: 2 skirting, 3 waist line, 4 top line.
    float GetStripLengthByMeter(int kindIndex) const;
    int GetStripImageNum(int kindIndex) const;

    bool ConvertVertexToString(std::string& out) const;
    // Reads a floor name string into the room name and (when given) the vertices. True
    // when the name is not empty and at least one vertex was read. An empty text with a
    // named floor re-reads the floor's own outline.
    bool ParseVertexString(std::string text, std::string& roomName, osg::Vec3Array* vertices) const;

    // Whether the wall face borders this room: probes straight down one unit in front
    // of the face.
    bool IsInFloor(const CWallSurface* face) const;
    // Whether the object stands on this floor.
    bool IsObjectInFloor(const CSceneObject* object) const;
    bool IsObjectInRoom(const CSceneObject* object) const { return IsObjectInFloor(object); }

    bool removeDrawables(unsigned int first, unsigned int count = 1) override;
    bool removeDrawable(osg::Drawable* drawable) override;

    osg::Vec3f seedPoint{0.0f, 0.0f, 0.0f};
    // Walls bordering the room with the first of their faces found to border it, in the
    // order they were found; filled by the room strips.
    std::vector<std::pair<CWall*, CWallSurface*>> borderingWalls;

protected:
    ~CFloor() override = default;

private:
    // Record index of a face: 0 floor, 1 ceiling, -1 neither.
    int RecordIndex(const CFloorSurface* face) const;
    bool NearestHitIsThis(const osg::Vec3d& from, const osg::Vec3d& to) const;

    osg::ref_ptr<CFloorSurface> floorSurface;
    osg::ref_ptr<CFloorSurface> roofSurface;
};

} // namespace RENDERENGINE
