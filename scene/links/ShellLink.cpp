#include "scene/links/ShellLink.h"

#include <atomic>

namespace RENDERENGINE {
namespace {

IShellLink g_defaultShellLink;
// Atomic: other threads may set the hint; it is written only around their lifetime.
std::atomic<IShellLink*> g_shellLink{nullptr};

} // namespace

void RegisterShellLink(IShellLink* link)
{
    g_shellLink = link;
}

IShellLink& ShellLink()
{
    IShellLink* link = g_shellLink;
    return link ? *link : g_defaultShellLink;
}

} // namespace RENDERENGINE
