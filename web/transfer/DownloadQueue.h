#pragma once
// The state the transfer threads share with the threads that feed them.
//
// Held by a shared pointer: the CHttpRequest that made it and its two threads each keep
// one, so a thread left running at exit never touches freed state.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

#include "web/DownloadInfo.h"

namespace WebTransfer {

struct DownloadQueue {
    std::mutex lock; // guards the three members below
    // First in, first out; the head is the entry in transfer.
    std::list<DownloadInfo> m_DownloadInfos;
    std::uint64_t nextSerial = 1;
    // Serial of the head that the download thread is handing to PostDownloadFinished
    // right now; 0 otherwise. Only that entry may be taken off the queue as finished.
    std::uint64_t finishing = 0;

    // Set once, by Shutdown: the transfer in progress aborts at its next block or
    // progress report and the threads end.
    std::atomic<bool> quitting{false};
};

} // namespace WebTransfer
