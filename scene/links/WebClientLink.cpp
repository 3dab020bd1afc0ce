#include "scene/links/WebClientLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

IWebClientLink g_defaultWebClientLink;
// Atomic: the download threads read it; it is written only around their lifetime.
std::atomic<IWebClientLink*> g_webClientLink{nullptr};

} // namespace

void RegisterWebClientLink(IWebClientLink* link)
{
    g_webClientLink = link;
}

IWebClientLink& WebClientLink()
{
    IWebClientLink* link = g_webClientLink;
    return link ? *link : g_defaultWebClientLink;
}

} // namespace RENDERENGINE
