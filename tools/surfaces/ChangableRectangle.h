#pragma once
// The rectangle the surface-cutting tool lays on a wall face: a white face just in front
// of the face's plane, a green outline and eight orange handles on its edges and corners.
// It knows nothing of walls: the tool gives it two corners, asks for the handles and asks
// which handle lies under a picked point.
//
// Render thread only. A scene object so that picks report it like any other object, but
// never part of a design: it hangs under the cutting tool's own transform in the scene
// graph's tool-drawing group and is never saved, sent or priced. The tool holds it by
// osg::ref_ptr for the program's life.
//
// Coordinates are those of the parent transform (the wall's frame: x along the wall, y
// across it, z up); the rectangle lies in a plane y = constant.
//
// Drawables, in order: 0 face (quads), 1 outline (line loop), 2 to 9 the handles (quads).
// A handle's drawable index is its region number:
//   2 middle of the edge at the smallest x    3 middle of the edge at the largest x
//   4 middle of the bottom edge               5 middle of the top edge
//   6 corner (smallest x, top)                7 corner (largest x, bottom)
//   8 corner (smallest x, bottom)             9 corner (largest x, top)
#include <osg/Vec3f>

#include "scene/furniture/InDoorObject.h"

namespace RENDERENGINE {
class CAuxDrawable;
} // namespace RENDERENGINE

namespace DWELLIX {

class CChangableRectangle : public RENDERENGINE::CInDoorObject {
public:
    // The side of a handle's square; the cutting tool's minimum extent derives from it.
    static constexpr float kHandleSize = 2.0f;
    static constexpr int kFirstHandle = 2;
    static constexpr int kLastHandle = 9;

    // Empty: ten drawables without points.
    CChangableRectangle();

    // Face and outline for the rectangle spanned by two opposite corners, 0.1 in front of
    // their plane (away from the wall's middle plane). The handles are not touched.
    void SetCorners(const osg::Vec3f& a, const osg::Vec3f& b);
    // Empties the face, the outline and all handles.
    void Clear();
    // The eight handles around the face drawn now, 1.0 in front of it.
    void UpdateHandles();
    // The lowest region (2 to 9) whose handle holds the point in x and z; false, `region`
    // untouched, when none does.
    bool HitRegion(const osg::Vec3f& point, int& region) const;
    // Strictly inside the handle's square in x and z (y is not tested); a handle without
    // points holds nothing.
    bool IsPointInHandle(const osg::Vec3f& point, int region) const;
    // The handle of `region` becomes the square of kHandleSize around `centre`.
    void SetHandleQuad(int region, const osg::Vec3f& centre);
    // Empties handles 2 to 9.
    void ClearHandles();

    RENDERENGINE::CAuxDrawable* DrawableAt(int index) const;

protected:
    ~CChangableRectangle() override;
};

} // namespace DWELLIX
