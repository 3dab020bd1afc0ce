/*
 * Copies the toolkit's table records into the import's own objects, which the reader keeps after
 * the drawing is closed.
 */
#include "plans/import/DwgTables.h"

// Names are cut to their first 512 bytes.
AfcBlkh::AfcBlkh(const DwgToolkit::BlockHeaderRecord& r)
    : blockFlags(r.flags), name(r.name.substr(0, 512)), erased(r.erased), handle(r.handle),
      basePoint(r.base.x, r.base.y, r.base.z)
{
}

AfcLayer::AfcLayer(const DwgToolkit::LayerRecord& r)
    : colorNumber(r.colour), layerFlags(r.flags), name(r.name.substr(0, 512)), handle(r.handle),
      lineTypeHandle(r.lineType)
{
}

AfcLType::AfcLType(const DwgToolkit::LineTypeRecord& r)
    : handle(r.handle), name(r.name.substr(0, 512)), description(r.description.substr(0, 512)),
      patternLength(r.patternLength), dashCount(r.dashCount)
{
}
