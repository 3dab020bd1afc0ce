#pragma once
// A coloured line or point geometry for rubber bands, outlines, dimension lines, grid
// lines and handles.
//
// Render thread only (it is edited while the frame runs; data variance DYNAMIC).
// Reference counted: held by the geode it is added to, or by an osg::ref_ptr of its
// maker.
#include <osg/Array>
#include <osg/Geometry>
#include <osg/Vec3>
#include <osg/Vec4>

namespace RENDERENGINE {

class CAuxDrawable : public osg::Geometry {
public:
    // `mode` 0..9 (GL_POINTS .. GL_POLYGON); the points are copied in order, none
    // starts with an empty vertex array. Primitive set 0 draws all vertices with the
    // mode; one normal (0, 0, 1); a red material (ambient, diffuse, emission) and line
    // width 2. Any other mode writes "CAuxDrawable()不支持 <mode> 种类型的图元！" to the
    // diagnostic output and leaves an empty geometry that never draws anything.
    explicit CAuxDrawable(int mode, const osg::Vec3Array* points = nullptr);
    // The same, empty, drawn with `look` and `normal` instead of a look and normal of its
    // own: a state set and a one-normal array that other drawables of that appearance
    // share (the outlines and dimension lines of thousands of scene objects would
    // otherwise keep thousands of equal state sets). SetColor gives it a copy of the
    // look first.
    CAuxDrawable(int mode, osg::StateSet* look, osg::Vec3Array* normal);

    // The vertex array becomes a copy of `points` (null: no points); primitive set 0
    // draws all of them with its mode.
    void SetVertices(const osg::Vec3Array* points);
    // Empties the vertex array; nothing is drawn until SetVertices gives new points.
    void ClearVertices();
    // Ambient, diffuse and emission (front and back) of the material.
    void SetColor(const osg::Vec4& color);
    // Replaces the normal array by the one normal.
    void SetNormal(const osg::Vec3& normal);
    // While on, the drawable is left out of the frame whenever it has no vertices (node
    // mask 0, so culling passes it by at no cost); SetVertices and ClearVertices keep the
    // mask in step. Off at construction: the node mask stays the owner's.
    void SetHiddenWhileEmpty(bool hidden);
    bool IsHiddenWhileEmpty() const { return m_hiddenWhileEmpty; }

protected:
    ~CAuxDrawable() override = default;

private:
    void DirtyGeometry();
    void UpdateEmptyMask();

    bool m_hiddenWhileEmpty = false;
    bool m_sharedLook = false;
};

// Counts the times a drawable that hides itself while empty (the outlines, dimension
// lines and labels of scene objects) came back into the frame. Whoever passes such a
// hidden drawable by unread (the merged drawing's comparison) reads it again once this
// count moved. Any thread may read it; the render thread moves it.
unsigned SelfHidingShownCount();
void NoteSelfHidingShown();

} // namespace RENDERENGINE
