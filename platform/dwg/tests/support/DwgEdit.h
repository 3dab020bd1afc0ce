// Tests' changes to real R13-R2000 drawings: objects written bit by bit and appended to
// the file, and the object map rewritten (entries added, duplicated, pointed anywhere),
// with every CRC the format keeps made anew. Header only; the reader's tests, the plan
// import's tests and the benchmarks use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dwgedit {

inline uint16_t Crc16(const uint8_t* p, size_t n, uint16_t crc = 0xC0C1)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline uint32_t Rl(const std::vector<uint8_t>& f, size_t at)
{
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (uint32_t(f[at + 3]) << 24);
}
inline void Wl(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f[at + i] = uint8_t(v >> (8 * i));
}

// The bit stream of objects: most significant bit first, values little-endian.
class BitWriter {
public:
    void B(unsigned v)
    {
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        if (v & 1)
            bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
    void BB(unsigned v) { B(v >> 1), B(v); }
    void RC(unsigned v)
    {
        for (int i = 7; i >= 0; --i)
            B((v >> i) & 1);
    }
    void RS(unsigned v) { RC(v & 0xFF), RC((v >> 8) & 0xFF); }
    void RL(uint32_t v) { RS(v & 0xFFFF), RS(v >> 16); }
    void RD(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        RL(uint32_t(u)), RL(uint32_t(u >> 32));
    }
    void BS(unsigned v)
    {
        if (v == 0)
            BB(2);
        else if (v == 256)
            BB(3);
        else if (v < 256)
            BB(1), RC(v);
        else
            BB(0), RS(v);
    }
    void BL(uint32_t v)
    {
        if (v == 0)
            BB(2);
        else if (v < 256)
            BB(1), RC(v);
        else
            BB(0), RL(v);
    }
    void BD(double d)
    {
        if (d == 0.0 && !std::signbit(d))
            BB(2);
        else if (d == 1.0)
            BB(1);
        else
            BB(0), RD(d);
    }
    void H(unsigned code, uint64_t value)
    {
        unsigned n = 0;
        for (uint64_t v = value; v; v >>= 8)
            ++n;
        for (int i = 3; i >= 0; --i)
            B((code >> i) & 1);
        for (int i = 3; i >= 0; --i)
            B((n >> i) & 1);
        for (int i = int(n) - 1; i >= 0; --i)
            RC(unsigned(value >> (8 * i)) & 0xFF);
    }
    void TV(const std::string& s)
    {
        BS(unsigned(s.size()));
        for (unsigned char c : s)
            RC(c);
    }
    // Overwrites the 32 bits of an RL written at `bit`.
    void PatchRL(size_t bit, uint32_t v)
    {
        for (size_t k = 0; k < 32; ++k) {
            const unsigned value = (v >> (8 * (k / 8) + 7 - k % 8)) & 1;
            const size_t at = bit + k;
            const uint8_t mask = uint8_t(0x80 >> (at % 8));
            bytes_[at / 8] = value ? uint8_t(bytes_[at / 8] | mask) : uint8_t(bytes_[at / 8] & ~mask);
        }
    }
    size_t Bits() const { return bits_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

inline void PutMc(std::vector<uint8_t>& out, uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(uint8_t(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

inline void PutSignedMc(std::vector<uint8_t>& out, int64_t value)
{
    uint64_t v = value < 0 ? uint64_t(-value) : uint64_t(value);
    while (v >= 0x40) {
        out.push_back(uint8_t(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    out.push_back(uint8_t(v | (value < 0 ? 0x40 : 0)));
}

// The section locator record of a kind (1 classes, 2 object map): its offset in the
// header, or 0.
inline size_t LocatorRecord(const std::vector<uint8_t>& f, int kind)
{
    if (f.size() < 0x19)
        return 0;
    const uint32_t records = Rl(f, 0x15);
    for (uint32_t i = 0; i < records && 0x19 + 9 * size_t(i) + 9 <= f.size(); ++i)
        if (f[0x19 + 9 * i] == kind)
            return 0x19 + 9 * i;
    return 0;
}

// The object map of an R13-R2000 drawing: (handle, offset) in the map's order. Stops at
// anything that does not fit in the file (the fuzz target hands it any bytes).
inline std::vector<std::pair<uint64_t, uint64_t>> MapEntries(const std::vector<uint8_t>& f)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    const size_t record = LocatorRecord(f, 2);
    if (!record)
        return out;
    size_t at = Rl(f, record + 1);
    while (at + 2 <= f.size()) {
        const size_t size = (f[at] << 8) | f[at + 1];
        if (size <= 2 || at + size > f.size())
            break;
        uint64_t handle = 0;
        int64_t offset = 0;
        size_t p = at + 2;
        bool broken = false;
        auto mc = [&](bool isSigned) {
            uint64_t v = 0;
            unsigned shift = 0;
            while (p < at + size && shift < 63) {
                const uint8_t b = f[p++];
                if (b & 0x80) {
                    v |= uint64_t(b & 0x7F) << shift;
                    shift += 7;
                    continue;
                }
                if (isSigned)
                    return (b & 0x40) ? -int64_t(v | uint64_t(b & 0x3F) << shift) : int64_t(v | uint64_t(b & 0x3F) << shift);
                return int64_t(v | uint64_t(b & 0x7F) << shift);
            }
            broken = true;
            return int64_t(0);
        };
        while (p < at + size && !broken) {
            handle += uint64_t(mc(false));
            offset += mc(true);
            if (!broken)
                out.push_back({handle, uint64_t(offset)});
        }
        at += size + 2;
    }
    return out;
}

// Replaces the object map by one of `entries` (handles ascending or not, any offsets),
// written at the end of the file, in sections of at most 2032 bytes.
// With `earlyEnd` below the entries' count, a section marking the map's end (of size
// `earlySize`, 0 or 2) stands after that many entries, before the rest of the map.
inline void WriteMap(std::vector<uint8_t>& f, const std::vector<std::pair<uint64_t, uint64_t>>& entries,
                     size_t earlyEnd = size_t(-1), unsigned earlySize = 2)
{
    const size_t start = f.size();
    size_t i = 0;
    auto end = [&f](unsigned size) {
        std::vector<uint8_t> last{uint8_t(size >> 8), uint8_t(size)};
        const uint16_t crc = Crc16(last.data(), 2);
        last.push_back(uint8_t(crc >> 8));
        last.push_back(uint8_t(crc));
        f.insert(f.end(), last.begin(), last.end());
    };
    while (i < entries.size()) {
        if (i == earlyEnd)
            end(earlySize);
        std::vector<uint8_t> data;
        uint64_t handle = 0;
        int64_t offset = 0;
        while (i < entries.size() && data.size() < 2000 && (i != earlyEnd || data.empty())) {
            PutMc(data, entries[i].first - handle);
            PutSignedMc(data, int64_t(entries[i].second) - offset);
            handle = entries[i].first;
            offset = int64_t(entries[i].second);
            ++i;
        }
        std::vector<uint8_t> section{uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
        section.insert(section.end(), data.begin(), data.end());
        const uint16_t crc = Crc16(section.data(), section.size());
        section.push_back(uint8_t(crc >> 8));
        section.push_back(uint8_t(crc));
        f.insert(f.end(), section.begin(), section.end());
    }
    end(2);
    const size_t record = LocatorRecord(f, 2);
    Wl(f, record + 1, uint32_t(start));
    Wl(f, record + 5, uint32_t(f.size() - start));
}

// Appends an object (its bit stream, sized and with its CRC) to the file; its offset.
inline uint64_t AppendObject(std::vector<uint8_t>& f, const BitWriter& object)
{
    const uint64_t at = f.size();
    std::vector<uint8_t> bytes;
    uint64_t size = object.Bytes().size();
    do {
        uint16_t w = size & 0x7FFF;
        size >>= 15;
        if (size)
            w |= 0x8000;
        bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
    } while (size);
    bytes.insert(bytes.end(), object.Bytes().begin(), object.Bytes().end());
    const uint16_t crc = Crc16(bytes.data(), bytes.size());
    bytes.push_back(uint8_t(crc)), bytes.push_back(uint8_t(crc >> 8));
    f.insert(f.end(), bytes.begin(), bytes.end());
    return at;
}

constexpr size_t kHandleStartBit = 18;

// The common start of an R2000 entity of `type` with its own handle, colour by layer
// (256) unless given: in model space, or owned by a block header (`owner`, whose handle
// FinishEntity then writes).
inline void EntityStart(BitWriter& w, unsigned type, uint64_t handle, unsigned colour = 256, bool owned = false)
{
    w.BB(0), w.RS(type);  // the type as a full short, so the size field starts at bit 18
    w.RL(0);              // handle-stream start: patched by FinishEntity
    w.H(0, handle);
    w.BS(0);  // no extended data
    w.B(0);   // no preview
    w.BB(owned ? 0 : 2);  // owner given, or model space
    w.BL(0);  // no reactors
    w.B(1);   // no links to neighbours
    w.BS(colour);
    w.BD(1.0);  // line-type scale
    w.BB(0);    // line type by layer
    w.BB(0);    // plot style by layer
    w.BS(0);    // visible
    w.RC(29);   // line weight by layer
}

// Ends the data stream and writes the handle stream: extension dictionary (none), layer,
// then the kind's own handles; the handle stream's start goes into the size field.
inline BitWriter FinishEntity(const BitWriter& data, uint64_t layer, const std::vector<uint64_t>& own,
                              uint64_t owner = 0)
{
    BitWriter w = data;
    w.PatchRL(kHandleStartBit, uint32_t(w.Bits()));
    if (owner)
        w.H(4, owner);
    w.H(3, 0);      // extension dictionary: none
    w.H(5, layer);  // layer
    for (uint64_t h : own)
        w.H(5, h);
    return w;
}

// A TEXT entity (text in the drawing's code page) at (x, y) of height `height`.
inline BitWriter TextEntity(uint64_t handle, uint64_t layer, uint64_t style, const std::string& text, double x,
                            double y, double height)
{
    BitWriter w;
    EntityStart(w, 0x01, handle);
    w.RC(0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80);  // only insertion, height, text
    w.RD(x), w.RD(y);
    w.B(1);  // extrusion (0, 0, 1)
    w.B(1);  // thickness 0
    w.RD(height);
    w.TV(text);
    return FinishEntity(w, layer, {style});
}

// An MTEXT entity (content with its format codes, in the drawing's code page).
inline BitWriter MTextEntity(uint64_t handle, uint64_t layer, uint64_t style, const std::string& content, double x,
                             double y, double height)
{
    BitWriter w;
    EntityStart(w, 0x2C, handle);
    w.BD(x), w.BD(y), w.BD(0);  // insertion
    w.BD(0), w.BD(0), w.BD(1);  // extrusion
    w.BD(1), w.BD(0), w.BD(0);  // x direction
    w.BD(0);                    // rectangle width
    w.BD(height);
    w.BS(1);  // attachment: top left
    w.BS(1);  // drawing direction
    w.BD(0);  // extents height
    w.BD(0);  // extents width
    w.TV(content);
    w.BS(1);    // line spacing style
    w.BD(1.0);  // line spacing factor
    w.B(0);     // not unknown
    return FinishEntity(w, layer, {style});
}

// A LINE entity from (x0, y0) to (x1, y1), in model space or in the block `owner`.
inline BitWriter LineEntity(uint64_t handle, uint64_t layer, double x0, double y0, double x1, double y1,
                            uint64_t owner = 0)
{
    BitWriter w;
    EntityStart(w, 0x13, handle, 256, owner != 0);
    w.B(1);  // z zero
    w.RD(x0);
    w.BB(3), w.RD(x1);  // DD: the full value
    w.RD(y0);
    w.BB(3), w.RD(y1);
    w.B(1);  // thickness 0
    w.B(1);  // extrusion (0, 0, 1)
    return FinishEntity(w, layer, {}, owner);
}

// The BLOCK or ENDBLK entity of a block definition (the block header `owner`).
inline BitWriter BlockEntity(uint64_t handle, uint64_t layer, uint64_t owner, const std::string& name)
{
    BitWriter w;
    EntityStart(w, 0x04, handle, 256, true);
    w.TV(name);
    return FinishEntity(w, layer, {}, owner);
}
inline BitWriter EndBlkEntity(uint64_t handle, uint64_t layer, uint64_t owner)
{
    BitWriter w;
    EntityStart(w, 0x05, handle, 256, true);
    return FinishEntity(w, layer, {}, owner);
}

// An R2000 block header (BLOCK_RECORD) of the block table `control`: its BLOCK entity,
// its first and last entity and its ENDBLK entity.
inline BitWriter BlockHeaderObject(uint64_t handle, uint64_t control, const std::string& name, uint64_t block,
                                   uint64_t first, uint64_t last, uint64_t endBlk)
{
    BitWriter w;
    w.BB(0), w.RS(0x31);
    w.RL(0);  // handle-stream start
    w.H(0, handle);
    w.BS(0);  // no extended data
    w.BL(0);  // no reactors
    w.TV(name);
    w.B(0), w.BS(0), w.B(0);  // not from an xref
    w.B(name.rfind('*', 0) == 0);  // anonymous
    w.B(0), w.B(0), w.B(0);        // no attribute definitions, not an xref, not overlaid
    w.B(0);                        // loaded
    w.BD(0), w.BD(0), w.BD(0);     // base point
    w.TV("");                      // xref path
    w.RC(0);                       // no inserts listed
    w.TV("");                      // description
    w.BL(0);                       // no preview
    w.PatchRL(kHandleStartBit, uint32_t(w.Bits()));
    w.H(4, control);  // owner
    w.H(3, 0);        // extension dictionary
    w.H(5, 0);        // xref block
    w.H(3, block);
    w.H(4, first);
    w.H(4, last);
    w.H(3, endBlk);
    w.H(5, 0);  // layout
    return w;
}

// Adds objects to an R13-R2000 drawing under new handles (after its highest): each
// maker writes its object for the handle it is given. The handles, in order.
inline std::vector<uint64_t> AddObjects(std::vector<uint8_t>& f,
                                        const std::vector<std::function<BitWriter(uint64_t handle)>>& makers)
{
    std::vector<std::pair<uint64_t, uint64_t>> entries = MapEntries(f);
    uint64_t next = 1;
    for (const auto& [handle, offset] : entries)
        next = std::max(next, handle + 1);
    std::vector<uint64_t> handles;
    for (const auto& make : makers) {
        const uint64_t at = AppendObject(f, make(next));
        entries.push_back({next, at});
        handles.push_back(next++);
    }
    WriteMap(f, entries);
    return handles;
}

// The drawing's code page (the number the file header keeps: 30 Western, 39 GBK).
inline void SetCodePage(std::vector<uint8_t>& f, int codePage)
{
    f[0x13] = uint8_t(codePage);
    f[0x14] = uint8_t(codePage >> 8);
}

// Adds to an R2000 drawing `blocks` block definitions of `perBlock` lines each and
// `modelLines` lines in model space, all on `layer`: a large plan made to measure.
inline void AddLinesAndBlocks(std::vector<uint8_t>& f, uint64_t layer, int blocks, int perBlock, int modelLines)
{
    std::vector<std::function<BitWriter(uint64_t)>> makers;
    // Per block: its header, its BLOCK entity, its lines, its ENDBLK entity, whose handles
    // follow one another, so each maker finds the others from its own.
    for (int b = 0; b < blocks; ++b) {
        makers.push_back([=](uint64_t h) {
            return BlockHeaderObject(h, 0, "*D" + std::to_string(b), h + 1, h + 2, h + 1 + perBlock, h + 2 + perBlock);
        });
        makers.push_back([=](uint64_t h) { return BlockEntity(h, layer, h - 1, "*D" + std::to_string(b)); });
        for (int k = 0; k < perBlock; ++k)
            makers.push_back([=](uint64_t h) { return LineEntity(h, layer, k, b, k + 1, b + 0.5, h - 2 - k); });
        makers.push_back([=](uint64_t h) { return EndBlkEntity(h, layer, h - 2 - perBlock); });
    }
    for (int k = 0; k < modelLines; ++k)
        makers.push_back([=](uint64_t h) { return LineEntity(h, layer, k % 1000, k / 1000, k % 1000 + 0.8, k / 1000); });
    AddObjects(f, makers);
}

}  // namespace dwgedit
