#pragma once
// One straight wall of a design: a box of a length, thickness and height whose every
// face is a CWallSurface with its own colour or texture. Its long sides can be split
// into pieces around openings and lengthened at corners; its name string carries the
// plain name, the cut list and the looks of the auxiliary faces.
//
// Render thread only: walls are built, changed and removed inside the viewer's frame.
// A wall sits alone under its own osg::MatrixTransform in the scene graph's wall group,
// which owns it (osg::ref_ptr); the wall owns its faces as drawables.
//
// Wall frame: x along the middle line, y across it (the positive side at y > 0), z up,
// origin at the wall's centre at half its height. A wall built from two points spans x
// from -L/2 to L/2, y from -T/2 to T/2 and z from -H/2 to H/2.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include <osg/LineSegment>
#include <osg/Vec2f>
#include <osg/Vec3f>

#include "scene/records/ObjInfo.h"
#include "scene/objects/SceneObject.h"
#include "scene/walls/WallSurface.h"

namespace RENDERENGINE {

// The faces a wall shows, each with its material record. Kept in the order the faces
// were registered (the first registered comes first), so everything that walks the map
// (the width walk, the faces nearest to a point, the faces a cutter collects) gives the
// same answer on every run. Holds no reference: the wall's drawable list owns the faces.
class CWallFaceMap {
public:
    struct Entry {
        CWallSurface* face;
        CSceneObjectPart part;
    };
    using Entries = std::list<Entry>;

    // Appends `face` with an all-zero record; false when it is already there.
    bool Insert(CWallSurface* face);
    // The face's record, null when the face is not in the map. Stays valid until the
    // face is erased.
    CSceneObjectPart* Find(const CWallSurface* face);
    const CSceneObjectPart* Find(const CWallSurface* face) const;
    bool Contains(const CWallSurface* face) const { return Find(face) != nullptr; }
    void Erase(const CWallSurface* face);
    void Clear() { m_entries.clear(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    Entries::iterator begin() { return m_entries.begin(); }
    Entries::iterator end() { return m_entries.end(); }
    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

private:
    Entries m_entries;
};

class CWall : public CSceneObject {
public:
    // An empty wall (kind 13, thickness g_wallThickness). With a record: built from it
    // (SetWallByObjInfo), its middle line registered at the record's placement, and the
    // outline, dimension lines and labels made.
    explicit CWall(const ObjInfo* info = nullptr);

    // Back to an empty wall: fixed faces cleared, thickness g_wallThickness, no middle
    // line, no joints, no cuts, no faces, no drawables.
    void Clear();
    // Takes the wall out of the middle-line registry and its transform out of the scene
    // graph's wall group.
    void RemoveFromScene();

    // --- Building ---
    // Two whole white sides of the distance between the points and the given height,
    // then the top and end faces. The caller places the transform.
    void BuildWallGeometry(const osg::Vec3f& start, const osg::Vec3f& end, float thickness,
                           float height);
    // A face of `size` (length, height) centred at `centre` on the side plane y = centre.y:
    // an opening with its four borders when the part's material id is -1, else a plain
    // face with the part's look. Added to the drawables and the face map.
    CWallSurface* CreateWallSurface(const osg::Vec3f& centre, const osg::Vec2f& size,
                                    const ObjPartInfo* part);
    // Rebuilds the wall from a record (name string, kind, faces and looks); the
    // placement is the caller's. Null does nothing.
    void SetWallByObjInfo(const ObjInfo* info);
    CWallSurface* SetWallSurfaceByObjPartInfo(const ObjInfo* info, std::size_t index);
    // Refits the top and end faces to the current extents of the two sides.
    void UpdateTopAndEndSurfaces();

    // --- Record ---
    bool GetObjInfo(ObjInfo& info) const override;
    int GetType() const override { return 2; }
    // Copies the material fields of `part` into `out` (centre and size untouched).
    static void MoveDataToObjPartInfo(const CSceneObjectPart* part, ObjPartInfo& out);

    // --- Faces and looks ---
    bool RegisterSurface(CWallSurface* face);
    CSceneObjectPart* GetSurfacePart(const CWallSurface* face);
    const CSceneObjectPart* GetSurfacePart(const CWallSurface* face) const;
    // Removes a plain or opening face with its borders; auxiliary faces stay.
    void RemoveWallSurface(CWallSurface* face);
    // Removes every face of the map from the drawables and empties the map.
    void RemoveAllSurfaces();
    void ModifySurface(CWallSurface* face, const ObjPartInfo* part);
    virtual void ModifySurfaceTexture(CWallSurface* face, const ObjPartInfo* part);
    void ModifySurfaceColor(CWallSurface* face, const ObjPartInfo* part);
    // Takes the texture or colour off the face and zeroes its material record.
    void RemoveFurniture(CWallSurface* face);
    void ReapplySurfaceLooks();
    bool IsTopOrEndSurface(const CWallSurface* face) const;
    // The plain faces that make up, together with `face`, the one face the user sees: the
    // pieces of its side that the cuts of openings (doors, windows, holes) left around
    // them, which meet `face` directly or through each other along a line an opening's
    // edge runs on. Pieces split off by other cuts (another wall's joint, a waist line,
    // a split rectangle) stay faces of their own. `face` comes first, then the others
    // in face-map order; only `face` for a face that is not plain.
    void GetPiecesOfFace(CWallSurface* face, std::vector<CWallSurface*>& out) const;

    // --- Geometry ---
    float GetWallWidth() const { return thickness; }
    void GetPositiveSideExtents(osg::Vec3f& min, osg::Vec3f& max) const;
    void GetNegativeSideExtents(osg::Vec3f& min, osg::Vec3f& max) const;
    // The stretch of the middle line where both sides exist, at the top of the wall.
    void LocalMiddleLine(osg::LineSegment& out) const;
    // The middle line in world space, placed by the record or (null) by the parent
    // transform; stored in the wall and returned. Null when the wall has no transform.
    osg::LineSegment* WorldMiddleLinePtr(const ObjInfo* info = nullptr);
    void UpdateJointFlags();
    void UpdateWallWidth();
    // The room whose floor lies under the wall-frame point (0, offset, 0).
    bool GetFloorAtLocalOffset(float offset, CSceneObject*& room) const;
    void GetSurfaceEndExtension(const CWallSurface* face, int& atStart, int& atEnd) const;

    // --- Labels and price ---
    void UpdateLabels() override;
    float GetSurfacePrice(const CWallSurface* face) const;
    float GetTotalPrice() const;

    // --- Scene-graph overrides: faces leaving the wall stop waiting for downloads ---
    bool removeDrawables(unsigned int first, unsigned int count = 1) override;
    bool removeDrawable(osg::Drawable* drawable) override;

    // --- Cuts, openings, joints, reset and name string ---
    void PushBackLocalCutPointXFromWorldCutPoint(const osg::Vec3f& worldPoint);
    void GetLocalCutPoints(std::vector<osg::Vec3f>& out);
    void RemoveAuxSurfaceNearWorldPoint(const osg::Vec3f& worldPoint);
    void FindSurfacesNearestToLocalX(const osg::Vec3f& point, std::vector<CWallSurface*>& out);
    void LengthenSideSurfaces(int sideSign, const osg::Vec3f& point);
    void LengthenSurface(const std::vector<CWallSurface*>& faces, float x);
    void RecoverLengthenedSurfaceAtLocalPoint(const osg::Vec3f& point);
    void RecoverLengthenedSurface(const std::vector<CWallSurface*>& faces, float x);
    void RestoreWholeSurfaces();
    void GetCutString(std::string& out) const;
    void GetFixedSurfacesPartString(std::string& out) const;
    void GetHoleBorderPartString(const CWallSurface* opening, std::string& out) const;
    // Splits a name string into the plain name (out) and the cut list; false (with a
    // diagnostic line, nothing changed) when it has no "#". A list of more than kMaxCuts
    // cuts gives the first kMaxCuts.
    bool ParseNameString(std::string text, std::string& plainName);
    // The most cuts a wall may have. Cuts lie at least a unit apart, and a wall of the
    // program has a few; a record with more is outside input that would only cost time.
    static constexpr std::size_t kMaxCuts = 1024;
    // Reads the cut list of a name string (the text after its first "#", each cut up to
    // its "@") into `cuts`, in one pass. False, after kMaxCuts cuts, when it holds more.
    static bool ReadCutList(std::string_view list, std::vector<float>& cuts);
    void ParseSurfacePartString(CWallSurface* face, const std::string& entry);
    void ReadFixedSurfaceParts(const ObjInfo& info);
    void ReadHoleBorderParts(const std::vector<CWallSurface*>& openings, const ObjInfo& info);

    // --- Fields ---
    CWallFaceMap faceMap;
    osg::ref_ptr<CWallSurface> topSurface;
    osg::ref_ptr<CWallSurface> startSurface;  // the end at the smallest x
    osg::ref_ptr<CWallSurface> finishSurface; // the end at the largest x
    float thickness;
    osg::ref_ptr<osg::LineSegment> worldMiddleLine;
    int startJoint = 0; // a side reaches past the middle line's start (lengthened)
    int endJoint = 0;
    std::vector<float> cutList; // x of vertical cuts, wall frame

protected:
    ~CWall() override;

private:
    // One name-string entry for an auxiliary face.
    std::string SurfaceEntry(const CWallSurface* face, bool topFace) const;
    // `face`'s record and its vertices moved to span [from, to] along x on its own side.
    void SetFaceSpan(CWallSurface* face, float xA, float xB);
};

} // namespace RENDERENGINE
