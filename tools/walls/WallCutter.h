#pragma once
// Splits the plain faces of a wall's long sides along vertical and horizontal lines,
// removes the faces between a point and one end of the wall, carves a rectangle out of the
// faces and turns a rectangle into an opening through the wall. Used by the wall joints,
// the surface-cutting tool, the waist-line strips and the selection tool (doors, windows,
// corner balconies).
//
// Render thread only: every call edits a live wall. Stateless; the wall is borrowed. A
// split face is replaced by new faces made with CWall::CreateWallSurface that carry a copy
// of its material record, then removed with CWall::RemoveWallSurface; a failure part-way
// leaves the faces already split as they are.
//
// Points are wall-local (the wall's frame: x along it, y across it with the long faces at
// y = +-T/2, z up, origin at the middle of the wall at half height) or world points. A
// face's extent is the minimum and maximum of its vertices; its side is the sign of its y.
// A value lies strictly inside an extent when it lies strictly between its ends.
//
// Side mode: 0 splits only faces on the point's side, 1 faces on both sides. Cut mode: 0
// splits every face whose extent strictly contains the point in one coordinate (x for
// vertical cuts, z for horizontal ones), at the face's own middle in the other; 2 only
// faces that strictly contain the point in x and z, at the point.
//
// The world-point calls take the point into the wall's frame through the wall's world
// matrix up to `wallGroup` (null: the scene graph's wall group).
#include <utility>
#include <vector>

#include <osg/Node>
#include <osg/Vec3f>

namespace RENDERENGINE {
class CWall;
class CWallSurface;
} // namespace RENDERENGINE

class CWallCutter {
public:
    CWallCutter() = delete;

    // The faces chosen for a split, each with its split point, in the wall's face-map
    // order (registration order), so a cut splits the same faces in the same order on
    // every run. The faces are borrowed from the wall.
    using SplitMap = std::vector<std::pair<RENDERENGINE::CWallSurface*, osg::Vec3f>>;

    // Both positive or both negative.
    static bool IsSameSide(float pointY, float faceMinY);

    // Empties `out`, then enters the plain faces a vertical (horizontal) cut at `p` splits,
    // with their split points. Another cut mode writes
    // "CWallCutter::VerticalCutWallByLocalPoint()出现异常！" (resp. Horizontal...) once per
    // plain face and enters nothing.
    static void VerticalCutWallByLocalPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& p,
                                            int cutMode, int sideMode, SplitMap& out);
    static void HorizontalCutWallByLocalPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& p,
                                              int cutMode, int sideMode, SplitMap& out);

    // Replaces a plain face by a left and a right face at point.x (an upper and a lower
    // face at point.z). False, nothing changed, for a face that is not plain, not in a
    // wall, or whose x and z extents do not strictly contain the point.
    static bool SplitSurfaceVertically(RENDERENGINE::CWallSurface* face, const osg::Vec3f& point);
    static bool SplitSurfaceHorizontally(RENDERENGINE::CWallSurface* face, const osg::Vec3f& point);

    // Selects as above and splits in map order; false at the first split that fails.
    // Nothing to split is success.
    static bool CutWallVertically(RENDERENGINE::CWall* wall, const osg::Vec3f& p, int cutMode,
                                  int sideMode);
    static bool CutWallHorizontally(RENDERENGINE::CWall* wall, const osg::Vec3f& p, int cutMode,
                                    int sideMode);
    // The same at a world point; the horizontal cut always splits both sides.
    static bool VerticalCutWallByWorldPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& worldP,
                                            int cutMode, int sideMode,
                                            osg::Node* wallGroup = nullptr);
    static bool HorizontalCutWallByWorldPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& worldP,
                                              int cutMode, osg::Node* wallGroup = nullptr);

    // Removes the faces between p.x and the wall's +x end (type 3) or -x end (type 4),
    // from p.z over `height` (upwards when positive), with their openings' borders. Another
    // type writes "CWallCutter::CutOffWallByLocalPoint()不处理 <type> 类型的切分！" and
    // answers false with the wall unchanged.
    static bool CutOffWallByLocalPoint(RENDERENGINE::CWall* wall, const osg::Vec3f& p, float height,
                                       int type);

    // Splits the faces along the rectangle with the opposite corners A and B (world
    // points) on the side of A (side mode 0) or both sides (1), so that every piece the
    // rectangle covers is cut at both of its heights, and colours the faces inside grey.
    static void CutRectangleOnFaces(RENDERENGINE::CWall* wall, const osg::Vec3f& worldA,
                                    const osg::Vec3f& worldB, int sideMode,
                                    osg::Node* wallGroup = nullptr);
    // Cuts a rectangular opening through the wall: one opening face on each side, each with
    // four reveals reaching the middle plane. False, with the wall unchanged, when a corner
    // lies outside either side's extent in x or z; false too, the split faces kept, when
    // fewer than two faces lie inside the rectangle after the split.
    static bool CutRectangleByWorldPoints(RENDERENGINE::CWall* wall, const osg::Vec3f& worldA,
                                          const osg::Vec3f& worldB, osg::Node* wallGroup = nullptr);

    // Empties `out`, then collects in face-map order the plain and opening faces inside
    // the box of a and b grown by `margin` in x and z: box mode 0 those whose x and z
    // extents lie strictly inside, box mode 1 those whose x extent does.
    static void CollectSurfacesInBox(RENDERENGINE::CWall* wall, const osg::Vec3f& a,
                                     const osg::Vec3f& b,
                                     std::vector<RENDERENGINE::CWallSurface*>& out, float margin,
                                     int boxMode);

private:
    static void CollectEdgeCutPoints(RENDERENGINE::CWall* wall, const osg::Vec3f& a,
                                     const osg::Vec3f& b, std::vector<osg::Vec3f>& out);
    static void BuildOpening(const std::vector<RENDERENGINE::CWallSurface*>& faces);
    static void RebuildSurfaceAsOpening(RENDERENGINE::CWallSurface* face, const osg::Vec3f& min,
                                        const osg::Vec3f& max, float y);
};
