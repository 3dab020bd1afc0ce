#pragma once
// Reader of the model-description text that a catalogue page hands over when an item
// is dragged into the 3D view: somewhere in it stands "modelInfo={" ... "}", and inside
// that block pairs such as "modelId:10245," describe the item.
//
// The text comes from a web page, so anything may stand in it: every read stays inside
// the text, and numbers that are malformed or out of range read as defined values.
//
// Stateless; the caller makes one on the stack, on any thread.
#include <string>

#include "scene/records/ObjInfo.h"

class CModelInfoParser {
public:
    // `out` = the text between the first `begin` in `source` and the first `end` that
    // follows it. False, with `out` unchanged, when either is not found.
    bool ExtractBetween(std::string& out, const std::string& begin, const std::string& end,
                        const std::string& source) const;

    // The block between "modelInfo={" and the next "}".
    bool ExtractModelInfo(std::string& out, const std::string& source) const;

    // `type` = the decimal value between "modelType:" and the next ","; false, with
    // `type` unchanged, when there is no such value.
    bool ParseModelType(int& type, const std::string& block) const;

    // Replaces the parts of `info` by one part made from the block: "modelId:" gives
    // its material id, "productPrice:" its unit price; "modelGlisten:" gives the
    // record's name for model types 3 to 5 and the part's reflection value (cut toward
    // zero) for other types, and is not read without a model type. Each value runs up
    // to the next "," after its key; a value without one is not read. The other fields
    // of `info` stay as they were.
    void ParseModelInfo(ObjInfo& info, const std::string& block) const;
};
