#include "scene/links/DesignToolsLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

IDesignToolsLink g_defaultLink;
// Atomic: registered when the tool manager is made, read on the render thread.
std::atomic<IDesignToolsLink*> g_link{nullptr};

} // namespace

void RegisterDesignToolsLink(IDesignToolsLink* link)
{
    g_link = link;
}

IDesignToolsLink& DesignToolsLink()
{
    IDesignToolsLink* link = g_link;
    return link ? *link : g_defaultLink;
}

} // namespace RENDERENGINE
