#include "scene/links/InViewLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

IInViewLink g_defaultInViewLink;
// Atomic: workers read it while the progress box is in use; it is written only around
// the lifetime of those threads.
std::atomic<IInViewLink*> g_inViewLink{nullptr};

} // namespace

void RegisterInViewLink(IInViewLink* link)
{
    g_inViewLink = link;
}

IInViewLink& InViewLink()
{
    IInViewLink* link = g_inViewLink;
    return link ? *link : g_defaultInViewLink;
}

} // namespace RENDERENGINE
