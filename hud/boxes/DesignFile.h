#pragma once
// The design file (".habi", "autosave.habi"): the design's service id in decimal ASCII,
// one line feed (0x0A), then the design string, nothing after it. Read as two tokens
// separated by white space, so a carriage return before the line feed reads the same.
//
// Any thread (plain file work; the design string itself is made and loaded on the render
// thread).
#include <string>

namespace USERINTERFACE {

enum class DesignFileRead {
    kRead,    // `design` holds a design string the decoder accepts
    kMissing, // the file cannot be opened
    kBroken,  // no number first, no second token, or a second token that is no design
              // (IsDesignString: "-1", undecodable, or decoding to no design)
};

// The automatic design file the frame writes every minute and at a clean close and offers
// back at the next start (GBK).
std::string AutosaveFilePath();

// Reads the GBK `path`; `design` is written only for kRead.
DesignFileRead ReadDesignFile(const std::string& path, std::string& design);

// The file's bytes for `id` and `design`.
std::string DesignFileBytes(int id, const std::string& design);

// Writes the file so that a crash or a kill leaves either the old or the new design
// (Platform::WriteFileSafely). False, the old file kept, when it cannot be written.
bool WriteDesignFile(const std::string& path, int id, const std::string& design);

} // namespace USERINTERFACE
