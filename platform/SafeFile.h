#pragma once
// Writing a file so that a crash, a kill or a full disk never leaves it half written:
// the bytes go to a new file beside it, are flushed to the disk, and the new file then
// replaces the old one in one rename.
//
// Any thread.
#include <string>
#include <string_view>

namespace Platform {

// Writes `bytes` to the GBK `path`, which keeps the mode of the file it replaces (a new
// file gets 0666 less the umask). False, with the old file (if any) as it was and a
// diagnostic line naming the reason, when any step fails (folder not writable, disk
// full, ...).
bool WriteFileSafely(const std::string& path, std::string_view bytes);

// Removes the new files a killed WriteFileSafely of `path` left beside it (the name, a
// dot and six letters or digits), each with a diagnostic line. Only while no other
// process may be writing `path` (at start-up, as the single instance). True when any
// was removed.
bool RemoveStaleTemporaries(const std::string& path);

} // namespace Platform
