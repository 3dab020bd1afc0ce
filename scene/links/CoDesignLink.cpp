#include "scene/links/CoDesignLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

ICoDesignLink g_defaultCoDesignLink;
// Atomic: registered on the window thread, read on the render thread.
std::atomic<ICoDesignLink*> g_coDesignLink{nullptr};

} // namespace

void RegisterCoDesignLink(ICoDesignLink* link)
{
    g_coDesignLink = link;
}

ICoDesignLink& CoDesignLink()
{
    ICoDesignLink* link = g_coDesignLink;
    return link ? *link : g_defaultCoDesignLink;
}

} // namespace RENDERENGINE
