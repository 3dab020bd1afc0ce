#pragma once
// The drawing tables the import keeps: block headers (where each block definition's
// entities start, and the handle inserts name it by), layers (their colour numbers give
// by-layer entities their colour) and line types (kept, not used further).
#include <cstdint>
#include <string>

#include "plans/import/DwgEntities.h"

class AfcBlkh : public AfcObject {
public:
    explicit AfcBlkh(const DwgToolkit::BlockHeaderRecord& record);
    uint32_t firstEntity = 0;  // index in the reader's entities of the block's BLOCK entity
    uint8_t blockFlags = 0;
    std::string name;
    uint8_t erased = 0;
    DwgHandle handle{};
    CPoint3D basePoint;
};

class AfcLayer : public AfcObject {
public:
    AfcLayer() = default;
    explicit AfcLayer(const DwgToolkit::LayerRecord& record);
    int16_t colorNumber = 7;  // negative when the layer is off
    uint8_t layerFlags = 0;   // bit 0 frozen, bit 1 frozen in new viewports, bit 2 locked
    std::string name;
    DwgHandle handle{};
    DwgHandle lineTypeHandle{};
    bool isOn = true, isFrozen = false, isFrozenInNewViewports = false, isLocked = false;
};

class AfcLType : public AfcObject {
public:
    explicit AfcLType(const DwgToolkit::LineTypeRecord& record);
    DwgHandle handle{};
    std::string name, description;
    double patternLength = 0;
    int dashCount = 0;
};
