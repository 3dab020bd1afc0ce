/*
 * Defines the shared wall settings and their start values in scene units.
 */
#include "scene/walls/WallSettings.h"

float g_wallHeight = kDefaultWallHeight;
float g_wallThickness = 10.0f;
float g_windowSillHeight = 40.0f;
float g_wallDrawingPlaneZ = 130.5f;
float g_waistLineHeight = 50.0f;
float g_plasterLineOffset = 1.0f;
