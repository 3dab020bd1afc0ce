#pragma once
// What the net cases of this folder share: the transfer threads of the program's one
// request object, started once per test process with limits short enough for a test.
#include <mutex>

#include "web/DesignSystemFacade.h"

namespace WebTest {

// Slow-server give-up after 2 s below 100 bytes/s, instead of the program's 30 s.
inline WebTransfer::TransferLimits TestLimits()
{
    WebTransfer::TransferLimits limits;
    limits.connectTimeoutS = 5;
    limits.lowSpeedTimeS = 2;
    limits.postTimeoutS = 20;
    return limits;
}

inline void StartTransferThreadsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { DesignSystemFacade::s_httpRequest.StartThreads(TestLimits()); });
}

} // namespace WebTest
