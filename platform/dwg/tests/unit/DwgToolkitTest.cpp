// The toolkit calls the plan import makes, on real drawings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "platform/dwg/DwgToolkit.h"
#include "platform/tests/support/SampleDrawings.h"

namespace {

std::string toolkitFixture(const std::string& name) { return std::string(HABIRO_DWG_FIXTURES) + "/" + name; }

// Starts the toolkit with a data file of its own for the test.
class DwgToolkitTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // or removing each other's data file.
    initFile = std::filesystem::temp_directory_path() / ("AdInit-" + std::to_string(getpid()) + ".dat");
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before Initialise gets its path.
    std::ofstream(initFile) << "drawing toolkit\n";
    // Starts at a value other than 0, so the check below passes only if Initialise stored its
    // result.
    int error = -1;
    ASSERT_TRUE(DwgToolkit::Initialise(initFile.string(), 0, &error));
    EXPECT_EQ(error, 0);
  }
  void TearDown() override {
    // The toolkit stops before its data file goes. In the test of refused files this is a second
    // Shutdown, after the one in the test body.
    DwgToolkit::Shutdown();
    std::filesystem::remove(initFile);
  }
  std::filesystem::path initFile;
};

// Collects the entity headers of one block in list order. NextEntity fills the same two structures
// on each step, so the header is copied out and the entity data is dropped.
std::vector<DwgToolkit::EntityHeader> walk(DwgToolkit::Drawing* d, const DwgToolkit::Handle8& block) {
  std::vector<DwgToolkit::EntityHeader> out;
  DwgToolkit::EntityList* list = DwgToolkit::BlockEntityList(d, block);
  EXPECT_NE(list, nullptr);
  DwgToolkit::StartEntityList(list);
  DwgToolkit::EntityHeader h;
  DwgToolkit::EntityData data;
  while (DwgToolkit::NextEntity(list, &h, &data) == 1) out.push_back(h);
  return out;
}

TEST_F(DwgToolkitTest, SpacesBlocksAndSubEntities) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_entities-2d.dwg");
  DwgToolkit::SelectStandardLoading();
  ASSERT_EQ(DwgToolkit::CheckFile(toolkitFixture("2000_entities-2d.dwg")), 0);
  DwgToolkit::Drawing* d = DwgToolkit::Open(toolkitFixture("2000_entities-2d.dwg"), 1, 1);
  ASSERT_NE(d, nullptr);
  DwgToolkit::Handle8 paper{}, model{};
  // Index 0 is the paper space and 1 the model space; the block table checks further down compare
  // against both handles.
  ASSERT_TRUE(DwgToolkit::ContainerHandle(d, 0, &paper));
  ASSERT_TRUE(DwgToolkit::ContainerHandle(d, 1, &model));
  EXPECT_TRUE(walk(d, paper).empty());
  std::vector<DwgToolkit::EntityHeader> entities = walk(d, model);
  // Comparing the whole map of counts also catches a type that should not be there, which separate
  // checks per type would miss.
  std::map<int, int> types;
  for (size_t i = 0; i < entities.size(); ++i) {
    ++types[entities[i].type];
    // An insert's attributes follow it, closed by a SEQEND.
    if (entities[i].type == DwgToolkit::kAttrib) {
      // Checked before looking at i - 1, which would wrap round for an unsigned 0.
      ASSERT_GT(i, 0u);
      // Both direct neighbours are tested, so this holds only for inserts with a single attribute:
      // INSERT, ATTRIB, SEQEND.
      EXPECT_EQ(entities[i - 1].type, DwgToolkit::kInsert);
      ASSERT_LT(i + 1, entities.size());
      EXPECT_EQ(entities[i + 1].type, DwgToolkit::kSeqEnd);
    }
  }
  // The number is looked up in the open drawing and then used as a key in the expected map; the
  // R14 drawing below gives 535 for the same class.
  int lw = DwgToolkit::ClassType(d, "LWPOLYLINE");
  EXPECT_EQ(lw, DwgToolkit::kFixedTypeBase + 0x4D);
  // 15 entities in all. There are two inserts but one ATTRIB and one SEQEND, so the insert without
  // attributes has no SEQEND.
  EXPECT_EQ(types, (std::map<int, int>{{DwgToolkit::kLine, 1}, {DwgToolkit::kPoint, 1}, {DwgToolkit::kCircle, 1},
                                       {DwgToolkit::kShape, 1}, {DwgToolkit::kText, 1}, {DwgToolkit::kArc, 1},
                                       {DwgToolkit::kTrace, 1}, {DwgToolkit::kSolid, 1}, {DwgToolkit::kInsert, 2},
                                       {DwgToolkit::kAttDef, 1}, {DwgToolkit::kAttrib, 1}, {DwgToolkit::kSeqEnd, 1},
                                       {DwgToolkit::kDimension, 1}, {lw, 1}}));

  // The block table ends with the two containers; every other block's list runs from
  // its BLOCK to its ENDBLK entity.
  DwgToolkit::RewindBlockHeaders(d);
  int count = DwgToolkit::BlockHeaderCount(d);
  // The checks on the last two records index from the end and need at least two.
  ASSERT_GE(count, 2);
  std::vector<DwgToolkit::BlockHeaderRecord> records(static_cast<size_t>(count));
  for (auto& r : records) ASSERT_TRUE(DwgToolkit::NextBlockHeader(d, &r));
  DwgToolkit::BlockHeaderRecord extra;
  // The loop has used up all the records the count promised, so one more call must report the end.
  EXPECT_FALSE(DwgToolkit::NextBlockHeader(d, &extra));
  EXPECT_EQ(records[records.size() - 2].handle, model);
  EXPECT_EQ(records.back().handle, paper);
  // Leaves out the two containers at the end: with 5 records, i runs from 0 to 2.
  for (int i = 0; i + 2 < count; ++i) {
    // Adds the block's name to a failure message, since the same checks run for each block.
    SCOPED_TRACE(records[static_cast<size_t>(i)].name);
    std::vector<DwgToolkit::EntityHeader> block = walk(d, records[static_cast<size_t>(i)].handle);
    // With a single entity, front and back would be the same one.
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block.front().type, DwgToolkit::kBlock);
    EXPECT_EQ(block.back().type, DwgToolkit::kEndBlock);
  }

  DwgToolkit::RewindLayers(d);
  ASSERT_EQ(DwgToolkit::LayerCount(d), 2);
  DwgToolkit::LayerRecord layer;
  ASSERT_TRUE(DwgToolkit::NextLayer(d, &layer));
  EXPECT_EQ(layer.name, "0");
  EXPECT_EQ(layer.colour, 7);
  // The flags on and frozen start opposite to what is expected, so a call that leaves them alone
  // fails the checks.
  bool on = false, frozen = true, frozenInNew = true, locked = true;
  EXPECT_TRUE(DwgToolkit::LayerState(d, layer.handle, &on, &frozen, &frozenInNew, &locked));
  EXPECT_TRUE(on);
  EXPECT_FALSE(frozen);
  DwgToolkit::RewindLineTypes(d);
  EXPECT_GE(DwgToolkit::LineTypeCount(d), 3);  // ByBlock, ByLayer, Continuous
  // Closed here because TearDown shuts the toolkit down after the body ends.
  DwgToolkit::Close(d);
}

TEST_F(DwgToolkitTest, ClassTypesOfAnR14Drawing) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_r14.dwg");
  DwgToolkit::Drawing* d = DwgToolkit::Open(toolkitFixture("example_r14.dwg"), 1, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DwgToolkit::ClassType(d, "LWPOLYLINE"), 535);
  // An unknown class name gives -1, not an error that stops the test.
  EXPECT_EQ(DwgToolkit::ClassType(d, "NO SUCH CLASS"), -1);
  DwgToolkit::Close(d);
}

TEST_F(DwgToolkitTest, RefusedFilesGiveTheErrorPath) {
  HABIRO_REQUIRE_SAMPLE_DRAWINGS("2007_Line.dwg", "sample_2000.dwg", "sample_2000.dxf");
  // CheckFile returns 0 for a file it takes and a positive number for one it refuses; the reason
  // is then read from LastError.
  EXPECT_GT(DwgToolkit::CheckFile(toolkitFixture("2007_Line.dwg")), 0);
  EXPECT_EQ(DwgToolkit::ErrorText(DwgToolkit::LastError()), "unsupported version AC1021 (R2007)");
  EXPECT_EQ(DwgToolkit::Open(toolkitFixture("2007_Line.dwg"), 1, 1), nullptr);
  EXPECT_EQ(DwgToolkit::LastError(), DwgToolkit::kUnsupportedVersion);
  EXPECT_GT(DwgToolkit::CheckFile(toolkitFixture("sample_2000.dxf")), 0);
  EXPECT_EQ(DwgToolkit::ErrorText(DwgToolkit::LastError()), "not a DWG file");
  // This name is left out of the required samples above because the file is meant not to exist.
  EXPECT_GT(DwgToolkit::CheckFile(toolkitFixture("missing.dwg")), 0);

  DwgToolkit::Shutdown();
  // The drawing itself is one of the required samples, so the error checked next comes from the
  // stopped toolkit and not from an absent file.
  EXPECT_EQ(DwgToolkit::Open(toolkitFixture("sample_2000.dwg"), 1, 1), nullptr);
  EXPECT_EQ(DwgToolkit::LastError(), DwgToolkit::kNotInitialised);
  // Starts at the success value, so the failed call has to overwrite it.
  int error = 0;
  EXPECT_FALSE(DwgToolkit::Initialise("/nonexistent/AdInit.dat", 0, &error));
  EXPECT_EQ(error, DwgToolkit::kNoInitFile);
}

}  // namespace
