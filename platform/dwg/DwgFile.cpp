#include "platform/dwg/DwgFile.h"

#include "platform/dwg/DwgObjects.h"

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
  // Checks the object at `offset` and opens its streams, up to its own data: its type,
  // its handle and extended data read. False when it is not an object or is damaged
  // there; `end` is then the end of its bytes when those are an object, else 0.
  bool openObject(uint64_t offset, ObjectStreams& s, int& type, uint64_t& end);
  // An entity: its common part, then its kind's own data by the kind's reader.
  void readEntity(ObjectStreams& s, int type, int kind, const std::string& dxfName);
  // A table object the import uses (controls, layers, line types, block headers).
  void readTableObject(ObjectStreams& s, int type);
  void finish();
};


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

namespace {

// A walk over the header variables: their data, texts and handles streams, and the
// kinds of value to step over, one letter each.
struct HeaderWalk {
  ObjectStreams s;
  BitReader& r;
  BitReader* handles;
  bool r2000, r2004, r2007, r2010, r2013;

  HeaderWalk(ObjectStreams streams)
      : s(std::move(streams)), r(s.dat), handles(&s.dat), r2000(s.atLeast(Version::R2000)),
        r2004(s.atLeast(Version::R2004)), r2007(s.atLeast(Version::R2007)), r2010(s.atLeast(Version::R2010)),
        r2013(s.atLeast(Version::R2013)) {}
  HeaderWalk(const HeaderWalk&) = delete;

  void skip(const char* kinds) {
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
  }
};

// From R2007 on: the size in bits of the data and its texts first; the texts' stream lies
// at the end of that as in an object, and the handles follow it. False when they do not
// fit.
bool openWideHeader(HeaderWalk& w, const uint8_t* data, size_t start, size_t endBits) {
  const uint32_t bitSize = w.r.RL();
  const size_t endBit = start * 8 + bitSize;
  if (bitSize < 17 || endBit > endBits) return false;
  BitReader t(data, endBit, endBit - 1);
  if (!t.B()) return false;
  size_t lenAt = endBit - 17;
  t.seek(lenAt);
  uint32_t len = t.RS();
  if (len & 0x8000) {
    if (lenAt < 16) return false;
    t.seek(lenAt - 16);
    len = (len & 0x7FFF) | (uint32_t(t.RS()) << 15);
    lenAt -= 16;
  }
  if (len > lenAt) return false;
  w.s.str = BitReader(data, lenAt, lenAt - len);
  w.s.hdl = BitReader(data, endBits, endBit);
  w.handles = &w.s.hdl;
  return true;
}

// Every variable before the model space's extents, as each version keeps them.
void walkToModelExtents(HeaderWalk& w) {
  if (w.r2013) w.r.BLL();      // REQUIREDVERSIONS
  w.skip("ddddttttll");
  if (!w.r2000) w.skip("s");
  if (!w.r2004) w.skip("h");  // current viewport entity header
  w.skip("bb");              // DIMASO DIMSHO
  if (!w.r2000) w.skip("b");   // DIMSAV
  w.skip("bbbbbbb");         // PLINEGEN ORTHOMODE REGENMODE FILLMODE QTEXTMODE PSLTSCALE LIMCHECK
  if (!w.r2000) w.skip("b");   // BLIPMODE
  if (w.r2004) w.skip("b");
  w.skip("bbbb");            // USRTIMER SKPOLY ANGDIR SPLFRAME
  if (!w.r2000) w.skip("bb");  // ATTREQ ATTDIA
  w.skip("bb");              // MIRRTEXT WORLDVIEW
  if (!w.r2000) w.skip("b");   // WIREFRAME
  w.skip("bbb");             // TILEMODE PLIMCHECK VISRETAIN
  if (!w.r2000) w.skip("b");   // DELOBJ
  w.skip("bb");              // DISPSILH PELLIPSE
  w.skip("s");               // PROXYGRAPHICS
  if (!w.r2000) w.skip("s");   // DRAGMODE
  w.skip("sssss");           // TREEDEPTH LUNITS LUPREC AUNITS AUPREC
  if (!w.r2000) w.skip("s");   // OSMODE
  w.skip("s");               // ATTMODE
  if (!w.r2000) w.skip("s");   // COORDS
  w.skip("s");               // PDMODE
  if (!w.r2000) w.skip("s");   // PICKSTYLE
  if (w.r2004) w.skip("lll");
  w.skip("sssss");           // USERI1-5
  w.skip("ssssssssssssss");  // SPLINESEGS .. TEXTQLTY
  w.skip("ddddddddd");       // LTSCALE .. PLINEWID
  w.skip("ddddd");           // USERR1-5
  w.skip("ddddddd");         // CHAMFERA-D FACETRES CMLSCALE CELTSCALE
  w.skip("t");               // MENUNAME
  w.skip("llll");            // TDCREATE TDUPDATE
  if (w.r2004) w.skip("lll");
  w.skip("llll");            // TDINDWG TDUSRTIMER
  w.skip("c");               // CECOLOR
  w.r.H();                 // HANDSEED, in the data also when handles have a stream of their own
  w.skip("hhh");             // CLAYER TEXTSTYLE CELTYPE
  if (w.r2007) w.skip("h");    // CMATERIAL
  w.skip("hh");              // DIMSTYLE CMLSTYLE
  if (w.r2000) w.skip("d");    // PSVPSCALE
  w.skip(w.r2000 ? "pppqqdppphhshpppppp" : "pppqqdppph");  // paper space: INSBASE .. PUCSBACK
  // Model space: INSBASE, then the extents.
  w.skip("p");
}

// The model space's extents and limits; taken when the walk stands where it should:
// finite, ordered (or the empty drawing's 1e20 and -1e20), and limits that are ordered as
// well.
bool readModelExtents(HeaderWalk& w, Point3& low, Point3& high) {
  BitReader& r = w.r;
  low = r.P3BD(), high = r.P3BD();
  const Point3 limLow = r.P2RD(), limHigh = r.P2RD();
  const auto finite = [](const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
  return !r.bad() && finite(low) && finite(high) && finite(limLow) && finite(limHigh) && limLow.x <= limHigh.x &&
         limLow.y <= limHigh.y && low.x <= high.x && low.y <= high.y && std::fabs(low.x) < 1e19 &&
         std::fabs(low.y) < 1e19 && std::fabs(high.x) < 1e19 && std::fabs(high.y) < 1e19;
}

// From after the extents to the insertion units (R2000 on), which count only when the two
// GUID texts that follow them are where the walk expects them; -1 when not.
int walkToInsertionUnits(HeaderWalk& w) {
  BitReader& r = w.r;
  w.skip("dppphhshpppppp");  // model space: ELEVATION .. UCSBACK
  w.skip("tt");                    // DIMPOST DIMAPOST
  w.skip("ddddddddd");             // DIMSCALE .. DIMTM
  if (w.r2007) w.skip("ddsc");       // DIMFXL DIMJOGANG DIMTFILL DIMTFILLCLR
  w.skip("bbbbbbsss");             // DIMTOL .. DIMAZIN
  if (w.r2007) w.skip("s");          // DIMARCSYM
  w.skip("dddddddd");              // DIMTXT .. DIMGAP
  w.skip("dbsbbbb");               // DIMALTRND DIMALT DIMALTD DIMTOFL DIMSAH DIMTIX DIMSOXD
  w.skip("ccc");                   // DIMCLRD DIMCLRE DIMCLRT
  w.skip("sssssssssssbbssssbs");   // DIMADEC .. DIMATFIT
  if (w.r2007) w.skip("b");          // DIMFXLON
  if (w.r2010) w.skip("bdtdt");      // DIMTXTDIRECTION DIMALTMZF DIMALTMZS DIMMZF DIMMZS
  w.skip("hhhhh");                 // DIMTXSTY DIMLDRBLK DIMBLK DIMBLK1 DIMBLK2
  if (w.r2007) w.skip("hhh");        // DIMLTYPE DIMLTEX1 DIMLTEX2
  w.skip("ss");                    // DIMLWD DIMLWE
  w.skip("hhhhhhhhh");             // the table controls
  if (!w.r2004) w.skip("h");         // viewport entity header control
  w.skip("hhh");                   // dictionaries: groups, multiline styles, named objects
  w.skip("sstt");                  // TSTACKALIGN TSTACKSIZE HYPERLINKBASE STYLESHEET
  w.skip("hhh");                   // dictionaries: layouts, plot settings, plot styles
  if (w.r2004) w.skip("hh");         // dictionaries: materials, colours
  if (w.r2007) w.skip("h");          // dictionary: visual styles
  if (w.r2013) w.skip("h");
  w.skip("l");                     // CELWEIGHT, ENDCAPS, JOINSTYLE ... packed
  const unsigned units = r.BS();
  const unsigned plotStyleType = r.BS();
  if (plotStyleType == 3) w.skip("h");
  auto guid = [&] {
    const std::string text = w.s.T();
    return text.size() == 38 && text.front() == '{' && text.back() == '}';
  };
  if (!r.bad() && !w.s.str.bad() && units <= 24 && guid() && guid() && !r.bad() && !w.s.str.bad())
    return static_cast<int>(units);
  return -1;
}

}  // namespace

// The drawing's insertion units ($INSUNITS), deep in the header variables (R13 and R14
// have none), and the model space's extents on the way. The walk goes over every variable
// before them, as each version keeps them; what it reads is taken only where the walk can
// tell it stands right (see above), so a walk that lost its way gives no units rather than
// wrong ones.
void Drawing::Impl::readInsertionUnits() {
  const std::vector<uint8_t>& h = headerData;
  if (h.size() < 16 + 4 + 2) return;
  const uint32_t size = rl(&h[16]);
  size_t start = 20;
  if ((v == Version::R2010 && maintenance > 3) || atLeast(Version::R2013)) start += 4;
  if (start > h.size() || size > h.size() - start) return;
  const size_t endBits = (start + size) * 8;
  HeaderWalk w(ObjectStreams{BitReader(h.data(), endBits, start * 8), BitReader(), BitReader(), v, d.codePage_});
  if (w.r2007 && !openWideHeader(w, h.data(), start, endBits)) return;
  walkToModelExtents(w);
  Point3 low, high;
  if (readModelExtents(w, low, high)) {
    extentsLow = low, extentsHigh = high;
    haveExtents = true;
  }
  // R13 and R14 keep no insertion units.
  const int units = w.r2000 ? walkToInsertionUnits(w) : -1;
  if (units > 0) d.insertionUnits_ = units;
  // From R2000 on the walk goes on to the GUIDs after the units; extents are kept only
  // when it arrived there.
  if (haveExtents && (units >= 0 || !w.r2000)) {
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

bool Drawing::Impl::openObject(uint64_t offset, ObjectStreams& s, int& type, uint64_t& end) {
  end = 0;
  if (offset >= objSize) return false;
  BitReader head(obj, objSize * 8, offset * 8);
  uint32_t size = head.MS();
  uint64_t hsize = 0;
  if (atLeast(Version::R2010)) hsize = static_cast<uint64_t>(head.MC(false));
  if (head.bad()) {
    ++d.badObjects_;
    return false;
  }
  size_t start = head.pos() / 8;
  if (size == 0 || size > objSize - start || objSize - start - size < 2) {
    ++d.badObjects_;
    return false;
  }
  uint16_t crc = static_cast<uint16_t>(obj[start + size] | (obj[start + size + 1] << 8));
  if (crc16(obj + offset, start + size - offset, 0xC0C1) != crc) {
    ++d.badObjects_;
    return false;
  }
  end = start + size + 2;
  const uint8_t* p = obj + start;
  size_t endBits = static_cast<size_t>(size) * 8;
  s.dat = BitReader(p, endBits);
  s.data = p;
  s.dataBits = endBits;
  BitReader& r = s.dat;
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
      return false;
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
  if (haveHandleStart) s.handlesFrom(handleStart);

  HandleRef own = r.H();
  s.handle = own.value;
  // Extended data.
  for (int n = 0; n < 100000; ++n) {
    unsigned len = r.BS();
    if (len == 0 || r.bad()) break;
    r.H();
    r.skipBytes(len);
  }
  if (r.bad()) {
    ++d.badObjects_;
    return false;
  }
  return true;
}

uint64_t Drawing::Impl::readObject(uint64_t /*handle*/, uint64_t offset) {
  ObjectStreams s{BitReader(), BitReader(), BitReader(), v, d.codePage_};
  int type = 0;
  uint64_t end = 0;
  if (!openObject(offset, s, type, end)) return end;

  const ClassDef* cls = nullptr;
  if (type >= 500) {
    auto it = classByType.find(type);
    if (it != classByType.end()) cls = it->second;
  }
  if (isFixedEntity(type) || (cls && cls->isEntity)) {
    std::string dxfName;
    if (cls) dxfName = cls->dxfName;
    else if (const char* n = fixedDxfName(type)) dxfName = n;
    int kind = type;
    if (cls) {
      if (cls->dxfName == "LWPOLYLINE") kind = kLwPolyline;
      else if (cls->dxfName == "HATCH") kind = kHatch;
    }
    readEntity(s, type, kind, dxfName);
  } else {
    readTableObject(s, type);
  }
  return end;
}

void Drawing::Impl::readEntity(ObjectStreams& s, int type, int kind, const std::string& dxfName) {
  Entity e;
  e.handle = s.handle;
  e.type = type;
  e.dxfName = dxfName;
  if (!readEntityCommon(s, e)) {
    ++d.badObjects_;
    return;
  }
  EntityRead read{s, e, kind, type};
  const EntityReader reader = entityReaderFor(kind);
  // Kinds without a reader are counted, not decoded.
  const bool ok = reader && reader(read);
  e.decoded = ok && !s.dat.bad() && !s.hdl.bad() && !s.str.bad();
  if (ok && !e.decoded) ++d.badObjects_;
  d.entities_.push_back(std::move(e));
}

void Drawing::Impl::readTableObject(ObjectStreams& s, int type) {
  // Non-entity objects: only the tables the import uses.
  if (type != kBlockControl && type != kLayerControl && type != kLTypeControl && type != kBlockHeader &&
      type != kLayer && type != kLType)
    return;
  BitReader& r = s.dat;
  if (!atLeast(Version::R2000)) s.handlesFrom(r.RL());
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
    return;
  }
  if (type == kBlockControl || type == kLayerControl || type == kLTypeControl) {
    std::vector<uint64_t>& order = type == kBlockControl ? blockOrder : type == kLayerControl ? layerOrder : lineTypeOrder;
    if (!readControlObject(s, type == kBlockControl, order, d.modelSpace_, d.paperSpace_)) ++d.badObjects_;
    return;
  }
  const std::string name = readTableEntryStart(s);
  if (type == kLayer) {
    Layer l;
    l.handle = s.handle;
    l.name = name;
    if (!readLayerEntry(s, l)) {
      ++d.badObjects_;
      return;
    }
    layersByHandle[l.handle] = l;
  } else if (type == kLType) {
    LineType lt;
    lt.handle = s.handle;
    lt.name = name;
    if (!readLineTypeEntry(s, lt)) {
      ++d.badObjects_;
      return;
    }
    lineTypesByHandle[lt.handle] = lt;
  } else {
    BlockHeader b;
    b.handle = s.handle;
    b.name = name;
    bool damaged = false;
    if (!readBlockHeaderEntry(s, b, damaged)) {
      ++d.badObjects_;
      return;
    }
    if (damaged) ++d.badObjects_;
    blocksByHandle[b.handle] = b;
  }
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
