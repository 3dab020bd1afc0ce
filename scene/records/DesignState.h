#pragma once
// Process-wide state of the current design that the scene model, the tools and the
// shell share.
//
// g_designModified: set by every editing change (render thread), read and cleared by the
// shell (window thread). A plain byte: one writer at a time by construction, and a
// stale read only delays a question about saving by one event.
extern bool g_designModified;

// The photo-level walk-through flag (light maps on): false at start. Written under the
// shell's light-map lock, read without it (a byte).
bool GetLightMapFlag();
void SetLightMapFlag(bool on);
// The editing-allowed flag: true at start; cleared while a co-design partner holds the
// design right. Written under the co-design lock, read without it (a byte).
bool HasDesignRight();
void SetDesignRight(bool allowed);
