// Each object kind's reader on its own: the bits of one kind's data, written here, read
// back by the reader the drawing finds for that kind.
#include <gtest/gtest.h>

#include "platform/dwg/DwgObjects.h"
#include "platform/dwg/tests/support/DwgEdit.h"

namespace {

using dwgedit::BitWriter;

void P3BD(BitWriter& w, double x, double y, double z) { w.BD(x), w.BD(y), w.BD(z); }

// Streams over the bits written (R14: no string stream, handles given apart).
struct Streams {
  BitWriter data, handles;
  dwg::ObjectStreams Open(dwg::Version v = dwg::Version::R14) const {
    dwg::ObjectStreams s{dwg::BitReader(data.Bytes().data(), data.Bits()),
                         dwg::BitReader(handles.Bytes().data(), handles.Bits()), dwg::BitReader(), v, 30};
    s.handle = 0x40;
    return s;
  }
};

TEST(DwgObjectReaders, EachEntityKindReadsItsOwnData) {
  struct Case {
    int kind;
    void (*write)(BitWriter&);
    void (*check)(const dwg::Entity&);
  } cases[] = {
      {dwg::kLine,
       [](BitWriter& w) { P3BD(w, 1, 2, 0), P3BD(w, 4800, 2, 0), w.BD(0), P3BD(w, 0, 0, 1); },
       [](const dwg::Entity& e) {
         EXPECT_EQ(e.p0.x, 1); EXPECT_EQ(e.p0.y, 2); EXPECT_EQ(e.p1.x, 4800);
       }},
      {dwg::kCircle,
       [](BitWriter& w) { P3BD(w, 10, 20, 0), w.BD(250), w.BD(0), P3BD(w, 0, 0, 1); },
       [](const dwg::Entity& e) { EXPECT_EQ(e.p0.y, 20); EXPECT_EQ(e.radius, 250); EXPECT_EQ(e.endAngle, 0); }},
      {dwg::kArc,
       [](BitWriter& w) { P3BD(w, 10, 20, 0), w.BD(250), w.BD(0), P3BD(w, 0, 0, 1), w.BD(0.5), w.BD(2.5); },
       [](const dwg::Entity& e) { EXPECT_EQ(e.radius, 250); EXPECT_EQ(e.startAngle, 0.5); EXPECT_EQ(e.endAngle, 2.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Streams st;
    c.write(st.data);
    dwg::ObjectStreams s = st.Open();
    dwg::Entity e;
    dwg::EntityRead read{s, e, c.kind, c.kind};
    const dwg::EntityReader reader = dwg::entityReaderFor(c.kind);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader(read));
    EXPECT_FALSE(s.dat.bad());
    EXPECT_EQ(s.dat.remaining(), 0u) << "the kind reads all of its data and no more";
    c.check(e);
  }
  EXPECT_EQ(dwg::entityReaderFor(dwg::kSpline), nullptr) << "counted, not decoded";
}

// A polyline's counts come from the file: a count beyond the bits left is refused before
// anything is kept for it.
TEST(DwgObjectReaders, APolylineCountBeyondItsDataIsRefused) {
  Streams st;
  st.data.BS(0);          // flags
  st.data.BL(50'000'000); // points
  dwg::ObjectStreams s = st.Open(dwg::Version::R2000);
  dwg::Entity e;
  dwg::EntityRead read{s, e, dwg::kLwPolyline, dwg::kLwPolyline};
  dwg::entityReaderFor(dwg::kLwPolyline)(read);
  EXPECT_TRUE(s.dat.bad());
  EXPECT_TRUE(e.vertices.empty());
  EXPECT_EQ(e.vertices.capacity(), 0u);
}

TEST(DwgObjectReaders, ALayerWithANegativeColourIsOff) {
  Streams st;
  st.data.B(0), st.data.B(0), st.data.B(0), st.data.B(0);  // frozen, on, frozen in new, locked
  st.data.BS(static_cast<uint16_t>(-3));                   // colour index, negative: off
  st.handles.H(5, 0x16);                                    // line type
  dwg::ObjectStreams s = st.Open();
  dwg::Layer l;
  EXPECT_TRUE(dwg::readLayerEntry(s, l));
  EXPECT_TRUE(l.off);
  EXPECT_EQ(l.colour, 3);
  EXPECT_EQ(l.lineType, 0x16u);
}

}  // namespace
