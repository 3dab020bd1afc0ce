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
bool HasDesignRight()
{
    return g_designRight;
}
void SetDesignRight(bool allowed)
{
    g_designRight = allowed;
}
