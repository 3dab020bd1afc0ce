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
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <osg/Array>
#include <osg/Image>
#include <osg/LineSegment>
#include <osg/observer_ptr>

#include "scene/rooms/FloorSurface.h"
#include "scene/records/ObjInfo.h"
#include "scene/objects/SceneObject.h"

namespace RENDERENGINE {

class CWall;
class CWallSurface;
class CStripItem;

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
    // The user deletes a selected strip: every strip of its kind goes and the kind's
    // record is cleared (a waist line's wall cut stays).
    void RemoveFurniture(CStripItem* strip);

    CFloorSurface* GetFloorSurface() const { return floorSurface.get(); }
    // The room's outline (z 0) as read or detected, corner by corner; null before the faces
    // are built. The faces' vertex arrays may hold more points: the tessellator adds one
    // where the outline touches or crosses itself.
    const osg::Vec3Array* GetOutline() const { return outlineCorners.get(); }
    CFloorSurface* GetRoofSurface() const { return roofSurface.get(); }
    float GetMiddleLineHeight() const;
    float GetTopLineHeight() const;

    float GetTotalPrice() const;
    float GetPrice(const CFloorSurface* face) const;
    // Strip kinds: 2 skirting, 3 waist line, 4 top line.
    float GetStripLengthByMeter(int kindIndex) const;
    int GetStripImageNum(int kindIndex) const;

    // The room's own corners as read or detected, never the points the tessellator adds
    // to the faces where the outline touches itself.
    bool ConvertVertexToString(std::string& out) const;
    // Reads a floor name string into the room name and (when given) the vertices. True
    // when the name is not empty and at least one vertex was read. An empty text with a
    // named floor re-reads the floor's own outline.
    // False also when the list holds more than kMaxOutlineCorners corners (the vertices
    // then hold the first kMaxOutlineCorners).
    bool ParseVertexString(std::string text, std::string& roomName, osg::Vec3Array* vertices) const;

    // The most corners a room's outline may have. Rooms the program finds have some dozens;
    // a record with more is outside input that would only cost time and memory.
    static constexpr std::size_t kMaxOutlineCorners = 1024;
    // Reads the vertex list of a floor name string (the text after its first '#') into
    // `vertices`, in one pass. False, after kMaxOutlineCorners corners, when the list holds
    // more.
    static bool ReadOutline(std::string_view list, osg::Vec3Array& vertices);
    // Whether an outline can make a room: at most kMaxOutlineCorners corners, and no more
    // points where two of its edges cross (edges may touch) than it has corners. The
    // tessellator adds a point at every crossing, each costing it ten times a corner, and
    // an outline that crosses itself at every edge has crossings by the square of its
    // corners.
    static bool IsBuildableOutline(const osg::Vec3Array& outline);

    // Whether the wall face borders this room: probes straight down one unit in front
    // of the face.
    bool IsInFloor(const CWallSurface* face) const;
    // Whether the object stands on this floor.
    bool IsObjectInFloor(const CSceneObject* object) const;
    bool IsObjectInRoom(const CSceneObject* object) const { return IsObjectInFloor(object); }

    bool removeDrawables(unsigned int first, unsigned int count = 1) override;
    bool removeDrawable(osg::Drawable* drawable) override;

    // --- Strips (skirting, waist line, top line; part records 2, 3, 4) ---
    // Walls bordering the room, each once, with the first of its faces found to border
    // it, in the order found. Held weakly: a wall that has gone is skipped.
    using BorderingWalls =
        std::vector<std::pair<osg::observer_ptr<CWall>, osg::observer_ptr<CWallSurface>>>;

    // Builds the strips of parts 2, 3, 4 of a record (a room added from a record); the
    // waist and top line take their heights from the size x of parts 3 and 4.
    void GenerateStripDrawable(const ObjInfo* info);
    // Applies parts 2, 3, 4 of a record to the strips: id 0 removes the kind, another id
    // than the room's rebuilds it, the same id leaves it as it is.
    void UpdateStripDrawable(const ObjInfo* info);
    // Rebuilds one kind with `materialId` and the price, reflection and code of the
    // kind's current record.
    void SetBottomLineTexture(int materialId);
    void SetMiddleLineTexture(int materialId);
    void SetTopLineTexture(int materialId);
    // A strip's picture has arrived: its room rebuilds the strip's kind with the id.
    static void UpdateStrip(osg::Drawable* strip, int materialId);
    // All strips of the kind go (pending downloads on them are detached) and the kind's
    // record is cleared.
    void RemoveBottomLineStrips();
    void RemoveMiddleLineStrips();
    void RemoveTopLineStrips();
    void RemoveAllStrips();
    // Sets the program-wide size of the kind of catalogue type `typeCode` (14 skirting,
    // 13 waist line, 12 top line) from the height of the part's picture (10 pixels while
    // it is missing).
    static void SetStripSize(int typeCode, const ObjPartInfo& part);
    // The user drops a strip item of catalogue type 12, 13 or 14 on the room: the kind is
    // built and one undo step recorded, with the bordering walls, which the strips may cut
    // (at the room's corners, and a waist line at its height).
    void CreateStripRoundFloorByUser(int typeCode, const ObjPartInfo& part);
    // Recomputes `borderingWalls` along the floor's outline: the walls with a face beside
    // the room along one of its edges, also a face that runs on past the room.
    void UpdateSurroundingWalls();
    void CollectWallsAlongEdge(const osg::Vec3f& start, const osg::Vec3f& end,
                               BorderingWalls& map) const;
    // Whether both ends of the segment lie across the wall within its thickness plus
    // `tolerance` (the position along the wall is not tested).
    static bool IsEdgeAlongWall(const osg::LineSegment& segment, const CWall* wall,
                                float tolerance);
    // The picture of `materialId`, or the download picture while it is missing (then the
    // picture is requested for `strip` and `downloading` set). Id 0: null, flag unchanged.
    static osg::ref_ptr<osg::Image> LoadStripImage(CStripItem* strip, int materialId,
                                                   bool& downloading);
    // Rebuilds the kind on every qualifying face of the bordering walls (the map made
    // anew) with the part as the kind's record. The waist line then cuts the bordering
    // walls at its height once its picture is there.
    void CreateBottomLineStrips(const ObjPartInfo& part);
    void CreateMiddleLineStrips(const ObjPartInfo& part);
    void CreateTopLineStrips(const ObjPartInfo& part);

    osg::Vec3f seedPoint{0.0f, 0.0f, 0.0f};
    BorderingWalls borderingWalls;

protected:
    ~CFloor() override = default;

private:
    // Record index of a face: 0 floor, 1 ceiling, -1 neither.
    int RecordIndex(const CFloorSurface* face) const;
    // Whether the segment's nearest hit in `group` (null: all design objects) is this room.
    bool NearestHitIsThis(const osg::Vec3d& from, const osg::Vec3d& to,
                          const osg::Node* group = nullptr) const;
    // Part index 2, 3, 4: the kind's removal and creation.
    void RemoveStripsOfPart(int partIndex);
    void CreateStrips(int partIndex, const ObjPartInfo& part);
    // Splits the room's side of each bordering wall where a corner of the room lies on the
    // wall away from its ends (another wall meets it there), so that the room's stretch of
    // a face that runs on past the room is a face of its own.
    void SplitWallsAtCorners();
    void SetStripTexture(int partIndex, int materialId);

    osg::ref_ptr<CFloorSurface> floorSurface;
    osg::ref_ptr<CFloorSurface> roofSurface;
    // The outline the faces were built from (z 0), which the record writes back; null
    // until the faces are built.
    osg::ref_ptr<osg::Vec3Array> outlineCorners;
};

} // namespace RENDERENGINE
