#pragma once
// How long the transfer threads wait for a server before they give up on it.
//
// A plain value, copied into each thread when it starts.

namespace WebTransfer {

struct TransferLimits {
    // Connecting, name look-up included (seconds).
    long connectTimeoutS = 15;
    // A download that stays below lowSpeedBytesPerS for lowSpeedTimeS seconds fails:
    // a stalled or trickling server neither holds back the queue nor the exit for ever.
    long lowSpeedBytesPerS = 100;
    long lowSpeedTimeS = 30;
    // Whole form post or upload (seconds).
    long postTimeoutS = 60;
};

} // namespace WebTransfer
