/*
 * Keeps the registered shell link in one atomic pointer and answers a do-nothing default object
 * while that is null.
 */
#include "plans/links/PlansShellLink.h"

#include <atomic>

namespace EXPORTER {

namespace {

IPlansShellLink g_default;
std::atomic<IPlansShellLink*> g_link{nullptr};

} // namespace

void RegisterPlansShellLink(IPlansShellLink* link)
{
    g_link = link;
}

IPlansShellLink& PlansShellLink()
{
    IPlansShellLink* link = g_link.load();
    return link ? *link : g_default;
}

} // namespace EXPORTER
