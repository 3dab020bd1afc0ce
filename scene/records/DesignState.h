#pragma once
// Process-wide state of the current design that the scene model, the tools and the
// shell share.
//
// g_designModified: set by every editing change (render thread), read and cleared by the
// shell (window thread). A plain byte: one writer at a time by construction, and a
// stale read only delays a question about saving by one event.
extern bool g_designModified;

// The photo-level walk-through flag (light maps on): false at start. Atomic: read from the
// render and window threads; FlipLightMapFlag turns it in one step and returns the new
// value.
bool GetLightMapFlag();
void SetLightMapFlag(bool on);
bool FlipLightMapFlag();
// The editing-allowed flag: true at start; cleared while a co-design partner holds the
// design right. Written under the co-design lock, read without it (a byte).
bool HasDesignRight();
void SetDesignRight(bool allowed);
