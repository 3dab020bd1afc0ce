/*
 * Serves a drawing as tables and entity lists that the caller walks record by record, on top of
 * dwg::Drawing. Initialise must succeed before CheckFile or Open will work. Open reads the file,
 * groups sub-entities under their owners and fixes the order of the block table; entity lists are
 * built on first request and kept in the Drawing. Tables and lists each hold one cursor, moved by
 * the Next calls and reset by the matching rewind call. The error state is shared by the whole
 * process and has no lock.
 */
#include "platform/dwg/DwgToolkit.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace DwgToolkit {

// Points at entities the reader owns, so a list is valid only until its drawing is closed. The
// single cursor allows one walk at a time.
struct EntityList {
  std::vector<const dwg::Entity*> entities;
  size_t next = 0;
};

// The lists, children and block table point into reader; it is declared first and so destroyed
// last.
struct Drawing {
  dwg::Drawing reader;
  std::map<uint64_t, std::unique_ptr<EntityList>> lists;
  std::map<uint64_t, std::vector<const dwg::Entity*>> children;  // owner -> sub-entities
  std::vector<const dwg::BlockHeader*> blockTable;
  size_t nextBlock = 0, nextLayer = 0, nextLineType = 0;
  // Indexed like the containers: 0 paper space, 1 model space. Set by ForgetContainer.
  bool withoutContainer[2] = {false, false};
};

namespace {

bool initialised = false;
int lastError = kNoError;
// Words of the latest file refused by CheckFile or Open. A later success does not clear them.
std::string lastReaderError;

int setError(int e) {
  lastError = e;
  return e;
}

// Sorts the reader's failure by its exact wording, so a message changed in the reader must be
// changed here too, or it falls through to kDamaged. R2007 is tested first and counts as
// unsupported whatever the message says.
int setReaderError(const dwg::Drawing& reader) {
  lastReaderError = reader.error();
  if (reader.version() == dwg::Version::R2007 || reader.error().rfind("unsupported version", 0) == 0)
    return setError(kUnsupportedVersion);
  if (reader.error() == "cannot open the file" || reader.error() == "cannot read the file")
    return setError(kCannotOpen);
  if (reader.error() == "not a DWG file") return setError(kNotADrawing);
  return setError(kDamaged);
}

// Maps the reader's object types (dwg::) to the toolkit's own numbers; several may share one, as
// INSERT and MINSERT both give 14. Class numbers from 500 pass through unchanged.
uint16_t toolkitType(const dwg::Entity& e) {
  if (e.type >= 500) return static_cast<uint16_t>(e.type);
  switch (e.type) {
    case dwg::kLine: return kLine;
    case dwg::kPoint: return kPoint;
    case dwg::kCircle: return kCircle;
    case dwg::kShape: return kShape;
    case dwg::kEllipse: return kEllipse;
    case dwg::kSpline: return kSpline;
    case dwg::kText: return kText;
    case dwg::kArc: return kArc;
    case dwg::kTrace: return kTrace;
    case dwg::kRegion: return kRegion;
    case dwg::kSolid: return kSolid;
    case dwg::kBlock: return kBlock;
    case dwg::kEndBlk: return kEndBlock;
    case dwg::kInsert: case dwg::kMInsert: return kInsert;
    case dwg::kAttDef: return kAttDef;
    case dwg::kAttrib: return kAttrib;
    case dwg::kSeqEnd: return kSeqEnd;
    case dwg::kPolyline2d: case dwg::kPolyline3d: case dwg::kPolylinePface: case dwg::kPolylineMesh:
      return kPolyline;
    case dwg::kVertex2d: case dwg::kVertex3d: case dwg::kVertexMesh: case dwg::kVertexPface:
    case dwg::kVertexPfaceFace:
      return kVertex;
    case dwg::k3dFace: return kFace3d;
    case dwg::k3dSolid: case dwg::kBody: return kSolid3d;
    case dwg::kDimOrdinate: case dwg::kDimLinear: case dwg::kDimAligned: case dwg::kDimAng3Pt:
    case dwg::kDimAng2Ln: case dwg::kDimRadius: case dwg::kDimDiameter:
      return kDimension;
    case dwg::kViewport: return kViewport;
    case dwg::kRay: return kRay;
    case dwg::kOleFrame: return kOleFrame;
    case dwg::kXLine: return kXLine;
    case dwg::kMText: return kMText;
    case dwg::kLeader: return kLeader;
    case dwg::kTolerance: return kTolerance;
    case dwg::kMLine: return kMLine;
    // ClassType adds the same base to the same types, so callers can compare its answer with a
    // header's type. Keep the two in step.
    case dwg::kLwPolyline: case dwg::kHatch: case dwg::kOle2Frame:
      return static_cast<uint16_t>(kFixedTypeBase + e.type);
    // 99 lies just below kFixedTypeBase, so it cannot meet a number made from a fixed type.
    default: return kOther;
  }
}

void appendWithSubEntities(Drawing* d, const dwg::Entity* e, std::vector<const dwg::Entity*>& out) {
  out.push_back(e);
  auto it = d->children.find(e->handle);
  if (it == d->children.end()) return;
  // A SEQEND among the children is held back and added last through the owner's own handle, so it
  // comes once and at the end: a polyline with three vertices gives five entries. An entity
  // without children gets no SEQEND.
  for (const dwg::Entity* child : it->second)
    if (child->type != dwg::kSeqEnd) out.push_back(child);
  if (const dwg::Entity* seqEnd = d->reader.entity(e->seqEnd))
    if (seqEnd->type == dwg::kSeqEnd) out.push_back(seqEnd);
}

}  // namespace

Handle8 ToHandle8(uint64_t value) {
  Handle8 h{};
  // Fills from the last byte back, so 0x1A2B ends in 1A 2B after six zero bytes.
  for (int i = 7; i >= 0; --i, value >>= 8) h[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
  return h;
}

uint64_t FromHandle8(const Handle8& handle) {
  uint64_t v = 0;
  for (uint8_t b : handle) v = (v << 8) | b;
  return v;
}

// Only tests that the data file opens; nothing is read from it. A failed call leaves an already
// started toolkit started. The error pointer may be null.
bool Initialise(const std::string& initFile, int, int* error) {
  std::ifstream in(initFile, std::ios::binary);
  if (!in) {
    setError(kNoInitFile);
    if (error) *error = kNoInitFile;
    return false;
  }
  initialised = true;
  setError(kNoError);
  if (error) *error = kNoError;
  return true;
}

// Only CheckFile and Open look at this flag, so drawings already open can still be walked and
// closed.
void Shutdown() { initialised = false; }

int LastError() { return lastError; }

std::string ErrorText(int error) {
  switch (error) {
    case kNoError: return "no error";
    case kNotInitialised: return "the drawing toolkit is not initialised";
    case kNoInitFile: return "the toolkit's data file AdInit.dat cannot be read";
    case kNoSuchHandle: return "no object with that handle";
    case kEndOfTable: return "end of table";
    // The remaining numbers concern a refused file, so they share the latest stored message,
    // whichever of them is asked for.
    default: return lastReaderError.empty() ? "cannot read the drawing" : lastReaderError;
  }
}

// Looks at the first six bytes only, so damage further in shows up in Open, not here.
int CheckFile(const std::string& path) {
  if (!initialised) return setError(kNotInitialised);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    lastReaderError = "cannot open the file";
    return setError(kCannotOpen);
  }
  char code[6] = {};
  in.read(code, 6);
  // gcount keeps a short file short: four bytes "AC10" match no version and fail the length test
  // below, giving kNotADrawing, while "AC1009" gives kUnsupportedVersion.
  std::string version(code, static_cast<size_t>(in.gcount()));
  static const char* const supported[] = {"AC1012", "AC1014", "AC1015", "AC1018", "AC1024", "AC1027", "AC1032"};
  for (const char* s : supported)
    if (version == s) return setError(kNoError);
  if (version == "AC1021") lastReaderError = "unsupported version AC1021 (R2007)";
  else if (version.rfind("AC", 0) == 0 && version.size() == 6) lastReaderError = "unsupported version " + version;
  else {
    lastReaderError = "not a DWG file";
    return setError(kNotADrawing);
  }
  return setError(kUnsupportedVersion);
}

void SelectStandardLoading() {}

Drawing* Open(const std::string& path, int, int) {
  if (!initialised) {
    setError(kNotInitialised);
    return nullptr;
  }
  auto d = std::make_unique<Drawing>();
  if (!d->reader.open(path)) {
    setReaderError(d->reader);
    return nullptr;
  }
  // Only entities whose owner handle resolves to another entity become children, such as vertices
  // of a polyline or attributes of an insert.
  for (const dwg::Entity& e : d->reader.entities())
    if (e.entityMode == 0 && e.owner && d->reader.entity(e.owner)) d->children[e.owner].push_back(&e);
  // Sub-entities in the order their owner lists them, when it does.
  for (auto& [owner, list] : d->children) {
    const dwg::Entity* o = d->reader.entity(owner);
    // Without an owned list the children stay in the reader's order.
    if (!o || o->owned.empty()) continue;
    std::map<uint64_t, size_t> rank;
    // emplace keeps the first position of a handle that is listed twice.
    for (size_t i = 0; i < o->owned.size(); ++i) rank.emplace(o->owned[i], i);
    // Children the owner does not list rank as SIZE_MAX and go last, in the reader's order. With
    // owned {30, 31}, the children {32, 31, 30} become {30, 31, 32}.
    std::stable_sort(list.begin(), list.end(), [&](const dwg::Entity* a, const dwg::Entity* b) {
      auto ra = rank.find(a->handle), rb = rank.find(b->handle);
      return (ra == rank.end() ? SIZE_MAX : ra->second) < (rb == rank.end() ? SIZE_MAX : rb->second);
    });
  }
  const dwg::BlockHeader* model = nullptr;
  const dwg::BlockHeader* paper = nullptr;
  // The two spaces are held back so that they end the table, model before paper; a space without a
  // record adds nothing.
  for (const dwg::BlockHeader& b : d->reader.blockHeaders()) {
    if (b.handle == d->reader.modelSpace()) model = &b;
    else if (b.handle == d->reader.paperSpace()) paper = &b;
    else d->blockTable.push_back(&b);
  }
  if (model) d->blockTable.push_back(model);
  if (paper) d->blockTable.push_back(paper);
  setError(kNoError);
  // Ownership passes to the caller, who ends it with Close.
  return d.release();
}

// Also frees the drawing's entity lists, so no EntityList pointer may be used afterwards. Null is
// allowed.
void Close(Drawing* drawing) { delete drawing; }

// Any value of which other than 0 asks for model space. On false the handle is left untouched and
// no error number is set.
bool ContainerHandle(Drawing* d, int which, Handle8* handle) {
  if (!d) return false;
  if ((which == 0 || which == 1) && d->withoutContainer[which]) return false;
  uint64_t h = which == 0 ? d->reader.paperSpace() : d->reader.modelSpace();
  // A handle without a block record counts as no container, so a handle given out here can be
  // looked up by BlockEntityList.
  if (!h || !d->reader.blockHeader(h)) return false;
  *handle = ToHandle8(h);
  return true;
}

void ForgetContainer(Drawing* d, int which) {
  if (!d || (which != 0 && which != 1) || d->withoutContainer[which]) return;
  d->withoutContainer[which] = true;
  // Such a drawing has no record of that space in its block table either.
  const uint64_t h = which == 0 ? d->reader.paperSpace() : d->reader.modelSpace();
  // nextBlock is not adjusted, so rewind the table before walking it after this call.
  std::erase_if(d->blockTable, [h](const dwg::BlockHeader* b) { return b->handle == h; });
}

// Builds the list once per block and returns the same pointer from then on. Its cursor stays where
// the last walk left it, so call StartEntityList before each walk.
EntityList* BlockEntityList(Drawing* d, const Handle8& block) {
  if (!d) return nullptr;
  uint64_t h = FromHandle8(block);
  auto found = d->lists.find(h);
  if (found != d->lists.end()) return found->second.get();
  const dwg::BlockHeader* b = d->reader.blockHeader(h);
  if (!b) {
    setError(kNoSuchHandle);
    return nullptr;
  }
  auto list = std::make_unique<EntityList>();
  // The two spaces go without BLOCK and ENDBLK. A definition holding one insert with two
  // attributes gives BLOCK, INSERT, ATTRIB, ATTRIB, SEQEND, ENDBLK.
  bool space = h == d->reader.modelSpace() || h == d->reader.paperSpace();
  if (!space)
    if (const dwg::Entity* e = d->reader.entity(b->blockEntity)) list->entities.push_back(e);
  for (const dwg::Entity* e : d->reader.blockEntities(h)) appendWithSubEntities(d, e, list->entities);
  if (!space)
    if (const dwg::Entity* e = d->reader.entity(b->endBlkEntity)) list->entities.push_back(e);
  EntityList* out = list.get();
  d->lists[h] = std::move(list);
  return out;
}

void StartEntityList(EntityList* list) {
  if (list) list->next = 0;
}

int NextEntity(EntityList* list, EntityHeader* header, EntityData* data) {
  // A null list counts as an empty one, so a failed BlockEntityList can go straight into a walk.
  // The end sets no error number, unlike the table calls.
  if (!list || list->next >= list->entities.size()) return 0;
  const dwg::Entity& e = *list->entities[list->next++];
  header->type = toolkitType(e);
  header->handle = ToHandle8(e.handle);
  header->layer = ToHandle8(e.layer);
  header->lineType = ToHandle8(e.lineType);
  header->colour = static_cast<int16_t>(e.colour);
  header->lineTypeScale = e.lineTypeScale;
  header->thickness = e.thickness;
  // Every negative line weight is reported as -1, by layer.
  header->lineWeight = static_cast<int16_t>(e.lineWeight < 0 ? -1 : e.lineWeight);
  data->entity = e;
  data->blockHandle = ToHandle8(e.block);
  return 1;
}

void RewindBlockHeaders(Drawing* d) {
  if (d) d->nextBlock = 0;
}

int BlockHeaderCount(Drawing* d) { return d ? static_cast<int>(d->blockTable.size()) : 0; }

// At the end the record keeps its old contents and the last error becomes kEndOfTable; NextLayer
// and NextLineType do the same.
bool NextBlockHeader(Drawing* d, BlockHeaderRecord* record) {
  if (!d || d->nextBlock >= d->blockTable.size()) {
    setError(kEndOfTable);
    return false;
  }
  const dwg::BlockHeader& b = *d->blockTable[d->nextBlock++];
  record->handle = ToHandle8(b.handle);
  record->name = b.name;
  // An anonymous block with attribute definitions gives 1 | 2 = 3.
  record->flags = static_cast<uint8_t>((b.anonymous ? 1 : 0) | (b.hasAttDefs ? 2 : 0) | (b.xref ? 4 : 0) |
                                       (b.overlaid ? 8 : 0));
  record->erased = 0;
  record->base = b.base;
  return true;
}

void RewindLayers(Drawing* d) {
  if (d) d->nextLayer = 0;
}

int LayerCount(Drawing* d) { return d ? static_cast<int>(d->reader.layers().size()) : 0; }

bool NextLayer(Drawing* d, LayerRecord* record) {
  if (!d || d->nextLayer >= d->reader.layers().size()) {
    setError(kEndOfTable);
    return false;
  }
  const dwg::Layer& l = d->reader.layers()[d->nextLayer++];
  record->handle = ToHandle8(l.handle);
  record->lineType = ToHandle8(l.lineType);
  record->name = l.name;
  // Colour 7 on a layer that is off comes out as -7.
  record->colour = static_cast<int16_t>(l.off ? -l.colour : l.colour);
  // Packs the reader's bits 1, 4 and 8 into 1, 2 and 4: a frozen and locked layer has 9 there and
  // 5 here.
  record->flags = static_cast<uint8_t>(((l.flags & 1) ? 1 : 0) | ((l.flags & 4) ? 2 : 0) | ((l.flags & 8) ? 4 : 0));
  return true;
}

// Looks the layer up by handle, so a running NextLayer walk is not disturbed. For an unknown
// handle the four results are not written; otherwise all four pointers must be valid.
bool LayerState(Drawing* d, const Handle8& layer, bool* on, bool* frozen, bool* frozenInNew, bool* locked) {
  const dwg::Layer* l = d ? d->reader.layer(FromHandle8(layer)) : nullptr;
  if (!l) {
    setError(kNoSuchHandle);
    return false;
  }
  *on = !l->off;
  *frozen = l->flags & 1;
  *frozenInNew = l->flags & 4;
  *locked = l->flags & 8;
  return true;
}

void RewindLineTypes(Drawing* d) {
  if (d) d->nextLineType = 0;
}

int LineTypeCount(Drawing* d) { return d ? static_cast<int>(d->reader.lineTypes().size()) : 0; }

bool NextLineType(Drawing* d, LineTypeRecord* record) {
  if (!d || d->nextLineType >= d->reader.lineTypes().size()) {
    setError(kEndOfTable);
    return false;
  }
  const dwg::LineType& lt = d->reader.lineTypes()[d->nextLineType++];
  record->handle = ToHandle8(lt.handle);
  record->name = lt.name;
  record->description = lt.description;
  record->patternLength = lt.patternLength;
  record->dashCount = static_cast<int>(lt.dashes.size());
  return true;
}

// The drawing's own class number wins; the fixed types are tried only when it defines no such
// class. Before R2000, LWPOLYLINE and HATCH exist only as classes, so without one the answer is
// -1.
int ClassType(Drawing* d, const std::string& dxfName) {
  if (!d) return -1;
  int t = d->reader.classType(dxfName);
  if (t >= 0) return t;
  // Kinds of a fixed type in this version.
  if (d->reader.version() >= dwg::Version::R2000) {
    if (dxfName == "LWPOLYLINE") return kFixedTypeBase + dwg::kLwPolyline;
    if (dxfName == "HATCH") return kFixedTypeBase + dwg::kHatch;
  }
  if (dxfName == "OLE2FRAME") return kFixedTypeBase + dwg::kOle2Frame;
  return -1;
}

// The drawing must not be null, and the reference ends with Close.
const dwg::Drawing& Reader(Drawing* drawing) { return drawing->reader; }

}  // namespace DwgToolkit
