/*
 * Decodes the bodies of DWG objects, bit by bit, into Entity, Layer, LineType and BlockHeader
 * values. An entity goes first through readEntityCommon and then through the function that
 * entityReaderFor gives for its kind; both draw on the same ObjectStreams, so the second starts
 * where the first stopped in data and handles. Table entries work alike: readTableEntryStart, then
 * the layer, line type or block header reader. Fields have no positions of their own, so values
 * that are not kept are still read, and the order of reads is the format itself. Most overruns
 * show as a stream's bad() flag, not as a false return.
 */
#include "platform/dwg/DwgObjects.h"

#include <cmath>
#include <map>

namespace dwg {

bool readEntityCommon(ObjectStreams& s, Entity& e) {
  BitReader& r = s.dat;
  // The preview comes before everything else and is stepped over; its size field is a BLL from
  // R2010 on and an RL before, and the wrong width would misplace all later reads.
  if (r.B()) {
    uint64_t previewSize = s.atLeast(Version::R2010) ? r.BLL() : r.RL();
    r.skipBytes(previewSize);
  }
  // R13 and R14 give the start of the handles only here, so this must run before the first s.H().
  // For later versions the caller has to have set up s.hdl already.
  if (!s.atLeast(Version::R2000)) s.handlesFrom(r.RL());
  e.entityMode = static_cast<int>(r.BB());
  uint32_t reactors = r.BL();
  // An impossible count makes the final result false; the loop over these handles also stops as
  // soon as the handle stream goes bad.
  if (reactors > r.end()) r.setBad();
  // These defaults stand for versions that lack the bit: before R2004 the handle guarded by
  // xdicMissing is read without a condition.
  bool ltByLayer = false, xdicMissing = false, noLinks = true;
  if (!s.atLeast(Version::R2000)) ltByLayer = r.B();
  if (s.atLeast(Version::R2004)) xdicMissing = r.B();
  if (!s.atLeast(Version::R2004)) noLinks = r.B();
  if (s.atLeast(Version::R2013)) r.B();
  if (s.atLeast(Version::R2004)) {
    // The high byte holds flags and the low nine bits the index, so bit 8 belongs to both. 0x8005
    // gives flags 0x80 and index 5, with a colour word to follow; 0x0100 gives index 256 and no
    // extra fields.
    unsigned raw = r.BS();
    unsigned flags = raw >> 8;
    int index = static_cast<int>(raw & 0x1FF);
    uint32_t rgb = 0;
    if (flags & 0x80) rgb = r.BL();
    if (flags & 0x20) r.BL();
    if ((flags & 0x41) == 0x41) s.T();
    if ((flags & 0x42) == 0x42) s.T();
    // The top byte of the word can override the index: 0xC3000005 gives colour 5, while 0xC2FF0000
    // with index 0 gives colour 7 and stores the word in trueColour.
    e.colour = (flags & 0x80) ? ObjectStreams::colourFromWord(index, rgb, &e.trueColour) : index;
  } else {
    e.colour = static_cast<int16_t>(r.BS());
  }
  e.lineTypeScale = r.BD();
  int plotFlags = 0, materialFlags = 0, shadowFlags = 0;
  bool fullVs = false, faceVs = false, edgeVs = false;
  if (s.atLeast(Version::R2000)) {
    e.lineTypeFlags = static_cast<int>(r.BB());
    plotFlags = static_cast<int>(r.BB());
  } else {
    // Older drawings have one bit instead of two; it is mapped to the R2000 codes, where 3 means
    // that a line type handle follows, so lineTypeFlags reads the same for all versions.
    e.lineTypeFlags = ltByLayer ? 0 : 3;
  }
  if (s.atLeast(Version::R2007)) {
    materialFlags = static_cast<int>(r.BB());
    shadowFlags = r.RC();
  }
  if (s.atLeast(Version::R2010)) {
    fullVs = r.B();
    faceVs = r.B();
    edgeVs = r.B();
  }
  e.invisible = r.BS() & 1;
  if (s.atLeast(Version::R2000)) {
    int lw = r.RC();
    // Codes 29 and 28 become -1 and -2; other codes are kept as read, not turned into a width.
    e.lineWeight = lw == 29 ? -1 : lw == 28 ? -2 : lw;
  }
  // Handles of the common part.
  if (e.entityMode == 0) e.owner = s.H();
  // The reactors are dropped, but their handles stand before the layer's and must be consumed, or
  // the layer would get a reactor's handle.
  for (uint32_t k = 0; k < reactors && !s.hdl.bad(); ++k) s.H();
  if (!xdicMissing) s.H();
  if (!s.atLeast(Version::R2000)) {
    e.layer = s.H();
    if (!ltByLayer) e.lineType = s.H();
  }
  if (!s.atLeast(Version::R2004) && !noLinks) {
    e.prevEntity = s.H();
    e.nextEntity = s.H();
  } else if (!s.atLeast(Version::R2004)) {
    // Without stored links the neighbours are the adjacent handles: for handle 0x50 they are 0x4F
    // and 0x51. This needs s.handle to be set beforehand.
    e.prevEntity = s.handle - 1;
    e.nextEntity = s.handle + 1;
  }
  if (s.atLeast(Version::R2000)) {
    // From R2000 on, the layer and line type handles follow the entity links instead of preceding
    // them, hence the two separate places that read them.
    e.layer = s.H();
    if (e.lineTypeFlags == 3) e.lineType = s.H();
  }
  if (s.atLeast(Version::R2007)) {
    // As with the line type, the value 3 in a two-bit code announces a handle of its own; other
    // values add nothing to the stream.
    if (materialFlags == 3) s.H();
    if (shadowFlags == 3) s.H();
  }
  if (s.atLeast(Version::R2000) && plotFlags == 3) s.H();
  if (s.atLeast(Version::R2010)) {
    if (fullVs) s.H();
    if (faceVs) s.H();
    if (edgeVs) s.H();
  }
  // The string stream is not tested here, so a damaged colour name does not make the entity fail.
  return !r.bad() && !s.hdl.bad();
}

namespace {

// TEXT, ATTRIB and ATTDEF share their text part; the attributes add a tag.
bool readTextPart(EntityRead& x, bool isAttr) {
  ObjectStreams& s = x.s;
  BitReader& r = x.r();
  Entity& e = x.e;
  if (x.r2000()) {
    // A set bit means that the field is absent and the entity keeps the value it came with. With
    // 0xFF only the insertion point, extrusion, thickness, height and text are read.
    unsigned df = r.RC();
    if (!(df & 0x01)) e.elevation = r.RD();
    e.p0 = r.P2RD();
    e.p0.z = e.elevation;
    // Set before the test so that an absent second point equals the first, elevation included; a
    // stored one is coded against p0, which must therefore be read already.
    e.p1 = e.p0;
    if (!(df & 0x02)) e.p1 = r.P2DD(e.p0);
    e.extrusion = s.BE();
    e.thickness = s.BT();
    if (!(df & 0x04)) e.oblique = r.RD();
    if (!(df & 0x08)) e.rotation = r.RD();
    e.height = r.RD();
    if (!(df & 0x10)) e.widthFactor = r.RD();
    e.text = s.T();
    if (!(df & 0x20)) e.generation = r.BS();
    if (!(df & 0x40)) e.hAlign = r.BS();
    if (!(df & 0x80)) e.vAlign = r.BS();
  } else {
    e.elevation = r.BD();
    e.p0 = r.P2RD();
    e.p0.z = e.elevation;
    e.p1 = r.P2RD();
    e.extrusion = r.P3BD();
    e.thickness = r.BD();
    e.oblique = r.BD();
    e.rotation = r.BD();
    e.height = r.BD();
    e.widthFactor = r.BD();
    e.text = s.T();
    e.generation = r.BS();
    e.hAlign = r.BS();
    e.vAlign = r.BS();
  }
  if (isAttr) {
    if (s.atLeast(Version::R2010)) r.RC();
    // Decided by the object's own type number, not by x.kind. Any value but 1 refuses the
    // attribute, with its text fields already filled but tag, flags and style unread.
    if (s.atLeast(Version::R2018) && x.type == kAttrib) {
      int attType = r.RC();
      if (attType != 1) return false;
    }
    e.tag = s.T();
    r.BS();
    e.flags = r.RC();
    if (s.atLeast(Version::R2007)) r.B();
  }
  e.style = s.H();
  return true;
}

// The handles of what an insert or a polyline owns (attributes, vertices) and its end.
void readOwnedHandles(EntityRead& x, uint32_t count, bool has) {
  ObjectStreams& s = x.s;
  Entity& e = x.e;
  // Without owned objects there is no end handle either, so nothing may be consumed.
  if (!has) return;
  if (x.r2004()) {
    // A handle takes at least 8 bits, so 800 remaining bits hold at most 100. The test keeps a
    // damaged count from growing the list; the failure is reported through s.hdl only.
    if (count > s.hdl.remaining() / 8) {
      s.hdl.setBad();
      return;
    }
    for (uint32_t k = 0; k < count && !s.hdl.bad(); ++k) e.owned.push_back(s.H());
  } else {
    // Before R2004 just the two ends of the chain are stored, and count is not used.
    e.firstOwned = s.H();
    e.lastOwned = s.H();
  }
  e.seqEnd = s.H();
}

bool readLine(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  if (x.r2000()) {
    // A set bit means both z values are left out and keep what the entity had. Each end coordinate
    // is coded against its start coordinate, which is why x, y and z are read in pairs and not
    // point by point.
    bool zZero = r.B();
    e.p0.x = r.RD();
    e.p1.x = r.DD(e.p0.x);
    e.p0.y = r.RD();
    e.p1.y = r.DD(e.p0.y);
    if (!zZero) {
      e.p0.z = r.RD();
      e.p1.z = r.DD(e.p0.z);
    }
  } else {
    e.p0 = r.P3BD();
    e.p1 = r.P3BD();
  }
  e.thickness = x.s.BT();
  e.extrusion = x.s.BE();
  return true;
}

bool readCircleOrArc(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.p0 = r.P3BD();
  e.radius = r.BD();
  e.thickness = x.s.BT();
  e.extrusion = x.s.BE();
  // Circles end before the angles; reading them for a circle would run into data that is not
  // there.
  if (x.kind == kArc) {
    e.startAngle = r.BD();
    e.endAngle = r.BD();
  }
  return true;
}

bool readPoint(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.p0 = r.P3BD();
  e.thickness = x.s.BT();
  e.extrusion = x.s.BE();
  e.rotation = r.BD();
  return true;
}

bool readSolidOrTrace(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.thickness = x.s.BT();
  e.elevation = r.BD();
  e.p0 = r.P2RD();
  e.p1 = r.P2RD();
  e.p2 = r.P2RD();
  e.p3 = r.P2RD();
  // The corners are stored flat, so the common elevation is copied into each, after the four reads
  // that would overwrite it.
  e.p0.z = e.p1.z = e.p2.z = e.p3.z = e.elevation;
  e.extrusion = x.s.BE();
  return true;
}

bool readEllipse(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.p0 = r.P3BD();
  e.p1 = r.P3BD();
  // Stored here as three plain values: BE() would take a flag bit from R2000 on that an ellipse
  // does not have.
  e.extrusion = r.P3BD();
  e.ratio = r.BD();
  e.startAngle = r.BD();
  e.endAngle = r.BD();
  return true;
}

bool readText(EntityRead& x) { return readTextPart(x, false); }

bool readAttrib(EntityRead& x) { return readTextPart(x, true); }

bool readAttDef(EntityRead& x) {
  if (!readTextPart(x, true)) return false;
  if (x.s.atLeast(Version::R2010)) x.r().RC();
  // Consumed and dropped. It comes from the string stream from R2007 on and from the data before
  // that.
  x.s.T();
  return true;
}

bool readMText(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.p0 = r.P3BD();
  e.extrusion = r.P3BD();
  e.p1 = r.P3BD();
  e.rectWidth = r.BD();
  if (x.s.atLeast(Version::R2007)) r.BD();
  e.height = r.BD();
  e.attachment = r.BS();
  r.BS();
  r.BD();
  r.BD();
  e.text = x.s.T();
  e.style = x.s.H();
  return true;
}

bool readInsert(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.p0 = r.P3BD();
  if (x.r2000()) {
    // The code tells which factors are stored: 3 none, all being 1; 2 a single one for all axes,
    // so 2.5 gives (2.5, 2.5, 2.5); 1 fixes x at 1 and codes y and z against 1; 0 stores x and
    // codes y and z against it.
    switch (r.BB()) {
      case 3: e.scale = {1, 1, 1}; break;
      case 1:
        e.scale.x = 1.0;
        e.scale.y = r.DD(1.0);
        e.scale.z = r.DD(1.0);
        break;
      case 2: e.scale.x = e.scale.y = e.scale.z = r.RD(); break;
      default:
        e.scale.x = r.RD();
        e.scale.y = r.DD(e.scale.x);
        e.scale.z = r.DD(e.scale.x);
        break;
    }
  } else {
    e.scale = r.P3BD();
  }
  e.rotation = r.BD();
  e.extrusion = r.P3BD();
  e.hasAttribs = r.B();
  uint32_t count = 0;
  // The count exists only when there are attributes. For older versions it stays 0, and
  // readOwnedHandles takes the first and last handles instead.
  if (x.r2004() && e.hasAttribs) count = r.BL();
  if (x.kind == kMInsert) {
    e.columns = r.BS();
    e.rows = r.BS();
    e.columnSpacing = r.BD();
    e.rowSpacing = r.BD();
  }
  // The block's handle precedes those of the attributes, so this must come before
  // readOwnedHandles.
  e.block = x.s.H();
  readOwnedHandles(x, count, e.hasAttribs);
  return true;
}

bool readPolyline(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  uint32_t count = 0;
  if (x.kind == kPolyline2d) {
    e.flags = r.BS();
    r.BS();
    r.BD();
    r.BD();
    e.thickness = x.s.BT();
    e.elevation = r.BD();
    e.extrusion = x.s.BE();
  } else {
    r.RC();
    e.flags = r.RC();
  }
  if (x.r2004()) count = r.BL();
  // Passed as true because a polyline has its end handle even when the count is 0.
  readOwnedHandles(x, count, true);
  return true;
}

bool readVertex2d(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  e.flags = r.RC();
  e.p0 = r.P3BD();
  double sw = r.BD();
  double ew = sw;
  // A negative start width stands for two equal widths with no end width stored: -0.5 gives the
  // pair 0.5 and 0.5. Reading a second value in that case would shift the bulge.
  if (sw < 0) sw = ew = -sw;
  else ew = r.BD();
  e.widths.push_back({sw, ew});
  e.bulges.push_back(r.BD());
  if (x.s.atLeast(Version::R2010)) r.BL();
  r.BD();
  return true;
}

bool readVertex(EntityRead& x) {
  x.e.flags = x.r().RC();
  x.e.p0 = x.r().P3BD();
  return true;
}

bool readPfaceFace(EntityRead& x) {
  // The cast keeps the sign of the 16-bit number: 0xFFFE becomes -2, not 65534.
  for (int& v : x.e.faceVertices) v = static_cast<int16_t>(x.r().BS());
  return true;
}

bool readPolylinePface(EntityRead& x) {
  BitReader& r = x.r();
  r.BS();  // vertex count
  r.BS();  // face count
  uint32_t count = x.r2004() ? r.BL() : 0;
  readOwnedHandles(x, count, true);
  return true;
}

bool readLwPolyline(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  // The bits say which fields follow, but the fields are stored in the order 4, 8, 2, 1, not in
  // the order of the bits.
  unsigned f = r.BS();
  e.flags = static_cast<int>(f);
  double constWidth = 0;
  if (f & 4) constWidth = r.BD();
  if (f & 8) e.elevation = r.BD();
  if (f & 2) e.thickness = r.BD();
  if (f & 1) e.extrusion = r.P3BD();
  uint32_t points = r.BL();
  uint32_t bulges = (f & 16) ? r.BL() : 0;
  uint32_t ids = (f & 1024) && x.s.atLeast(Version::R2010) ? r.BL() : 0;
  uint32_t widths = (f & 32) ? r.BL() : 0;
  // Each point takes at least 4 bits, each other value at least 2.
  size_t left = r.remaining();
  // Tested before reserve(), so that a damaged count cannot ask for huge memory: with 4000 bits
  // left, at most 1000 points pass. The true return does not mean success here; the caller sees
  // the failure in the stream's bad flag.
  if (points > left / 4 || bulges > left / 2 || ids > left / 2 || widths > left / 4) {
    r.setBad();
    return true;
  }
  e.vertices.reserve(points);
  for (uint32_t k = 0; k < points && !r.bad(); ++k) {
    Point3 pt;
    // From R2000 on, each point after the first is coded against the one before it, so the points
    // can only be decoded in sequence.
    if (k == 0 || !x.r2000()) pt = r.P2RD();
    else pt = r.P2DD(e.vertices.back());
    pt.z = e.elevation;
    e.vertices.push_back(pt);
  }
  for (uint32_t k = 0; k < bulges && !r.bad(); ++k) e.bulges.push_back(r.BD());
  // The identifiers lie between bulges and widths and are read only to reach the widths.
  for (uint32_t k = 0; k < ids && !r.bad(); ++k) r.BL();
  for (uint32_t k = 0; k < widths && !r.bad(); ++k) {
    double a = r.BD();
    double b = r.BD();
    e.widths.push_back({a, b});
  }
  // A single pair stands for the whole polyline, so widths can have one element while vertices has
  // many. Widths given per vertex take precedence.
  if (widths == 0 && (f & 4)) e.widths.assign(1, {constWidth, constWidth});
  return true;
}

// The definition points of each kind of dimension, after their common part.
void readDimensionPoints(EntityRead& x, bool& xOrdinate, Point3& arcPoint) {
  BitReader& r = x.r();
  Entity& e = x.e;
  // The stored order differs by kind, but the fields keep the roles that measureDimension expects:
  // for linear and aligned dimensions it measures from p2 to p3, for radius and diameter between
  // p1 and p4.
  switch (x.kind) {
    case kDimLinear:
    case kDimAligned:
      e.p2 = r.P3BD();
      e.p3 = r.P3BD();
      e.p1 = r.P3BD();
      e.extRotation = r.BD();
      // An aligned dimension has no angle of its own; its direction is that of p2 to p3.
      if (x.kind == kDimLinear) e.rotation = r.BD();
      break;
    case kDimOrdinate:
      e.p1 = r.P3BD();
      e.p2 = r.P3BD();
      e.p3 = r.P3BD();
      xOrdinate = r.RC() & 1;
      break;
    case kDimAng3Pt:
      e.p1 = r.P3BD();
      e.p2 = r.P3BD();
      e.p3 = r.P3BD();
      e.p4 = r.P3BD();
      break;
    case kDimAng2Ln:
      arcPoint = r.P2RD();
      e.p2 = r.P3BD();
      e.p3 = r.P3BD();
      e.p4 = r.P3BD();
      e.p1 = r.P3BD();
      break;
    // Of the kinds registered for readDimension, just radius and diameter get here.
    default:
      e.p1 = r.P3BD();
      e.p4 = r.P3BD();
      r.BD();
      break;
  }
}

bool readDimension(EntityRead& x) {
  BitReader& r = x.r();
  Entity& e = x.e;
  if (x.s.atLeast(Version::R2010)) r.RC();
  e.extrusion = r.P3BD();
  e.p0 = r.P2RD();
  e.elevation = r.BD();
  e.flags = r.RC();
  e.text = x.s.T();
  r.BD();    // text rotation
  r.BD();    // horizontal direction
  r.P3BD();  // insertion scale
  r.BD();    // insertion rotation
  if (x.r2000()) {
    e.attachment = r.BS();
    r.BS();
    r.BD();
    e.measurement = r.BD();
  }
  if (x.s.atLeast(Version::R2007)) {
    r.B();
    r.B();
    r.B();
  }
  r.P2RD();  // clone insertion point
  // Filled only for ordinate and two-line angular dimensions; measureDimension ignores them for
  // the other kinds.
  bool xOrdinate = false;
  Point3 arcPoint;
  readDimensionPoints(x, xOrdinate, arcPoint);
  e.style = x.s.H();
  e.block = x.s.H();
  // Drawings before R2000 keep no measurement: it follows from the definition points.
  if (!x.r2000()) e.measurement = measureDimension(e, x.kind, xOrdinate, arcPoint);
  return true;
}

bool readBlock(EntityRead& x) {
  x.e.text = x.s.T();
  return true;
}

// ENDBLK and SEQEND have no data past the common part, but they need an entry in the table, or
// they would count as not decoded.
bool readNothingMore(EntityRead&) { return true; }

}  // namespace

EntityReader entityReaderFor(int kind) {
  // Built once, on the first call, and only read afterwards. Several kinds share a function, which
  // then tells them apart by x.kind where their data differ.
  static const std::map<int, EntityReader> readers = {
      {kLine, readLine},
      {kCircle, readCircleOrArc},
      {kArc, readCircleOrArc},
      {kPoint, readPoint},
      {kSolid, readSolidOrTrace},
      {kTrace, readSolidOrTrace},
      {kEllipse, readEllipse},
      {kText, readText},
      {kAttrib, readAttrib},
      {kAttDef, readAttDef},
      {kMText, readMText},
      {kInsert, readInsert},
      {kMInsert, readInsert},
      {kPolyline2d, readPolyline},
      {kPolyline3d, readPolyline},
      {kVertex2d, readVertex2d},
      {kVertex3d, readVertex},
      {kVertexMesh, readVertex},
      {kVertexPface, readVertex},
      {kVertexPfaceFace, readPfaceFace},
      {kPolylinePface, readPolylinePface},
      {kLwPolyline, readLwPolyline},
      {kDimOrdinate, readDimension},
      {kDimLinear, readDimension},
      {kDimAligned, readDimension},
      {kDimAng3Pt, readDimension},
      {kDimAng2Ln, readDimension},
      {kDimRadius, readDimension},
      {kDimDiameter, readDimension},
      {kBlock, readBlock},
      {kEndBlk, readNothingMore},
      {kSeqEnd, readNothingMore},
  };
  auto it = readers.find(kind);
  return it == readers.end() ? nullptr : it->second;
}

bool readControlObject(ObjectStreams& s, bool blockControl, std::vector<uint64_t>& order,
                       uint64_t& modelSpace, uint64_t& paperSpace) {
  uint32_t count = s.dat.BL();
  // Refused before the list is cleared, so order keeps its former content on a false return.
  if (count > s.hdl.remaining() / 8) return false;
  order.clear();
  for (uint32_t k = 0; k < count && !s.hdl.bad(); ++k) {
    uint64_t h = s.H();
    // Null entries are left out, so order can be shorter than the stored count.
    if (h) order.push_back(h);
  }
  if (blockControl) {
    uint64_t ms = s.H();
    uint64_t ps = s.H();
    if (!s.hdl.bad()) {
      modelSpace = ms;
      paperSpace = ps;
    }
  }
  // True even when the handles broke off midway; the list then holds what was read up to there,
  // and s.hdl.bad() tells the difference.
  return true;
}

// Must run before the entry readers, which do not call it and expect both data and handles to be
// past this part.
std::string readTableEntryStart(ObjectStreams& s) {
  BitReader& r = s.dat;
  std::string name = s.T();
  if (!s.atLeast(Version::R2007)) {
    r.B();
    r.BS();
    r.B();
  } else {
    r.BS();
  }
  s.H();  // xref block
  return name;
}

bool readLayerEntry(ObjectStreams& s, Layer& l) {
  BitReader& r = s.dat;
  if (s.atLeast(Version::R2000)) {
    // Bits 0 to 3 are the flags, bit 1 among them meaning off, and bits 5 to 9 the line weight
    // code. 0x262 gives flags 2, off, and code 19.
    unsigned f = r.BS();
    l.flags = f & 0x0F;
    l.off = f & 2;
    l.lineWeight = static_cast<int>((f >> 5) & 0x1F);
  } else {
    // The four separate bits are packed into the layout of the later versions, so that flags has
    // one meaning for callers.
    l.flags = r.B() ? 1 : 0;
    if (r.B()) l.flags |= 2;
    if (r.B()) l.flags |= 4;
    if (r.B()) l.flags |= 8;
    l.off = l.flags & 2;
  }
  int c = s.CMC(&l.trueColour);
  // A negative colour also switches the layer off: -7 gives colour 7 and off. It comes after the
  // flags so that either source can do so.
  if (c < 0) {
    l.off = true;
    c = -c;
  }
  l.colour = c;
  // These handles stand before the line type's; leaving one out would store it as the line type.
  if (s.atLeast(Version::R2000)) s.H();  // plot style
  if (s.atLeast(Version::R2007)) s.H();  // material
  l.lineType = s.H();
  // Handles are not part of the verdict: a layer whose data and strings are whole is accepted even
  // if s.hdl went bad.
  return !r.bad() && !s.str.bad();
}

bool readLineTypeEntry(ObjectStreams& s, LineType& lt) {
  BitReader& r = s.dat;
  lt.description = s.T();
  lt.patternLength = r.BD();
  r.RC();
  unsigned dashes = r.RC();
  // The count is one byte, so at most 255 rounds. Only the dash length is kept; the other six
  // values are read to reach the next dash.
  for (unsigned k = 0; k < dashes && !r.bad(); ++k) {
    lt.dashes.push_back(r.BD());
    r.BS();
    r.RD();
    r.RD();
    r.BD();
    r.BD();
    r.BS();
  }
  return !r.bad() && !s.str.bad();
}

bool readBlockHeaderEntry(ObjectStreams& s, BlockHeader& b, bool& damaged) {
  damaged = false;
  BitReader& r = s.dat;
  b.anonymous = r.B();
  b.hasAttDefs = r.B();
  b.xref = r.B();
  b.overlaid = r.B();
  if (s.atLeast(Version::R2000)) r.B();
  uint32_t owned = 0;
  // External references and overlays have no count of owned entities, so owned stays 0 and no
  // handles are taken for them later.
  if (s.atLeast(Version::R2004) && !b.xref && !b.overlaid) owned = r.BL();
  b.base = r.P3BD();
  s.T();
  uint32_t inserts = 0;
  if (s.atLeast(Version::R2000)) {
    // The number of inserts is written as a run of non-zero bytes closed by a zero: 1, 1, 1, 0
    // means three. The limit bounds the loop on data without an end mark.
    for (int k = 0; k < 1'000'000 && !r.bad(); ++k) {
      if (r.RC() == 0) break;
      ++inserts;
    }
  }
  if (s.atLeast(Version::R2000)) {
    s.T();  // description
    uint32_t preview = r.BL();
    r.skipBytes(preview);
  }
  // Both counts are checked against 8 bits per handle before any handle is taken. On refusal the
  // flags and base point are already set in b.
  if (r.bad() || owned > s.hdl.remaining() / 8 || inserts > s.hdl.remaining() / 8) return false;
  b.blockEntity = s.H();
  if (!s.atLeast(Version::R2004)) {
    if (!b.xref && !b.overlaid) {
      b.firstEntity = s.H();
      b.lastEntity = s.H();
    }
  } else {
    for (uint32_t k = 0; k < owned && !s.hdl.bad(); ++k) b.owned.push_back(s.H());
  }
  b.endBlkEntity = s.H();
  // The inserts' handles are not kept, but the layout handle comes after them.
  for (uint32_t k = 0; k < inserts && !s.hdl.bad(); ++k) s.H();
  if (s.atLeast(Version::R2000)) b.layout = s.H();
  damaged = s.hdl.bad();
  return true;
}

double measureDimension(const Entity& e, int kind, bool xOrdinate, const Point3& arcPoint) {
  auto length = [](double x, double y) { return std::sqrt(x * x + y * y); };
  switch (kind) {
    case kDimLinear:
      // The distance is projected on the dimension's direction: from (0,0) to (3,4), rotation 0
      // gives 3 and a quarter turn gives 4, where an aligned dimension gives 5.
      return std::fabs((e.p3.x - e.p2.x) * std::cos(e.rotation) + (e.p3.y - e.p2.y) * std::sin(e.rotation));
    case kDimAligned: return length(e.p3.x - e.p2.x, e.p3.y - e.p2.y);
    case kDimOrdinate: return std::fabs(xOrdinate ? e.p2.x - e.p1.x : e.p2.y - e.p1.y);
    case kDimRadius:
    case kDimDiameter: return length(e.p4.x - e.p1.x, e.p4.y - e.p1.y);
    case kDimAng3Pt:
    case kDimAng2Ln: {
      // Two rays from the vertex; the one of each line's two directions that bounds the
      // side where the dimension arc lies.
      double ux, uy, vx, vy, cx, cy;
      if (kind == kDimAng3Pt) {
        cx = e.p4.x, cy = e.p4.y;
        ux = e.p2.x - cx, uy = e.p2.y - cy;
        vx = e.p3.x - cx, vy = e.p3.y - cy;
      } else {
        // One line runs through p2 and p3, the other through p4 and p1. Their crossing, found by
        // Cramer's rule, serves as the vertex; t is its position along the first line and may lie
        // outside the segment.
        ux = e.p3.x - e.p2.x, uy = e.p3.y - e.p2.y;
        vx = e.p1.x - e.p4.x, vy = e.p1.y - e.p4.y;
        const double det = ux * -vy - uy * -vx;
        // Parallel lines have no crossing, and dividing by det would give a meaningless vertex.
        if (std::fabs(det) < 1e-12) return 0.0;
        const double t = ((e.p4.x - e.p2.x) * -vy - (e.p4.y - e.p2.y) * -vx) / det;
        cx = e.p2.x + t * ux, cy = e.p2.y + t * uy;
      }
      const double a = std::atan2(uy, ux), b = std::atan2(vy, vx);
      // remainder() brings the difference into -π to π, so the result is the smaller angle:
      // directions of 170° and -170° give 20°, not 340°.
      double between = std::fabs(std::remainder(b - a, 2 * M_PI));
      const Point3 arc = kind == kDimAng3Pt ? e.p1 : arcPoint;
      const double ax = arc.x - cx, ay = arc.y - cy;
      const double det = ux * vy - uy * vx;
      if (kind == kDimAng3Pt) {
        // The arc inside the rays' smaller angle, or round the other side.
        if (std::fabs(det) < 1e-12) return between;
        // These write the arc point as alpha times the first ray plus beta times the second; both
        // are non-negative only between the rays. With rays (1,0) and (0,1), the point (1,1) gives
        // π/2 and (-1,1) gives 3π/2.
        const double alpha = (ax * vy - ay * vx) / det, beta = (ux * ay - uy * ax) / det;
        return alpha >= 0 && beta >= 0 ? between : 2 * M_PI - between;
      }
      if (std::fabs(det) < 1e-12) return between;
      // With directions (1,0) and (1,1) the smaller angle is π/4. An arc point at (0,1) from the
      // vertex gives alpha -1 and beta 1, hence 3π/4; one at (-2,-1) gives -1 and -1, the opposite
      // quarter, hence π/4 again.
      const double alpha = (ax * vy - ay * vx) / det, beta = (ux * ay - uy * ax) / det;
      // Lines, not rays: the arc's quarter decides; opposite signs take the other angle.
      return (alpha >= 0) == (beta >= 0) ? between : M_PI - between;
    }
    default: return 0.0;
  }
}

}  // namespace dwg
