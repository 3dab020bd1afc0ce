// The drawing toolkit the plan import calls: start and shut down, check and open a file,
// the paper- and model-space containers and the entity lists of the blocks, entity by
// entity with a header and a data record, the block-header, layer and line-type tables,
// the drawing's class type numbers, the last error and its text. It stands on our own
// reader (DwgFile.h). One drawing toolkit per process, used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/dwg/DwgFile.h"

namespace DwgToolkit {

// A handle as the toolkit passes it: 8 raw bytes, most significant first. A default
// handle has its first byte 0 and is null.
using Handle8 = std::array<uint8_t, 8>;
Handle8 ToHandle8(uint64_t value);
uint64_t FromHandle8(const Handle8& handle);

// Entity type numbers of the toolkit. Entities whose kind the drawing defines as a class
// get the class's number (500 and up); kinds of a fixed object type without a number
// of their own get kFixedTypeBase plus that type.
enum EntityType : uint16_t {
  kLine = 1, kPoint = 2, kCircle = 3, kShape = 4, kEllipse = 5, kSpline = 6, kText = 7, kArc = 8,
  kTrace = 9, kRegion = 10, kSolid = 11, kBlock = 12, kEndBlock = 13, kInsert = 14, kAttDef = 15,
  kAttrib = 16, kSeqEnd = 17, kPolyline = 19, kVertex = 20, kFace3d = 21, kSolid3d = 22,
  kDimension = 23, kViewport = 24, kRay = 25, kOleFrame = 26, kXLine = 27, kMText = 28,
  kLeader = 29, kTolerance = 30, kMLine = 31, kOther = 99,
};
constexpr uint16_t kFixedTypeBase = 100;

struct EntityHeader {
  uint16_t type = 0;
  Handle8 handle{}, layer{}, lineType{};
  int16_t colour = 256;      // 256 by layer, 0 by block
  double lineTypeScale = 1.0;
  double thickness = 0.0;
  int16_t lineWeight = -1;   // -1 by layer
};

// The entity's own values: what the reader decoded (texts in GBK, angles in radians).
struct EntityData {
  dwg::Entity entity;
  Handle8 blockHandle{};     // INSERT, DIMENSION
};

struct BlockHeaderRecord {
  Handle8 handle{};
  std::string name;
  uint8_t flags = 0;         // 1 anonymous, 2 has attribute definitions, 4 xref, 8 overlaid
  uint8_t erased = 0;
  dwg::Point3 base;
};

struct LayerRecord {
  Handle8 handle{}, lineType{};
  std::string name;
  int16_t colour = 7;        // negative when the layer is off
  uint8_t flags = 0;         // 1 frozen, 2 frozen in new viewports, 4 locked
};

struct LineTypeRecord {
  Handle8 handle{};
  std::string name, description;
  double patternLength = 0;
  int dashCount = 0;
};

struct Drawing;
struct EntityList;

// Error numbers.
enum Error {
  kNoError = 0, kNotInitialised = 1, kNoInitFile = 2, kCannotOpen = 3, kNotADrawing = 4,
  kUnsupportedVersion = 5, kDamaged = 6, kNoSuchHandle = 7, kEndOfTable = 8,
};

// Starts the toolkit with its data file (which must be readable); the option is unused.
bool Initialise(const std::string& initFile, int option, int* error);
void Shutdown();
int LastError();
// The text of an error number; for a file the reader refused, the reader's own words.
std::string ErrorText(int error);
// 0 when the file reads as a supported drawing, else above 0 (LastError tells why).
int CheckFile(const std::string& path);
void SelectStandardLoading();
// A drawing handle, or null (LastError tells why).
Drawing* Open(const std::string& path, int option1, int option2);
void Close(Drawing* drawing);

// The container of paper space (0) or model space (1); false when the drawing has none.
bool ContainerHandle(Drawing* drawing, int which, Handle8* handle);
// Tests: the drawing answers from now on as one without that container (0 paper space,
// 1 model space), as drawings of some programs do: its record leaves the block table.
void ForgetContainer(Drawing* drawing, int which);
// The entity list of the block record with that handle (owned by the drawing), or null.
// A container's list holds its entities; a block definition's list starts with its
// BLOCK and ends with its ENDBLK entity. An insert with attributes is followed by them
// and a SEQEND, a polyline by its vertices and a SEQEND.
EntityList* BlockEntityList(Drawing* drawing, const Handle8& block);
void StartEntityList(EntityList* list);
// 1 with both records filled, 0 at the end of the list.
int NextEntity(EntityList* list, EntityHeader* header, EntityData* data);

// The block-header table: every block record, *Model_Space and *Paper_Space last.
void RewindBlockHeaders(Drawing* drawing);
int BlockHeaderCount(Drawing* drawing);
bool NextBlockHeader(Drawing* drawing, BlockHeaderRecord* record);

void RewindLayers(Drawing* drawing);
int LayerCount(Drawing* drawing);
bool NextLayer(Drawing* drawing, LayerRecord* record);
bool LayerState(Drawing* drawing, const Handle8& layer, bool* on, bool* frozen, bool* frozenInNew,
                bool* locked);

void RewindLineTypes(Drawing* drawing);
int LineTypeCount(Drawing* drawing);
bool NextLineType(Drawing* drawing, LineTypeRecord* record);

// The type number the drawing gives entities of that DXF class name ("LWPOLYLINE",
// "IMAGE", "HATCH", "OLE2FRAME"), or -1 when it has none.
int ClassType(Drawing* drawing, const std::string& dxfName);

// The reader underneath (tests, the command-line tool).
const dwg::Drawing& Reader(Drawing* drawing);

}  // namespace DwgToolkit
