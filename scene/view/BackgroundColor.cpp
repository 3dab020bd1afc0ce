/*
 * Gives the two colours their one definition; the header only declares them.
 */
#include "scene/view/BackgroundColor.h"

osg::Vec4f SceneBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
osg::Vec4f UserBackgroundColor(0.0f, 0.0f, 0.0f, 1.0f);
