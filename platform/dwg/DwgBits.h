// The bit stream of a DWG file's objects, header and classes: most significant bit
// first inside each byte, multi-byte values little-endian. Every read is checked against
// the end of its stream; a read past it gives zero and marks the reader bad (the flag
// stays), so a caller checks once after a group of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dwg {

struct Point3 {
  double x = 0, y = 0, z = 0;
};

struct HandleRef {
  unsigned code = 0;
  uint64_t value = 0;
};

class BitReader {
 public:
  BitReader() = default;
  // Bits [startBit, endBit) of data.
  BitReader(const uint8_t* data, size_t endBit, size_t startBit = 0)
      : data_(data), end_(endBit), pos_(startBit) {
    if (startBit > endBit) bad_ = true;
  }

  bool bad() const { return bad_; }
  void setBad() { bad_ = true; }
  size_t pos() const { return pos_; }
  size_t end() const { return end_; }
  size_t remaining() const { return pos_ < end_ ? end_ - pos_ : 0; }
  void seek(size_t bit) {
    if (bit > end_) {
      bad_ = true;
      pos_ = end_;
    } else {
      pos_ = bit;
    }
  }
  // Moves the end; never past the old one.
  void limit(size_t endBit) {
    if (endBit > end_ || endBit < pos_) {
      bad_ = true;
      return;
    }
    end_ = endBit;
  }
  // Skips n bytes, or marks bad when fewer remain.
  void skipBytes(uint64_t n) {
    if (n > remaining() / 8) {
      bad_ = true;
      pos_ = end_;
    } else {
      pos_ += static_cast<size_t>(n) * 8;
    }
  }

  unsigned B() {
    if (pos_ >= end_) {
      bad_ = true;
      return 0;
    }
    unsigned v = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
    ++pos_;
    return v;
  }
  unsigned BB() {
    unsigned hi = B();
    return (hi << 1) | B();
  }
  uint32_t bits(unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | B();
    return v;
  }
  uint8_t RC() {
    if (remaining() < 8) {
      bad_ = true;
      pos_ = end_;
      return 0;
    }
    size_t byte = pos_ >> 3;
    unsigned shift = pos_ & 7;
    uint8_t v;
    if (shift == 0)
      v = data_[byte];
    else
      v = static_cast<uint8_t>((data_[byte] << shift) | (data_[byte + 1] >> (8 - shift)));
    pos_ += 8;
    return v;
  }
  uint16_t RS() {
    uint16_t lo = RC();
    return static_cast<uint16_t>(lo | (RC() << 8));
  }
  uint32_t RL() {
    uint32_t lo = RS();
    return lo | (static_cast<uint32_t>(RS()) << 16);
  }
  uint64_t RLL() {
    uint64_t lo = RL();
    return lo | (static_cast<uint64_t>(RL()) << 32);
  }
  double RD() {
    uint64_t u = RLL();
    double d;
    static_assert(sizeof d == sizeof u);
    __builtin_memcpy(&d, &u, sizeof d);
    return d;
  }
  uint16_t BS() {
    switch (BB()) {
      case 0: return RS();
      case 1: return RC();
      case 2: return 0;
      default: return 256;
    }
  }
  uint32_t BL() {
    switch (BB()) {
      case 0: return RL();
      case 1: return RC();
      case 2: return 0;
      default: bad_ = true; return 0;
    }
  }
  uint64_t BLL() {
    unsigned n = bits(3);
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<uint64_t>(RC()) << (8 * i);
    return v;
  }
  double BD() {
    switch (BB()) {
      case 0: return RD();
      case 1: return 1.0;
      case 2: return 0.0;
      default: bad_ = true; return 0.0;
    }
  }
  double DD(double def) {
    uint64_t u;
    __builtin_memcpy(&u, &def, sizeof u);
    switch (BB()) {
      case 0: return def;
      case 1: {
        uint64_t lo = RL();
        u = (u & 0xFFFFFFFF00000000ull) | lo;
        break;
      }
      case 2: {
        uint64_t b45 = RS();
        uint64_t lo = RL();
        u = (u & 0xFFFF000000000000ull) | (b45 << 32) | lo;
        break;
      }
      default: return RD();
    }
    double d;
    __builtin_memcpy(&d, &u, sizeof d);
    return d;
  }
  Point3 P2RD() {
    Point3 p;
    p.x = RD();
    p.y = RD();
    return p;
  }
  Point3 P3BD() {
    Point3 p;
    p.x = BD();
    p.y = BD();
    p.z = BD();
    return p;
  }
  Point3 P3RD() {
    Point3 p;
    p.x = RD();
    p.y = RD();
    p.z = RD();
    return p;
  }
  Point3 P2DD(const Point3& def) {
    Point3 p;
    p.x = DD(def.x);
    p.y = DD(def.y);
    return p;
  }
  // Modular char: low 7-bit groups first; the last byte carries the sign in bit 6
  // unless unsigned.
  int64_t MC(bool isSigned) {
    uint64_t v = 0;
    unsigned shift = 0;
    for (int i = 0; i < 10; ++i) {
      uint8_t b = RC();
      if (bad_) return 0;
      if (b & 0x80) {
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        shift += 7;
        continue;
      }
      if (isSigned) {
        v |= static_cast<uint64_t>(b & 0x3F) << shift;
        return (b & 0x40) ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
      }
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      return static_cast<int64_t>(v);
    }
    bad_ = true;
    return 0;
  }
  // Modular short: 15 value bits per little-endian word, bit 15 = another follows.
  uint32_t MS() {
    uint64_t v = 0;
    unsigned shift = 0;
    for (int i = 0; i < 3; ++i) {
      uint16_t w = RS();
      if (bad_) return 0;
      v |= static_cast<uint64_t>(w & 0x7FFF) << shift;
      if (!(w & 0x8000)) return v > 0xFFFFFFFFu ? (bad_ = true, 0u) : static_cast<uint32_t>(v);
      shift += 15;
    }
    bad_ = true;
    return 0;
  }
  HandleRef H() {
    HandleRef h;
    h.code = bits(4);
    unsigned n = bits(4);
    if (n > 8) {
      bad_ = true;
      return h;
    }
    for (unsigned i = 0; i < n; ++i) h.value = (h.value << 8) | RC();
    return h;
  }
  // Raw bytes of a narrow text (BS length); trailing zeros dropped.
  std::string TVBytes() {
    unsigned n = BS();
    if (n > remaining() / 8) {
      bad_ = true;
      return {};
    }
    std::string s;
    s.reserve(n);
    for (unsigned i = 0; i < n; ++i) s.push_back(static_cast<char>(RC()));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  // UTF-16LE code units of a wide text (BS length), returned as their bytes.
  std::string TUBytes() {
    unsigned n = BS();
    if (n > remaining() / 16) {
      bad_ = true;
      return {};
    }
    std::string s;
    s.reserve(2 * n);
    for (unsigned i = 0; i < n; ++i) {
      s.push_back(static_cast<char>(RC()));
      s.push_back(static_cast<char>(RC()));
    }
    while (s.size() >= 2 && s[s.size() - 1] == '\0' && s[s.size() - 2] == '\0') s.resize(s.size() - 2);
    return s;
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t end_ = 0;
  size_t pos_ = 0;
  bool bad_ = false;
};

}  // namespace dwg
