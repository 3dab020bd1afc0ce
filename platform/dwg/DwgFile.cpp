#include "platform/dwg/DwgFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

namespace dwg {

namespace {

// Largest file the reader takes, and the most it unpacks from a compressed one.
constexpr uint64_t kMaxFileSize = 512ull << 20;
constexpr uint64_t kMaxUnpacked = 1ull << 30;

uint16_t crc16(const uint8_t* p, size_t n, uint16_t crc) {
  static uint16_t table[256];
  static bool made = [] {
    for (unsigned i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i);
      for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
      table[i] = c;
    }
    return true;
  }();
  (void)made;
  for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ p[i]) & 0xFF]);
  return crc;
}

uint32_t rl(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint64_t rll(const uint8_t* p) { return rl(p) | (static_cast<uint64_t>(rl(p + 4)) << 32); }

const uint8_t kClassSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                    0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// The R2004 family's LZ77 variant. Writes into dst[0, cap); false on a broken stream.
bool unpackPage(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t cap, size_t& outLen) {
  size_t sp = 0, dp = 0;
  bool broken = false;
  auto next = [&]() -> unsigned {
    if (sp >= srcLen) {
      broken = true;
      return 0x11;
    }
    return src[sp++];
  };
  auto literalLength = [&](unsigned op) -> size_t {
    if (op != 0) return op + 3;
    size_t total = 0x0F;
    unsigned b;
    while (!broken && (b = next()) == 0) total += 0xFF;
    return broken ? 0 : total + b + 3;
  };
  auto longCount = [&]() -> size_t {
    size_t total = 0;
    unsigned b;
    while (!broken && (b = next()) == 0) total += 0xFF;
    return broken ? 0 : total + b;
  };
  auto copyLiteral = [&](size_t n) {
    if (n > srcLen - sp || n > cap - dp) {
      broken = true;
      return;
    }
    std::memcpy(dst + dp, src + sp, n);
    sp += n;
    dp += n;
  };
  unsigned op = next();
  if (op < 0x10) {
    copyLiteral(literalLength(op));
    op = next();
  }
  while (!broken) {
    if (op == 0x11) break;
    size_t count, offset;
    size_t lit;
    if (op < 0x10) return false;
    if (op >= 0x40) {
      count = (op >> 4) - 1;
      unsigned b = next();
      offset = (b << 2) | ((op & 0x0C) >> 2);
      lit = op & 3;
    } else {
      if (op == 0x10)
        count = longCount() + 9;
      else if (op < 0x20)
        count = (op & 0x0F) + 2;
      else if (op == 0x20)
        count = longCount() + 0x21;
      else
        count = op - 0x1E;
      unsigned b1 = next(), b2 = next();
      offset = (b1 >> 2) | (b2 << 6);
      lit = b1 & 3;
      if (op < 0x20) offset += 0x3FFF;
    }
    if (broken) break;
    if (offset + 1 > dp || count > cap - dp) return false;
    for (size_t i = 0; i < count; ++i, ++dp) dst[dp] = dst[dp - offset - 1];
    if (lit == 0) {
      op = next();
      if (op < 0x10) {
        copyLiteral(literalLength(op));
        op = next();
      }
    } else {
      copyLiteral(lit);
      op = next();
    }
  }
  if (broken) return false;
  outLen = dp;
  return true;
}

uint32_t adler(uint32_t seed, const uint8_t* p, size_t n) {
  uint32_t s1 = seed & 0xFFFF, s2 = seed >> 16;
  while (n > 0) {
    size_t chunk = std::min<size_t>(n, 0x15B0);
    n -= chunk;
    for (size_t i = 0; i < chunk; ++i) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= 0xFFF1;
    s2 %= 0xFFF1;
  }
  return (s2 << 16) | s1;
}

bool isSubEntity(int type) {
  return (type >= kVertex2d && type <= kVertexPfaceFace) || type == kSeqEnd || type == kAttrib;
}

const char* fixedDxfName(int type) {
  switch (type) {
    case kText: return "TEXT";
    case kAttrib: return "ATTRIB";
    case kAttDef: return "ATTDEF";
    case kBlock: return "BLOCK";
    case kEndBlk: return "ENDBLK";
    case kSeqEnd: return "SEQEND";
    case kInsert: return "INSERT";
    case kMInsert: return "INSERT";
    case kVertex2d: case kVertex3d: case kVertexMesh: case kVertexPface: case kVertexPfaceFace:
      return "VERTEX";
    case kPolyline2d: case kPolyline3d: case kPolylinePface: case kPolylineMesh: return "POLYLINE";
    case kArc: return "ARC";
    case kCircle: return "CIRCLE";
    case kLine: return "LINE";
    case kDimOrdinate: case kDimLinear: case kDimAligned: case kDimAng3Pt: case kDimAng2Ln:
    case kDimRadius: case kDimDiameter: return "DIMENSION";
    case kPoint: return "POINT";
    case k3dFace: return "3DFACE";
    case kSolid: return "SOLID";
    case kTrace: return "TRACE";
    case kShape: return "SHAPE";
    case kViewport: return "VIEWPORT";
    case kEllipse: return "ELLIPSE";
    case kSpline: return "SPLINE";
    case kRegion: return "REGION";
    case k3dSolid: return "3DSOLID";
    case kBody: return "BODY";
    case kRay: return "RAY";
    case kXLine: return "XLINE";
    case kOleFrame: return "OLEFRAME";
    case kMText: return "MTEXT";
    case kLeader: return "LEADER";
    case kTolerance: return "TOLERANCE";
    case kMLine: return "MLINE";
    case kOle2Frame: return "OLE2FRAME";
    case kLwPolyline: return "LWPOLYLINE";
    case kHatch: return "HATCH";
    default: return nullptr;
  }
}

// The measurement of a dimension from its definition points (as a drawing program
// computes the figure it shows): distances in drawing units, angles in radians.
double measureDimension(const Entity& e, int kind, bool xOrdinate, const Point3& arcPoint) {
  auto length = [](double x, double y) { return std::sqrt(x * x + y * y); };
  switch (kind) {
    case kDimLinear:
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
        ux = e.p3.x - e.p2.x, uy = e.p3.y - e.p2.y;
        vx = e.p1.x - e.p4.x, vy = e.p1.y - e.p4.y;
        const double det = ux * -vy - uy * -vx;
        if (std::fabs(det) < 1e-12) return 0.0;
        const double t = ((e.p4.x - e.p2.x) * -vy - (e.p4.y - e.p2.y) * -vx) / det;
        cx = e.p2.x + t * ux, cy = e.p2.y + t * uy;
      }
      const double a = std::atan2(uy, ux), b = std::atan2(vy, vx);
      double between = std::fabs(std::remainder(b - a, 2 * M_PI));
      const Point3 arc = kind == kDimAng3Pt ? e.p1 : arcPoint;
      const double ax = arc.x - cx, ay = arc.y - cy;
      const double det = ux * vy - uy * vx;
      if (kind == kDimAng3Pt) {
        // The arc inside the rays' smaller angle, or round the other side.
        if (std::fabs(det) < 1e-12) return between;
        const double alpha = (ax * vy - ay * vx) / det, beta = (ux * ay - uy * ax) / det;
        return alpha >= 0 && beta >= 0 ? between : 2 * M_PI - between;
      }
      if (std::fabs(det) < 1e-12) return between;
      const double alpha = (ax * vy - ay * vx) / det, beta = (ux * ay - uy * ax) / det;
      // Lines, not rays: the arc's quarter decides; opposite signs take the other angle.
      return (alpha >= 0) == (beta >= 0) ? between : M_PI - between;
    }
    default: return 0.0;
  }
}

bool isFixedEntity(int type) {
  return (type >= 0x01 && type <= 0x29) || (type >= 0x2B && type <= 0x2F) || type == kOle2Frame ||
         type == kLwPolyline || type == kHatch;
}

}  // namespace

// Decoding state of one file.
struct Drawing::Impl {
  Drawing& d;
  std::vector<uint8_t> file;
  // Where the objects are: the file itself (R13-R2000) or the unpacked objects section.
  std::vector<uint8_t> objectData;
  const uint8_t* obj = nullptr;
  size_t objSize = 0;
  std::vector<uint8_t> classData, mapData, headerData;
  std::vector<std::pair<uint64_t, uint64_t>> objectMap;  // (offset, handle) as the map lists them
  int maintenance = 0;
  Version v = Version::Unknown;
  std::map<int, const ClassDef*> classByType;
  std::vector<uint64_t> layerOrder, lineTypeOrder, blockOrder;
  std::map<uint64_t, Layer> layersByHandle;
  std::map<uint64_t, LineType> lineTypesByHandle;
  std::map<uint64_t, BlockHeader> blocksByHandle;

  explicit Impl(Drawing& drawing) : d(drawing) {}

  bool atLeast(Version x) const { return v >= x; }

  bool readFile();
  bool readR2000Container();
  bool readR2004Container();
  bool readClasses();
  void readInsertionUnits();
  Point3 extentsLow, extentsHigh;
  bool haveExtents = false;
  bool readObjectMap();
  void readObjects();
  // Decodes the object at `offset`; the end of its bytes when they are an object (size
  // and CRC right), else 0.
  uint64_t readObject(uint64_t handle, uint64_t offset);
  void finish();
};

namespace {

// One object's three streams: data, handles and (R2007+) strings.
struct ObjectStreams {
  BitReader dat, hdl, str;
  Version v;
  int codePage;
  uint64_t handle = 0;

  bool atLeast(Version x) const { return v >= x; }

  std::string T() {
    if (atLeast(Version::R2007)) return toProgramText(str.TUBytes(), codePage, true);
    return toProgramText(dat.TVBytes(), codePage, false);
  }
  uint64_t H() {
    HandleRef r = hdl.H();
    switch (r.code) {
      case 6: return handle + 1;
      case 8: return handle - 1;
      case 0xA: return handle + r.value;
      case 0xC: return handle - r.value;
      default: return r.value;
    }
  }
  double BT() {
    if (atLeast(Version::R2000)) return dat.B() ? 0.0 : dat.BD();
    return dat.BD();
  }
  Point3 BE() {
    if (atLeast(Version::R2000) && dat.B()) return Point3{0, 0, 1};
    return dat.P3BD();
  }
  // Colour of a non-entity object (CMC): colour index, true colour word.
  int CMC(uint32_t* trueColour) {
    int16_t index = static_cast<int16_t>(dat.BS());
    if (!atLeast(Version::R2004)) return index;
    uint32_t rgb = dat.BL();
    unsigned flags = dat.RC();
    if (flags & 1) T();
    if (flags & 2) T();
    return colourFromWord(index, rgb, trueColour);
  }
  static int colourFromWord(int index, uint32_t rgb, uint32_t* trueColour) {
    switch (rgb >> 24) {
      case 0xC0: return 256;
      case 0xC1: return 0;
      case 0xC2:
        if (trueColour) *trueColour = rgb;
        return index != 0 ? index : 7;
      case 0xC3: return static_cast<int>(rgb & 0xFF);
      default: return index;
    }
  }
};

}  // namespace

Drawing::Drawing() = default;
Drawing::~Drawing() = default;

bool Drawing::fail(const std::string& text) {
  error_ = text;
  return false;
}

bool Drawing::open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open the file");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return fail("cannot read the file");
  if (static_cast<uint64_t>(size) > kMaxFileSize) return fail("file too large");
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail("cannot read the file");
  return openBytes(std::move(bytes));
}

bool Drawing::openBytes(std::vector<uint8_t> bytes) {
  error_.clear();
  version_ = Version::Unknown;
  versionCode_.clear();
  codePage_ = 0;
  classes_.clear();
  layers_.clear();
  lineTypes_.clear();
  blockHeaders_.clear();
  entities_.clear();
  entityIndex_.clear();
  blockMembers_.clear();
  modelSpace_ = paperSpace_ = 0;
  insertionUnits_ = 0;
  haveExtents_ = false;
  badObjects_ = 0;
  unreadMapBytes_ = 0;
  if (bytes.size() > kMaxFileSize) return fail("file too large");
  Impl impl(*this);
  impl.file = std::move(bytes);
  if (!impl.readFile()) {
    classes_.clear();
    layers_.clear();
    lineTypes_.clear();
    blockHeaders_.clear();
    entities_.clear();
    entityIndex_.clear();
    blockMembers_.clear();
    return false;
  }
  return true;
}

bool Drawing::Impl::readFile() {
  if (file.size() < 0x19 + 9) return d.fail("not a DWG file (too short)");
  std::string code(reinterpret_cast<const char*>(file.data()), 6);
  for (char c : code)
    if (c < 0x20 || c > 0x7E) return d.fail("not a DWG file");
  d.versionCode_ = code;
  if (code == "AC1012") v = Version::R13;
  else if (code == "AC1014") v = Version::R14;
  else if (code == "AC1015") v = Version::R2000;
  else if (code == "AC1018") v = Version::R2004;
  else if (code == "AC1021") { d.version_ = Version::R2007; return d.fail("unsupported version AC1021 (R2007)"); }
  else if (code == "AC1024") v = Version::R2010;
  else if (code == "AC1027") v = Version::R2013;
  else if (code == "AC1032") v = Version::R2018;
  else if (code.rfind("AC", 0) == 0) return d.fail("unsupported version " + code);
  else return d.fail("not a DWG file");
  d.version_ = v;
  maintenance = file[0x0B];
  d.codePage_ = file[0x13] | (file[0x14] << 8);
  bool ok = atLeast(Version::R2004) ? readR2004Container() : readR2000Container();
  if (!ok) return false;
  if (!readClasses()) return false;
  if (!readObjectMap()) return false;
  readInsertionUnits();
  readObjects();
  finish();
  return true;
}

bool Drawing::Impl::readR2000Container() {
  uint32_t records = rl(&file[0x15]);
  if (records < 3 || records > 16 || 0x19 + 9ull * records > file.size())
    return d.fail("damaged file header (section records)");
  uint64_t classAt = 0, classSize = 0, mapAt = 0, mapSize = 0;
  for (uint32_t i = 0; i < records; ++i) {
    const uint8_t* r = &file[0x19 + 9 * i];
    uint64_t at = rl(r + 1), size = rl(r + 5);
    if (at > file.size() || size > file.size() - at) return d.fail("damaged file header (section outside the file)");
    if (r[0] == 0) headerData.assign(file.begin() + at, file.begin() + at + size);
    if (r[0] == 1) classAt = at, classSize = size;
    if (r[0] == 2) mapAt = at, mapSize = size;
  }
  if (classSize == 0 || mapSize == 0) return d.fail("damaged file header (no classes or object map)");
  classData.assign(file.begin() + classAt, file.begin() + classAt + classSize);
  mapData.assign(file.begin() + mapAt, file.begin() + mapAt + mapSize);
  obj = file.data();
  objSize = file.size();
  return true;
}

bool Drawing::Impl::readR2004Container() {
  if (file.size() < 0x100) return d.fail("damaged file header (too short)");
  uint8_t h[0x6C];
  uint32_t seed = 1;
  for (int i = 0; i < 0x6C; ++i) {
    seed = seed * 0x343FD + 0x269EC3;
    h[i] = file[0x80 + i] ^ static_cast<uint8_t>(seed >> 16);
  }
  if (std::memcmp(h, "AcFssFcAJMB", 12) != 0) return d.fail("damaged file header (file id)");
  uint64_t pageMapAt = rll(h + 0x54) + 0x100;
  uint32_t sectionMapId = rl(h + 0x5C);

  // A system page: 20-byte header, compressed data.
  auto systemPage = [&](uint64_t at, uint32_t type, std::vector<uint8_t>& out) -> bool {
    if (at > file.size() || file.size() - at < 20) return false;
    const uint8_t* p = &file[at];
    if (rl(p) != type) return false;
    uint32_t size = rl(p + 4), packed = rl(p + 8), kind = rl(p + 12);
    if (size > (16u << 20) || packed > file.size() - at - 20) return false;
    out.assign(size, 0);
    if (kind == 2) {
      size_t n = 0;
      if (!unpackPage(p + 20, packed, out.data(), size, n)) return false;
      out.resize(n);
    } else {
      if (packed < size) return false;
      std::memcpy(out.data(), p + 20, size);
    }
    return true;
  };

  std::vector<uint8_t> pm;
  if (!systemPage(pageMapAt, 0x41630E3B, pm)) return d.fail("damaged page map");
  std::map<int32_t, std::pair<uint64_t, uint32_t>> pages;
  uint64_t at = 0x100;
  for (size_t i = 0; i + 8 <= pm.size();) {
    int32_t number = static_cast<int32_t>(rl(&pm[i]));
    uint32_t size = rl(&pm[i + 4]);
    i += 8;
    if (number >= 0) pages[number] = {at, size};
    else i += 16;
    at += size;
    if (at > file.size() + 0x100000) break;
  }
  auto page = pages.find(static_cast<int32_t>(sectionMapId));
  if (page == pages.end()) return d.fail("damaged page map (no section map)");
  std::vector<uint8_t> sm;
  if (!systemPage(page->second.first, 0x4163003B, sm)) return d.fail("damaged section map");
  if (sm.size() < 20) return d.fail("damaged section map");
  uint32_t count = rl(&sm[0]);
  size_t i = 20;
  uint64_t unpackedTotal = 0;
  std::vector<uint8_t> objectsSec, pageBuffer;
  for (uint32_t s = 0; s < count; ++s) {
    if (sm.size() - i < 8 + 4 * 6 + 64) return d.fail("damaged section map");
    uint64_t size = rll(&sm[i]);
    uint32_t pageCount = rl(&sm[i + 8]);
    uint32_t maxSize = rl(&sm[i + 12]);
    uint32_t compressed = rl(&sm[i + 20]);
    uint32_t encrypted = rl(&sm[i + 28]);
    std::string name(reinterpret_cast<const char*>(&sm[i + 32]), 64);
    name = name.substr(0, name.find('\0'));
    i += 96;
    if (pageCount > (sm.size() - i) / 16) return d.fail("damaged section map");
    bool wanted = name == "AcDb:Classes" || name == "AcDb:Handles" || name == "AcDb:AcDbObjects" ||
                  name == "AcDb:Header";
    std::vector<uint8_t>* out = name == "AcDb:Classes"   ? &classData
                                : name == "AcDb:Handles" ? &mapData
                                : name == "AcDb:Header"  ? &headerData
                                                         : &objectsSec;
    if (wanted) {
      if (encrypted == 1) return d.fail("encrypted drawing");
      if (maxSize > 0x100000 || size > uint64_t(pageCount) * maxSize) return d.fail("damaged section map (" + name + ")");
      unpackedTotal += size;
      if (unpackedTotal > kMaxUnpacked || unpackedTotal > 200 * (file.size() + 4096))
        return d.fail("drawing too large");
      out->assign(static_cast<size_t>(size), 0);
    }
    for (uint32_t k = 0; k < pageCount; ++k, i += 16) {
      if (!wanted) continue;
      int32_t number = static_cast<int32_t>(rl(&sm[i]));
      uint32_t dataSize = rl(&sm[i + 4]);
      uint64_t start = rll(&sm[i + 8]);
      auto pg = pages.find(number);
      if (pg == pages.end()) return d.fail("damaged section map (missing page)");
      uint64_t pa = pg->second.first;
      if (pa > file.size() || file.size() - pa < 32) return d.fail("damaged data page");
      uint32_t hd[8];
      for (int w = 0; w < 8; ++w) hd[w] = rl(&file[pa + 4 * w]) ^ (0x4164536Bu ^ static_cast<uint32_t>(pa));
      if (hd[0] != 0x4163043B) return d.fail("damaged data page");
      uint32_t packed = hd[2];
      if (packed > file.size() - pa - 32) return d.fail("damaged data page (size)");
      if (adler(0, &file[pa + 32], packed) != hd[7]) return d.fail("damaged data page (checksum)");
      (void)dataSize;
      if (start >= size) continue;
      size_t room = static_cast<size_t>(std::min<uint64_t>(size - start, maxSize));
      if (compressed == 2) {
        // A page unpacks to its full page size; the section's last page is cut.
        pageBuffer.resize(maxSize);
        size_t n = 0;
        if (!unpackPage(&file[pa + 32], packed, pageBuffer.data(), maxSize, n))
          return d.fail("damaged data page (compressed data)");
        std::memcpy(out->data() + start, pageBuffer.data(), std::min(n, room));
      } else {
        std::memcpy(out->data() + start, &file[pa + 32], std::min<size_t>(room, packed));
      }
    }
  }
  if (classData.empty() || mapData.empty() || objectsSec.empty()) return d.fail("damaged drawing (sections missing)");
  objectData = std::move(objectsSec);
  obj = objectData.data();
  objSize = objectData.size();
  return true;
}

bool Drawing::Impl::readClasses() {
  const std::vector<uint8_t>& c = classData;
  if (c.size() < 16 + 4 + 2 || std::memcmp(c.data(), kClassSentinel, 16) != 0) return d.fail("damaged classes section");
  size_t at = 16;
  uint32_t size = rl(&c[at]);
  at += 4;
  if ((v == Version::R2010 && maintenance > 3) || atLeast(Version::R2013)) at += 4;
  if (at > c.size() || size > c.size() - at) return d.fail("damaged classes section (size)");
  // The CRC after the data covers the size and the data.
  if (c.size() - at - size < 2) return d.fail("damaged classes section (size)");
  if (crc16(&c[16], at + size - 16, 0xC0C1) != static_cast<uint16_t>(c[at + size] | (c[at + size + 1] << 8)))
    return d.fail("damaged classes section (CRC)");
  size_t dataStart = at;
  BitReader r(c.data(), (dataStart + size) * 8, dataStart * 8);
  BitReader strings;
  bool wide = atLeast(Version::R2007);
  if (wide) {
    uint32_t bitSize = r.RL();
    // The string stream ends bitSize bits after the data's start.
    size_t endBit = dataStart * 8 + bitSize;
    if (bitSize == 0 || endBit > (dataStart + size) * 8 || endBit < 17 + dataStart * 8) return d.fail("damaged classes section (strings)");
    BitReader t(c.data(), endBit, endBit - 1);
    if (t.B()) {
      t.seek(endBit - 17);
      uint32_t len = t.RS();
      size_t lenAt = endBit - 17;
      if (len & 0x8000) {
        if (lenAt < 16) return d.fail("damaged classes section (strings)");
        t.seek(lenAt - 16);
        uint32_t hi = t.RS();
        len = (len & 0x7FFF) | (hi << 15);
        lenAt -= 16;
      }
      if (len > lenAt) return d.fail("damaged classes section (strings)");
      strings = BitReader(c.data(), lenAt, lenAt - len);
    }
  }
  ObjectStreams s{r, BitReader(), strings, v, d.codePage_};
  auto text = [&]() { return s.T(); };
  int maxNumber = 0;
  if (atLeast(Version::R2004)) {
    maxNumber = s.dat.BS();
    s.dat.RC();
    s.dat.RC();
    s.dat.B();
  }
  for (int n = 0; n < 65536; ++n) {
    if (atLeast(Version::R2004)) {
      if (n > 0 && d.classes_.back().number >= maxNumber) break;
    } else if (s.dat.remaining() < 16) {
      break;
    }
    ClassDef cl;
    cl.number = s.dat.BS();
    s.dat.BS();
    text();
    cl.cppName = text();
    cl.dxfName = text();
    s.dat.B();
    cl.isEntity = s.dat.BS() == 0x1F2;
    if (atLeast(Version::R2004)) {
      for (int k = 0; k < 5; ++k) s.dat.BL();
    }
    if (s.dat.bad() || s.str.bad()) break;
    d.classes_.push_back(cl);
  }
  for (const ClassDef& cl : d.classes_) classByType[cl.number] = &cl;
  return true;
}

// The drawing's insertion units ($INSUNITS), deep in the header variables (R13 and R14
// have none). The walk goes over every variable before it, as each version keeps them;
// the units are taken only when the two GUID texts that follow them are where the walk
// expects them, so a walk that lost its way gives no units rather than wrong ones.
void Drawing::Impl::readInsertionUnits() {
  const std::vector<uint8_t>& h = headerData;
  if (h.size() < 16 + 4 + 2) return;
  const uint32_t size = rl(&h[16]);
  size_t start = 20;
  if ((v == Version::R2010 && maintenance > 3) || atLeast(Version::R2013)) start += 4;
  if (start > h.size() || size > h.size() - start) return;
  const size_t endBits = (start + size) * 8;
  const bool wide = atLeast(Version::R2007);
  // From R2007 on: the size in bits of the data and its texts first; the texts' stream
  // lies at the end of that as in an object, and the handles follow it.
  auto walk = [&]() -> int {
    ObjectStreams s{BitReader(h.data(), endBits, start * 8), BitReader(), BitReader(), v, d.codePage_};
    BitReader& r = s.dat;
    BitReader* handles = &r;
    if (wide) {
      const uint32_t bitSize = r.RL();
      const size_t endBit = start * 8 + bitSize;
      if (bitSize < 17 || endBit > endBits) return -1;
      BitReader t(h.data(), endBit, endBit - 1);
      if (!t.B()) return -1;
      size_t lenAt = endBit - 17;
      t.seek(lenAt);
      uint32_t len = t.RS();
      if (len & 0x8000) {
        if (lenAt < 16) return -1;
        t.seek(lenAt - 16);
        len = (len & 0x7FFF) | (uint32_t(t.RS()) << 15);
        lenAt -= 16;
      }
      if (len > lenAt) return -1;
      s.str = BitReader(h.data(), lenAt, lenAt - len);
      s.hdl = BitReader(h.data(), endBits, endBit);
      handles = &s.hdl;
    }
    const bool r2000 = atLeast(Version::R2000), r2004 = atLeast(Version::R2004), r2007 = wide,
               r2010 = atLeast(Version::R2010), r2013 = atLeast(Version::R2013);
    auto skip = [&](const char* kinds) {
      for (const char* k = kinds; *k && !r.bad(); ++k) {
        switch (*k) {
          case 'b': r.B(); break;
          case 's': r.BS(); break;
          case 'l': r.BL(); break;
          case 'd': r.BD(); break;
          case 'p': r.P3BD(); break;         // 3BD
          case 'q': r.RD(), r.RD(); break;   // 2RD
          case 't': s.T(); break;
          case 'h': handles->H(); break;
          case 'c': s.CMC(nullptr); break;
        }
      }
    };
    if (r2013) r.BLL();      // REQUIREDVERSIONS
    skip("ddddttttll");
    if (!r2000) skip("s");
    if (!r2004) skip("h");  // current viewport entity header
    skip("bb");              // DIMASO DIMSHO
    if (!r2000) skip("b");   // DIMSAV
    skip("bbbbbbb");         // PLINEGEN ORTHOMODE REGENMODE FILLMODE QTEXTMODE PSLTSCALE LIMCHECK
    if (!r2000) skip("b");   // BLIPMODE
    if (r2004) skip("b");
    skip("bbbb");            // USRTIMER SKPOLY ANGDIR SPLFRAME
    if (!r2000) skip("bb");  // ATTREQ ATTDIA
    skip("bb");              // MIRRTEXT WORLDVIEW
    if (!r2000) skip("b");   // WIREFRAME
    skip("bbb");             // TILEMODE PLIMCHECK VISRETAIN
    if (!r2000) skip("b");   // DELOBJ
    skip("bb");              // DISPSILH PELLIPSE
    skip("s");               // PROXYGRAPHICS
    if (!r2000) skip("s");   // DRAGMODE
    skip("sssss");           // TREEDEPTH LUNITS LUPREC AUNITS AUPREC
    if (!r2000) skip("s");   // OSMODE
    skip("s");               // ATTMODE
    if (!r2000) skip("s");   // COORDS
    skip("s");               // PDMODE
    if (!r2000) skip("s");   // PICKSTYLE
    if (r2004) skip("lll");
    skip("sssss");           // USERI1-5
    skip("ssssssssssssss");  // SPLINESEGS .. TEXTQLTY
    skip("ddddddddd");       // LTSCALE .. PLINEWID
    skip("ddddd");           // USERR1-5
    skip("ddddddd");         // CHAMFERA-D FACETRES CMLSCALE CELTSCALE
    skip("t");               // MENUNAME
    skip("llll");            // TDCREATE TDUPDATE
    if (r2004) skip("lll");
    skip("llll");            // TDINDWG TDUSRTIMER
    skip("c");               // CECOLOR
    r.H();                   // HANDSEED, in the data also when handles have a stream of their own
    skip("hhh");             // CLAYER TEXTSTYLE CELTYPE
    if (r2007) skip("h");    // CMATERIAL
    skip("hh");              // DIMSTYLE CMLSTYLE
    if (r2000) skip("d");    // PSVPSCALE
    skip(r2000 ? "pppqqdppphhshpppppp" : "pppqqdppph");  // paper space: INSBASE .. PUCSBACK
    // Model space: INSBASE, then the extents.
    skip("p");
    const Point3 low = r.P3BD(), high = r.P3BD();
    const Point3 limLow = r.P2RD(), limHigh = r.P2RD();
    // Taken when the walk stands where it should: finite, ordered (or the empty drawing's
    // 1e20 and -1e20), and limits that are ordered as well.
    const auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (!r.bad() && finite(low) && finite(high) && finite(limLow) && finite(limHigh) && limLow.x <= limHigh.x &&
        limLow.y <= limHigh.y && low.x <= high.x && low.y <= high.y && std::fabs(low.x) < 1e19 &&
        std::fabs(low.y) < 1e19 && std::fabs(high.x) < 1e19 && std::fabs(high.y) < 1e19) {
      extentsLow = low, extentsHigh = high;
      haveExtents = true;
    }
    if (!r2000) return -1;  // R13 and R14 keep no insertion units
    skip("dppphhshpppppp");  // model space: ELEVATION .. UCSBACK
    skip("tt");                    // DIMPOST DIMAPOST
    skip("ddddddddd");             // DIMSCALE .. DIMTM
    if (r2007) skip("ddsc");       // DIMFXL DIMJOGANG DIMTFILL DIMTFILLCLR
    skip("bbbbbbsss");             // DIMTOL .. DIMAZIN
    if (r2007) skip("s");          // DIMARCSYM
    skip("dddddddd");              // DIMTXT .. DIMGAP
    skip("dbsbbbb");               // DIMALTRND DIMALT DIMALTD DIMTOFL DIMSAH DIMTIX DIMSOXD
    skip("ccc");                   // DIMCLRD DIMCLRE DIMCLRT
    skip("sssssssssssbbssssbs");   // DIMADEC .. DIMATFIT
    if (r2007) skip("b");          // DIMFXLON
    if (r2010) skip("bdtdt");      // DIMTXTDIRECTION DIMALTMZF DIMALTMZS DIMMZF DIMMZS
    skip("hhhhh");                 // DIMTXSTY DIMLDRBLK DIMBLK DIMBLK1 DIMBLK2
    if (r2007) skip("hhh");        // DIMLTYPE DIMLTEX1 DIMLTEX2
    skip("ss");                    // DIMLWD DIMLWE
    skip("hhhhhhhhh");             // the table controls
    if (!r2004) skip("h");         // viewport entity header control
    skip("hhh");                   // dictionaries: groups, multiline styles, named objects
    skip("sstt");                  // TSTACKALIGN TSTACKSIZE HYPERLINKBASE STYLESHEET
    skip("hhh");                   // dictionaries: layouts, plot settings, plot styles
    if (r2004) skip("hh");         // dictionaries: materials, colours
    if (r2007) skip("h");          // dictionary: visual styles
    if (r2013) skip("h");
    skip("l");                     // CELWEIGHT, ENDCAPS, JOINSTYLE ... packed
    const unsigned units = r.BS();
    const unsigned plotStyleType = r.BS();
    if (plotStyleType == 3) skip("h");
    auto guid = [&] {
      const std::string text = s.T();
      return text.size() == 38 && text.front() == '{' && text.back() == '}';
    };
    if (!r.bad() && !s.str.bad() && units <= 24 && guid() && guid() && !r.bad() && !s.str.bad())
      return static_cast<int>(units);
    return -1;
  };
  const int units = walk();
  if (units > 0) d.insertionUnits_ = units;
  // From R2000 on the walk goes on to the GUIDs after the units; extents are kept only
  // when it arrived there.
  if (haveExtents && (units >= 0 || !atLeast(Version::R2000))) {
    d.extentsLow_ = extentsLow, d.extentsHigh_ = extentsHigh;
    d.haveExtents_ = true;
  }
}

bool Drawing::Impl::readObjectMap() {
  const std::vector<uint8_t>& m = mapData;
  // Any number of entries may name one offset; only distinct offsets can be objects, and
  // a real object takes more than four bytes. Duplicates are dropped whenever the list
  // outgrows that, so the list stays in proportion to the objects' bytes.
  const size_t most = objSize / 4 + 65536;
  auto compact = [&] {
    std::sort(objectMap.begin(), objectMap.end());
    objectMap.erase(std::unique(objectMap.begin(), objectMap.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    objectMap.end());
  };
  size_t at = 0;
  while (at + 2 <= m.size()) {
    size_t s = (m[at] << 8) | m[at + 1];
    if (s <= 2) {
      // The last section holds no entries. Map bytes after it (other than zero padding)
      // are sections the map did not reach: the read goes on without their objects and
      // says so.
      const size_t end = std::min(m.size(), at + s + 2);
      if (std::any_of(m.begin() + static_cast<long>(end), m.end(), [](uint8_t b) { return b != 0; }))
        d.unreadMapBytes_ = m.size() - end;
      break;
    }
    if (s > 2040 || s > m.size() - at) return d.fail("damaged object map");
    // Each section ends with its CRC (most significant byte first) over its size and data.
    if (m.size() - at - s < 2 || crc16(&m[at], s, 0xC0C1) != static_cast<uint16_t>((m[at + s] << 8) | m[at + s + 1]))
      return d.fail("damaged object map (CRC)");
    BitReader r(m.data(), (at + s) * 8, (at + 2) * 8);
    uint64_t handle = 0;
    int64_t loc = 0;
    while (r.remaining() >= 16 && !r.bad()) {
      handle += static_cast<uint64_t>(r.MC(false));
      loc += r.MC(true);
      if (r.bad()) break;
      if (loc >= 0 && static_cast<uint64_t>(loc) < objSize) objectMap.emplace_back(static_cast<uint64_t>(loc), handle);
    }
    at += s + 2;
    if (objectMap.size() > 2 * most) {
      compact();
      if (objectMap.size() > most) return d.fail("damaged object map (more objects than the file holds)");
    }
  }
  compact();
  if (objectMap.empty()) return d.fail("damaged object map (empty)");
  return true;
}

void Drawing::Impl::readObjects() {
  // In file order, each offset once, and none that starts inside an object already
  // decoded: however the map names them, no byte of the file becomes two objects.
  uint64_t end = 0;
  // Most objects are entities, and a real entity takes more than 16 bytes: room for them
  // at once, without a hostile map's count reserving more than the bytes could hold.
  d.entities_.reserve(std::min<size_t>(objectMap.size(), objSize / 16 + 16));
  for (const auto& [offset, handle] : objectMap) {
    if (offset < end) continue;
    if (uint64_t objectEnd = readObject(handle, offset)) end = objectEnd;
  }
  objectMap.clear();
  objectMap.shrink_to_fit();
  // Handle order, each handle once (the first object that claims it). Entities are large:
  // their order is sorted as indices and applied in place.
  std::vector<Entity>& all = d.entities_;
  auto handleOrder = [](const Entity& a, const Entity& b) { return a.handle < b.handle; };
  if (std::is_sorted(all.begin(), all.end(), handleOrder)) {
    // Objects usually lie in handle order already: only repeated handles go.
    all.erase(std::unique(all.begin(), all.end(), [](const Entity& a, const Entity& b) { return a.handle == b.handle; }),
              all.end());
    d.entityIndex_.clear();
    for (size_t i = 0; i < all.size(); ++i) d.entityIndex_.emplace(all[i].handle, i);
    return;
  }
  auto byHandle = [&](size_t a, size_t b) { return all[a].handle < all[b].handle; };
  std::vector<size_t> order(all.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), byHandle);
  // The order applied in place, cycle by cycle, so no second copy of the entities exists.
  std::vector<bool> placed(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (placed[i]) continue;
    Entity held = std::move(all[i]);
    for (size_t j = i;;) {
      placed[j] = true;
      const size_t k = order[j];
      if (k == i) {
        all[j] = std::move(held);
        break;
      }
      all[j] = std::move(all[k]);
      j = k;
    }
  }
  all.erase(std::unique(all.begin(), all.end(), [](const Entity& a, const Entity& b) { return a.handle == b.handle; }),
            all.end());
  d.entityIndex_.clear();
  for (size_t i = 0; i < d.entities_.size(); ++i) d.entityIndex_.emplace(d.entities_[i].handle, i);
}

uint64_t Drawing::Impl::readObject(uint64_t handle, uint64_t offset) {
  if (offset >= objSize) return 0;
  BitReader head(obj, objSize * 8, offset * 8);
  uint32_t size = head.MS();
  uint64_t hsize = 0;
  if (atLeast(Version::R2010)) hsize = static_cast<uint64_t>(head.MC(false));
  if (head.bad()) {
    ++d.badObjects_;
    return 0;
  }
  size_t start = head.pos() / 8;
  if (size == 0 || size > objSize - start || objSize - start - size < 2) {
    ++d.badObjects_;
    return 0;
  }
  uint16_t crc = static_cast<uint16_t>(obj[start + size] | (obj[start + size + 1] << 8));
  if (crc16(obj + offset, start + size - offset, 0xC0C1) != crc) {
    ++d.badObjects_;
    return 0;
  }
  const uint64_t end = start + size + 2;
  const uint8_t* p = obj + start;
  size_t endBits = static_cast<size_t>(size) * 8;
  ObjectStreams s{BitReader(p, endBits), BitReader(), BitReader(), v, d.codePage_};
  BitReader& r = s.dat;
  int type;
  if (atLeast(Version::R2010)) {
    switch (r.BB()) {
      case 0: type = r.RC(); break;
      case 1: type = r.RC() + 0x1F0; break;
      default: type = r.RS(); break;
    }
  } else {
    type = r.BS();
  }
  size_t handleStart = 0;
  bool haveHandleStart = false;
  if (atLeast(Version::R2010)) {
    if (hsize > endBits) {
      ++d.badObjects_;
      return end;
    }
    handleStart = endBits - static_cast<size_t>(hsize);
    haveHandleStart = true;
  } else if (atLeast(Version::R2000)) {
    handleStart = r.RL();
    haveHandleStart = true;
  }
  // R2007+: the strings of the object, at the end of its data part.
  if (atLeast(Version::R2007) && haveHandleStart) {
    size_t endBit = handleStart;
    if (endBit >= 1 && endBit <= endBits) {
      BitReader t(p, endBit, endBit - 1);
      if (t.B() && endBit >= 17) {
        size_t lenAt = endBit - 17;
        t.seek(lenAt);
        uint32_t len = t.RS();
        if (len & 0x8000 && lenAt >= 16) {
          t.seek(lenAt - 16);
          uint32_t hi = t.RS();
          len = (len & 0x7FFF) | (hi << 15);
          lenAt -= 16;
        }
        if (len <= lenAt) s.str = BitReader(p, lenAt, lenAt - len);
        else s.str.setBad();
      }
    }
  }
  auto setHandles = [&](size_t bit) {
    if (bit > endBits) {
      s.hdl = BitReader();
      s.hdl.setBad();
    } else {
      s.hdl = BitReader(p, endBits, bit);
    }
  };
  if (haveHandleStart) setHandles(handleStart);

  HandleRef own = r.H();
  s.handle = own.value;
  (void)handle;
  // Extended data.
  for (int n = 0; n < 100000; ++n) {
    unsigned len = r.BS();
    if (len == 0 || r.bad()) break;
    r.H();
    r.skipBytes(len);
  }
  if (r.bad()) {
    ++d.badObjects_;
    return end;
  }

  const ClassDef* cls = nullptr;
  if (type >= 500) {
    auto it = classByType.find(type);
    if (it != classByType.end()) cls = it->second;
  }
  bool entity = isFixedEntity(type) || (cls && cls->isEntity);
  std::string dxfName;
  if (cls) dxfName = cls->dxfName;
  else if (const char* n = fixedDxfName(type)) dxfName = n;
  int kind = type;
  if (cls) {
    if (cls->dxfName == "LWPOLYLINE") kind = kLwPolyline;
    else if (cls->dxfName == "HATCH") kind = kHatch;
  }

  if (entity) {
    Entity e;
    e.handle = s.handle;
    e.type = type;
    e.dxfName = dxfName;
    if (r.B()) {
      uint64_t previewSize = atLeast(Version::R2010) ? r.BLL() : r.RL();
      r.skipBytes(previewSize);
    }
    if (!atLeast(Version::R2000)) setHandles(r.RL());
    e.entityMode = static_cast<int>(r.BB());
    uint32_t reactors = r.BL();
    if (reactors > r.end()) r.setBad();
    bool ltByLayer = false, xdicMissing = false, noLinks = true;
    if (!atLeast(Version::R2000)) ltByLayer = r.B();
    if (atLeast(Version::R2004)) xdicMissing = r.B();
    if (!atLeast(Version::R2004)) noLinks = r.B();
    if (atLeast(Version::R2013)) r.B();
    if (atLeast(Version::R2004)) {
      unsigned raw = r.BS();
      unsigned flags = raw >> 8;
      int index = static_cast<int>(raw & 0x1FF);
      uint32_t rgb = 0;
      if (flags & 0x80) rgb = r.BL();
      if (flags & 0x20) r.BL();
      if ((flags & 0x41) == 0x41) s.T();
      if ((flags & 0x42) == 0x42) s.T();
      e.colour = (flags & 0x80) ? ObjectStreams::colourFromWord(index, rgb, &e.trueColour) : index;
    } else {
      e.colour = static_cast<int16_t>(r.BS());
    }
    e.lineTypeScale = r.BD();
    int plotFlags = 0, materialFlags = 0, shadowFlags = 0;
    bool fullVs = false, faceVs = false, edgeVs = false;
    if (atLeast(Version::R2000)) {
      e.lineTypeFlags = static_cast<int>(r.BB());
      plotFlags = static_cast<int>(r.BB());
    } else {
      e.lineTypeFlags = ltByLayer ? 0 : 3;
    }
    if (atLeast(Version::R2007)) {
      materialFlags = static_cast<int>(r.BB());
      shadowFlags = r.RC();
    }
    if (atLeast(Version::R2010)) {
      fullVs = r.B();
      faceVs = r.B();
      edgeVs = r.B();
    }
    e.invisible = r.BS() & 1;
    if (atLeast(Version::R2000)) {
      int lw = r.RC();
      e.lineWeight = lw == 29 ? -1 : lw == 28 ? -2 : lw;
    }
    // Handles of the common part.
    if (e.entityMode == 0) e.owner = s.H();
    for (uint32_t k = 0; k < reactors && !s.hdl.bad(); ++k) s.H();
    if (!xdicMissing) s.H();
    if (!atLeast(Version::R2000)) {
      e.layer = s.H();
      if (!ltByLayer) e.lineType = s.H();
    }
    if (!atLeast(Version::R2004) && !noLinks) {
      e.prevEntity = s.H();
      e.nextEntity = s.H();
    } else if (!atLeast(Version::R2004)) {
      e.prevEntity = s.handle - 1;
      e.nextEntity = s.handle + 1;
    }
    if (atLeast(Version::R2000)) {
      e.layer = s.H();
      if (e.lineTypeFlags == 3) e.lineType = s.H();
    }
    if (atLeast(Version::R2007)) {
      if (materialFlags == 3) s.H();
      if (shadowFlags == 3) s.H();
    }
    if (atLeast(Version::R2000) && plotFlags == 3) s.H();
    if (atLeast(Version::R2010)) {
      if (fullVs) s.H();
      if (faceVs) s.H();
      if (edgeVs) s.H();
    }
    if (r.bad() || s.hdl.bad()) {
      ++d.badObjects_;
      return end;
    }
    bool r2000 = atLeast(Version::R2000);
    bool r2004 = atLeast(Version::R2004);
    auto readText = [&](bool isAttr) {
      if (r2000) {
        unsigned df = r.RC();
        if (!(df & 0x01)) e.elevation = r.RD();
        e.p0 = r.P2RD();
        e.p0.z = e.elevation;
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
        if (atLeast(Version::R2010)) r.RC();
        if (atLeast(Version::R2018) && type == kAttrib) {
          int attType = r.RC();
          if (attType != 1) return false;
        }
        e.tag = s.T();
        r.BS();
        e.flags = r.RC();
        if (atLeast(Version::R2007)) r.B();
      }
      e.style = s.H();
      return true;
    };
    auto ownedHandles = [&](uint32_t count, bool has) {
      if (!has) return;
      if (r2004) {
        if (count > s.hdl.remaining() / 8) {
          s.hdl.setBad();
          return;
        }
        for (uint32_t k = 0; k < count && !s.hdl.bad(); ++k) e.owned.push_back(s.H());
      } else {
        e.firstOwned = s.H();
        e.lastOwned = s.H();
      }
      e.seqEnd = s.H();
    };
    bool ok = true;
    switch (kind) {
      case kLine:
        if (r2000) {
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
        e.thickness = s.BT();
        e.extrusion = s.BE();
        break;
      case kCircle:
      case kArc:
        e.p0 = r.P3BD();
        e.radius = r.BD();
        e.thickness = s.BT();
        e.extrusion = s.BE();
        if (kind == kArc) {
          e.startAngle = r.BD();
          e.endAngle = r.BD();
        }
        break;
      case kPoint:
        e.p0 = r.P3BD();
        e.thickness = s.BT();
        e.extrusion = s.BE();
        e.rotation = r.BD();
        break;
      case kSolid:
      case kTrace:
        e.thickness = s.BT();
        e.elevation = r.BD();
        e.p0 = r.P2RD();
        e.p1 = r.P2RD();
        e.p2 = r.P2RD();
        e.p3 = r.P2RD();
        e.p0.z = e.p1.z = e.p2.z = e.p3.z = e.elevation;
        e.extrusion = s.BE();
        break;
      case kEllipse:
        e.p0 = r.P3BD();
        e.p1 = r.P3BD();
        e.extrusion = r.P3BD();
        e.ratio = r.BD();
        e.startAngle = r.BD();
        e.endAngle = r.BD();
        break;
      case kText:
        ok = readText(false);
        break;
      case kAttrib:
        ok = readText(true);
        break;
      case kAttDef:
        ok = readText(true);
        if (ok) {
          if (atLeast(Version::R2010)) r.RC();
          s.T();
        }
        break;
      case kMText: {
        e.p0 = r.P3BD();
        e.extrusion = r.P3BD();
        e.p1 = r.P3BD();
        e.rectWidth = r.BD();
        if (atLeast(Version::R2007)) r.BD();
        e.height = r.BD();
        e.attachment = r.BS();
        r.BS();
        r.BD();
        r.BD();
        e.text = s.T();
        e.style = s.H();
        break;
      }
      case kInsert:
      case kMInsert: {
        e.p0 = r.P3BD();
        if (r2000) {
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
        if (r2004 && e.hasAttribs) count = r.BL();
        if (kind == kMInsert) {
          e.columns = r.BS();
          e.rows = r.BS();
          e.columnSpacing = r.BD();
          e.rowSpacing = r.BD();
        }
        e.block = s.H();
        ownedHandles(count, e.hasAttribs);
        break;
      }
      case kPolyline2d:
      case kPolyline3d: {
        uint32_t count = 0;
        if (kind == kPolyline2d) {
          e.flags = r.BS();
          r.BS();
          r.BD();
          r.BD();
          e.thickness = s.BT();
          e.elevation = r.BD();
          e.extrusion = s.BE();
        } else {
          r.RC();
          e.flags = r.RC();
        }
        if (r2004) count = r.BL();
        ownedHandles(count, true);
        break;
      }
      case kVertex2d: {
        e.flags = r.RC();
        e.p0 = r.P3BD();
        double sw = r.BD();
        double ew = sw;
        if (sw < 0) sw = ew = -sw;
        else ew = r.BD();
        e.widths.push_back({sw, ew});
        e.bulges.push_back(r.BD());
        if (atLeast(Version::R2010)) r.BL();
        r.BD();
        break;
      }
      case kVertex3d:
      case kVertexMesh:
      case kVertexPface:
        e.flags = r.RC();
        e.p0 = r.P3BD();
        break;
      case kVertexPfaceFace:
        for (int& v : e.faceVertices) v = static_cast<int16_t>(r.BS());
        break;
      case kPolylinePface: {
        r.BS();  // vertex count
        r.BS();  // face count
        uint32_t count = r2004 ? r.BL() : 0;
        ownedHandles(count, true);
        break;
      }
      case kLwPolyline: {
        unsigned f = r.BS();
        e.flags = static_cast<int>(f);
        double constWidth = 0;
        if (f & 4) constWidth = r.BD();
        if (f & 8) e.elevation = r.BD();
        if (f & 2) e.thickness = r.BD();
        if (f & 1) e.extrusion = r.P3BD();
        uint32_t points = r.BL();
        uint32_t bulges = (f & 16) ? r.BL() : 0;
        uint32_t ids = (f & 1024) && atLeast(Version::R2010) ? r.BL() : 0;
        uint32_t widths = (f & 32) ? r.BL() : 0;
        // Each point takes at least 4 bits, each other value at least 2.
        size_t left = r.remaining();
        if (points > left / 4 || bulges > left / 2 || ids > left / 2 || widths > left / 4) {
          r.setBad();
          break;
        }
        e.vertices.reserve(points);
        for (uint32_t k = 0; k < points && !r.bad(); ++k) {
          Point3 pt;
          if (k == 0 || !r2000) pt = r.P2RD();
          else pt = r.P2DD(e.vertices.back());
          pt.z = e.elevation;
          e.vertices.push_back(pt);
        }
        for (uint32_t k = 0; k < bulges && !r.bad(); ++k) e.bulges.push_back(r.BD());
        for (uint32_t k = 0; k < ids && !r.bad(); ++k) r.BL();
        for (uint32_t k = 0; k < widths && !r.bad(); ++k) {
          double a = r.BD();
          double b = r.BD();
          e.widths.push_back({a, b});
        }
        if (widths == 0 && (f & 4)) e.widths.assign(1, {constWidth, constWidth});
        break;
      }
      case kDimOrdinate: case kDimLinear: case kDimAligned: case kDimAng3Pt: case kDimAng2Ln:
      case kDimRadius: case kDimDiameter: {
        if (atLeast(Version::R2010)) r.RC();
        e.extrusion = r.P3BD();
        e.p0 = r.P2RD();
        e.elevation = r.BD();
        e.flags = r.RC();
        e.text = s.T();
        r.BD();  // text rotation
        r.BD();  // horizontal direction
        r.P3BD();  // insertion scale
        r.BD();  // insertion rotation
        if (r2000) {
          e.attachment = r.BS();
          r.BS();
          r.BD();
          e.measurement = r.BD();
        }
        if (atLeast(Version::R2007)) {
          r.B();
          r.B();
          r.B();
        }
        r.P2RD();  // clone insertion point
        bool xOrdinate = false;
        Point3 arcPoint;
        switch (kind) {
          case kDimLinear:
          case kDimAligned:
            e.p2 = r.P3BD();
            e.p3 = r.P3BD();
            e.p1 = r.P3BD();
            e.extRotation = r.BD();
            if (kind == kDimLinear) e.rotation = r.BD();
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
          default:
            e.p1 = r.P3BD();
            e.p4 = r.P3BD();
            r.BD();
            break;
        }
        e.style = s.H();
        e.block = s.H();
        // Drawings before R2000 keep no measurement: it follows from the definition points.
        if (!r2000) e.measurement = measureDimension(e, kind, xOrdinate, arcPoint);
        break;
      }
      case kBlock:
        e.text = s.T();
        break;
      case kEndBlk:
      case kSeqEnd:
        break;
      default:
        ok = false;  // counted, not decoded
        break;
    }
    e.decoded = ok && !r.bad() && !s.hdl.bad() && !s.str.bad();
    if (ok && !e.decoded) ++d.badObjects_;
    if (e.decoded && (kind == kText || kind == kAttrib || kind == kAttDef) && e.generation & 2) {
      // mirrored text keeps its data; nothing to do here
    }
    d.entities_.push_back(std::move(e));
    return end;
  }

  // Non-entity objects: only the tables the import uses.
  if (type != kBlockControl && type != kLayerControl && type != kLTypeControl && type != kBlockHeader &&
      type != kLayer && type != kLType)
    return end;
  if (!atLeast(Version::R2000)) setHandles(r.RL());
  uint32_t reactors = r.BL();
  if (reactors > r.end()) r.setBad();
  bool xdicMissing = false;
  if (atLeast(Version::R2004)) xdicMissing = r.B();
  if (atLeast(Version::R2013)) r.B();
  s.H();  // owner
  for (uint32_t k = 0; k < reactors && !s.hdl.bad(); ++k) s.H();
  if (!xdicMissing) s.H();
  if (r.bad() || s.hdl.bad()) {
    ++d.badObjects_;
    return end;
  }
  if (type == kBlockControl || type == kLayerControl || type == kLTypeControl) {
    uint32_t count = r.BL();
    if (count > s.hdl.remaining() / 8) {
      ++d.badObjects_;
      return end;
    }
    std::vector<uint64_t>& order = type == kBlockControl ? blockOrder : type == kLayerControl ? layerOrder : lineTypeOrder;
    order.clear();
    for (uint32_t k = 0; k < count && !s.hdl.bad(); ++k) {
      uint64_t h = s.H();
      if (h) order.push_back(h);
    }
    if (type == kBlockControl) {
      uint64_t ms = s.H();
      uint64_t ps = s.H();
      if (!s.hdl.bad()) {
        d.modelSpace_ = ms;
        d.paperSpace_ = ps;
      }
    }
    return end;
  }
  // Table entry start.
  std::string name = s.T();
  if (!atLeast(Version::R2007)) {
    r.B();
    r.BS();
    r.B();
  } else {
    r.BS();
  }
  s.H();  // xref block
  if (type == kLayer) {
    Layer l;
    l.handle = s.handle;
    l.name = name;
    if (atLeast(Version::R2000)) {
      unsigned f = r.BS();
      l.flags = f & 0x0F;
      l.off = f & 2;
      l.lineWeight = static_cast<int>((f >> 5) & 0x1F);
    } else {
      l.flags = r.B() ? 1 : 0;
      if (r.B()) l.flags |= 2;
      if (r.B()) l.flags |= 4;
      if (r.B()) l.flags |= 8;
      l.off = l.flags & 2;
    }
    int c = s.CMC(&l.trueColour);
    if (c < 0) {
      l.off = true;
      c = -c;
    }
    l.colour = c;
    if (atLeast(Version::R2000)) s.H();  // plot style
    if (atLeast(Version::R2007)) s.H();  // material
    l.lineType = s.H();
    if (r.bad() || s.str.bad()) {
      ++d.badObjects_;
      return end;
    }
    layersByHandle[l.handle] = l;
  } else if (type == kLType) {
    LineType lt;
    lt.handle = s.handle;
    lt.name = name;
    lt.description = s.T();
    lt.patternLength = r.BD();
    r.RC();
    unsigned dashes = r.RC();
    for (unsigned k = 0; k < dashes && !r.bad(); ++k) {
      lt.dashes.push_back(r.BD());
      r.BS();
      r.RD();
      r.RD();
      r.BD();
      r.BD();
      r.BS();
    }
    if (r.bad() || s.str.bad()) {
      ++d.badObjects_;
      return end;
    }
    lineTypesByHandle[lt.handle] = lt;
  } else if (type == kBlockHeader) {
    BlockHeader b;
    b.handle = s.handle;
    b.name = name;
    b.anonymous = r.B();
    b.hasAttDefs = r.B();
    b.xref = r.B();
    b.overlaid = r.B();
    if (atLeast(Version::R2000)) r.B();
    uint32_t owned = 0;
    if (atLeast(Version::R2004) && !b.xref && !b.overlaid) owned = r.BL();
    b.base = r.P3BD();
    s.T();
    uint32_t inserts = 0;
    if (atLeast(Version::R2000)) {
      for (int k = 0; k < 1'000'000 && !r.bad(); ++k) {
        if (r.RC() == 0) break;
        ++inserts;
      }
    }
    if (atLeast(Version::R2000)) {
      s.T();  // description
      uint32_t preview = r.BL();
      r.skipBytes(preview);
    }
    if (r.bad() || owned > s.hdl.remaining() / 8 || inserts > s.hdl.remaining() / 8) {
      ++d.badObjects_;
      return end;
    }
    b.blockEntity = s.H();
    if (!atLeast(Version::R2004)) {
      if (!b.xref && !b.overlaid) {
        b.firstEntity = s.H();
        b.lastEntity = s.H();
      }
    } else {
      for (uint32_t k = 0; k < owned && !s.hdl.bad(); ++k) b.owned.push_back(s.H());
    }
    b.endBlkEntity = s.H();
    for (uint32_t k = 0; k < inserts && !s.hdl.bad(); ++k) s.H();
    if (atLeast(Version::R2000)) b.layout = s.H();
    if (s.hdl.bad()) {
      // The entity lists are what matters; keep what was read before the damage.
      ++d.badObjects_;
    }
    blocksByHandle[b.handle] = b;
  }
  return end;
}

void Drawing::Impl::finish() {
  auto ordered = [](const std::vector<uint64_t>& order, auto& byHandle, auto& out) {
    std::set<uint64_t> done;
    for (uint64_t h : order) {
      auto it = byHandle.find(h);
      if (it != byHandle.end() && done.insert(h).second) out.push_back(it->second);
    }
    for (auto& [h, x] : byHandle)
      if (!done.count(h)) out.push_back(x);
  };
  ordered(layerOrder, layersByHandle, d.layers_);
  ordered(lineTypeOrder, lineTypesByHandle, d.lineTypes_);
  // The block table's order, then *Model_Space and *Paper_Space when not listed.
  std::vector<uint64_t> blocks = blockOrder;
  if (d.modelSpace_ && std::find(blocks.begin(), blocks.end(), d.modelSpace_) == blocks.end()) blocks.push_back(d.modelSpace_);
  if (d.paperSpace_ && std::find(blocks.begin(), blocks.end(), d.paperSpace_) == blocks.end()) blocks.push_back(d.paperSpace_);
  ordered(blocks, blocksByHandle, d.blockHeaders_);
  if (!d.modelSpace_ || !d.paperSpace_) {
    // Without the block control's handles, by name. R13/R14 drawings can hold two blocks
    // named *PAPER_SPACE: the drawing's paper space is the one whose BLOCK entity lies in
    // paper space; the other holds entities of a block and is not counted as paper.
    uint64_t named = 0, paper = 0;
    for (const BlockHeader& b : d.blockHeaders_) {
      std::string n = b.name;
      std::transform(n.begin(), n.end(), n.begin(), ::toupper);
      if (!d.modelSpace_ && n == "*MODEL_SPACE") d.modelSpace_ = b.handle;
      if (n != "*PAPER_SPACE") continue;
      if (!named) named = b.handle;
      const Entity* block = d.entity(b.blockEntity);
      if (!paper && block && block->entityMode == 1) paper = b.handle;
    }
    if (!d.paperSpace_) d.paperSpace_ = paper ? paper : named;
  }
  for (size_t i = 0; i < d.entities_.size(); ++i) {
    const Entity& e = d.entities_[i];
    const uint64_t block = e.entityMode == 0 ? e.owner : e.entityMode == 2 ? d.modelSpace_ : e.entityMode == 1 ? d.paperSpace_ : 0;
    if (block) d.blockMembers_[block].push_back(i);
  }
}

const Entity* Drawing::entity(uint64_t handle) const {
  auto it = entityIndex_.find(handle);
  return it == entityIndex_.end() ? nullptr : &entities_[it->second];
}

const BlockHeader* Drawing::blockHeader(uint64_t handle) const {
  for (const BlockHeader& b : blockHeaders_)
    if (b.handle == handle) return &b;
  return nullptr;
}

const Layer* Drawing::layer(uint64_t handle) const {
  for (const Layer& l : layers_)
    if (l.handle == handle) return &l;
  return nullptr;
}

Space Drawing::spaceOf(const Entity& e) const {
  const Entity* x = &e;
  for (int depth = 0; depth < 4; ++depth) {
    if (x->entityMode == 2) return Space::Model;
    if (x->entityMode == 1) return Space::Paper;
    if (x->owner == modelSpace_ && modelSpace_) return Space::Model;
    if (x->owner == paperSpace_ && paperSpace_) return Space::Paper;
    const Entity* o = entity(x->owner);
    if (!o || o == x) return Space::Block;
    x = o;
  }
  return Space::Block;
}

std::vector<const Entity*> Drawing::blockEntities(uint64_t blockHeaderHandle) const {
  std::vector<const Entity*> out;
  const BlockHeader* b = blockHeader(blockHeaderHandle);
  if (!b) return out;
  auto topLevel = [](const Entity& e) {
    return !isSubEntity(e.type) && e.type != kBlock && e.type != kEndBlk;
  };
  if (!b->owned.empty()) {
    std::set<uint64_t> seen;
    for (uint64_t h : b->owned) {
      const Entity* e = entity(h);
      if (e && topLevel(*e) && seen.insert(h).second) out.push_back(e);
    }
    return out;
  }
  auto members = blockMembers_.find(b->handle);
  if (members == blockMembers_.end()) return out;
  for (size_t i : members->second)
    if (topLevel(entities_[i])) out.push_back(&entities_[i]);
  return out;
}

int Drawing::classType(const std::string& dxfName) const {
  for (const ClassDef& c : classes_)
    if (c.dxfName == dxfName) return c.number;
  return -1;
}

}  // namespace dwg
