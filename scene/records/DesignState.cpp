#include "scene/records/DesignState.h"

bool g_designModified = false;

#include <atomic>

namespace {
std::atomic<bool> g_lightMapFlag{false};
std::atomic<bool> g_designRight{true};
} // namespace

bool GetLightMapFlag()
{
    return g_lightMapFlag;
}
void SetLightMapFlag(bool on)
{
    g_lightMapFlag = on;
}
bool FlipLightMapFlag()
{
    // One step, so that a reader on another thread never sees a flip half done and two
    // flips never undo each other's read.
    bool was = g_lightMapFlag.load();
    while (!g_lightMapFlag.compare_exchange_weak(was, !was)) {
    }
    return !was;
}
bool HasDesignRight()
{
    return g_designRight;
}
void SetDesignRight(bool allowed)
{
    g_designRight = allowed;
}
