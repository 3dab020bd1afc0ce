#include "scene/links/CoDesignLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

ICoDesignLink g_defaultLink;
// Atomic: registered on the window thread, read on the render thread.
std::atomic<ICoDesignLink*> g_link{nullptr};

} // namespace

void RegisterCoDesignLink(ICoDesignLink* link)
{
    g_link = link;
}

ICoDesignLink& CoDesignLink()
{
    ICoDesignLink* link = g_link;
    return link ? *link : g_defaultLink;
}

} // namespace RENDERENGINE
