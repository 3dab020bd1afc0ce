/*
 * Turns a DWG file into entity objects and then into coloured per-kind lists. LoadDwg opens the
 * drawing in the toolkit and reads the spaces, the block definitions, the layers and the line
 * types into the reader's object lists, passing each entity through ReadEntity, which gathers
 * old-style polylines until they are complete. BuildEntityLists works on those lists alone, so it
 * runs after LoadDwg and needs no open drawing. It resolves colours, copies the space entities by
 * kind and has ExpandInsert place the contents of inserted blocks. Spaces must be read before
 * blocks, because BuildEntityLists stops at the first BLOCK entity.
 */
#include "plans/import/DwgReader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/Text.h"

bool InitDwgToolkit(const std::string& path)
{
    // "C:\app\x.dwg" gives "C:\app\AdInit.dat", "C:\app" without a closing slash gives
    // "C:\AdInit.dat", and a bare name gives just "AdInit.dat".
    const size_t slash = path.find_last_of("\\/");
    const std::string file = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "AdInit.dat";
    int error = 0;
    if (DwgToolkit::Initialise(Platform::ToFsPath(file), 0, &error))
        return true;
    std::printf("error is %d: %s\n", error, DwgToolkit::ErrorText(error).c_str());
    std::fflush(stdout);
    return false;
}

// Numbers 0 to 9 come from a table, the others are worked out by the usual HSV to RGB conversion,
// with saturation and value from 0 to 1.
std::array<std::array<int, 3>, 250> StandardDwgColours()
{
    std::array<std::array<int, 3>, 250> t{};
    const int fixed[10][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0}, {0, 255, 0},     {0, 255, 255},
                              {0, 0, 255},   {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i)
        t[i] = {fixed[i][0], fixed[i][1], fixed[i][2]};
    // 10-249: 24 hues 15 degrees apart; per hue five brightness steps, each at full and
    // at half saturation.
    const double value[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    for (int i = 10; i < 250; ++i) {
        // The tens choose the hue: 10-19 give 0 degrees, 30-39 give 30, 240-249 give 345.
        const double hue = (i / 10 - 1) * 15.0;
        // The last digit chooses the brightness in pairs, 0 and 1 full, 8 and 9 at 0.15; the odd
        // one of each pair has half saturation.
        const double v = value[(i % 10) / 2];
        const double s = (i % 2) ? 0.5 : 1.0;
        const double c = v * s;
        const double h = hue / 60.0;
        // Number 30 has hue 30, so h = 0.5, c = 1, x = 0.5 and m = 0, which rounds to (255, 128,
        // 0).
        const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
        double r = 0, g = 0, b = 0;
        if (h < 1) r = c, g = x;
        else if (h < 2) r = x, g = c;
        else if (h < 3) g = c, b = x;
        else if (h < 4) g = x, b = c;
        else if (h < 5) r = x, b = c;
        else r = c, b = x;
        // The white share that lifts the three channels to the brightness v: number 11 has c = 0.5
        // and m = 0.5, giving (255, 128, 128).
        const double m = v - c;
        t[i] = {int(std::lround((r + m) * 255)), int(std::lround((g + m) * 255)), int(std::lround((b + m) * 255))};
    }
    return t;
}

AfcDwgReader::AfcDwgReader() : colorTable(StandardDwgColours()) {}

// The lists hold copies; the objects the ObjLists point to are not deleted here.
// The objects read are the reader's: what its user has not freed yet goes with it.
AfcDwgReader::~AfcDwgReader()
{
    for (ObjList* list : {&entities, &dimensions, &insertEntities, &blockHeaders, &layers, &lineTypes})
        list->RemoveAll();
}

void AfcDwgReader::LoadDwg(const std::string& gbkPath)
{
    // The toolkit opens files by their file-system name.
    const std::string path = Platform::ToFsPath(gbkPath);
    // A result above 0 means the file is refused. The toolkit is shut down here too, so a further
    // LoadDwg needs InitDwgToolkit again.
    if (DwgToolkit::CheckFile(path) > 0) {
        std::printf("DWG file error: %s\n", DwgToolkit::ErrorText(DwgToolkit::LastError()).c_str());
        std::fflush(stdout);
        DwgToolkit::Shutdown();
        return;
    }
    DwgToolkit::SelectStandardLoading();
    DwgToolkit::Drawing* drawing = DwgToolkit::Open(path, 1, 1);
    if (!drawing) {
        std::printf("Ioad DWG error: %s\n", DwgToolkit::ErrorText(DwgToolkit::LastError()).c_str());
        std::fflush(stdout);
        DwgToolkit::Shutdown();
        return;
    }
    insertionUnits = DwgToolkit::Reader(drawing).insertionUnits();
    dwg::Point3 low, high;
    haveExtents = DwgToolkit::Reader(drawing).extents(low, high);
    extentsLow = {low.x, low.y, low.z}, extentsHigh = {high.x, high.y, high.z};
    // These numbers belong to this drawing and must be known before the first entity is read,
    // since ReadEntity compares header types with them.
    lwPolylineType = DwgToolkit::ClassType(drawing, "LWPOLYLINE");
    imageType = DwgToolkit::ClassType(drawing, "IMAGE");
    hatchType = DwgToolkit::ClassType(drawing, "HATCH");
    ole2FrameType = DwgToolkit::ClassType(drawing, "OLE2FRAME");
    // A partial read says what it left out.
    if (const int skipped = DwgToolkit::Reader(drawing).badObjects(); skipped > 0) {
        std::printf("DWG file error: %d objects could not be decoded and were skipped\n", skipped);
        std::fflush(stdout);
    }
    if (const size_t unread = DwgToolkit::Reader(drawing).unreadMapBytes(); unread > 0) {
        std::printf("DWG file error: the object map ends early; %zu bytes of it were not read\n",
                    unread);
        std::fflush(stdout);
    }
    ReadSpaceEntities(drawing);
    ReadBlocks(drawing);
    ReadLayers(drawing);
    ReadLineTypes(drawing);
    DwgToolkit::Close(drawing);
    DwgToolkit::Shutdown();
}

void AfcDwgReader::ReadList(DwgToolkit::Drawing* drawing, const DwgToolkit::Handle8& container)
{
    DwgToolkit::EntityList* list = DwgToolkit::BlockEntityList(drawing, container);
    if (!list)
        return;
    DwgToolkit::StartEntityList(list);
    DwgToolkit::EntityHeader header;
    DwgToolkit::EntityData data;
    while (DwgToolkit::NextEntity(list, &header, &data) == 1)
        ReadEntity(drawing, header, data);
    // A list may end without a SEQEND; a polyline still open is closed here, or it would take in
    // the vertices of the next list.
    FinishPolyline();
}

// Paper space, then model space. A drawing without a paper-space container still gets
// its model space read.
void AfcDwgReader::ReadSpaceEntities(DwgToolkit::Drawing* drawing)
{
    DwgToolkit::Handle8 container{};
    if (DwgToolkit::ContainerHandle(drawing, 0, &container))
        ReadList(drawing, container);
    if (DwgToolkit::ContainerHandle(drawing, 1, &container))
        ReadList(drawing, container);
}

void AfcDwgReader::ReadBlocks(DwgToolkit::Drawing* drawing)
{
    DwgToolkit::RewindBlockHeaders(drawing);
    DwgToolkit::EntityHeader header;
    DwgToolkit::EntityData data;
    // The table ends with the records of the spaces, as many as the drawing has (some
    // drawings have no paper space): those are not block definitions.
    DwgToolkit::Handle8 space{};
    // Each container found counts as 1: 12 records with both spaces leave 10 definitions to read,
    // with model space alone 11.
    const int spaces = int(DwgToolkit::ContainerHandle(drawing, 0, &space)) +
                       int(DwgToolkit::ContainerHandle(drawing, 1, &space));
    for (int i = 0; i < DwgToolkit::BlockHeaderCount(drawing) - spaces; ++i) {
        DwgToolkit::BlockHeaderRecord record;
        if (!DwgToolkit::NextBlockHeader(drawing, &record))
            break;
        if (record.erased)
            continue;
        auto* block = new AfcBlkh(record);
        DwgToolkit::EntityList* list = DwgToolkit::BlockEntityList(drawing, record.handle);
        DwgToolkit::StartEntityList(list);
        bool added = false;
        while (list && DwgToolkit::NextEntity(list, &header, &data) == 1) {
            // Kept beforehand because ReadEntity may rewrite header.type.
            const uint16_t type = header.type;
            ReadEntity(drawing, header, data);
            if (!added) {
                // Taken after ReadEntity, once entities.last is the index of the BLOCK entity just
                // stored. From here blockHeaders holds the block.
                block->firstEntity = entities.last;
                blockHeaders.Add(block);
                added = true;
            }
            if (type == kDwgEndBlock)
                break;
        }
        FinishPolyline();
        // A block without entities was never handed to blockHeaders, so it is freed here and an
        // insert naming it finds nothing.
        if (!added)
            delete block;
    }
}

void AfcDwgReader::ReadLayers(DwgToolkit::Drawing* drawing)
{
    DwgToolkit::RewindLayers(drawing);
    const int n = DwgToolkit::LayerCount(drawing);
    for (int i = 0; i < n; ++i) {
        DwgToolkit::LayerRecord record;
        AfcLayer* layer;
        if (DwgToolkit::NextLayer(drawing, &record)) {
            layer = new AfcLayer(record);
        } else {
            std::printf("error was %s\n", DwgToolkit::ErrorText(DwgToolkit::LastError()).c_str());
            // A record that fails still gives a layer, with colour number 7 and an all-zero
            // handle, so the list keeps one layer per table entry.
            layer = new AfcLayer;
        }
        DwgToolkit::LayerState(drawing, layer->handle, &layer->isOn, &layer->isFrozen,
                               &layer->isFrozenInNewViewports, &layer->isLocked);
        layers.Add(layer);
    }
}

void AfcDwgReader::ReadLineTypes(DwgToolkit::Drawing* drawing)
{
    DwgToolkit::RewindLineTypes(drawing);
    const int n = DwgToolkit::LineTypeCount(drawing);
    for (int i = 0; i < n; ++i) {
        DwgToolkit::LineTypeRecord record;
        DwgToolkit::NextLineType(drawing, &record);
        lineTypes.Add(new AfcLType(record));
    }
}

// Ends the gathering begun in ReadEntity and stores the result directly in entities. It runs on
// SEQEND, on another entity that interrupts the vertices and at the end of a list; with nothing
// pending it returns at once.
void AfcDwgReader::FinishPolyline()
{
    if (!polyline.active)
        return;
    polyline.active = false;
    DwgToolkit::EntityHeader h = polyline.header;
    if (polyline.kind == dwg::kPolylinePface) {
        // Each visible edge of the faces once (a face's negative number hides the edge
        // that starts at it).
        std::set<std::pair<int, int>> drawn;
        const int n = int(polyline.points.size());
        h.type = kDwgLine;
        for (const auto& face : polyline.faces) {
            int count = 0;
            while (count < 4 && face[count] != 0)
                ++count;
            for (int k = 0; k < count; ++k) {
                // Vertex numbers start at 1 and the sign belongs to the edge's start only. Face
                // {1, -2, 3, 0} draws 1-2, hides 2-3 and draws 3-1, the modulo closing the ring.
                const int a = face[k], b = std::abs(face[(k + 1) % count]);
                // The smaller number goes first in the key, so an edge that two faces run through
                // in opposite directions is stored once. The insert comes last in the test: an
                // edge hidden in one face is not marked as drawn and can still come from its
                // neighbour.
                if (a <= 0 || a > n || b < 1 || b > n || a == b || !drawn.insert({std::min(a, b), std::max(a, b)}).second)
                    continue;
                DwgToolkit::EntityData edge;
                edge.entity.p0 = polyline.points[a - 1];
                edge.entity.p1 = polyline.points[b - 1];
                (new AfcEntLine)->Load(entities, h, edge);
            }
        }
    } else if (polyline.points.size() >= 2) {
        // Fewer than two points make no line and are dropped.
        DwgToolkit::EntityData outline;
        outline.entity.vertices = polyline.points;
        outline.entity.flags = (polyline.flags & 1) ? 0x200 : 0;  // closed, as a light-weight polyline says it
        h.type = kDwgLWPolyline;
        (new AfcEntLWPLine)->Load(entities, h, outline);
    }
    polyline.points.clear();
    polyline.faces.clear();
}

// Sorts one entity into the reader's lists. While a polyline is pending, its vertices are only
// gathered; the first entity that is no vertex finishes it and, unless it is the SEQEND, is then
// read in the normal way. The header is changed in place when a class type is replaced, so callers
// must not rely on its type afterwards.
void AfcDwgReader::ReadEntity(DwgToolkit::Drawing*, DwgToolkit::EntityHeader& header,
                              const DwgToolkit::EntityData& data)
{
    if (polyline.active) {
        if (header.type == DwgToolkit::kVertex) {
            const dwg::Entity& v = data.entity;
            constexpr int kSplineFrame = 16;  // a spline-fit polyline's control point, not on the curve
            if (v.type == dwg::kVertexPfaceFace)
                polyline.faces.push_back({v.faceVertices[0], v.faceVertices[1], v.faceVertices[2], v.faceVertices[3]});
            else if (!(v.flags & kSplineFrame))
                polyline.points.push_back(v.p0);
            return;
        }
        FinishPolyline();
        if (header.type == DwgToolkit::kSeqEnd)
            return;
    }
    if (header.type == DwgToolkit::kPolyline) {
        const int kind = data.entity.type;
        if (kind == dwg::kPolyline2d || kind == dwg::kPolyline3d || kind == dwg::kPolylinePface) {
            polyline.active = true;
            polyline.header = header;
            polyline.kind = kind;
            polyline.flags = data.entity.flags;
        }
        return;
    }
    // Class types differ from drawing to drawing and are replaced by the fixed kDwg numbers the
    // switch knows. Images, hatches and OLE frames have no case there and are dropped.
    const int t = header.type;
    if (t == lwPolylineType)
        header.type = kDwgLWPolyline;
    else if (t == imageType)
        header.type = kDwgImage;
    else if (t == hatchType)
        header.type = kDwgHatch;
    else if (t == ole2FrameType)
        header.type = kDwgOle2Frame;
    AfcEnt* e = nullptr;
    switch (header.type) {
    case kDwgLine: e = new AfcEntLine; break;
    case kDwgPoint: e = new AfcEntPoint; break;
    case kDwgCircle: e = new AfcEntCircle; break;
    case kDwgEllipse: e = new AfcEntEllipse; break;
    case kDwgSpline: e = new AfcEntSpline; break;
    case kDwgText: e = new AfcEntText; break;
    case kDwgArc: e = new AfcEntArc; break;
    case kDwgTrace: e = new AfcEntTrace; break;
    case kDwgSolid: e = new AfcEntSolid; break;
    case kDwgBlock: e = new AfcEntBlock; break;
    case kDwgEndBlock: e = new AfcEntEndBlock; break;
    case kDwgInsert: e = new AfcEntInsert; break;
    case kDwgAttDef: e = new AfcEntAttDef; break;
    case kDwgAttrib: e = new AfcEntAttrib; break;
    // Dimensions go to a list of their own, which BuildEntityLists does not visit.
    case kDwgDimension: {
        auto* dim = new AfcEntDim;
        dim->Load(dimensions, header, data);
        return;
    }
    case kDwgXline: e = new AfcEntXline; break;
    case kDwgMtext: e = new AfcEntMtext; break;
    case kDwgLeader: e = new AfcEntLeader; break;
    case kDwgTolerance: e = new AfcEntTolerance; break;
    case kDwgMline: e = new AfcEntMline; break;
    case kDwgLWPolyline: e = new AfcEntLWPLine; break;
    default: return;
    }
    e->Load(entities, header, data);
}

namespace {

template <class T>
void CopyInto(std::list<T>& target, const AfcEnt& source, int r, int g, int b)
{
    T made;
    made.Copy(source, r, g, b);
    target.push_back(made);
}

} // namespace

// Colour number 256 takes the layer's colour, 0 gives white and the rest are looked up in
// colorTable. The originals stay in entities; the per-kind lists get copies.
void AfcDwgReader::BuildEntityLists()
{
    int r = 0, g = 0, b = 0;
    auto lookUp = [&](int number) {
        if (number >= 0 && number < 250) {
            r = colorTable[number][0];
            g = colorTable[number][1];
            b = colorTable[number][2];
        }
    };
    for (uint32_t i = entities.first + 1; i <= entities.last; ++i) {
        auto* e = dynamic_cast<AfcEnt*>(entities.GetAt(i));
        if (!e)
            continue;
        if (e->colorNumber == 256) {
            for (uint32_t k = layers.first + 1; k <= layers.last; ++k) {
                auto* layer = dynamic_cast<AfcLayer*>(layers.GetAt(k));
                if (layer && layer->handle == e->layerHandle) {
                    // A layer that is off has a negative number, so -3 is looked up as 3, green.
                    lookUp(std::abs(layer->colorNumber));
                    break;
                }
            }
        } else if (e->colorNumber == 0) {
            r = g = b = 255;
        } else {
            lookUp(e->colorNumber);
        }
        switch (e->type) {
        case kDwgLine: CopyInto(lines, *e, r, g, b); break;
        case kDwgPoint: CopyInto(points, *e, r, g, b); break;
        case kDwgCircle: CopyInto(circles, *e, r, g, b); break;
        case kDwgEllipse: CopyInto(ellipses, *e, r, g, b); break;
        case kDwgText: case kDwgAttrib: case kDwgMtext: CopyInto(texts, *e, r, g, b); break;
        case kDwgArc: CopyInto(arcs, *e, r, g, b); break;
        case kDwgTrace: CopyInto(traces, *e, r, g, b); break;
        case kDwgSolid: CopyInto(solids, *e, r, g, b); break;
        case kDwgLeader: CopyInto(leaders, *e, r, g, b); break;
        case kDwgLWPolyline: CopyInto(lwPolylines, *e, r, g, b); break;
        case kDwgInsert: ExpandInsert(static_cast<const AfcEntInsert&>(*e), r, g, b); break;
        default: break;
        }
        // From the first BLOCK on, the entities belong to block definitions and show only where an
        // insert places them.
        if (e->type == kDwgBlock)
            break;
    }
}

// Finds the block by the handle the insert names and places a new object for each supported entity
// up to the END BLOCK. Colours are not resolved again: the insert's r, g and b are passed on for
// the whole content. An unknown handle adds nothing.
void AfcDwgReader::ExpandInsert(const AfcEntInsert& insert, int r, int g, int b)
{
    AfcBlkh* block = nullptr;
    for (uint32_t k = blockHeaders.first + 1; k <= blockHeaders.last && !block; ++k) {
        auto* candidate = dynamic_cast<AfcBlkh*>(blockHeaders.GetAt(k));
        if (candidate && candidate->handle == insert.blockHandle)
            block = candidate;
    }
    if (!block || block->firstEntity > entities.last)
        return;
    for (uint32_t i = block->firstEntity + 1; i <= entities.last; ++i) {
        auto* e = dynamic_cast<AfcEnt*>(entities.GetAt(i));
        if (!e)
            continue;
        AfcEnt* placed = nullptr;
        switch (e->type) {
        case kDwgLine: placed = new AfcEntLine; break;
        case kDwgPoint: placed = new AfcEntPoint; break;
        case kDwgCircle: placed = new AfcEntCircle; break;
        case kDwgEllipse: placed = new AfcEntEllipse; break;
        case kDwgArc: placed = new AfcEntArc; break;
        case kDwgTrace: placed = new AfcEntTrace; break;
        case kDwgSolid: placed = new AfcEntSolid; break;
        case kDwgLeader: placed = new AfcEntLeader; break;
        case kDwgLWPolyline: placed = new AfcEntLWPLine; break;
        case kDwgText: case kDwgAttrib: case kDwgMtext: placed = new AfcEntText; break;
        case kDwgBlock: {
            const auto& source = static_cast<const AfcEntBlock&>(*e);
            auto* bl = new AfcEntBlock;
            bl->blockName = block->name.substr(0, 512);
            bl->layerHandle = source.layerHandle;
            bl->lineTypeHandle = source.lineTypeHandle;
            bl->handle = source.handle;
            bl->lineTypeScale = source.lineTypeScale;
            bl->thickness = source.thickness;
            bl->lineWeight = source.lineWeight;
            bl->type = source.type;
            bl->recordText = source.recordText;
            bl->red = r / 255.0, bl->green = g / 255.0, bl->blue = b / 255.0;
            bl->basePoint = insert.insertion;
            insertEntities.Add(bl);
            continue;
        }
        // Without this return the loop would run on into the next block definition.
        case kDwgEndBlock: {
            auto* end = new AfcEntEndBlock;
            end->handle = e->handle;
            end->type = e->type;
            insertEntities.Add(end);
            return;
        }
        // An insert inside a block ends up here too, so nested blocks are not expanded.
        default: continue;
        }
        placed->Place(insert, *e, r, g, b);
        insertEntities.Add(placed);
    }
}
