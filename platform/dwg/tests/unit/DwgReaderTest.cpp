// The drawing reader on real drawings: what it finds must be what the DXF twin of the
// same drawing holds (kinds and counts per space, layers and colours, and the values of
// every entity of the common kinds, matched by handle).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/tests/support/DwgEdit.h"
#include "platform/dwg/tests/unit/DxfTwin.h"
#include "platform/tests/support/SampleDrawings.h"

namespace {

std::string fixture(const std::string& name) { return std::string(HABIRO_DWG_FIXTURES) + "/" + name; }

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct TwinCase {
  const char* dwg;
  const char* dxf;
  const char* version;
  int codePage;
  // Kinds the DXF writer converted (proxy and newer entities written as INSERT or
  // proxies): not compared by count.
  std::set<std::string> converted;
};

const TwinCase kTwinCases[] = {
    {"sample_2000.dwg", "sample_2000.dxf", "AC1015", 30, {}},
    {"2000_entities-2d.dwg", "2000_entities-2d.dxf", "AC1015", 28, {}},
    {"example_r13.dwg", "example_r13.dxf", "AC1012", 30,
     {"INSERT", "ACAD_TABLE", "ARC_DIMENSION", "LIGHT", "ACAD_PROXY_ENTITY", "MULTILEADER"}},
    {"example_r14.dwg", "example_r14.dxf", "AC1014", 30,
     {"INSERT", "ACAD_TABLE", "ARC_DIMENSION", "LIGHT", "ACAD_PROXY_ENTITY", "MULTILEADER"}},
    {"example_2004.dwg", "example_2004.dxf", "AC1018", 30, {}},
    {"example_2018.dwg", "example_2018.dxf", "AC1032", 30, {}},
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.dwg; }

constexpr double kDeg = M_PI / 180.0;

class DwgTwinTest : public ::testing::TestWithParam<TwinCase> {};

TEST_P(DwgTwinTest, FindsWhatTheTwinHolds) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS();
  const TwinCase& c = GetParam();
  dwg::Drawing d;
  ASSERT_TRUE(d.open(fixture(c.dwg))) << d.error();
  EXPECT_EQ(d.versionCode(), c.version);
  EXPECT_EQ(d.codePage(), c.codePage);
  EXPECT_EQ(d.badObjects(), 0);
  EXPECT_EQ(d.unreadMapBytes(), 0u);
  dxftwin::Twin twin = dxftwin::read(fixture(c.dxf));
  ASSERT_FALSE(twin.entities.empty());

  // Layers: names and colours (negative in DXF: the layer is off), in table order.
  ASSERT_EQ(d.layers().size(), twin.layers.size());
  for (size_t i = 0; i < twin.layers.size(); ++i) {
    const dxftwin::Record& l = twin.layers[i];
    std::string name = dwg::toProgramText(*l.first(2), c.codePage, false);
    EXPECT_EQ(d.layers()[i].name, name);
    EXPECT_EQ(d.layers()[i].off ? -d.layers()[i].colour : d.layers()[i].colour, static_cast<int>(l.number(62)))
        << name;
  }

  // Kinds and counts per space.
  std::map<std::pair<bool, std::string>, int> expected, found;
  for (const dxftwin::Record& e : twin.entities)
    if (!c.converted.count(e.kind)) ++expected[{e.paper, e.kind}];
  for (const dwg::Entity& e : d.entities()) {
    if (e.type == dwg::kBlock || e.type == dwg::kEndBlk || c.converted.count(e.dxfName)) continue;
    dwg::Space s = d.spaceOf(e);
    if (s != dwg::Space::Block) ++found[{s == dwg::Space::Paper, e.dxfName}];
  }
  EXPECT_EQ(found, expected);

  // Every entity of the common kinds, by handle.
  int compared = 0;
  for (const dxftwin::Record& x : twin.entities) {
    const dwg::Entity* e = d.entity(std::stoull(x.handle(), nullptr, 16));
    // Sub-entities are counted above; the R13 twin numbers them anew.
    if (c.converted.count(x.kind) || x.kind == "VERTEX" || x.kind == "SEQEND") continue;
    ASSERT_NE(e, nullptr) << x.kind << " " << x.handle();
    SCOPED_TRACE(x.kind + " " + x.handle());
    EXPECT_EQ(e->dxfName, x.kind);
    const dwg::Layer* layer = d.layer(e->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->name, dwg::toProgramText(*x.first(8), c.codePage, false));
    EXPECT_EQ(e->colour, static_cast<int>(x.number(62, 256)));
    const double eps = 1e-9;
    if (x.kind == "LINE") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
      EXPECT_NEAR(e->p1.x, x.number(11), eps);
      EXPECT_NEAR(e->p1.y, x.number(21), eps);
      EXPECT_NEAR(e->p1.z, x.number(31), eps);
    } else if (x.kind == "CIRCLE" || x.kind == "ARC") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
      EXPECT_NEAR(e->radius, x.number(40), eps);
      if (x.kind == "ARC") {
        EXPECT_NEAR(e->startAngle, x.number(50) * kDeg, 1e-9);
        EXPECT_NEAR(e->endAngle, x.number(51) * kDeg, 1e-9);
      }
    } else if (x.kind == "TEXT" || x.kind == "ATTRIB" || x.kind == "ATTDEF") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
      EXPECT_NEAR(e->height, x.number(40), eps);
      EXPECT_NEAR(e->rotation, x.number(50) * kDeg, 1e-9);
      EXPECT_EQ(e->text, dwg::toProgramText(*x.first(1), c.codePage, false));
      if (x.kind != "TEXT") {
        EXPECT_EQ(e->tag, *x.first(2));
      }
    } else if (x.kind == "MTEXT") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
      EXPECT_NEAR(e->height, x.number(40), eps);
      std::string text;
      for (const auto& [code, v] : x.groups)
        if (code == 3) text += v;
      text += *x.first(1);
      EXPECT_EQ(e->text, dwg::toProgramText(text, c.codePage, false));
    } else if (x.kind == "LWPOLYLINE") {
      std::vector<double> xs = x.all(10), ys = x.all(20);
      ASSERT_EQ(e->vertices.size(), xs.size());
      for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(e->vertices[i].x, xs[i], eps);
        EXPECT_NEAR(e->vertices[i].y, ys[i], eps);
      }
      EXPECT_EQ((e->flags & 512) != 0, (static_cast<int>(x.number(70)) & 1) != 0);
    } else if (x.kind == "INSERT") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
      EXPECT_NEAR(e->scale.x, x.number(41, 1), eps);
      EXPECT_NEAR(e->scale.y, x.number(42, 1), eps);
      EXPECT_NEAR(e->rotation, x.number(50) * kDeg, 1e-9);
      const dwg::BlockHeader* b = d.blockHeader(e->block);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->name, *x.first(2));
    } else if (x.kind == "POINT") {
      EXPECT_NEAR(e->p0.x, x.number(10), eps);
      EXPECT_NEAR(e->p0.y, x.number(20), eps);
    } else if (x.kind == "DIMENSION") {
      EXPECT_NEAR(e->p1.x, x.number(10), eps);
      EXPECT_NEAR(e->p1.y, x.number(20), eps);
      if (x.first(13)) {
        EXPECT_NEAR(e->p2.x, x.number(13), eps);
        EXPECT_NEAR(e->p3.y, x.number(24), eps);
      }
      if (x.first(42)) {
        EXPECT_NEAR(e->measurement, x.number(42), 1e-6);
      }
    } else {
      continue;
    }
    EXPECT_TRUE(e->decoded);
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwgTwinTest, ::testing::ValuesIn(kTwinCases),
                         [](const auto& info) {
                           std::string n = info.param.dwg;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The one-kind drawings have no twin: what they hold is in their names.
TEST(DwgReader, OneKindDrawings) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_Arc.dwg", "2000_Line.dwg", "2000_Polyline.dwg", "2000_Text.dwg", "2000_circle.dwg");
  const std::pair<const char*, const char*> cases[] = {
      {"2000_Line.dwg", "LINE"},          {"2000_Arc.dwg", "ARC"}, {"2000_circle.dwg", "CIRCLE"},
      {"2000_Polyline.dwg", "LWPOLYLINE"}, {"2000_Text.dwg", "MTEXT"}};
  for (const auto& [file, kind] : cases) {
    SCOPED_TRACE(file);
    dwg::Drawing d;
    ASSERT_TRUE(d.open(fixture(file))) << d.error();
    auto model = d.blockEntities(d.modelSpace());
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model[0]->dxfName, kind);
    EXPECT_TRUE(model[0]->decoded);
    EXPECT_TRUE(d.blockEntities(d.paperSpace()).empty());
  }
}

// Model- and paper-space lists of the block headers agree with the space of each entity.
TEST(DwgReader, SpaceListsOfTheBlockHeaders) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg", "example_2018.dwg", "example_r14.dwg", "sample_2000.dwg");
  for (const char* file : {"sample_2000.dwg", "example_r14.dwg", "example_2004.dwg", "example_2018.dwg"}) {
    SCOPED_TRACE(file);
    dwg::Drawing d;
    ASSERT_TRUE(d.open(fixture(file))) << d.error();
    ASSERT_NE(d.modelSpace(), 0u);
    size_t model = 0;
    for (const dwg::Entity& e : d.entities())
      if (e.entityMode == 2 && e.type != dwg::kBlock && e.type != dwg::kEndBlk) ++model;
    EXPECT_EQ(d.blockEntities(d.modelSpace()).size(), model);
  }
}

// R13 and R14 drawings do not store a dimension's measurement: it comes from the
// definition points, equal to what the same drawing saved as R2004 stores (rotated,
// aligned, ordinate and angular dimensions).
TEST(DwgReader, OldDimensionsMeasureWhatTheirR2004TwinStores) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg", "example_r13.dwg", "example_r14.dwg");
  dwg::Drawing twin;
  ASSERT_TRUE(twin.open(fixture("example_2004.dwg"))) << twin.error();
  for (const char* file : {"example_r13.dwg", "example_r14.dwg"}) {
    SCOPED_TRACE(file);
    dwg::Drawing d;
    ASSERT_TRUE(d.open(fixture(file))) << d.error();
    std::set<int> kinds;
    for (const dwg::Entity& e : d.entities()) {
      if (e.dxfName != "DIMENSION") continue;
      const dwg::Entity* stored = twin.entity(e.handle);
      ASSERT_NE(stored, nullptr) << std::hex << e.handle;
      EXPECT_NEAR(e.measurement, stored->measurement, 1e-6 * std::max(1.0, std::fabs(stored->measurement)))
          << std::hex << e.handle << " of type " << e.type;
      kinds.insert(e.type);
    }
    EXPECT_EQ(kinds, (std::set<int>{dwg::kDimOrdinate, dwg::kDimLinear, dwg::kDimAligned, dwg::kDimAng2Ln}));
  }
}

// The insertion units the drawing's header keeps ($INSUNITS of the DXF twins): 4
// millimetres, 1 inches; R13 and R14 keep none (0).
TEST(DwgReader, InsertionUnitsOfTheHeader) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_entities-2d.dwg", "example_2004.dwg", "example_2018.dwg",
                                 "example_r13.dwg", "example_r14.dwg", "sample_2000.dwg");
  const std::pair<const char*, int> cases[] = {
      {"sample_2000.dwg", 4}, {"2000_entities-2d.dwg", 1}, {"example_2004.dwg", 4},
      {"example_2018.dwg", 4}, {"example_r13.dwg", 0}, {"example_r14.dwg", 0},
  };
  for (const auto& [file, units] : cases) {
    dwg::Drawing d;
    ASSERT_TRUE(d.open(fixture(file))) << d.error();
    EXPECT_EQ(d.insertionUnits(), units) << file;
  }
}

// The header's model-space extents are those the DXF twin's header gives, for every
// version (R13 and R14 keep other header variables before them).
TEST(DwgReader, ExtentsOfTheHeader) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS();
  for (const TwinCase& c : kTwinCases) {
    SCOPED_TRACE(c.dwg);
    dwg::Drawing d;
    ASSERT_TRUE(d.open(fixture(c.dwg))) << d.error();
    double expected[4] = {};
    std::ifstream in(fixture(c.dxf), std::ios::binary);
    std::string code, value, variable;
    while (std::getline(in, code) && std::getline(in, value)) {
      const int n = std::stoi(dxftwin::trim(code));
      value = dxftwin::trim(value);
      if (n == 9) variable = value;
      else if (variable == "$EXTMIN" && (n == 10 || n == 20)) expected[n / 10 - 1] = std::stod(value);
      else if (variable == "$EXTMAX" && (n == 10 || n == 20)) expected[n / 10 + 1] = std::stod(value);
      if (n == 0 && value == "ENDSEC") break;
    }
    dwg::Point3 low, high;
    ASSERT_TRUE(d.extents(low, high));
    // The twin of the small sample was written from extents computed anew, a few
    // hundredths off what its DWG keeps.
    const double tolerance = std::max(1e-6, 2e-4 * (expected[2] - expected[0]));
    EXPECT_NEAR(low.x, expected[0], tolerance);
    EXPECT_NEAR(low.y, expected[1], tolerance);
    EXPECT_NEAR(high.x, expected[2], tolerance);
    EXPECT_NEAR(high.y, expected[3], tolerance);
  }
}

TEST(DwgReader, RefusesOtherVersionsWithTheirText) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2007_Line.dwg", "sample_2000.dwg", "sample_2000.dxf");
  dwg::Drawing d;
  EXPECT_FALSE(d.open(fixture("2007_Line.dwg")));
  EXPECT_EQ(d.error(), "unsupported version AC1021 (R2007)");
  EXPECT_EQ(d.version(), dwg::Version::R2007);
  EXPECT_TRUE(d.entities().empty());

  std::vector<uint8_t> bytes = fileBytes(fixture("sample_2000.dwg"));
  std::memcpy(bytes.data(), "AC1009", 6);
  EXPECT_FALSE(d.openBytes(bytes));
  EXPECT_EQ(d.error(), "unsupported version AC1009");

  EXPECT_FALSE(d.open(fixture("sample_2000.dxf")));
  EXPECT_EQ(d.error(), "not a DWG file");
  EXPECT_FALSE(d.open(fixture("no such file.dwg")));
}

// Damaged drawings: cut short, or with bytes changed at random, the reader gives an
// error or what it could decode, and never reads outside the file (the sanitizer-free
// build still catches wild reads as crashes often enough; the fuzz target does more).
TEST(DwgReader, DamagedDrawingsGiveAnErrorOrWhatSurvives) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg", "example_2018.dwg", "example_r14.dwg", "sample_2000.dwg");
  for (const char* file : {"sample_2000.dwg", "example_r14.dwg", "example_2004.dwg", "example_2018.dwg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> good = fileBytes(fixture(file));
    ASSERT_FALSE(good.empty());
    for (size_t cut : {size_t(0), size_t(5), size_t(0x30), size_t(0x100), good.size() / 3, good.size() - 1}) {
      dwg::Drawing d;
      std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
      if (!d.openBytes(part)) {
        EXPECT_FALSE(d.error().empty());
      }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> bytes = good;
      for (int k = 0; k < 20; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
      dwg::Drawing d;
      if (!d.openBytes(bytes)) {
        EXPECT_FALSE(d.error().empty());
      }
    }
  }
}

// Runs `read` in a child process whose address space may grow only `megabytes` beyond
// what it has at the start; true when the child ends normally with `read` true.
template <class Read>
bool WithinMemory(size_t megabytes, Read read) {
  pid_t child = fork();
  if (child == 0) {
    size_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (megabytes << 20);
    setrlimit(RLIMIT_AS, &cap);
    bool ok = false;
    try {
      ok = read();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A million object-map entries that all name one line of a real drawing: the line is
// decoded once, the drawing keeps what it holds, and the read stays within a small
// memory bound.
TEST(DwgReader, DuplicatedMapEntriesAreDecodedOnce) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("sample_2000.dwg");
  std::vector<uint8_t> bytes = fileBytes(fixture("sample_2000.dwg"));
  dwg::Drawing plain;
  ASSERT_TRUE(plain.openBytes(bytes)) << plain.error();
  uint64_t line = 0, highest = 0;
  size_t lines = 0;
  for (const dwg::Entity& e : plain.entities()) {
    if (e.dxfName == "LINE" && !line) line = e.handle;
    lines += e.dxfName == "LINE";
  }
  auto entries = dwgedit::MapEntries(bytes);
  uint64_t offset = 0;
  for (const auto& [h, at] : entries) {
    highest = std::max(highest, h);
    if (h == line) offset = at;
  }
  ASSERT_NE(offset, 0u);
  for (uint64_t k = 1; k <= 1'000'000; ++k) entries.push_back({highest + k, offset});
  dwgedit::WriteMap(bytes, entries);
  ASSERT_GT(bytes.size(), 2'000'000u);
  const size_t entities = plain.entities().size();
  EXPECT_TRUE(WithinMemory(96, [&] {
    dwg::Drawing d;
    if (!d.openBytes(std::move(bytes))) return false;
    size_t found = 0;
    for (const dwg::Entity& e : d.entities()) found += e.dxfName == "LINE";
    return d.entities().size() == entities && found == lines && d.entity(line) != nullptr;
  }));
}

// A plan of 2,000 block definitions (as anonymous dimension blocks come): listing every
// block's entities takes a small part of the read, not a walk over all entities per
// block. (Measured against the read in the same process, so the machine's load cancels.)
TEST(DwgReader, BlockListsOfManyBlocksCostLittleBesideTheRead) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("sample_2000.dwg");
  std::vector<uint8_t> bytes = fileBytes(fixture("sample_2000.dwg"));
  dwg::Drawing plain;
  ASSERT_TRUE(plain.openBytes(bytes));
  dwgedit::AddLinesAndBlocks(bytes, plain.layers().front().handle, 2000, 50, 0);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  dwg::Drawing d;
  ASSERT_TRUE(d.openBytes(std::move(bytes))) << d.error();
  const auto read = Clock::now() - start;
  size_t listed = 0, blocks = 0;
  for (const dwg::BlockHeader& b : d.blockHeaders()) {
    const size_t n = d.blockEntities(b.handle).size();
    listed += n;
    blocks += n == 50;
  }
  const auto list = Clock::now() - start - read;
  EXPECT_EQ(blocks, 2000u);
  EXPECT_EQ(listed, 2000u * 50 + plain.blockEntities(plain.modelSpace()).size() +
                        plain.blockEntities(plain.paperSpace()).size());
  EXPECT_LT(list * 10, read) << std::chrono::duration<double>(list).count() << " s listing beside "
                             << std::chrono::duration<double>(read).count() << " s reading";
}

// One flipped byte in the classes section or in an object-map section of an R2000
// drawing: the section's CRC says so and the drawing is refused, instead of a wrong
// class name or a doubled count read as a success.
// An object map whose end-marking section (of size 0 or 2) stands before the rest of
// it: the read keeps the objects before it and says how many map bytes it did not read.
TEST(DwgReader, AnObjectMapEndingEarlySaysSo) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_r14.dwg");
  const std::vector<uint8_t> good = fileBytes(fixture("example_r14.dwg"));
  dwg::Drawing plain;
  ASSERT_TRUE(plain.openBytes(good)) << plain.error();
  const auto entries = dwgedit::MapEntries(good);
  ASSERT_GT(entries.size(), 100u);
  for (unsigned size : {0u, 2u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes = good;
    dwgedit::WriteMap(bytes, entries, entries.size() / 4, size);
    dwg::Drawing d;
    ASSERT_TRUE(d.openBytes(bytes)) << d.error();
    EXPECT_LT(d.entities().size(), plain.entities().size());
    EXPECT_GT(d.unreadMapBytes(), 1000u);
    // The same map without the early end reads whole.
    bytes = good;
    dwgedit::WriteMap(bytes, entries);
    dwg::Drawing whole;
    ASSERT_TRUE(whole.openBytes(bytes)) << whole.error();
    EXPECT_EQ(whole.unreadMapBytes(), 0u);
    EXPECT_EQ(whole.entities().size(), plain.entities().size());
  }
}

TEST(DwgReader, DamagedClassesOrObjectMapAreRefused) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("sample_2000.dwg");
  const std::vector<uint8_t> good = fileBytes(fixture("sample_2000.dwg"));
  struct Case {
    const char* name;
    int record;  // section locator record kind
    size_t into;  // bytes into the section
    const char* error;
  } cases[] = {
      {"classes", 1, 16 + 4 + 30, "damaged classes section (CRC)"},
      {"object map", 2, 2 + 40, "damaged object map (CRC)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    const size_t at = dwgedit::Rl(bytes, dwgedit::LocatorRecord(bytes, c.record) + 1) + c.into;
    bytes[at] ^= 0x10;
    dwg::Drawing d;
    EXPECT_FALSE(d.openBytes(bytes));
    EXPECT_EQ(d.error(), c.error);
  }
}

// An R14 drawing holds two block headers named *PAPER_SPACE; with its block control
// damaged the reader finds the paper space by name, and takes the one whose BLOCK entity
// lies in paper space: the paper-space viewports are the drawing's one, not two.
TEST(DwgReader, ADamagedBlockControlKeepsThePaperSpacesViewports) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_r13.dwg", "example_r14.dwg");
  for (const char* name : {"example_r13.dwg", "example_r14.dwg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = fileBytes(fixture(name));
    auto paperViewports = [](const dwg::Drawing& d) {
      int n = 0;
      for (const dwg::Entity& e : d.entities()) n += e.dxfName == "VIEWPORT" && d.spaceOf(e) == dwg::Space::Paper;
      return n;
    };
    dwg::Drawing plain;
    ASSERT_TRUE(plain.openBytes(bytes));
    ASSERT_EQ(paperViewports(plain), 1);
    bool damaged = false;
    for (const auto& [h, at] : dwgedit::MapEntries(bytes))
      if (h == 1) {
        bytes[at + 4] ^= 0x01;
        damaged = true;
      }
    ASSERT_TRUE(damaged);
    dwg::Drawing d;
    ASSERT_TRUE(d.openBytes(bytes)) << d.error();
    EXPECT_EQ(d.badObjects(), 1);
    EXPECT_EQ(d.paperSpace(), plain.paperSpace());
    EXPECT_EQ(d.modelSpace(), plain.modelSpace());
    EXPECT_EQ(paperViewports(d), 1);
  }
}

std::string runInfo(const std::string& file, int* status) {
  std::string command = std::string(HABIRO_DWG_INFO) + " '" + file + "'";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = WEXITSTATUS(pclose(p));
  return out;
}

TEST(DwgInfoTool, PrintsOneFactALine) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2007_Line.dwg", "example_2018.dwg", "sample_2000.dwg");
  int status = -1;
  EXPECT_EQ(runInfo(fixture("sample_2000.dwg"), &status),
            "version AC1015\n"
            "layer 0 7\n"
            "layer Tavolo 1 2\n"
            "count model CIRCLE 1\n"
            "count model LINE 3\n"
            "count model LWPOLYLINE 1\n"
            "count model TEXT 1\n");
  EXPECT_EQ(status, 0);
  // A damaged line is left out, and the tool says so.
  {
    std::vector<uint8_t> bytes = fileBytes(fixture("sample_2000.dwg"));
    dwg::Drawing plain;
    ASSERT_TRUE(plain.openBytes(bytes));
    uint64_t line = 0;
    for (const dwg::Entity& e : plain.entities())
      if (e.dxfName == "LINE" && !line) line = e.handle;
    for (const auto& [h, at] : dwgedit::MapEntries(bytes))
      if (h == line) bytes[at + 6] ^= 0x01;
    const std::string damaged = ::testing::TempDir() + "damaged-line-" + std::to_string(::getpid()) + ".dwg";
    dwgedit::WriteBytes(damaged, bytes);
    const std::string out = runInfo(damaged, &status);
    EXPECT_NE(out.find("version AC1015\nskipped 1 objects that could not be decoded\n"), std::string::npos) << out;
    EXPECT_NE(out.find("count model LINE 2\n"), std::string::npos) << out;
    EXPECT_EQ(status, 0);
  }
  std::string out = runInfo(fixture("example_2018.dwg"), &status);
  EXPECT_NE(out.find("count paper VIEWPORT 1\n"), std::string::npos);
  EXPECT_NE(out.find("layer *ADSK_SYSTEM_LIGHTS 7\n"), std::string::npos);
  EXPECT_EQ(runInfo(fixture("2007_Line.dwg"), &status), "error unsupported version AC1021 (R2007)\n");
  EXPECT_EQ(status, 1);
}

TEST(DwgReader, TextsBecomeTheProgramsText) {
  // CP1252 e-acute, CP1250 s-caron, UTF-16 of two Chinese characters: GBK.
  EXPECT_EQ(dwg::toProgramText("caf\xE9", 30, false), "caf\xA8\xA6");
  EXPECT_EQ(dwg::toProgramText("\xC4\xE3", 39, false), "\xC4\xE3");
  EXPECT_EQ(dwg::toProgramText(std::string("\x60\x4F\x7D\x59", 4), 0, true), "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(dwg::toProgramText(std::string("A\0B\0", 4), 0, true), "AB");
  EXPECT_EQ(dwg::gbkToUtf8("\xC4\xE3"), "\xE4\xBD\xA0");
  // A character GBK lacks.
  EXPECT_EQ(dwg::toProgramText(std::string("\x3D\xD8\x00\xDE", 4), 0, true), "?");
}

}  // namespace
