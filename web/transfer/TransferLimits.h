#pragma once
// How long the transfer threads wait for a server before they give up on it, and how
// much a download may bring.
//
// A plain value, copied into each thread when it starts.
#include <cstdint>

namespace WebTransfer {

// Model archives and the files in them are outside input: a broken or hostile server
// must not fill the disk. The bounds lie far above any real model.
constexpr std::int64_t kMaxArchiveBytes = std::int64_t{64} << 20;
constexpr std::int64_t kMaxUnpackedBytes = std::int64_t{256} << 20;

struct TransferLimits {
    // Connecting, name look-up included (seconds).
    long connectTimeoutS = 15;
    // A download that stays below lowSpeedBytesPerS for lowSpeedTimeS seconds fails:
    // a stalled or trickling server neither holds back the queue nor the exit for ever.
    long lowSpeedBytesPerS = 100;
    long lowSpeedTimeS = 30;
    // Whole download, connecting included (seconds): a server that keeps just above the
    // low-speed bound still ends. 64 MiB take 10 minutes at about 110 kB/s.
    long downloadTimeoutS = 600;
    // Largest archive fetched (announced or received, bytes) and largest file unpacked
    // from one (bytes).
    std::int64_t maxArchiveBytes = kMaxArchiveBytes;
    std::int64_t maxUnpackedBytes = kMaxUnpackedBytes;
    // Whole form post or upload (seconds).
    long postTimeoutS = 60;
};

} // namespace WebTransfer
