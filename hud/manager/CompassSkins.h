#pragma once
// The skins of the in-view buttons: each sub-folder of the skins folder (AppDir() +
// "Data/UserInterface/") is one skin, holding the buttons' pictures and an optional
// theme.cfg with the view's background colour ({"bg_color": [r, g, b]}, 0 to 1).
//
// Render thread (the menus are built and the skins applied inside the viewer's frame).
#include <string>

namespace USERINTERFACE {

class CCompass;
class WidgetMenuBox;

// The folder whose sub-folders are the skins, GBK with a trailing '/'.
std::string SkinsFolder();
// Replaces the skins folder (tests); an empty text restores AppDir() +
// "Data/UserInterface/". Call while no menu is being built.
void SetSkinsFolder(const std::string& folder);

// One look item per skin folder (at most 30, in the file system's order) into `compass`'s
// look items, added to `box` so that they read top to bottom in that order above what
// the box holds already; the item of the skin in use is checked and is the current one.
// Look item k writes the usage codes (1, 5, k + `firstType`). No items when the skins
// folder cannot be listed.
void BuildLookItems(CCompass& compass, WidgetMenuBox& box, int firstType);

} // namespace USERINTERFACE
