/*
 * Turns the drawing toolkit's records into entity objects and makes coloured or placed copies of
 * them. Load takes the fields from the header and data records and, as its last step, appends the
 * object to the caller's list. Copy and Place fill a second object from a loaded one: the shared
 * fields go through CopyCommon or PlaceCommon, and the geometry is taken as it is or moved by the
 * insert's scale, rotation and insertion point. The source is cast without a check, so its class
 * must be one the target expects; AfcEntText also takes attributes and multi-line texts.
 */
#include "plans/import/DwgEntities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <typeinfo>

#include "platform/Text.h"

namespace {

// Pi and two pi, cut to seven decimals. Angles here are in radians, as std::cos and std::sin take
// them.
constexpr double kHalfTurn = 3.1415926;
constexpr double kFullTurn = 6.2831852;

CPoint3D FromPoint(const dwg::Point3& p) { return {p.x, p.y, p.z}; }

// One character by its Unicode code point, in the program's text (GBK; '?' when GBK
// lacks it).
std::string CodePointText(unsigned cp)
{
    // The UTF-8 form is built by hand: one byte up to 0x7F, two up to 0x7FF, three above. Code
    // point 0xB0 gives the bytes C2 B0, and 0x4E2D gives E4 B8 AD. Three bytes reach 0xFFFF, as
    // far as the four hex digits of a \U+XXXX code can go.
    std::string utf8;
    if (cp < 0x80) {
        utf8 += char(cp);
    } else if (cp < 0x800) {
        utf8 += char(0xC0 | (cp >> 6));
        utf8 += char(0x80 | (cp & 0x3F));
    } else {
        utf8 += char(0xE0 | (cp >> 12));
        utf8 += char(0x80 | ((cp >> 6) & 0x3F));
        utf8 += char(0x80 | (cp & 0x3F));
    }
    return Platform::FromUtf8(utf8);
}

unsigned HexDigit(char c)
{
    // The caller has already tested the character with std::isxdigit. '7' gives 7, and both 'B'
    // and 'b' give 11.
    return c <= '9' ? unsigned(c - '0') : unsigned(std::tolower((unsigned char)c) - 'a' + 10);
}

// The limit counts bytes: 600 bytes come back as the first 512, a shorter string comes back whole.
std::string Clip512(const std::string& s) { return s.size() > 512 ? s.substr(0, 512) : s; }

// Angles of a placed arc or ellipse by the signs of the insert's scale.
void PlaceAngles(const AfcEntInsert& insert, double a0, double a1, double& out0, double& out1)
{
    // The result fits a scale-then-rotate placing: the signs of the scale turn or reflect the
    // angles, then the rotation t is added. The sizes of the scale are not looked at.
    const double sx = insert.scale.x, sy = insert.scale.y, t = insert.rotation;
    if (sx > 0 && sy > 0) {
        out0 = a0 + t;
        out1 = a1 + t;
    } else if (sx < 0 && sy < 0) {
        // Two negative signs make a half turn, not a mirror image, so start and end keep their
        // order.
        out0 = a0 + t + kHalfTurn;
        out1 = a1 + t + kHalfTurn;
    } else if (sx < 0 && sy > 0) {
        // Mirrored left to right, an angle a becomes pi - a and the sweep runs the other way, so
        // start and end swap. With t = 0, an arc from 0 to pi/2 becomes one from pi/2 to pi.
        out0 = kHalfTurn - a1 + t;
        out1 = kHalfTurn - a0 + t;
    } else if (sx > 0 && sy < 0) {
        // Mirrored top to bottom, an angle a becomes 2 pi - a, again with start and end swapped: 0
        // to pi/2 becomes 3 pi/2 to 2 pi.
        out0 = kFullTurn - a1 + t;
        out1 = kFullTurn - a0 + t;
    } else {
        // With a zero scale in x or y no sign rule applies; the outputs still get a defined value.
        out0 = out1 = 0;
    }
}

// Points of most kinds are placed rotate-then-scale unless the insert mirrors.
CPoint3D PlaceMostly(const AfcEntInsert& insert, const CPoint3D& p)
{
    // The product is positive when both scales have the same sign, so two negative ones do not
    // count as mirrored. A zero scale goes to PlaceRS along with the mirrored inserts.
    return insert.scale.x * insert.scale.y > 0 ? insert.PlaceSR(p) : insert.PlaceRS(p);
}

} // namespace

// The unit vector at an angle: 0 gives (1, 0, 0).
CPoint3D::CPoint3D(double angle) : x(std::cos(angle)), y(std::sin(angle)), z(0) {}

void CPoint3D::Set(const double* values, int n)
{
    // Coordinates beyond n become 0, and values is not read at all when n is 0.
    x = n > 0 ? values[0] : 0;
    y = n > 1 ? values[1] : 0;
    z = n == 3 ? values[2] : 0;
}

void AfcObject::Print() const
{
    // typeid gives the object's real class here because AfcObject has virtual methods. The
    // spelling of the name depends on the platform.
    std::printf("*******%s*******\n", typeid(*this).name());
    std::fflush(stdout);
}

void ObjList::RemoveAll()
{
    // The delete goes through AfcObject's virtual destructor, so a polyline takes its vertices
    // with it. Pointers to these objects kept elsewhere dangle afterwards.
    for (auto& [index, object] : items)
        delete object;
    items.clear();
    // Add numbers onward from last, so the next object gets index 1 again.
    first = last = 0;
}

void AfcEnt::LoadHeader(const DwgToolkit::EntityHeader& h)
{
    // red, green and blue are not set here: Load knows just the colour number, and the resolved
    // colour arrives with Copy or Place.
    layerHandle = h.layer;
    lineTypeHandle = h.lineType;
    handle = h.handle;
    colorNumber = h.colour;
    lineTypeScale = h.lineTypeScale;
    thickness = h.thickness;
    lineWeight = h.lineWeight;
    type = h.type;
}

void AfcEnt::CopyCommon(const AfcEnt& s, int r, int g, int b)
{
    layerHandle = s.layerHandle;
    lineTypeHandle = s.lineTypeHandle;
    handle = s.handle;
    lineTypeScale = s.lineTypeScale;
    thickness = s.thickness;
    lineWeight = s.lineWeight;
    type = s.type;
    colorNumber = s.colorNumber;
    // Channels of 0 to 255 become 0 to 1: 255 gives 1.0 and 51 gives 0.2. The divisor must stay a
    // double, as integer division would turn each value from 0 to 254 into 0.
    red = r / 255.0;
    green = g / 255.0;
    blue = b / 255.0;
}

void AfcEnt::PlaceCommon(const AfcEntInsert& insert, const AfcEnt& s, int r, int g, int b)
{
    CopyCommon(s, r, g, b);
    // These two lines must follow CopyCommon, which has just set both handles from the source. The
    // entity's own handle stays the source's, so copies placed by several inserts share one
    // handle.
    layerHandle = insert.layerHandle;
    lineTypeHandle = insert.lineTypeHandle;
}

// Kinds without their own Copy and Place, such as AfcEntDim and AfcEntKept, end up in these two:
// the call does nothing and the target keeps its fields, the common ones included.
void AfcEnt::Copy(const AfcEnt&, int, int, int) {}
void AfcEnt::Place(const AfcEntInsert&, const AfcEnt&, int, int, int) {}

CPoint3D AfcEntInsert::PlaceRS(const CPoint3D& p) const
{
    // Scale, then rotate, then shift. With scale (2, 1), a quarter turn and insertion (0, 0), the
    // point (1, 0) becomes (2, 0) and then (0, 2).
    const double c = std::cos(rotation), s = std::sin(rotation);
    const double x = scale.x * p.x, y = scale.y * p.y;
    return {c * x - s * y + insertion.x, s * x + c * y + insertion.y, 0};
}

CPoint3D AfcEntInsert::PlaceSR(const CPoint3D& p) const
{
    // Rotate, then scale along the drawing's axes, then shift. With scale (2, 1), a quarter turn
    // and insertion (0, 0), the point (1, 0) becomes (0, 1) and stays there, where PlaceRS gives
    // (0, 2). With equal x and y scales both orders give the same point.
    const double c = std::cos(rotation), s = std::sin(rotation);
    return {scale.x * (c * p.x - s * p.y) + insertion.x, scale.y * (s * p.x + c * p.y) + insertion.y, 0};
}

// Line
void AfcEntLine::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    start = FromPoint(d.entity.p0);
    end = FromPoint(d.entity.p1);
    // The list stores this very pointer, here and in the other Load methods. The object must live
    // as long as the list is used, and must come from new if the list is emptied with RemoveAll.
    list.Add(this);
}
void AfcEntLine::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLine&>(source);
    CopyCommon(s, r, g, b);
    start = s.start, end = s.end, midPoint = s.midPoint;
}
void AfcEntLine::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLine&>(source);
    PlaceCommon(insert, s, r, g, b);
    // midPoint is not touched here; ComputeMidPoint works it out from the placed ends.
    start = insert.PlaceRS(s.start);
    end = insert.PlaceRS(s.end);
}

// Circle
void AfcEntCircle::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    center = FromPoint(d.entity.p0);
    radius = d.entity.radius;
    list.Add(this);
}
void AfcEntCircle::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntCircle&>(source);
    CopyCommon(s, r, g, b);
    center = s.center, radius = s.radius;
}
void AfcEntCircle::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntCircle&>(source);
    PlaceCommon(insert, s, r, g, b);
    center = PlaceMostly(insert, s.center);
    radius = s.radius * insert.scale.x;
}

// Arc
void AfcEntArc::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    center = FromPoint(d.entity.p0);
    radius = d.entity.radius;
    startAngle = d.entity.startAngle;
    endAngle = d.entity.endAngle;
    list.Add(this);
}
void AfcEntArc::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntArc&>(source);
    CopyCommon(s, r, g, b);
    center = s.center, radius = s.radius, startAngle = s.startAngle, endAngle = s.endAngle;
}
void AfcEntArc::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntArc&>(source);
    PlaceCommon(insert, s, r, g, b);
    // PlaceRS whatever the signs, not PlaceMostly, so that the centre follows the same
    // scale-then-rotate order as the angles from PlaceAngles.
    center = insert.PlaceRS(s.center);
    // The x scale alone sizes the radius, and its sign is dropped because a radius is a length:
    // radius 5 at scale -2 gives 10.
    radius = s.radius * std::fabs(insert.scale.x);
    PlaceAngles(insert, s.startAngle, s.endAngle, startAngle, endAngle);
}

// Point
void AfcEntPoint::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    position = FromPoint(d.entity.p0);
    angle = d.entity.rotation;
    list.Add(this);
}
void AfcEntPoint::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntPoint&>(source);
    CopyCommon(s, r, g, b);
    position = s.position, angle = s.angle;
}
void AfcEntPoint::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntPoint&>(source);
    PlaceCommon(insert, s, r, g, b);
    position = PlaceMostly(insert, s.position);
    angle = s.angle;
}

// Solid and trace
void AfcEntCorners::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    corner1 = FromPoint(d.entity.p0);
    corner2 = FromPoint(d.entity.p1);
    corner3 = FromPoint(d.entity.p2);
    corner4 = FromPoint(d.entity.p3);
    list.Add(this);
}
void AfcEntCorners::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntCorners&>(source);
    CopyCommon(s, r, g, b);
    corner1 = s.corner1, corner2 = s.corner2, corner3 = s.corner3, corner4 = s.corner4;
}
void AfcEntCorners::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntCorners&>(source);
    PlaceCommon(insert, s, r, g, b);
    // Corners keep their numbers, so under a mirroring insert they run round the shape the other
    // way.
    corner1 = PlaceMostly(insert, s.corner1);
    corner2 = PlaceMostly(insert, s.corner2);
    corner3 = PlaceMostly(insert, s.corner3);
    corner4 = PlaceMostly(insert, s.corner4);
}

// Ellipse: the major-axis end is the centre plus the axis vector.
void AfcEntEllipse::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    center = FromPoint(d.entity.p0);
    // The toolkit gives p1 as a vector from the centre. As a point it can go through the same
    // placing as the centre, shift included: centre (10, 5) and vector (3, 0) give (13, 5).
    // Subtract the centre to get the axis back.
    majorAxisEnd = center + FromPoint(d.entity.p1);
    axisRatio = d.entity.ratio;
    startParam = d.entity.startAngle;
    endParam = d.entity.endAngle;
    list.Add(this);
}
void AfcEntEllipse::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntEllipse&>(source);
    CopyCommon(s, r, g, b);
    center = s.center, majorAxisEnd = s.majorAxisEnd, axisRatio = s.axisRatio;
    startParam = s.startParam, endParam = s.endParam;
}
void AfcEntEllipse::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntEllipse&>(source);
    PlaceCommon(insert, s, r, g, b);
    center = PlaceMostly(insert, s.center);
    // Centre and axis end must use the same rule, so that the insertion shift cancels out in their
    // difference.
    majorAxisEnd = PlaceMostly(insert, s.majorAxisEnd);
    axisRatio = s.axisRatio * std::fabs(insert.scale.x);
    PlaceAngles(insert, s.startParam, s.endParam, startParam, endParam);
}

// Texts
namespace {
void TextReals(const dwg::Entity& e, double* reals)
{
    // This order is the layout of textReals in texts, attribute definitions and attributes alike;
    // TakeText relies on it when it copies slot by slot.
    reals[0] = e.height;
    reals[1] = e.rotation;
    reals[2] = e.widthFactor;
    reals[3] = e.oblique;
    reals[4] = e.thickness;
    reals[5] = e.hAlign;
    reals[6] = e.vAlign;
    reals[7] = e.generation;
}
} // namespace

void AfcEntText::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    insertion = FromPoint(d.entity.p0);
    TextReals(d.entity, textReals);
    text = d.entity.text;
    list.Add(this);
}
void AfcEntText::TakeText(const AfcEnt& source)
{
    // Cleared first because a multi-line text fills slot 0 alone; a target used before would keep
    // its old values in the other seven.
    for (double& r : textReals)
        r = 0;
    // The type number picks the class for the cast, so it must agree with the object's real class.
    // A type other than these two is taken as AfcEntText.
    if (source.type == kDwgAttrib) {
        const auto& s = static_cast<const AfcEntAttrib&>(source);
        text = s.value;
        attributeFlags = s.flags;
        for (int i = 0; i < 8; ++i)
            textReals[i] = s.textReals[i];
    } else if (source.type == kDwgMtext) {
        const auto& s = static_cast<const AfcEntMtext&>(source);
        text = s.content;
        // A multi-line text gives its nominal height and no other real; attributeFlags stays as it
        // was.
        textReals[0] = s.nominalHeight;
    } else {
        const auto& s = static_cast<const AfcEntText&>(source);
        text = s.text;
        attributeFlags = s.attributeFlags;
        for (int i = 0; i < 8; ++i)
            textReals[i] = s.textReals[i];
    }
}
namespace {
CPoint3D InsertionOf(const AfcEnt& source)
{
    // The same choice by type as in TakeText. A further kind of source needs a branch in both.
    if (source.type == kDwgAttrib)
        return static_cast<const AfcEntAttrib&>(source).insertion;
    if (source.type == kDwgMtext)
        return static_cast<const AfcEntMtext&>(source).insertion;
    return static_cast<const AfcEntText&>(source).insertion;
}
} // namespace
void AfcEntText::Copy(const AfcEnt& source, int r, int g, int b)
{
    // The new text takes over the source's type number, so type still tells whether it came from a
    // text, an attribute or a multi-line text.
    CopyCommon(source, r, g, b);
    insertion = InsertionOf(source);
    TakeText(source);
}
void AfcEntText::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    PlaceCommon(insert, source, r, g, b);
    const CPoint3D p = InsertionOf(source);
    // Unlike PlaceMostly, this sends mirrored inserts to PlaceSR too; PlaceRS is left for a zero
    // scale.
    insertion = insert.scale.x * insert.scale.y != 0 ? insert.PlaceSR(p) : insert.PlaceRS(p);
    TakeText(source);
}

void AfcEntAttDef::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    insertion = FromPoint(d.entity.p0);
    // Only the low 8 bits are kept.
    flags = static_cast<uint8_t>(d.entity.flags);
    TextReals(d.entity, textReals);
    tag = d.entity.tag;
    // The record's text is the default value for a definition, while AfcEntAttrib stores it as the
    // value. prompt and fieldLength are not filled by Load.
    defaultValue = d.entity.text;
    list.Add(this);
}

void AfcEntAttrib::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    insertion = FromPoint(d.entity.p0);
    flags = static_cast<uint8_t>(d.entity.flags);
    TextReals(d.entity, textReals);
    tag = d.entity.tag;
    value = d.entity.text;
    list.Add(this);
}

void AfcEntBlock::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    // basePoint and blockName are not filled here and keep their defaults.
    recordText = Clip512(d.entity.text);
    list.Add(this);
}

void AfcEntEndBlock::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData&)
{
    // LoadHeader is not used: an end of block takes its type and handle, and the other common
    // fields keep their defaults.
    type = h.type;
    handle = h.handle;
    list.Add(this);
}

void AfcEntInsert::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    attributesFollow = d.entity.hasAttribs ? 1 : 0;
    insertion = FromPoint(d.entity.p0);
    scale = FromPoint(d.entity.scale);
    rotation = d.entity.rotation;
    columnSpacing = d.entity.columnSpacing;
    rowSpacing = d.entity.rowSpacing;
    // Column and row counts are narrowed to 16 bits, which hold up to 32767.
    columnCount = static_cast<int16_t>(d.entity.columns);
    rowCount = static_cast<int16_t>(d.entity.rows);
    blockHandle = d.blockHandle;
    list.Add(this);
}

void AfcEntDim::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    const dwg::Entity& e = d.entity;
    // The kind comes from the toolkit's entity type, not from the header's type number. The
    // default takes ordinate dimensions together with types not listed above.
    switch (e.type) {
    case dwg::kDimLinear: dimKind = 0; break;
    case dwg::kDimAligned: dimKind = 1; break;
    case dwg::kDimAng2Ln: dimKind = 2; break;
    case dwg::kDimDiameter: dimKind = 3; break;
    case dwg::kDimRadius: dimKind = 4; break;
    case dwg::kDimAng3Pt: dimKind = 5; break;
    default: dimKind = 6; break;
    }
    // p1 is stored twice, here and as dimLinePoint, while p0 is the text position. dimPoint2,
    // dimValues, dimShort1, dimShort2 and dimHandle2 are not filled by Load.
    dimPoint1 = FromPoint(e.p1);
    dimFlag = static_cast<uint8_t>(e.flags);
    extLine1Origin = FromPoint(e.p2);
    extLine2Origin = FromPoint(e.p3);
    dimPoint5 = FromPoint(e.p4);
    textPosition = FromPoint(e.p0);
    dimLinePoint = FromPoint(e.p1);
    dimReal1 = e.rotation;
    dimReal2 = e.extRotation;
    measurement = e.measurement;
    blockHandle = d.blockHandle;
    dimText = e.text;
    list.Add(this);
}

std::string AfcEntMtext::CleanContent(const std::string& raw)
{
    // One pass that copies text and drops codes; where a code is longer than its letter, i moves
    // to its last byte and the loop's ++i steps past it. {\fArial|b0;Room}\P2 gives Room, a line
    // break and 2.
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        // This test must come first: the second byte of a GBK character can equal '\', '{' or '}'
        // and would be read as a code. A lone high byte at the end goes on to the tests below and
        // is kept.
        if (c >= 0x80 && i + 1 < raw.size()) {  // a GBK character: both bytes stay
            out += raw[i];
            out += raw[++i];
            continue;
        }
        // Bare braces only group formatted text; escaped ones reach the switch below and are kept.
        if (c == '{' || c == '}')
            continue;
        // A backslash as the last byte has no code after it and stays as text.
        if (c != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        const char code = raw[++i];
        switch (code) {
        case 'P': case 'N': case 'X': out += '\n'; break;  // paragraph, column, line break
        case '~': out += ' '; break;
        case '\\': case '{': case '}': out += code; break;
        // These switches have no argument and no ';', so nothing after the letter is dropped.
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
        case 'U': {  // \U+XXXX: one character by its code point
            // i is on the 'U', so the '+' is at i + 1 and the digits are at i + 2 to i + 5.
            unsigned value = 0;
            size_t digits = 0;
            if (i + 1 < raw.size() && raw[i + 1] == '+')
                for (; digits < 4 && i + 2 + digits < raw.size() && std::isxdigit((unsigned char)raw[i + 2 + digits]);
                     ++digits)
                    value = value * 16 + HexDigit(raw[i + 2 + digits]);
            // With fewer than four digits just the \U goes and the rest stays as text: \U+4G gives
            // +4G.
            if (digits == 4) {
                out += CodePointText(value);
                i += 5;
            }
            break;
        }
        case 'M':  // \M+NXXXX: a character of another code page, not shown
            // From the 'M', six bytes on is the last of the four X digits; a text that ends early
            // stops at its last byte.
            if (i + 1 < raw.size() && raw[i + 1] == '+')
                i = std::min(raw.size() - 1, i + 6);
            break;
        case 'S': {  // stacked text a^b; -> a/b
            // \S1^2; gives 1/2. Without a ';' the whole rest is the stacked text, and i set to
            // raw.size() ends the loop.
            size_t end = raw.find(';', i);
            std::string stack = raw.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            for (char& s : stack)
                if (s == '^' || s == '#')
                    s = '/';
            out += stack;
            i = end == std::string::npos ? raw.size() : end;
            break;
        }
        case 'A': case 'C': case 'c': case 'F': case 'f': case 'H': case 'Q': case 'T': case 'W': case 'p': {
            // \A1; \H2.5x; \fArial|b0; \C1; \T1.2; \Q15; \W0.8;: up to the ';' (a code
            // missing it takes nothing more).
            size_t end = raw.find(';', i);
            // \H2.5x;AB gives AB.
            if (end != std::string::npos)
                i = end;
            break;
        }
        default:  // a code this reader does not know: its letter goes
            break;
        }
    }
    return out;
}

void AfcEntMtext::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    insertion = FromPoint(d.entity.p0);
    direction = FromPoint(d.entity.p1);
    nominalHeight = d.entity.height;
    referenceWidth = d.entity.rectWidth;
    // Only the cleaned text is stored, so the format codes cannot be had back from the entity.
    content = CleanContent(d.entity.text);
    list.Add(this);
}

void AfcEntLeader::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    points[0] = FromPoint(d.entity.p0);
    points[1] = FromPoint(d.entity.p1);
    points[2] = FromPoint(d.entity.p2);
    list.Add(this);
}
void AfcEntLeader::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLeader&>(source);
    CopyCommon(s, r, g, b);
    for (int i = 0; i < 3; ++i)
        points[i] = s.points[i];
}
void AfcEntLeader::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLeader&>(source);
    PlaceCommon(insert, s, r, g, b);
    for (int i = 0; i < 3; ++i)
        points[i] = PlaceMostly(insert, s.points[i]);
}

AfcEntLWPLine::AfcEntLWPLine(const AfcEntLWPLine& o)
    : AfcEnt(o), vertexCount(o.vertexCount), flags(o.flags), constWidth(o.constWidth), elevation(o.elevation)
{
    // Vertices are cloned because each polyline deletes its own; shared pointers would be deleted
    // twice. In an empty list first and last are both 0 and the loop does not run. An index
    // without a vertex gives null from dynamic_cast and is skipped.
    for (uint32_t i = o.vertices.first + 1; i <= o.vertices.last; ++i)
        if (auto* v = dynamic_cast<AfcEntLWPLine_pt*>(o.vertices.GetAt(i)))
            vertices.Add(new AfcEntLWPLine_pt(*v));
}

void AfcEntLWPLine::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    const dwg::Entity& e = d.entity;
    vertexCount = static_cast<uint32_t>(e.vertices.size());
    // The flags as the toolkit's vertex reader knows them: 0x10 bulges, 0x20 widths,
    // 0x200 closed.
    flags = static_cast<uint16_t>(e.flags);
    // One width pair for several vertices is a constant width; with a single vertex the pair is
    // that vertex's own. The pair (0.5, 0.5) on 4 vertices gives constWidth 0.5, while 4 pairs
    // leave it at 0.
    if (!e.widths.empty() && e.widths.size() == 1 && e.vertices.size() != 1)
        constWidth = e.widths[0].first;
    elevation = e.elevation;
    // Vertices are appended to those already held, so Load is meant for a fresh object.
    for (uint32_t i = 0; i < vertexCount; ++i) {
        auto* v = new AfcEntLWPLine_pt;
        v->point.Set(e.vertices[i].x, e.vertices[i].y, 0);
        // The flag must be set and the array must reach this vertex; otherwise the bulge stays 0,
        // a straight segment.
        if ((flags & 0x10) && i < e.bulges.size())
            v->bulge = e.bulges[i];
        if ((flags & 0x20) && i < e.widths.size()) {
            v->startWidth = e.widths[i].first;
            v->endWidth = e.widths[i].second;
        }
        vertices.Add(v);
    }
    list.Add(this);
}
void AfcEntLWPLine::Copy(const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLWPLine&>(source);
    CopyCommon(s, r, g, b);
    vertexCount = s.vertexCount, flags = s.flags, constWidth = s.constWidth, elevation = s.elevation;
    // The target's vertices are deleted before the source's are read, so the source must be
    // another object. The same holds for Place.
    vertices.RemoveAll();
    for (uint32_t i = s.vertices.first + 1; i <= s.vertices.last; ++i)
        if (auto* v = dynamic_cast<AfcEntLWPLine_pt*>(s.vertices.GetAt(i)))
            vertices.Add(new AfcEntLWPLine_pt(*v));
}
void AfcEntLWPLine::Place(const AfcEntInsert& insert, const AfcEnt& source, int r, int g, int b)
{
    const auto& s = static_cast<const AfcEntLWPLine&>(source);
    PlaceCommon(insert, s, r, g, b);
    // A placed outline stays closed; the other flags go with the widths and bulges
    // a placed copy does not keep.
    vertexCount = 0, flags = static_cast<uint16_t>(s.flags & 0x200), constWidth = 0, elevation = 0;
    // vertexCount stays 0 in a placed copy; walk its vertices by the list's first and last.
    vertices.RemoveAll();
    for (uint32_t i = s.vertices.first + 1; i <= s.vertices.last; ++i)
        if (auto* v = dynamic_cast<AfcEntLWPLine_pt*>(s.vertices.GetAt(i))) {
            // The new vertex gets a point and nothing else, so bulge and widths stay 0.
            auto* placed = new AfcEntLWPLine_pt;
            placed->point = PlaceMostly(insert, v->point);
            vertices.Add(placed);
        }
}

void AfcEntKept::Load(ObjList& list, const DwgToolkit::EntityHeader& h, const DwgToolkit::EntityData& d)
{
    LoadHeader(h);
    basePoint = FromPoint(d.entity.p0);
    direction = FromPoint(d.entity.p1);
    list.Add(this);
}
