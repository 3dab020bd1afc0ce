#pragma once
// The drawable every flat face of the scene is made of: wall sides, tops, ends and
// opening borders, floors and ceilings, the faces of the download placeholder box.
//
// Render thread only: faces are made, changed and drawn inside the viewer's frame. Faces
// are reference counted; the scene object that shows a face holds it as a drawable.
//
// Every face carries one fixed set of render state (material colour, one texture on unit 0
// with its texture matrix, face culling, a light map on unit 1), so owners only switch
// between plain colour and texture and move vertices. Owners call Reset on a new face
// before any other set-up call.
//
// The render state is a value, the face's look: faces that look alike share one state set
// (and one texture object per picture, one material per colour), while each face stays a
// drawable of its own. A setter never edits the state set a face shows, which other faces
// may show too: it puts the state set of the new look in its place. The state set, its
// material and its texture are therefore read only for everyone else; looks no face shows
// any more are freed with their last face.
#include <osg/Array>
#include <osg/Geometry>
#include <osg/Vec3f>
#include <osg/Material>
#include <osg/Texture2D>
#include <osg/Vec4>

namespace RENDERENGINE {

class CSurface : public osg::Geometry {
public:
    // Data variance dynamic; the texture coordinates are made by the first SetVertices.
    CSurface();

    // Back to the initial look: no vertices, an empty GL_LINES primitive, one overall
    // normal (0, 0, 1), both sides drawn, a white material (off), an imageless repeating
    // texture on unit 0 (off, protected), one (0, 0) texture coordinate and an identity
    // texture matrix (off), no light map and no unit-1 coordinates. Everything the face
    // had before is dropped.
    void Reset();
    // Copies `source` into the face's own vertex array and draws it as one primitive of
    // `mode` (GL_POLYGON for wall and room faces). The first call after construction
    // also makes one (0, 0) texture coordinate per vertex; later calls keep the
    // coordinates but pad them with (0, 0) so there is never fewer than vertices.
    // A null source does nothing.
    void SetVertices(const osg::Vec3Array* source, GLenum mode);
    // One normal for the whole face.
    void SetNormal(const osg::Vec3f& normal);
    // Culls the faces of `face` (GL_FRONT, GL_BACK) instead of drawing both sides.
    void SetCullFaceMode(GLenum face);
    // Plain colour: the texture goes, the material takes the colour and is switched on.
    void SetColor(const osg::Vec4& color);
    // Drops the texture's picture and switches texturing off; nothing without a texture.
    void ClearTexture();
    // Shows `image` as texture over a white material; a null image changes nothing. Every
    // face showing one image shares its texture object.
    void SetImage(osg::Image* image);
    // Copies `coords` into the unit-0 coordinates; a null array does nothing.
    void SetTexCoords(const osg::Vec2Array* coords);
    // Sets the unit-0 texture matrix and switches it on.
    void SetTexMatrix(const osg::Matrix& matrix);
    // The emission of the material (black after Reset); kept through colour changes.
    void SetEmission(const osg::Vec4& emission);
    // Linear minification and magnification for the unit-0 texture from now on, whatever
    // picture it shows, until the next Reset.
    void SetLinearFiltering();
    // The face's light map: `texture` on unit 1, switched on, its picture added to the
    // face's colour; `lighting` also switches lighting on in the face's state. Every face
    // has a texture of its own, which its owner (the light-map manager) keeps and gives
    // new pictures; the unit-1 coordinates are the owner's too. Kept through the other
    // setters until the next Reset. A null texture changes nothing.
    void SetLightMap(osg::Texture2D* texture, bool lighting);
    // Switches unit 1 on or off; the texture, its coordinates and its combiner stay.
    // Nothing without a light map.
    void SetLightMapOn(bool on);
    // Mixes the face with what was drawn behind it before: shown colour = face x (1 -
    // alpha) + behind x alpha, through a blend colour (1, 1, 1, alpha) and the blend
    // function (1 - constant alpha, constant alpha). Both stand in the face's state from
    // now on, switched on when `on` is true and the face shows a picture, else off (a
    // plain colour is never mixed). Kept through the other setters until the next Reset.
    void SetBlend(float alpha, bool on);
    // The unit-1 texture, null without a light map; whether it is switched on.
    osg::Texture2D* GetLightMap() const;
    bool IsLightMapOn() const;

    // The first normal of the face.
    virtual osg::Vec3f GetNormal() const;
    // The face's area after projecting its vertices onto a plane: 0 (x, y), 1 (y, z),
    // 2 (x, z). 0 for no vertices, an area of 0.1 or less, and any other plane (which
    // writes "CSurface::GetArea()出现异常！").
    float GetArea(int plane) const;
    // Runs the polygon tessellator over the face, so a concave outline drawn as one
    // polygon shows correctly.
    void Tessellate();

    // The unit-0 texture and its picture, null when the face has none (tests, pickers).
    // Shared with the faces of the same look: read only.
    osg::Texture2D* GetTexture() const;
    const osg::Material* GetMaterial() const;

protected:
    ~CSurface() override = default;

    bool texCoordsPending = true;
};

// A packed colour 0x00BBGGRR as RGBA (alpha 1); the top byte is ignored.
osg::Vec4 IntToColor(int packed);

} // namespace RENDERENGINE
