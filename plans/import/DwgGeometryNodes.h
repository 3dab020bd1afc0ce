#pragma once
// Scene nodes of an imported drawing, all flat at z = 10 and each in its entity's
// resolved colour: lines and texts in quadtrees of groups (cheap culling and picking over
// plans of thousands), circles and arcs of one-degree segments, the placed contents of
// block inserts one group per insert, and dimensions drawn with their dimension line,
// extension lines, ticks and figure. CDwgDrawing is the node the plan background holds
// per imported drawing.
//
// Built on the render thread inside the import command, before the nodes enter the
// scene; changed afterwards only through SetColor, on the render thread.
#include <list>
#include <string>
#include <vector>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osgText/Text>

#include "plans/import/DwgReader.h"

namespace DwgGeometry {

constexpr float kDrawingZ = 10.0f;

class CLineSegmentGeode : public osg::Geode {
public:
    CLineSegmentGeode();
    virtual void BuildGeometry();
    virtual void SetColor(float r, float g, float b, float a);
    osg::Vec3f start, end;
    osg::ref_ptr<osg::Geometry> geometry;
};

class CLineSegmentGroup : public osg::Group {
public:
    CLineSegmentGroup(std::list<AfcEntLine>& lines, unsigned level, unsigned maxLevel, size_t capacity);
    virtual void SetColor(float r, float g, float b, float a);
    osg::ref_ptr<CLineSegmentGroup> topLeft, topRight, bottomLeft, bottomRight;
    unsigned level = 1;
    double bounds[4] = {};
};

class CTextGeode : public osg::Geode {
public:
    CTextGeode();
    virtual void BuildGeometry();
    virtual void SetColor(float r, float g, float b, float a);
    std::string text;
    osg::Vec3f position;
    double height = 0;
    osg::ref_ptr<osgText::Text> drawable;
};

struct TextItem {
    std::string text;
    osg::Vec3f position;
    double height = 0;
    osg::Vec4 colour{1, 1, 1, 1};
};

class CTextGroup : public osg::Group {
public:
    CTextGroup(const std::vector<TextItem>& items, unsigned level, unsigned maxLevel, size_t capacity);
    virtual void SetColor(float r, float g, float b, float a);
    osg::ref_ptr<CTextGroup> topLeft, topRight, bottomLeft, bottomRight;
    unsigned level = 1;
    double bounds[4] = {};
};

class CCircleGeode : public osg::Geode {
public:
    CCircleGeode();
    virtual void BuildGeometry();
    virtual void SetColor(float r, float g, float b, float a);
    osg::Vec3f center;
    double radius = 0;
    osg::ref_ptr<osg::Geometry> geometry;
};

// An arc counter-clockwise from startAngle to endAngle (radians, any turn): the exact
// end points joined through every whole degree between them.
class CArcGeode : public osg::Geode {
public:
    CArcGeode();
    virtual void BuildGeometry();
    virtual void SetColor(float r, float g, float b, float a);
    osg::Vec3f center;
    double radius = 0, startAngle = 0, endAngle = 0;
    osg::ref_ptr<osg::Geometry> geometry;
};

// Circles and arcs: of model and paper space, and the circles of inserted blocks.
class CCircleGroup : public osg::Group {
public:
    virtual void SetColor(float r, float g, float b, float a);
};

// One child group per placed insert (named after the block when the run names it),
// holding its lines, polylines, arcs and texts; the circles of inserts go to the circle
// group.
class CBlockGroup : public osg::Group {
public:
    virtual void SetColor(float r, float g, float b, float a);
};

class CDwgDimentionGeode : public osg::Group {
public:
    explicit CDwgDimentionGeode(const AfcEntDim* dim);
    virtual void BuildGeometry();
    osg::Vec3f extLine1, extLine2, textPosition, dimLinePoint;
    std::string label;
    // Aligned dimensions, and rotated ones at an angle that is neither horizontal nor
    // vertical: the direction their dimension line runs (unit length); zero otherwise.
    osg::Vec3f direction;
};

class CDwgDimentionGroup : public osg::MatrixTransform {
public:
    explicit CDwgDimentionGroup(const ObjList& dimensions);
};

// Colours the line geodes under a group.
class SetColorVisitor : public osg::NodeVisitor {
public:
    SetColorVisitor(osg::Group* group, float r, float g, float b, float a);
    void apply(osg::Geode& geode) override;
    osg::ref_ptr<osg::Group> group;
    float r, g, b, a;
};

class CDwgGroupBuilder {
public:
    explicit CDwgGroupBuilder(AfcDwgReader& reader);
    osg::ref_ptr<CLineSegmentGroup> lineGroup;
    osg::ref_ptr<CBlockGroup> blockGroup;
    osg::ref_ptr<CCircleGroup> circleGroup;
    osg::ref_ptr<osg::MatrixTransform> root;
    osg::ref_ptr<CTextGroup> textGroup;
    osg::ref_ptr<CDwgDimentionGroup> dimensionGroup;

private:
    void BuildBlocks(const ObjList& placed);
};

// Scene units per drawing unit for a drawing's insertion units (one scene unit is 20 mm;
// a drawing without units keeps one scene unit per drawing unit).
double SceneUnitsPerDrawingUnit(int insertionUnits);

class CDwgDrawing : public osg::MatrixTransform {
public:
    CDwgDrawing() = default;
    // Reads the drawing and hangs its nodes under this node, scaled in x and y from the
    // drawing's units to the scene's; always true (a drawing that cannot be read gives an
    // empty node).
    bool LoadFile(const std::string& path);
    CDwgGroupBuilder* builder = nullptr;
    // What the plan view fits after the import, in the coordinates of this node's parent:
    // the nodes' box, widened to the extents the drawing's header gives (texts drawn in
    // the program's font end elsewhere than in the drawing program's). Header extents
    // that reach far beyond the nodes (kept from an older state of the drawing) are left
    // out. Invalid for an empty drawing.
    osg::BoundingBox FitBox();

private:
    bool haveExtents = false;
    osg::Vec3d extentsLow, extentsHigh; // drawing units

protected:
    ~CDwgDrawing() override;
};

} // namespace DwgGeometry
