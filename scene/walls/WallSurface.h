#pragma once
// One face of a wall: a four-cornered polygon in the wall's own frame (x along the wall,
// y across it, z up, origin at the wall's centre at half its height).
//
// Render thread only. The wall (a CWall geode) owns its faces as drawables; an opening
// face also keeps its four border faces alive through its border list, so a border that
// was taken out of the wall (a corner balcony) can still be written into the wall's
// name string.
//
// Kinds: 0 a plain piece of a long side (priced, one record part); 1 an auxiliary face
// (top, ends, opening borders; its look travels in the wall name string); 2 an opening,
// the hole of a door or window in a long side: it keeps its vertices (for bounds and
// extents) but draws nothing, and lists its four border faces.
#include <vector>

#include <osg/Vec3f>

#include "scene/objects/Surface.h"

namespace RENDERENGINE {

class CWallSurface : public CSurface {
public:
    // Kind 1, stored centre zero, no borders.
    CWallSurface();

    // Kind 1, centre zero, borders forgotten; the geometry stays.
    void ClearFaceData();
    // Reset, then SetQuad.
    void CreateQuad(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                    const osg::Vec3f& p3, int kind, const osg::Vec4& color);
    // The four corners in this order become the polygon; an opening (kind 2) keeps them
    // but draws nothing. Takes `color` as plain colour and names the face after its kind
    // ("0", "1", "2"). The caller sets the normal.
    void SetQuad(const osg::Vec3f& p0, const osg::Vec3f& p1, const osg::Vec3f& p2,
                 const osg::Vec3f& p3, int kind, const osg::Vec4& color);
    // Textures the face with the catalogue picture of `materialId` from the model cache;
    // while the picture is missing shows the download placeholder and requests the
    // picture for this face. Id 0 makes the face plain white. `rotationCode` turns the
    // pattern by code x 45 degrees; 0 straightens it; a negative code keeps the current
    // turn (a downloaded picture arriving). An unreadable picture writes "读入位图错误！"
    // and keeps the previous look.
    void SetTexture(int materialId, int rotationCode);
    // Plain colour from a packed 0x00BBGGRR; drops the texture.
    void SetColor(int packedColor);
    // A picture this face still waits for must not replace a look chosen since: the new
    // texture or colour ends the wait first (SetTexture and SetColor do this).
    void StopWaitingForDownload();
    using CSurface::SetColor;
    // Area in the wall's x-z plane in square metres; false (and 0) for 1 square unit
    // or less (end faces, tops, borders).
    bool GetAreaInSquareMeters(float& area) const;
    // The face's outward side from its first vertex: (0, 1, 0) above the middle plane,
    // (0, -1, 0) otherwise, whatever its stored normal.
    osg::Vec3f GetNormal() const override;

    // Recomputes the unit-0 texture coordinates: the face's vertices projected in its own
    // plane, measured from the minimum corner of the wall's bounding box, one picture
    // covering 0.2 scene units per pixel and repeating. Faces without a textured
    // picture become plain white; faces outside a wall get (0, 0).
    void ProjectTextureCoords();

    int kind = 1;
    osg::Vec3f storedCentre{0.0f, 0.0f, 0.0f};
    // An opening's borders: top, bottom, smaller x, larger x. Empty for other faces.
    std::vector<osg::ref_ptr<CWallSurface>> borders;

    // Vertex extent of the face (GeometryMath::GetArrayMinMax); both zero for no vertices.
    void GetExtents(osg::Vec3f& min, osg::Vec3f& max) const;
    // Every vertex counts for the bounds, also those of an opening, which draws none.
    osg::BoundingBox computeBoundingBox() const override;
    // The first vertex, zero for none.
    osg::Vec3f FirstVertex() const;

protected:
    ~CWallSurface() override = default;
};

} // namespace RENDERENGINE
