#pragma once
// The mouldings of a room: a skirting at the foot of a wall face, a waist-line band at a
// set height and a top-line cove under the ceiling. Each strip runs along exactly one
// wall face but is a drawable of the room (CFloor), which makes, textures and removes its
// strips.
//
// Render thread only. The room holds its strips as drawables (osg::ref_ptr); a strip
// borrows the wall face it is built along only for the calls that take it.
//
// Life of a strip, in this order: constructor, GenerateDrawable (face), ModifyTexture
// (picture), TransformDrawable (face), then the room adds it. GenerateDrawable and
// ModifyTexture work in the owner wall's own frame (x along the wall, y across it with
// the middle line at y = 0, z up); TransformDrawable moves the vertices into scene
// coordinates and keeps the wall's matrix, through which the strip's length and outline
// are measured back in the wall's frame.
//
// The three classes are told apart by their class names ("CBottomLineItem",
// "CMiddleLineItem", "CTopLineItem"), which name the floor parts 2, 3 and 4.
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Matrixd>
#include <osg/Texture2D>

namespace RENDERENGINE {

class CWallSurface;

// Strip settings: one set for the whole program, scene units (one unit is 20 mm); they
// keep the last value set and every room built afterwards uses them. Render thread.
//
// Height of the waist line's lower edge above the bottom of the wall (the wall-settings
// box writes it as g_waistLineHeight); 50 at start.
extern float& MiddleLineHeight;
// Distance of the top line's upper edge below the top of the wall face (the wall-settings
// box writes it as g_plasterLineOffset); 1 at start.
extern float& TopLineHeight;
extern float BottomLineSize; // skirting height; 10 at start
extern float MiddleLineSize; // waist-line band height; 8 at start
extern float TopLineSize;    // top-line profile size; 2.5 at start
// The top line's profile angle. It has always been taken as radians (tan 45.0 = 1.6198,
// sin 45.0 = 0.8509), and every saved size and price depends on that.
constexpr float TopLineAngle = 45.0f;
constexpr float BottomLineDepth = 0.5f; // how far the skirting stands off the face

class CStripItem : public osg::Geometry {
public:
    // Empty state set; primitive 0 quads over no vertices; a repeating texture switched on
    // for unit 0; a white material (colour tracking off) for both sides; one normal
    // (0, 0, 1) for the whole strip.
    CStripItem();

    // Builds the strip's profile from the face's vertex bounds (wall frame).
    virtual void GenerateDrawable(CWallSurface* face) = 0;
    // Maps `picture` along the strip (still in the wall frame) and shows it; null logs the
    // class's picture error and changes nothing.
    virtual void ModifyTexture(osg::Image* picture) = 0;
    // Square metres by the class's rule; meaningful only before TransformDrawable (or for
    // walls along the x axis).
    virtual float GetArea() = 0;
    // Keeps the matrix of the transform above the face's wall and moves the normal and
    // every vertex through it into scene coordinates.
    virtual void TransformDrawable(CWallSurface* face) = 0;

    // The ceiling of the number of picture repeats along the strip; 0 until textured.
    int GetImageNum() const { return pictureCount; }
    // Extent along the wall (scene units): every vertex taken back into the wall's frame.
    float GetLength() const;
    // The matrix of the owner wall's transform when the strip was placed (identity before).
    const osg::Matrixd& GetTransform() const { return transform; }
    osg::Texture2D* GetTexture() const { return texture.get(); }

    const char* libraryName() const override { return "RENDERENGINE"; }

protected:
    ~CStripItem() override = default;

    // The shared tail of ModifyTexture: coordinates (0, -rv), (ru, -rv), (ru, 0), then
    // (0, 0) for every further vertex; the picture count; the picture on unit 0.
    void ApplyTexture(osg::Image* picture, float ru, float rv);
    // The shared body of TransformDrawable with the class's normal direction (wall frame).
    bool PlaceInScene(CWallSurface* face, const osg::Vec3f& direction);
    // The vertex array as made by GenerateDrawable; null before.
    osg::Vec3Array* Vertices() const;
    // Sets the profile as the vertex array with one quads primitive over it.
    void SetProfile(osg::Vec3Array* vertices);

    osg::Matrixd transform;
    osg::ref_ptr<osg::Texture2D> texture;
    int pictureCount = 0;
};

// Skirting: an upright front BottomLineDepth off the face and a flat top back to it.
class CBottomLineItem : public CStripItem {
public:
    CBottomLineItem() = default;
    const char* className() const override { return "CBottomLineItem"; }

    void GenerateDrawable(CWallSurface* face) override;
    void ModifyTexture(osg::Image* picture) override;
    float GetArea() override;
    void TransformDrawable(CWallSurface* face) override;

protected:
    ~CBottomLineItem() override = default;
};

// Waist line: a flat band 0.1 in front of the face, MiddleLineHeight above the wall's foot.
class CMiddleLineItem : public CStripItem {
public:
    // height := MiddleLineHeight.
    CMiddleLineItem();
    const char* className() const override { return "CMiddleLineItem"; }

    void GenerateDrawable(CWallSurface* face) override;
    void ModifyTexture(osg::Image* picture) override;
    float GetArea() override;
    void TransformDrawable(CWallSurface* face) override;

    float height;

protected:
    ~CMiddleLineItem() override = default;
};

// Top line: a slope from the face up and out, and a flat top back to the wall,
// TopLineHeight below the top of the face.
class CTopLineItem : public CStripItem {
public:
    // height := TopLineHeight.
    CTopLineItem();
    const char* className() const override { return "CTopLineItem"; }

    void GenerateDrawable(CWallSurface* face) override;
    void ModifyTexture(osg::Image* picture) override;
    float GetArea() override;
    void TransformDrawable(CWallSurface* face) override;

    float height;

protected:
    ~CTopLineItem() override = default;
};

} // namespace RENDERENGINE
