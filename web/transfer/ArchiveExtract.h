#pragma once
// Unpacking a downloaded model archive (7z, one file) into the model cache.
//
// Any one thread at a time per output path (the download thread). Archives are outside
// input: every fault answers a status, and the cache never holds a partly written file.
#include <cstdint>
#include <string>

#include "web/transfer/TransferLimits.h"

enum class ExtractStatus {
    Written,        // the output file is in place, complete
    Unreadable,     // the archive cannot be opened or is no 7z archive
    Broken,         // the archive breaks off or fails to decode
    NoMatchingFile, // no regular file in it is named like the output file
    WriteFailed,    // the output cannot be written (folder, disk)
    TooLarge,       // the file of the name unpacks to more than the bound
};

// Short English name of `status` for diagnostic lines.
const char* ExtractStatusText(ExtractStatus status);

// Unpacks the archive at the GBK `archivePath` to the GBK `outputPath`. Only regular
// file entries whose last name component equals the output's file name ("5.x3d") are
// taken; directories, links and files of other names are skipped, and when several
// entries match, the last one wins. The content goes to a new file beside the output
// and replaces it in one rename after the whole archive has been read without a fault,
// so any failure leaves the output as it was (usually absent) and no other file behind.
// Member names never become paths. An archive with an entry that says it is larger
// than `maxBytes`, or a matching file that turns out to be, is refused (TooLarge) as
// soon as that is known: a small archive of a huge file fills neither the disk nor the
// time.
ExtractStatus ExtractArchiveToFile(const std::string& archivePath, const std::string& outputPath,
                                   std::int64_t maxBytes = WebTransfer::kMaxUnpackedBytes);
