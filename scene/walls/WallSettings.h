#pragma once
// The design-wide wall settings that walls, the wall tool, the camera manipulators and
// the design string share.
//
// Render thread: written by the design loader, the wall tool and the wall-settings
// panel, read by everything that builds walls or limits the camera. Plain floats: every
// reader and writer runs inside the viewer's frame.
//
// Scene units (one unit is 20 mm).

// Height of new walls, saved in the design header; kDefaultWallHeight (2.6 m) at start.
extern float g_wallHeight;
inline constexpr float kDefaultWallHeight = 130.0f;
// The lowest wall height the program takes (400 mm): the walk-through keeps the eye 10
// units above the floor and 10 below the ceiling.
inline constexpr float kLowestWallHeight = 20.0f;
// How far a design's coordinates and sizes may reach from the origin (1 km): ten times
// the outdoor ground's reach and half the walk-through's sight, so that everything of a
// design can be seen from everywhere in it. A design read from outside with a number
// beyond it is no flat.
inline constexpr float kWorkingAreaExtent = 50000.0f;
// Thickness of new walls; 10 (0.2 m) at start.
extern float g_wallThickness;
// Sill height of new windows; 40 (0.8 m) at start.
extern float g_windowSillHeight;
// Height of the wall tool's horizontal drawing plane, g_wallHeight + 0.5, refreshed by the
// tool at every left press (130.5 before the first). Wall middle lines are registered at
// this height.
extern float g_wallDrawingPlaneZ;
// Height of the waist-line strips; 50 (1 m) at start.
extern float g_waistLineHeight;
// Distance of the top-line strips below the wall top; 1 (20 mm) at start.
extern float g_plasterLineOffset;
