// Our reader of DWG drawings (R13, R14, R2000 and the R2004 family: R2004, R2010, R2013,
// R2018). It reads the whole file into memory, finds its objects through the object map
// and decodes the tables and the entities the plan import draws. A drawing is outside
// input: every offset, size, count and handle is checked against the file, and a
// damaged file gives an error text, never a crash.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dwg/DwgBits.h"

namespace dwg {

enum class Version { Unknown, R13, R14, R2000, R2004, R2007, R2010, R2013, R2018 };

// Object type numbers of the format (classes start at 500).
enum ObjectType : int {
  kText = 0x01, kAttrib = 0x02, kAttDef = 0x03, kBlock = 0x04, kEndBlk = 0x05, kSeqEnd = 0x06,
  kInsert = 0x07, kMInsert = 0x08, kVertex2d = 0x0A, kVertex3d = 0x0B, kVertexMesh = 0x0C,
  kVertexPface = 0x0D, kVertexPfaceFace = 0x0E, kPolyline2d = 0x0F, kPolyline3d = 0x10,
  kArc = 0x11, kCircle = 0x12, kLine = 0x13, kDimOrdinate = 0x14, kDimLinear = 0x15,
  kDimAligned = 0x16, kDimAng3Pt = 0x17, kDimAng2Ln = 0x18, kDimRadius = 0x19,
  kDimDiameter = 0x1A, kPoint = 0x1B, k3dFace = 0x1C, kPolylinePface = 0x1D,
  kPolylineMesh = 0x1E, kSolid = 0x1F, kTrace = 0x20, kShape = 0x21, kViewport = 0x22,
  kEllipse = 0x23, kSpline = 0x24, kRegion = 0x25, k3dSolid = 0x26, kBody = 0x27, kRay = 0x28,
  kXLine = 0x29, kDictionary = 0x2A, kOleFrame = 0x2B, kMText = 0x2C, kLeader = 0x2D,
  kTolerance = 0x2E, kMLine = 0x2F, kBlockControl = 0x30, kBlockHeader = 0x31,
  kLayerControl = 0x32, kLayer = 0x33, kStyleControl = 0x34, kStyle = 0x35,
  kLTypeControl = 0x38, kLType = 0x39, kOle2Frame = 0x4A, kLwPolyline = 0x4D, kHatch = 0x4E,
  kXRecord = 0x4F, kLayout = 0x52,
};

struct ClassDef {
  int number = 0;
  bool isEntity = false;
  std::string dxfName;   // ASCII
  std::string cppName;
};

// Where an entity stands.
enum class Space { Block, Paper, Model };

// One entity as read from the file. The fields a kind does not have stay at their
// defaults; texts are in the program's code page (GBK).
struct Entity {
  uint64_t handle = 0;
  int type = 0;             // object type number (classes: their number)
  std::string dxfName;      // kind as DXF names it ("LINE", "DIMENSION", ...)
  int entityMode = 0;       // 0 owner given, 1 paper space, 2 model space
  uint64_t owner = 0;       // for entity mode 0
  uint64_t layer = 0;
  uint64_t lineType = 0;    // 0 = by layer or by block or continuous (see lineTypeFlags)
  int lineTypeFlags = 0;    // 0 by layer, 1 by block, 2 continuous, 3 handle
  int colour = 256;         // colour index; 256 by layer, 0 by block
  uint32_t trueColour = 0;  // 0xC2rrggbb when a true colour is given
  double lineTypeScale = 1.0;
  int lineWeight = -1;      // index; -1 by layer, -2 by block
  bool invisible = false;
  double thickness = 0.0;
  Point3 extrusion{0, 0, 1};

  // Geometry; meaning per kind:
  // LINE p0-p1; CIRCLE/ARC centre p0; POINT p0; SOLID/TRACE corners p0..p3;
  // TEXT/ATTRIB/ATTDEF insertion p0, alignment p1; MTEXT insertion p0, x-direction p1;
  // INSERT insertion p0, scale; ELLIPSE centre p0, major axis p1;
  // DIMENSION text midpoint p0, 10 p1, 13 p2, 14 p3, 15/16 extra p4.
  Point3 p0, p1, p2, p3, p4;
  Point3 scale{1, 1, 1};
  double radius = 0, startAngle = 0, endAngle = 0;
  double height = 0, rotation = 0, widthFactor = 1, oblique = 0, ratio = 0;
  double elevation = 0, measurement = 0, rectWidth = 0, extRotation = 0;
  int flags = 0, hAlign = 0, vAlign = 0, attachment = 0, generation = 0;
  int columns = 1, rows = 1;
  double columnSpacing = 0, rowSpacing = 0;
  std::string text, tag;
  std::vector<Point3> vertices;  // LWPOLYLINE points
  int faceVertices[4] = {};      // face record of a polyface mesh: 1-based vertex numbers, negative before an invisible edge
  std::vector<double> bulges;
  std::vector<std::pair<double, double>> widths;
  uint64_t block = 0;            // INSERT: block header; DIMENSION: anonymous block
  uint64_t style = 0;
  std::vector<uint64_t> owned;   // INSERT attributes / POLYLINE vertices
  uint64_t firstOwned = 0, lastOwned = 0, seqEnd = 0;
  uint64_t prevEntity = 0, nextEntity = 0;
  bool hasAttribs = false;
  bool decoded = false;          // the kind's own fields were read
};

struct Layer {
  uint64_t handle = 0;
  std::string name;
  int colour = 7;               // colour index, always positive
  uint32_t trueColour = 0;
  int flags = 0;                // 1 frozen, 2 off, 4 frozen in new viewports, 8 locked
  bool off = false;
  uint64_t lineType = 0;
  int lineWeight = -1;
};

struct LineType {
  uint64_t handle = 0;
  std::string name, description;
  double patternLength = 0;
  std::vector<double> dashes;
};

struct BlockHeader {
  uint64_t handle = 0;
  std::string name;
  bool anonymous = false, hasAttDefs = false, xref = false, overlaid = false;
  Point3 base;
  uint64_t blockEntity = 0, endBlkEntity = 0;
  uint64_t firstEntity = 0, lastEntity = 0;  // R13-R2000
  std::vector<uint64_t> owned;               // R2004+
  uint64_t layout = 0;
};

class Drawing {
 public:
  Drawing();
  ~Drawing();
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;

  // Reads the file. False with error() set when it cannot be read as a supported drawing.
  bool open(const std::string& path);
  // Reads a drawing held in memory (the fuzz target and tests).
  bool openBytes(std::vector<uint8_t> bytes);

  const std::string& error() const { return error_; }
  Version version() const { return version_; }
  const std::string& versionCode() const { return versionCode_; }
  int codePage() const { return codePage_; }
  // The drawing's insertion units ($INSUNITS: 0 unitless, 1 inches, 2 feet, 4 millimetres,
  // 5 centimetres, 6 metres ...); 0 also when the drawing does not say (R13, R14) or its
  // header could not be walked.
  int insertionUnits() const { return insertionUnits_; }
  // The model space's extents as the drawing's header keeps them ($EXTMIN, $EXTMAX);
  // false when the header could not be walked or holds none (an empty drawing).
  bool extents(Point3& low, Point3& high) const {
    low = extentsLow_, high = extentsHigh_;
    return haveExtents_;
  }

  const std::vector<ClassDef>& classes() const { return classes_; }
  const std::vector<Layer>& layers() const { return layers_; }
  const std::vector<LineType>& lineTypes() const { return lineTypes_; }
  // Block headers in the order of the block table (*Model_Space and *Paper_Space among them).
  const std::vector<BlockHeader>& blockHeaders() const { return blockHeaders_; }
  uint64_t modelSpace() const { return modelSpace_; }
  uint64_t paperSpace() const { return paperSpace_; }

  // Every entity of the file, by handle.
  const Entity* entity(uint64_t handle) const;
  const BlockHeader* blockHeader(uint64_t handle) const;
  const Layer* layer(uint64_t handle) const;
  // The top-level entities of a block header in drawing order (for *Model_Space and
  // *Paper_Space their space's entities); sub-entities (VERTEX, ATTRIB, SEQEND) are not
  // listed. Empty for an unknown handle.
  std::vector<const Entity*> blockEntities(uint64_t blockHeader) const;
  // All entities in file handle order.
  const std::vector<Entity>& entities() const { return entities_; }
  // The space an entity belongs to: its own mode, or that of the entity owning it.
  Space spaceOf(const Entity& e) const;
  // Class type number of a DXF class name, or -1.
  int classType(const std::string& dxfName) const;
  // Objects whose data could not be decoded (damaged or not understood).
  int badObjects() const { return badObjects_; }
  // Bytes of the object map after a section that marks its end (of size 0 or 2) while
  // more of the map follows: the objects those bytes name were not read. 0 when the map
  // was read to its end.
  size_t unreadMapBytes() const { return unreadMapBytes_; }

  struct Impl;

 private:
  bool fail(const std::string& text);
  friend struct Impl;

  std::string error_;
  Version version_ = Version::Unknown;
  std::string versionCode_;
  int codePage_ = 0;
  int insertionUnits_ = 0;
  Point3 extentsLow_, extentsHigh_;
  bool haveExtents_ = false;
  std::vector<ClassDef> classes_;
  std::vector<Layer> layers_;
  std::vector<LineType> lineTypes_;
  std::vector<BlockHeader> blockHeaders_;
  std::vector<Entity> entities_;
  std::map<uint64_t, size_t> entityIndex_;
  // Block header -> its entities (indices into entities_, in handle order), grouped once
  // after the read: by their owner, or by their space.
  std::map<uint64_t, std::vector<size_t>> blockMembers_;
  uint64_t modelSpace_ = 0, paperSpace_ = 0;
  int badObjects_ = 0;
  size_t unreadMapBytes_ = 0;
};

// Text of the drawing (bytes in its code page, or UTF-16LE when wide) in the program's
// code page, GBK. Characters GBK lacks become '?'.
std::string toProgramText(const std::string& bytes, int codePage, bool wide);
// GBK to UTF-8 (for the command-line tool and tests).
std::string gbkToUtf8(const std::string& gbk);

}  // namespace dwg
