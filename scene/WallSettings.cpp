/*
 * Holds the one definition behind the header's extern wall height.
 */
#include "scene/WallSettings.h"

float g_wallHeight = 130.0f;
