/*
 * Keeps one unowned pointer and answers a static do-nothing link while it is null.
 */
#include "hud/links/FrameLink.h"

namespace USERINTERFACE {

namespace {

IFrameLink* g_link = nullptr;

} // namespace

void RegisterFrameLink(IFrameLink* link)
{
    g_link = link;
}

IFrameLink& FrameLink()
{
    static IFrameLink s_default;
    return g_link ? *g_link : s_default;
}

} // namespace USERINTERFACE
