/*
 * Holds the data of drawing entities between reading and drawing, with AfcEnt as the common base
 * and ObjList as the numbered container that Load adds to. AfcEntInsert carries the
 * transformation, and the Place methods of other kinds pass their points through its PlaceRS or
 * PlaceSR. Attributes and multi-line texts have no Copy or Place of their own; an AfcEntText is
 * filled from them instead. Objects are held by raw pointer, so whoever fills a list decides when
 * RemoveAll deletes them, while a polyline looks after its own vertices.
 */
#pragma once
// The entity model a DWG drawing is read into: a point, an indexed list, and one class
// per entity kind the plan import uses. Each entity loads itself from the drawing
// toolkit's header and data records, copies another of its kind with a resolved colour
// (Copy) and places a block's entity at an insert (Place).
#include <cstdint>
#include <map>
#include <string>

#include "platform/dwg/DwgToolkit.h"

// Serves as a point, as a direction vector and, in AfcEntInsert, as the three scale factors.
class CPoint3D {
public:
    CPoint3D() = default;
    // explicit keeps a lone number from turning into a point unnoticed.
    explicit CPoint3D(double angle);
    CPoint3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    CPoint3D(const CPoint3D&) = default;
    CPoint3D& operator=(const CPoint3D&) = default;
    virtual ~CPoint3D() = default;
    void Set(double x_, double y_, double z_) { x = x_, y = y_, z = z_; }
    void Set(const double* values, int n);
    CPoint3D operator+(const CPoint3D& o) const { return {x + o.x, y + o.y, z + o.z}; }
    // d must not be 0; there is no check.
    CPoint3D operator/(double d) const { return {x / d, y / d, z / d}; }
    double x = 0, y = 0, z = 0;
};

class AfcObject {
public:
    virtual void Print() const;
    virtual ~AfcObject() = default;
};

// Objects by index 1, 2, 3 ... in the order of adding. The list does not own them.
class ObjList {
public:
    // The destructor drops the pointers without deleting the objects; that is left to RemoveAll.
    virtual ~ObjList() = default;
    // last is raised before the store, so the first object gets index 1 and index 0 stays empty.
    void Add(AfcObject* object) { items[++last] = object; }
    // Returns null for an index that holds no object, 0 included.
    AfcObject* GetAt(uint32_t index) const
    {
        auto it = items.find(index);
        return it == items.end() ? nullptr : it->second;
    }
    // Deletes the held objects as well as emptying the list. A list copied by value holds the same
    // pointers, so just one of the two may call this.
    void RemoveAll();
    std::map<uint32_t, AfcObject*> items;
    // The index before the first object; Add leaves it at 0. Loops run from first + 1 up to and
    // including last, which is also the number of objects added since the list was last emptied.
    uint32_t first = 0;
    uint32_t last = 0;
};

using DwgHandle = DwgToolkit::Handle8;

class AfcEntInsert;

class AfcEnt : public AfcObject {
public:
    // The records must describe an entity of this class's kind, as Load does not compare types.
    virtual void Load(ObjList& list, const DwgToolkit::EntityHeader& header,
                      const DwgToolkit::EntityData& data) = 0;
    // r, g and b are the resolved colour, 0 to 255. The source is read as the target's own class,
    // except in AfcEntText, and is left unchanged.
    virtual void Copy(const AfcEnt& source, int r, int g, int b);
    virtual void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b);

    DwgHandle layerHandle{};
    DwgHandle lineTypeHandle{};
    DwgHandle handle{};
    int16_t colorNumber = 0;
    double lineTypeScale = 0;
    double thickness = 0;
    double lineWeight = 0;
    // The resolved colour, 0 to 1 for each channel; black until Copy or Place sets it.
    double red = 0, green = 0, blue = 0;
    // A DwgEntityType value. AfcEntText relies on it to tell its sources apart.
    uint16_t type = 0;

protected:
    void LoadHeader(const DwgToolkit::EntityHeader& header);
    // The common part of Copy: handles, scales, weight, type and the colour.
    void CopyCommon(const AfcEnt& source, int r, int g, int b);
    // The common part of Place: the source's own values, the insert's layer.
    void PlaceCommon(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b);
};

// Entity type numbers of the import (the toolkit's, light-weight polylines 2000).
enum DwgEntityType : uint16_t {
    // LoadHeader stores the header's number as it is and AfcEntText compares it with kDwgAttrib
    // and kDwgMtext, so these values must match what the toolkit puts in the header.
    kDwgLine = 1, kDwgPoint = 2, kDwgCircle = 3, kDwgEllipse = 5, kDwgSpline = 6, kDwgText = 7,
    kDwgArc = 8, kDwgTrace = 9, kDwgSolid = 11, kDwgBlock = 12, kDwgEndBlock = 13, kDwgInsert = 14,
    kDwgAttDef = 15, kDwgAttrib = 16, kDwgDimension = 23, kDwgXline = 27, kDwgMtext = 28,
    kDwgLeader = 29, kDwgTolerance = 30, kDwgMline = 31, kDwgLWPolyline = 2000,
    kDwgImage = 2001, kDwgHatch = 2002, kDwgOle2Frame = 2003,
};

class AfcEntLine : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    // Call this once the ends are final: Load and Place leave midPoint alone, and Copy takes over
    // the source's. Ends (0, 0, 0) and (4, 2, 0) give (2, 1, 0).
    void ComputeMidPoint() { midPoint = (start + end) / 2.0; }
    CPoint3D start, end, midPoint;
};

class AfcEntCircle : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    CPoint3D center;
    double radius = 0;
};

class AfcEntArc : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    CPoint3D center;
    // Angles in radians. The arc runs from startAngle to endAngle, and Place swaps them under a
    // mirroring insert to keep that direction.
    double radius = 0, startAngle = 0, endAngle = 0;
};

class AfcEntPoint : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    CPoint3D position;
    double angle = 0;
};

// Four-corner entities: filled solids and traces.
class AfcEntCorners : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    CPoint3D corner1, corner2, corner3, corner4;
};
// Solids and traces share data and methods; the separate classes let the C++ type tell them apart,
// as Print does.
class AfcEntSolid : public AfcEntCorners {};
class AfcEntTrace : public AfcEntCorners {};

class AfcEntEllipse : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    // majorAxisEnd is a point in the drawing, not a vector from the centre.
    CPoint3D center, majorAxisEnd;
    double axisRatio = 0, startParam = 0, endParam = 0;
};

// The eight text reals: height, rotation, width factor, oblique angle, thickness,
// horizontal alignment, vertical alignment, generation flags.
class AfcEntText : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    CPoint3D insertion;
    double textReals[8] = {};
    std::string text;
    // Filled when the text is made from an attribute or from another text; Load leaves it at 0.
    uint8_t attributeFlags = 0;

private:
    // Sets the string, the reals and, except for a multi-line text, the flags. Copy and Place set
    // the insertion point themselves.
    void TakeText(const AfcEnt& source);
};

class AfcEntAttDef : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    CPoint3D insertion;
    uint8_t flags = 0;
    int16_t fieldLength = 0;
    double textReals[8] = {};
    std::string prompt, tag, defaultValue;
};

class AfcEntAttrib : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    CPoint3D insertion;
    uint8_t flags = 0;
    int16_t fieldLength = 0;
    double textReals[8] = {};
    std::string tag, value;
};

class AfcEntBlock : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    CPoint3D basePoint;
    std::string blockName, recordText;  // at most 512 characters each
};

class AfcEntEndBlock : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
};

class AfcEntInsert : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    int16_t attributesFollow = 0;
    // scale starts as (0, 0, 0), which would put each placed point on the insertion point, so an
    // insert built without Load must set it.
    CPoint3D insertion, scale;
    // PlaceRS and PlaceSR use neither the spacings nor the counts: one call gives the point of one
    // copy, and an array of copies has to be stepped through by the caller.
    double rotation = 0, columnSpacing = 0, rowSpacing = 0;
    int16_t columnCount = 0, rowCount = 0;
    DwgHandle blockHandle{};
    // The two placement rules: scale then rotate, rotate then scale (z is 0).
    CPoint3D PlaceRS(const CPoint3D& p) const;
    CPoint3D PlaceSR(const CPoint3D& p) const;
};

// A dimension as read: its kind (0 rotated/linear, 1 aligned, 2 angular, 3 diameter,
// 4 radius, 5 angular 3-point, 6 ordinate), its points and its measurement.
class AfcEntDim : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    int16_t dimKind = 0;
    CPoint3D dimPoint1;
    uint8_t dimFlag = 0;
    CPoint3D dimPoint2, extLine1Origin, extLine2Origin, dimPoint5;
    double dimValues[4] = {};
    CPoint3D textPosition, dimLinePoint;
    double dimReal1 = 0;
    int16_t dimShort1 = 0, dimShort2 = 0;
    double dimReal2 = 0, measurement = 0;
    DwgHandle blockHandle{}, dimHandle2{};
    std::string dimText;
};

class AfcEntMtext : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    CPoint3D insertion, direction;
    double nominalHeight = 0, referenceWidth = 0;
    std::string content;
    // The text of a multi-line text without its format codes.
    static std::string CleanContent(const std::string& raw);
};

class AfcEntLeader : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    // A leader holds exactly three points, which Load takes from the record's p0, p1 and p2.
    CPoint3D points[3];
};

// Derives from AfcObject so that an ObjList can hold it; it has no handle, layer or colour of its
// own.
class AfcEntLWPLine_pt : public AfcObject {
public:
    CPoint3D point;
    // A bulge is the tangent of a quarter of the arc's angle: 0 is a straight segment and 1 a half
    // circle.
    double startWidth = 0, endWidth = 0, bulge = 0;
};

class AfcEntLWPLine : public AfcEnt {
public:
    AfcEntLWPLine() = default;
    AfcEntLWPLine(const AfcEntLWPLine& other);
    // Member-wise assignment would share the vertex pointers, and both destructors would then
    // delete them. Use Copy or the copy constructor.
    AfcEntLWPLine& operator=(const AfcEntLWPLine&) = delete;
    // ObjList's own destructor would leave the vertices undeleted.
    ~AfcEntLWPLine() override { vertices.RemoveAll(); }
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    void Copy(const AfcEnt& source, int r, int g, int b) override;
    void Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b) override;
    // The number of vertices read by Load; Copy takes it over and Place sets it to 0.
    uint32_t vertexCount = 0;
    uint16_t flags = 0;
    double constWidth = 0, elevation = 0;
    ObjList vertices;  // of AfcEntLWPLine_pt, owned
};

// Kinds that are read and kept but not drawn.
class AfcEntKept : public AfcEnt {
public:
    void Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d) override;
    // Taken from the record's p0 and p1, whichever of the kinds below it is. Copy and Place are
    // the empty ones of AfcEnt.
    CPoint3D basePoint, direction;
};
class AfcEntSpline : public AfcEntKept {};
class AfcEntXline : public AfcEntKept {};
class AfcEntTolerance : public AfcEntKept {};
class AfcEntMline : public AfcEntKept {};
