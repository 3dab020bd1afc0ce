#pragma once
// Turning deep copies of the design into the radiosity library's scene graph and carrying
// its light-map coordinates back:
// - convert makes every geometry a plain GL_TRIANGLES vertex list with per-vertex texture
//   coordinates, wound along its overall normal;
// - splitToMainSurfaceAndOccluder sorts the wall faces into receivers (plain faces with a
//   floor in front of them, the sides of openings, the pieces of one face joined) and one
//   world-space occluder mesh;
// - CSGBulider copies OSG nodes into LumasolvSG nodes, remembers which geometry became
//   which triangle node, and later writes the library's coordinates of a texture unit
//   back into the geometries.
//
// Render thread, on the copies only (never the live scene). Conversion problems go to the
// diagnostic output and leave the geometry out or unchanged.
#include <map>
#include <set>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/NodeVisitor>

#include "radiosity/interface/SceneGraph.h"

namespace Lumasolv_OSG {

// Geometry conversion, for every drawable of every geode.
class convert : public osg::NodeVisitor {
public:
    convert() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override;
    using osg::NodeVisitor::apply;
};

void ConvertGeometry(osg::Geometry& geometry);
// Appends source vertex i of `source` and its coordinates of every unit ((0, 0) where a
// unit has none); `order`, when given, gets i, so that the geometry's other per-vertex
// arrays can be laid out like the new vertices.
void CopyTexCoords(const osg::Geometry& source, unsigned i, osg::Vec3Array& vertices,
                   std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                   std::vector<unsigned>* order = nullptr);
// The triangles of a draw-arrays set appended; their number.
int ProcessDrawArray(const osg::Geometry& source, const osg::PrimitiveSet* set,
                     osg::Vec3Array* vertices,
                     std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                     std::vector<unsigned>* order = nullptr);
int ProcessDrawElement(const osg::Geometry& source, const osg::PrimitiveSet* set,
                       osg::Vec3Array* vertices,
                       std::vector<osg::ref_ptr<osg::Vec2Array>>& texcoords,
                       std::vector<unsigned>* order = nullptr);
// Swaps the first and last corner of triangle (i0, i1, i2), with their coordinates of
// every unit and their entries of every other per-vertex array, when it is wound
// clockwise around `normal`.
void FixWinding(osg::Geometry& geometry, unsigned i0, unsigned i1, unsigned i2,
                const osg::Vec3& normal);

class splitToMainSurfaceAndOccluder : public osg::NodeVisitor {
public:
    splitToMainSurfaceAndOccluder(osg::Group* walls, osg::Group* floors);
    void run();
    void apply(osg::Geode& geode) override;
    using osg::NodeVisitor::apply;

    // A probe down from `point` to 1000 units below hits a floor.
    bool IsOverFloor(const osg::Vec3& point) const;
    void mergetooccluders(osg::Geometry& geometry, const osg::Matrix& world);

    osg::ref_ptr<osg::Group> wallsRoot;
    // Auxiliary faces (named "1") that line an opening: receivers like the plain faces
    // ("0"), also through an outer wall, so that the sides of a window, a door or a
    // cut-out show their own look times the light map as the faces beside them do. The
    // caller fills it; borrowed.
    std::set<const osg::Drawable*> openingSides;
    osg::ref_ptr<osg::Geode> mainSurfaces;
    osg::ref_ptr<osg::Geometry> occluders;
    osg::ref_ptr<osg::Group> floorsRoot;
};

// Every drawable of every geode loses its texture at one unit.
class clear_tex : public osg::NodeVisitor {
public:
    explicit clear_tex(unsigned unit) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN), m_unit(unit) {}
    void apply(osg::Geode& geode) override;
    using osg::NodeVisitor::apply;

private:
    unsigned m_unit;
};

class CSGBulider {
public:
    virtual ~CSGBulider();
    virtual LumasolvSG::SGRenderable_Triangles* CreateRenderable(osg::Geometry& geometry);
    virtual LumasolvSG::SGTransformNode* CreateTransform(osg::MatrixTransform& transform);
    virtual LumasolvSG::SGNode* CreateGeode(osg::Geode& geode);
    virtual LumasolvSG::SGNode* CreateNode(osg::Node& node);

    // The counterpart of the subtree, or null for a null child or an unconvertible node.
    LumasolvSG::ref_ptr<LumasolvSG::SGNode> Build(osg::Node* node);
    // Gives every converted geometry the library's coordinates of `unit`.
    void ApplyTexCoords(unsigned unit);

    LumasolvSG::SGStateSet* ConvertStateSet(const osg::StateSet* state);
    // True while building the occluders: see-through geometry (a material less than
    // opaque, such as a window's glass) is left out, since the occluders render black
    // and would shut out the outdoor light that comes through it.
    bool leaveOutSeeThrough = false;
    const std::map<osg::Geometry*, LumasolvSG::ref_ptr<LumasolvSG::SGRenderable_Triangles>>&
    Renderables() const
    {
        return m_renderables;
    }

private:
    int BuildChildren(LumasolvSG::SGNode& counterpart, osg::Node& node);

    std::vector<osg::Node*> m_stack;
    std::map<osg::Geometry*, LumasolvSG::ref_ptr<LumasolvSG::SGRenderable_Triangles>> m_renderables;
};

} // namespace Lumasolv_OSG
