#pragma once
// The design-wide wall height that walls, the wall tool, the camera manipulators and the
// design string share.
//
// Render thread: written by the design loader and the wall-settings panel, read by
// everything that builds walls or limits the camera. A plain float: every reader and
// writer runs inside the viewer's frame.
//
// Scene units (one unit is 20 mm); 130 (2.6 m) at start.
extern float g_wallHeight;
