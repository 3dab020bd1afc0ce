// The readers of the objects' own data, one per object kind: what follows an entity's
// common part, and the table objects the import uses. Each reads from an object's streams
// and fills what it is given; the drawing finds its reader by the object's kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dwg/DwgBits.h"
#include "platform/dwg/DwgFile.h"

namespace dwg {

// One object's three streams: data, handles and (R2007+) strings.
struct ObjectStreams {
  BitReader dat, hdl, str;
  Version v;
  int codePage;
  uint64_t handle = 0;
  // The object's data bits, for a handle stream found only while reading (R13, R14).
  const uint8_t* data = nullptr;
  size_t dataBits = 0;

  bool atLeast(Version x) const { return v >= x; }

  // The handle stream from `bit` of the data on.
  void handlesFrom(size_t bit) {
    if (bit > dataBits) {
      hdl = BitReader();
      hdl.setBad();
    } else {
      hdl = BitReader(data, dataBits, bit);
    }
  }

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

// What an entity kind's reader works on: the object's streams, past the entity's common
// part, and the entity it fills. `kind` is the reader's kind (a class's LWPOLYLINE or
// HATCH takes the fixed kind's number), `type` the object's own type number.
struct EntityRead {
  ObjectStreams& s;
  Entity& e;
  int kind;
  int type;

  BitReader& r() { return s.dat; }
  bool r2000() const { return s.atLeast(Version::R2000); }
  bool r2004() const { return s.atLeast(Version::R2004); }
};

// Reads an entity kind's own data; false when the data does not fit the kind (for a
// kind not decoded at all, no reader is listed).
using EntityReader = bool (*)(EntityRead&);

// The reader of an entity kind, nullptr for kinds that are counted but not decoded.
EntityReader entityReaderFor(int kind);

// Reads the common part of an entity (after its handle and extended data): preview,
// mode, colour, line type and weight, and the common handles. False when damaged.
bool readEntityCommon(ObjectStreams& s, Entity& e);

// The table objects, each after the common part of a non-entity object.
// A control object's list of entries (BLOCK_CONTROL also gives the two space blocks, set
// only when their handles read whole).
bool readControlObject(ObjectStreams& s, bool blockControl, std::vector<uint64_t>& order,
                       uint64_t& modelSpace, uint64_t& paperSpace);
// A table entry's start, common to layers, line types and block headers: its name.
std::string readTableEntryStart(ObjectStreams& s);
bool readLayerEntry(ObjectStreams& s, Layer& l);
bool readLineTypeEntry(ObjectStreams& s, LineType& lt);
// False when the entry is refused. When its handles are damaged it is `damaged`, and keeps
// what was read before the damage: its entity lists are what matter.
bool readBlockHeaderEntry(ObjectStreams& s, BlockHeader& b, bool& damaged);

// The measurement of a dimension from its definition points (as a drawing program
// computes the figure it shows): distances in drawing units, angles in radians.
double measureDimension(const Entity& e, int kind, bool xOrdinate, const Point3& arcPoint);

}  // namespace dwg
