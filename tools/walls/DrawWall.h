#pragma once
// The wall-drawing tool: the user draws the walls of a flat in the plan view, click by
// click. The first left press fixes a start point; every further press builds a wall
// from the start point to the pressed point, splits the walls it crosses, fits its ends
// to the walls it meets and becomes one undo record; the pressed point is the next start
// point. Between presses a rubber band with a length label previews the next wall, the
// pointer snaps to wall ends, wall middle lines and axis directions, and dashed guides
// show the distances to the surrounding walls. Enter and Esc return to the selection
// tool.
//
// Render thread only: the view's event traversal calls handle, the shell's command
// records call Reset/Execute/Cancel, the in-view length box calls AddWallWithLength. Made
// and kept by DesignOperationManager (osg::ref_ptr); Instance() while it lives. The
// overlay geode hangs under the scene graph's tool-drawing group for the tool's life;
// the walls it makes belong to the wall group. Registered middle lines and the walls of
// the registry are borrowed.
//
// World frame, scene units (one unit is 20 mm), z up. The tool draws on the horizontal
// plane z = g_wallDrawingPlaneZ (g_wallHeight + 0.5, refreshed at every left press); new
// walls take g_wallThickness and g_wallHeight at the moment they are made.
//
// The joining steps (CutCrossingWalls, OptimizeWall, ResizeWallLength and what they use)
// live in DrawWallJoints.cpp, the snapping and guides in DrawWallSnapping.cpp.
#include <vector>

#include <osg/Geode>
#include <osg/LineSegment>
#include <osg/MatrixTransform>
#include <osg/Vec3f>
#include <osg/Vec4>
#include <osg/ref_ptr>
#include <osgText/Text>

#include "platform/Singleton.h"
#include "scene/objects/AuxDrawable.h"
#include "scene/records/ObjInfo.h"
#include "scene/walls/WallLineRegistry.h"
#include "tools/framework/DesignOperation.h"

namespace RENDERENGINE {
class CWall;
}

namespace DWELLIX {

// The magenta of the crossing markers (1, 0, 1, 1); the room tool uses it too.
osg::Vec4 GetMagentaColor();

class CDrawWall : public DesignOperation, public Platform::Singleton<CDrawWall> {
public:
    using Platform::Singleton<CDrawWall>::Instance;

    // Idle, auto-align on; the overlay is added to the scene graph's tool-drawing group
    // when the graph exists. The first construction makes the wall-contour manager.
    CDrawWall();

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using DesignOperation::handle;

    // Clears the drawing state and hides the in-view confirm bar.
    void Reset() override;
    // Ends the current chain of walls; the tool stays current.
    void Execute() override;
    // Reset, the arrow cursor, back to the selection tool.
    void Cancel() override;

    // Idle: no start point, no snap, no crossing markers, no rubber band or guides.
    void ClearDrawingState();
    bool IsAutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool on) { m_autoAlign = on; }

    // The in-view wall-length box: a wall of `millimetres` from the start point towards
    // the rubber band's end, recorded for undo; drawing goes on from its end. Nothing
    // when the rubber band gives no direction or the length gives no wall.
    void AddWallWithLength(float millimetres);

    // Creates one wall (CreateWall), splits the walls it crosses, registers its middle
    // line and fits its ends to the walls it meets.
    RENDERENGINE::CWall* AddWall(const osg::Vec3f& start, const osg::Vec3f& end, float thickness,
                                 float height);
    // Builds the wall and its transform and adds them to the wall group.
    RENDERENGINE::CWall* CreateWall(const osg::Vec3f& start, const osg::Vec3f& end, float thickness,
                                    float height);
    // The matrix of a wall from `start` to `end`: at their middle with z = height / 2,
    // turned about z by GetDirectionAngle.
    static void PlaceWallTransform(const osg::Vec3f& start, const osg::Vec3f& end, float height,
                                   osg::MatrixTransform* transform);
    // Degrees in [-180, 180] from the x axis to a -> b (directions within about 2.56
    // degrees of -x give exactly 180).
    static float GetDirectionAngle(const osg::Vec3f& a, const osg::Vec3f& b);

    // --- Snapping and guides (DrawWallSnapping.cpp) ---
    // Snaps a pointer point on the drawing plane and stores the snap kind (0 nothing, 1 a
    // wall end, 2 a point on a wall's middle line, 3 an axis or diagonal direction); shows
    // the snap marker at the snapped point, or hides it.
    void SnapPoint(osg::Vec3f& p);
    // The first registered end within `tolerance` of p (x-y), starts before ends.
    bool FindNearWallEnd(const osg::Vec3f& p, float tolerance, osg::Vec3f& end) const;
    // The first registered middle line within `tolerance` of p whose length is not
    // smaller than either distance from p to its ends; null for none.
    osg::LineSegment* FindNearWallLine(const osg::Vec3f& p, float tolerance) const;
    // While drawing: 1 p - start along x, 2 along y, 3 along 45 degrees, 4 along 135
    // degrees (either sense, within `degrees`); 0 none or idle.
    int DetectAxisDirection(const osg::Vec3f& p, float degrees) const;
    // |cos| of the angle between u and v above cos(degrees); a zero vector never is.
    static bool IsNearlyParallel(const osg::Vec3f& u, const osg::Vec3f& v, float degrees);
    // Makes the wall from s to e exactly horizontal or vertical when both ends touch
    // walls, exactly one wall touches s and one coordinate deviates by at most 2T. With
    // `apply` the wall at s is resized to meet the new line; otherwise only s changes.
    void AlignStartPoint(osg::Vec3f& s, const osg::Vec3f& e, bool apply);
    void ShowSnapMarker(const osg::Vec3f& p);
    void HideSnapMarker();
    // The dashed guides for p: to the walls around a free point, to the ends of the
    // middle line under p, none inside a wall's thickness.
    void ShowGuides(const osg::Vec3f& p);
    // Where p lies among the registered middle lines, the first line that decides in
    // registry order: 1 on it (within 0.1), 2 inside its wall's thickness band, 0 free
    // (line null).
    int FindWallUnderPoint(const osg::Vec3f& p, const osg::LineSegment*& line) const;
    void ShowGuide(int line, const osg::Vec3f& a, const osg::Vec3f& b, float length);
    void HideGuide(int line);
    void HideGuides();

    // --- Joining and resizing (DrawWallJoints.cpp) ---
    // Splits the faces where `wall` (not registered yet) crosses or touches registered
    // walls; records every registered wall it changes.
    void CutCrossingWalls(RENDERENGINE::CWall* wall);
    // Fits both ends of a registered wall to the walls that end at the same points:
    // corners lengthen the outer faces, straight runs and T or cross joints restore them.
    void OptimizeWall(RENDERENGINE::CWall* wall);
    // One end of `wall`: nothing for no wall, a corner or straight run for one, restored
    // lengthened ends for more.
    void FitJoint(RENDERENGINE::CWall* wall, const RENDERENGINE::WallLineMap& walls,
                  const osg::Vec3f& point);
    // Restores the lengthened faces of `wall` at its end near `point` (within 1.0).
    void RecoverJoint(RENDERENGINE::CWall* wall, const osg::Vec3f& point);
    // Lengthens the outer long faces of two walls meeting at a corner at `joint` so that
    // they meet at the outer corner. False, with a diagnostic line, when the inner sides
    // or the inner corner cannot be found.
    bool LengthenOutterSurface(RENDERENGINE::CWall* a, RENDERENGINE::CWall* b,
                               const osg::Vec3f& joint);
    // Moves the end of `wall` (start for 0, end for 1) to where the line through s and e
    // crosses its middle line; nothing when the lines are parallel.
    void ResizeWallLength(RENDERENGINE::CWall* wall, const osg::Vec3f& s, const osg::Vec3f& e,
                          int whichEnd);
    static bool AreWallsParallel(RENDERENGINE::CWall* a, RENDERENGINE::CWall* b);

    // --- State, read by tests and the shell ---
    int GetClickState() const { return m_clickState; }
    int GetSnapKind() const { return m_snapKind; }
    const osg::Vec3f& GetStartPoint() const { return m_start; }
    const osg::Vec3f& GetEndPoint() const { return m_end; }
    const osg::Vec3f& GetHoverPoint() const { return m_hover; }
    const std::vector<osg::Vec3f>& GetCrossingPoints() const { return m_crossingPoints; }
    osg::Geode* GetOverlay() const { return m_overlay.get(); }

    // Overlay drawables by index.
    enum OverlayIndex {
        kRubberBand = 0,
        kSnapMarker = 1,
        kCrossingMarkers = 2,
        kLengthLabel = 3,
        kFirstGuideLine = 4,  // 4 to 7
        kFirstGuideLabel = 8, // 8 to 11; label i + 4 belongs to guide line i
        kWallOutline = 12,
        kOverlayCount = 13,
    };

protected:
    ~CDrawWall() override = default;

private:
    // The ray under the event's mouse position; false when the renderer gives none.
    bool PointerRay(const osgGA::GUIEventAdapter& ea, osg::LineSegment& ray) const;
    // Where the ray meets the drawing plane.
    static osg::Vec3f OnDrawingPlane(const osg::LineSegment& ray);
    bool HandleLeftPress(const osgGA::GUIEventAdapter& ea);
    void HandleMove(const osgGA::GUIEventAdapter& ea);
    // Pushes the undo record of the click that made `wall`.
    void RecordNewWall(RENDERENGINE::CWall* wall);
    void ClearRecords();
    // Drawables 0 and 12 and label 3 for a wall from s to e.
    void UpdateRubberBand(const osg::Vec3f& s, const osg::Vec3f& e);
    void HideRubberBand();
    // Keeps the labels from covering each other, the walls and the rooms' names on
    // screen: the length label, then each shown guide label in turn, slides along its own
    // line (the rubber band, the guide) to the place nearest the line's middle that is
    // clear of all of them, on one side of the line or else the other, and only failing
    // that, for a line along a wall, a little off it to either side; a guide label with
    // no clear place at its line is emptied (the line stays), the length label then
    // stays at the band's middle.
    void KeepLabelsApart();
    void RedrawCrossingMarkers();
    RENDERENGINE::CAuxDrawable* AuxAt(int index) const;
    osgText::Text* TextAt(int index) const;

    // Guides (DrawWallSnapping.cpp).
    void ShowAxisGuides(const osg::Vec3f& p);
    void ShowMiddleLineGuides(const osg::Vec3f& p, const osg::LineSegment& line);

    // Joints (DrawWallJoints.cpp).
    // Appends one modification step: `before`, the wall's record now, code 5.
    void RecordChange(const ObjInfo& before, RENDERENGINE::CWall* wall);
    void SplitAtCrossing(RENDERENGINE::CWall* wall, const osg::Vec3f& crossing,
                         const osg::Vec3f& otherStart, const osg::Vec3f& otherEnd, float shift);
    void LengthenSideAtJoint(RENDERENGINE::CWall* wall, const osg::Vec3f& innerDirection,
                             const osg::Vec3f& innerCorner, const osg::Vec3f& joint);
    static void LengthenWallEnd(RENDERENGINE::CWall* wall, float x, int whichEnd);
    static void ShortenWallEnd(RENDERENGINE::CWall* wall, float x, int whichEnd);

    osg::Vec3f m_start;
    osg::Vec3f m_end;
    osg::ref_ptr<osg::Geode> m_overlay;
    int m_clickState = 0;
    int m_snapKind = 0;
    osg::Vec3f m_hover;
    std::vector<osg::Vec3f> m_crossingPoints;
    bool m_autoAlign = true;
    // The inputs of the current click's undo record, filled by the joining steps.
    std::vector<ObjInfo> m_beforeRecords;
    std::vector<ObjInfo> m_afterRecords;
    std::vector<int> m_stepCodes;
};

// The selection tool's deletion of a wall. Before the wall goes: its world middle-line
// ends (untouched when it has none). After it is gone: the walls left at each of the two points are
// re-fitted (one wall gets its lengthened end restored, two walls form a new corner or straight
// run), each recorded into the lists passed in (code 5). Nothing without the wall tool.
void PrepareWallRemoval(RENDERENGINE::CWall* wall, osg::Vec3f& start, osg::Vec3f& end);
// The same, after the rooms on either side of the wall have lost their strips, each room
// recorded into the lists (code 5) ahead of the wall's own record, so the undo step that
// gives the wall back gives the strips back too.
void PrepareWallRemoval(RENDERENGINE::CWall* wall, osg::Vec3f& start, osg::Vec3f& end,
                        std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                        std::vector<int>& codes);
void RefitJointsAfterWallRemoval(const osg::Vec3f& start, const osg::Vec3f& end,
                                 std::vector<ObjInfo>& before, std::vector<ObjInfo>& after,
                                 std::vector<int>& codes);

} // namespace DWELLIX
