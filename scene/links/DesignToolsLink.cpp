#include "scene/links/DesignToolsLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

IDesignToolsLink g_defaultToolsLink;
// Atomic: registered when the tool manager is made, read on the render thread.
std::atomic<IDesignToolsLink*> g_toolsLink{nullptr};

} // namespace

void RegisterDesignToolsLink(IDesignToolsLink* link)
{
    g_toolsLink = link;
}

IDesignToolsLink& DesignToolsLink()
{
    IDesignToolsLink* link = g_toolsLink;
    return link ? *link : g_defaultToolsLink;
}

} // namespace RENDERENGINE
