// The drawing reader of the plan import: reading through the toolkit, the colours of the
// entity pass and the placement of block contents at inserts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <osg/ComputeBoundsVisitor>

#include "plans/import/DwgGeometryNodes.h"
#include "plans/import/DwgReader.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/tests/support/DwgEdit.h"
#include "platform/tests/support/SampleDrawings.h"

namespace {

std::string PipelineFixture(const std::string& name) { return std::string(HABIRO_DWG_FIXTURES) + "/" + name; }

// A program folder with the toolkit's data file.
struct ToolkitFolder {
    ToolkitFolder()
    {
        folder = std::filesystem::temp_directory_path() / ("habiro-dwg-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "AdInit.dat") << "drawing toolkit\n";
    }
    ~ToolkitFolder() { std::filesystem::remove_all(folder); }
    std::string Path() const { return folder.string() + "/"; }
    std::filesystem::path folder;
};

TEST(DwgReaderPipeline, ReadsSpacesBlocksAndTables)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_entities-2d.dwg");
    ToolkitFolder program;
    ASSERT_TRUE(InitDwgToolkit(program.Path()));
    AfcDwgReader reader;
    reader.LoadDwg(PipelineFixture("2000_entities-2d.dwg"));
    // Dimensions only in their own list.
    EXPECT_EQ(reader.dimensions.last, 1u);
    EXPECT_EQ(reader.layers.last, 2u);
    EXPECT_GE(reader.lineTypes.last, 3u);
    // Every block read starts with its BLOCK entity.
    ASSERT_GE(reader.blockHeaders.last, 1u);
    for (uint32_t i = 1; i <= reader.blockHeaders.last; ++i) {
        auto* block = dynamic_cast<AfcBlkh*>(reader.blockHeaders.GetAt(i));
        ASSERT_NE(block, nullptr);
        auto* first = dynamic_cast<AfcEnt*>(reader.entities.GetAt(block->firstEntity));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->type, kDwgBlock) << block->name;
    }
    reader.BuildEntityLists();
    EXPECT_EQ(reader.lines.size(), 1u);
    EXPECT_EQ(reader.circles.size(), 1u);
    EXPECT_EQ(reader.arcs.size(), 1u);
    EXPECT_EQ(reader.points.size(), 1u);
    EXPECT_EQ(reader.lwPolylines.size(), 1u);
    EXPECT_EQ(reader.solids.size(), 1u);
    EXPECT_EQ(reader.traces.size(), 1u);
    EXPECT_EQ(reader.texts.size(), 2u);  // the text and the insert's attribute
    // The two inserts placed their blocks, each run closed by an end-of-block copy.
    int ends = 0;
    for (uint32_t i = 1; i <= reader.insertEntities.last; ++i)
        if (auto* e = dynamic_cast<AfcEnt*>(reader.insertEntities.GetAt(i)); e && e->type == kDwgEndBlock)
            ++ends;
    EXPECT_EQ(ends, 2);

    // Each load shuts the toolkit down: the next one needs it started again.
    AfcDwgReader again;
    again.LoadDwg(PipelineFixture("2000_entities-2d.dwg"));
    EXPECT_EQ(again.entities.last, 0u);
}

// Ten of the eleven light-weight polylines of this drawing are closed (its DXF twin's
// group 70), and so is its 3D polyline, which joins them; the reader keeps that flag for
// the geometry.
TEST(DwgReaderPipeline, ClosedPolylinesKeepTheirFlag)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2018.dwg");
    ToolkitFolder program;
    ASSERT_TRUE(InitDwgToolkit(program.Path()));
    AfcDwgReader reader;
    reader.LoadDwg(PipelineFixture("example_2018.dwg"));
    reader.BuildEntityLists();
    ASSERT_EQ(reader.lwPolylines.size(), 12u);
    int closed = 0;
    for (const AfcEntLWPLine& pl : reader.lwPolylines)
        closed += (pl.flags & 0x200) != 0;
    EXPECT_EQ(closed, 11);
}

TEST(DwgReaderPipeline, RefusedDrawingLeavesTheReaderEmpty)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2007_Line.dwg");
    ToolkitFolder program;
    ASSERT_TRUE(InitDwgToolkit(program.Path()));
    AfcDwgReader reader;
    testing::internal::CaptureStdout();
    reader.LoadDwg(PipelineFixture("2007_Line.dwg"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DWG file error: unsupported version AC1021 (R2007)\n");
    reader.BuildEntityLists();
    EXPECT_EQ(reader.entities.last, 0u);
    EXPECT_TRUE(reader.lines.empty());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(InitDwgToolkit("/nonexistent/folder/"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error is 2: "), std::string::npos);
}

// A drawing whose object map ends before its last section: the import keeps what it
// read and says what it left out.
TEST(DwgReaderPipeline, AnObjectMapEndingEarlyIsReported)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_r14.dwg");
    ToolkitFolder program;
    std::vector<uint8_t> bytes = dwgedit::ReadBytes(PipelineFixture("example_r14.dwg"));
    const auto entries = dwgedit::MapEntries(bytes);
    ASSERT_GT(entries.size(), 100u);
    dwgedit::WriteMap(bytes, entries, entries.size() / 2, 2);
    const std::string file = (program.folder / "early-end.dwg").string();
    dwgedit::WriteBytes(file, bytes);
    ASSERT_TRUE(InitDwgToolkit(program.Path()));
    AfcDwgReader reader;
    testing::internal::CaptureStdout();
    reader.LoadDwg(file);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("DWG file error: the object map ends early; "), std::string::npos) << said;
    EXPECT_GT(reader.entities.last, 0u);
}

// The block-header table's last two records (the two spaces) are never read as block
// definitions: the first N - 2 records with entities are, in the table's order (a second
// layout's paper space among them).
TEST(DwgReaderPipeline, BlockHeaderCountRule)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_Line.dwg", "2000_entities-2d.dwg", "example_2018.dwg");
    ToolkitFolder program;
    for (const char* name : {"2000_Line.dwg", "2000_entities-2d.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(InitDwgToolkit(program.Path()));
        DwgToolkit::Drawing* drawing = DwgToolkit::Open(PipelineFixture(name), 1, 1);
        ASSERT_NE(drawing, nullptr);
        std::vector<std::string> expected;
        DwgToolkit::RewindBlockHeaders(drawing);
        const int n = DwgToolkit::BlockHeaderCount(drawing);
        for (int i = 0; i < n; ++i) {
            DwgToolkit::BlockHeaderRecord record;
            ASSERT_TRUE(DwgToolkit::NextBlockHeader(drawing, &record));
            DwgToolkit::EntityList* list = DwgToolkit::BlockEntityList(drawing, record.handle);
            DwgToolkit::StartEntityList(list);
            DwgToolkit::EntityHeader header;
            DwgToolkit::EntityData data;
            if (i < n - 2 && !record.erased && list && DwgToolkit::NextEntity(list, &header, &data) == 1)
                expected.push_back(record.name);
        }
        AfcDwgReader reader;
        reader.ReadBlocks(drawing);
        DwgToolkit::Handle8 paper{}, model{};
        ASSERT_TRUE(DwgToolkit::ContainerHandle(drawing, 0, &paper));
        ASSERT_TRUE(DwgToolkit::ContainerHandle(drawing, 1, &model));
        std::vector<std::string> read;
        for (uint32_t i = 1; i <= reader.blockHeaders.last; ++i) {
            auto* block = static_cast<AfcBlkh*>(reader.blockHeaders.GetAt(i));
            read.push_back(block->name);
            EXPECT_TRUE(block->handle != paper && block->handle != model) << "a space read as a block: " << block->name;
        }
        EXPECT_EQ(read, expected);
        reader.entities.RemoveAll();
        reader.blockHeaders.RemoveAll();
        DwgToolkit::Close(drawing);
        DwgToolkit::Shutdown();
    }
}

// A drawing whose block table lacks the *Paper_Space record (as some programs write
// them): every block definition is read, the table's last real one too.
TEST(DwgReaderPipeline, BlocksOfADrawingWithoutAPaperSpaceRecord)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_entities-2d.dwg");
    std::vector<uint8_t> bytes = dwgedit::ReadBytes(PipelineFixture("2000_entities-2d.dwg"));
    dwg::Drawing plain;
    ASSERT_TRUE(plain.openBytes(bytes)) << plain.error();
    std::vector<std::string> expected;
    for (const dwg::BlockHeader& b : plain.blockHeaders())
        if (b.handle != plain.modelSpace() && b.handle != plain.paperSpace() && plain.entity(b.blockEntity))
            expected.push_back(b.name);
    ASSERT_GE(expected.size(), 2u);
    auto entries = dwgedit::MapEntries(bytes);
    std::erase_if(entries, [&](const auto& e) { return e.first == plain.paperSpace(); });
    dwgedit::WriteMap(bytes, entries);
    ToolkitFolder program;
    const std::string path = program.Path() + "no-paper-space.dwg";
    dwgedit::WriteBytes(path, bytes);

    ASSERT_TRUE(InitDwgToolkit(program.Path()));
    DwgToolkit::Drawing* drawing = DwgToolkit::Open(path, 1, 1);
    ASSERT_NE(drawing, nullptr);
    DwgToolkit::Handle8 paper{};
    EXPECT_FALSE(DwgToolkit::ContainerHandle(drawing, 0, &paper));
    AfcDwgReader reader;
    reader.ReadBlocks(drawing);
    std::vector<std::string> read;
    for (uint32_t i = 1; i <= reader.blockHeaders.last; ++i)
        read.push_back(static_cast<AfcBlkh*>(reader.blockHeaders.GetAt(i))->name);
    EXPECT_EQ(read, expected);
    reader.entities.RemoveAll();
    reader.blockHeaders.RemoveAll();
    DwgToolkit::Close(drawing);
    DwgToolkit::Shutdown();
}

// Old-style polylines: the 2D polylines of an R13 drawing are drawn as the light-weight
// polylines the same drawing holds from R14 on, and in every version its closed 3D
// polyline becomes one more outline and its polyface mesh its visible edges.
TEST(DwgReaderPipeline, OldStylePolylinesAndMeshesAreDrawn)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("example_2004.dwg", "example_2018.dwg", "example_r13.dwg", "example_r14.dwg");
    struct Drawn {
        size_t polylines = 0, lines = 0;
        int closed = 0;
    };
    ToolkitFolder program;
    auto read = [&](const char* file) {
        Drawn d;
        EXPECT_TRUE(InitDwgToolkit(program.Path()));
        AfcDwgReader reader;
        reader.LoadDwg(PipelineFixture(file));
        reader.BuildEntityLists();
        d.polylines = reader.lwPolylines.size();
        for (const AfcEntLWPLine& pl : reader.lwPolylines)
            d.closed += (pl.flags & 0x200) != 0;
        d.lines = reader.lines.size();
        reader.entities.RemoveAll();
        reader.dimensions.RemoveAll();
        reader.insertEntities.RemoveAll();
        reader.blockHeaders.RemoveAll();
        reader.layers.RemoveAll();
        reader.lineTypes.RemoveAll();
        return d;
    };
    const Drawn r14 = read("example_r14.dwg");
    EXPECT_EQ(r14.polylines, 12u) << "11 light-weight polylines and the 3D polyline";
    EXPECT_EQ(r14.closed, 11);
    EXPECT_GT(r14.lines, 8u) << "the 8 lines and the mesh's edges";
    for (const char* file : {"example_r13.dwg", "example_2004.dwg", "example_2018.dwg"}) {
        SCOPED_TRACE(file);
        const Drawn d = read(file);
        EXPECT_EQ(d.polylines, r14.polylines);
        EXPECT_EQ(d.closed, r14.closed);
        EXPECT_EQ(d.lines, r14.lines);
    }
}

// A drawing's insertion units take it to the scene's size (one scene unit is 20 mm): a
// plan in millimetres comes in at a twentieth of its figures, one in inches 1.27 times
// as large, one without units as it is; it stays at its height above the floor.
TEST(DwgReaderPipeline, DrawingsComeInAtTheirRealSize)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_entities-2d.dwg", "example_r14.dwg", "sample_2000.dwg");
    struct Case {
        const char* file;
        double scale;
    } cases[] = {{"sample_2000.dwg", 0.05}, {"2000_entities-2d.dwg", 1.27}, {"example_r14.dwg", 1.0}};
    ToolkitFolder program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(InitDwgToolkit(program.Path()));
        osg::ref_ptr<DwgGeometry::CDwgDrawing> drawing = new DwgGeometry::CDwgDrawing;
        drawing->LoadFile(PipelineFixture(c.file));
        osg::ComputeBoundsVisitor placed, own;
        drawing->accept(placed);
        drawing->builder->root->accept(own);
        ASSERT_TRUE(own.getBoundingBox().valid());
        const osg::BoundingBox &a = placed.getBoundingBox(), &b = own.getBoundingBox();
        EXPECT_NEAR((a.xMax() - a.xMin()) / (b.xMax() - b.xMin()), c.scale, 1e-4);
        EXPECT_NEAR(a.zMin(), b.zMin(), 1e-4);
    }
}

// A drawing without a paper-space container still has its model space read; one
// without a model-space container gives what paper space holds.
TEST(DwgReaderPipeline, SpacesReadWhenOneContainerIsMissing)
{
    HABIRO_REQUIRE_SAMPLE_DRAWINGS("2000_Line.dwg");
    ToolkitFolder program;
    struct Case {
        const char* name;
        int missing;
        uint32_t entities;
    } cases[] = {
        {"both containers", -1, 1},
        {"no paper space", 0, 1},
        {"no model space", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InitDwgToolkit(program.Path()));
        DwgToolkit::Drawing* drawing = DwgToolkit::Open(PipelineFixture("2000_Line.dwg"), 1, 1);
        ASSERT_NE(drawing, nullptr);
        if (c.missing >= 0)
            DwgToolkit::ForgetContainer(drawing, c.missing);
        AfcDwgReader reader;
        reader.ReadSpaceEntities(drawing);
        EXPECT_EQ(reader.entities.last, c.entities);
        reader.BuildEntityLists();
        EXPECT_EQ(reader.lines.size(), c.entities);
        reader.entities.RemoveAll();
        DwgToolkit::Close(drawing);
        DwgToolkit::Shutdown();
    }
}

AfcEntInsert MakeInsert(double ix, double iy, double sx, double sy, double rotation)
{
    AfcEntInsert insert;
    insert.insertion.Set(ix, iy, 0);
    insert.scale.Set(sx, sy, 1);
    insert.rotation = rotation;
    insert.layerHandle = DwgToolkit::ToHandle8(0x42);
    return insert;
}

TEST(DwgEntityPlacement, PointsAnglesAndRadii)
{
    AfcEntLine line;
    line.start.Set(0, 0, 3);
    line.end.Set(5, 0, 3);
    AfcEntLine placedLine;
    placedLine.Place(MakeInsert(10, 20, 1, 1, 0), line, 1, 2, 3);
    EXPECT_DOUBLE_EQ(placedLine.start.x, 10);
    EXPECT_DOUBLE_EQ(placedLine.start.y, 20);
    EXPECT_DOUBLE_EQ(placedLine.end.x, 15);
    EXPECT_DOUBLE_EQ(placedLine.end.y, 20);
    EXPECT_EQ(placedLine.end.z, 0);
    EXPECT_EQ(placedLine.layerHandle, DwgToolkit::ToHandle8(0x42));
    EXPECT_DOUBLE_EQ(placedLine.green, 2 / 255.0);

    // Scale 2 and a quarter turn: scale first, then rotate.
    placedLine.Place(MakeInsert(10, 20, 2, 1, M_PI / 2), line, 0, 0, 0);
    EXPECT_NEAR(placedLine.end.x, 10, 1e-12);
    EXPECT_NEAR(placedLine.end.y, 30, 1e-12);

    // Mirrored: the circle's centre by RS, its radius negative; the arc's angles mirrored.
    AfcEntCircle circle;
    circle.center.Set(2, 1, 0);
    circle.radius = 3;
    AfcEntCircle placedCircle;
    placedCircle.Place(MakeInsert(0, 0, -1, 1, 0), circle, 0, 0, 0);
    EXPECT_DOUBLE_EQ(placedCircle.center.x, -2);
    EXPECT_DOUBLE_EQ(placedCircle.center.y, 1);
    EXPECT_DOUBLE_EQ(placedCircle.radius, -3);

    struct ArcCase {
        double sx, sy, theta, a0, a1;
    } arcCases[] = {
        {1, 1, 0.5, 0.5 + 0.1, 0.5 + 1.2},
        {-1, -1, 0.5, 0.1 + 0.5 + 3.1415926, 1.2 + 0.5 + 3.1415926},
        {-1, 1, 0.5, 3.1415926 - 1.2 + 0.5, 3.1415926 - 0.1 + 0.5},
        {1, -1, 0.5, 6.2831852 - 1.2 + 0.5, 6.2831852 - 0.1 + 0.5},
        {0, 1, 0.5, 0, 0},
    };
    for (const ArcCase& c : arcCases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
        AfcEntArc arc;
        arc.center.Set(1, 0, 0);
        arc.radius = 2;
        arc.startAngle = 0.1;
        arc.endAngle = 1.2;
        AfcEntArc placed;
        placed.Place(MakeInsert(0, 0, c.sx, c.sy, c.theta), arc, 0, 0, 0);
        EXPECT_DOUBLE_EQ(placed.startAngle, c.a0);
        EXPECT_DOUBLE_EQ(placed.endAngle, c.a1);
        EXPECT_DOUBLE_EQ(placed.radius, 2 * std::fabs(c.sx));
    }

    // A text in a mirrored insert: rotated before the scaling; Sx = 0: scaled first.
    AfcEntText text;
    text.type = kDwgText;
    text.insertion.Set(1, 0, 0);
    text.text = "ABC";
    text.textReals[0] = 2.5;
    AfcEntText placedText;
    placedText.Place(MakeInsert(0, 0, -1, 2, M_PI / 2), text, 0, 0, 0);
    EXPECT_NEAR(placedText.insertion.x, 0, 1e-12);
    EXPECT_NEAR(placedText.insertion.y, 2, 1e-12);
    EXPECT_EQ(placedText.text, "ABC");
    EXPECT_DOUBLE_EQ(placedText.textReals[0], 2.5);
    placedText.Place(MakeInsert(5, 0, 0, 1, 0), text, 0, 0, 0);
    EXPECT_DOUBLE_EQ(placedText.insertion.x, 5);
}

TEST(DwgEntityPass, ColoursByBlockByLayerAndMissingLayer)
{
    AfcDwgReader reader;
    auto* layer = new AfcLayer;
    layer->handle = DwgToolkit::ToHandle8(0x10);
    layer->colorNumber = -1;  // off, red: imported all the same
    reader.layers.Add(layer);
    auto line = [&](int16_t colour, uint64_t layerHandle) {
        auto* l = new AfcEntLine;
        l->type = kDwgLine;
        l->colorNumber = colour;
        l->layerHandle = DwgToolkit::ToHandle8(layerHandle);
        reader.entities.Add(l);
    };
    line(256, 0x99);  // no such layer, first entity: black
    line(0, 0x10);    // by block: white
    line(256, 0x10);  // by layer: red
    line(256, 0x99);  // no such layer: the colour before
    line(3, 0x10);    // green
    reader.BuildEntityLists();
    std::vector<std::array<double, 3>> colours;
    for (const AfcEntLine& l : reader.lines)
        colours.push_back({l.red, l.green, l.blue});
    EXPECT_EQ(colours, (std::vector<std::array<double, 3>>{{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    reader.entities.RemoveAll();
    reader.layers.RemoveAll();
}

TEST(DwgEntityModel, PointFromAngleAndPolylineCopies)
{
    CPoint3D p(0.0);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 0);
    AfcEntLWPLine line;
    for (int i = 0; i < 3; ++i) {
        auto* v = new AfcEntLWPLine_pt;
        v->point.Set(i, 2 * i, 0);
        line.vertices.Add(v);
    }
    AfcEntLWPLine copy;
    copy.Copy(line, 0, 0, 0);
    ASSERT_EQ(copy.vertices.last, 3u);
    EXPECT_EQ(static_cast<AfcEntLWPLine_pt*>(copy.vertices.GetAt(3))->point.y, 4);
    EXPECT_EQ(AfcEntMtext::CleanContent("{\\fArial|b0;Room}\\PA\\S1^2;"), "Room\nA1/2");
}

// The format codes of multi-line texts: what a text shows once they are taken out.
TEST(DwgEntityModel, MultiLineTextCodes)
{
    struct Case {
        const char* name;
        const char* raw;
        const char* shown;
    };
    const Case cases[] = {
        {"unicode escapes", "\\U+623F\\U+95F4 Kitchen 3.5m", "房间 Kitchen 3.5m"},
        {"lower-case digits", "\\U+623f", "房"},
        {"a character GBK lacks", "\\U+0E01x", "?x"},
        {"column break", "Bedroom\\Nsecond column", "Bedroom\nsecond column"},
        {"line break", "2400\\Xmm", "2400\nmm"},
        {"multibyte code with its five characters", "\\M+1B7BFRoom", "Room"},
        {"paragraph", "A\\PB", "A\nB"},
        {"font in braces", "{\\fArial|b0;Room}", "Room"},
        {"stacked figures", "\\S1^2;", "1/2"},
        {"height then text", "\\H2.5x;Hall", "Hall"},
        {"escaped backslash and braces", "\\\\\\{x\\}", "\\{x}"},
        {"non-breaking space", "a\\~b", "a b"},
        {"underline on and off", "\\LHall\\l", "Hall"},
        {"Chinese text stays", "客厅", "客厅"},
        {"a lone backslash at the end", "Hall\\", "Hall\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AfcEntMtext::CleanContent(c.raw), c.shown) << c.name;
}

} // namespace
