#pragma once
// Process-wide state of the current design that the scene model, the tools and the
// shell share.
//
// g_designModified: set by every editing change (render thread), read and cleared by the
// shell (window thread). A plain byte: one writer at a time by construction, and a
// stale read only delays a question about saving by one event.
extern bool g_designModified;
