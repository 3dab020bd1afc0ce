/*
 * Defines the shared flag for unsaved design changes, initially false.
 */
#include "scene/DesignState.h"

bool g_designModified = false;
