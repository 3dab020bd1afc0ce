#pragma once
// The user's look that outlives a run: the in-view skin and the 3D view's background,
// kept in memory here and stored in the user's user.cfg (the program folder's is the
// default).
//
// user.cfg is read once on the render thread when the in-view interface is built and
// written once on the window thread at exit; the two never run at the same time.
#include <string>

#include "platform/AppDir.h"
#include "scene/view/BackgroundColor.h" // UserBackgroundColor: the colour the view link last set

// Skin folder name under "Data/UserInterface/" (GBK); empty until user.cfg is read or
// a skin is chosen.
extern std::string UserSkinName;
// UserBackgroundColor (scene/view/BackgroundColor.h) is stored here too: only red, green and
// blue; the opacity always reads back as 1.

// Reads `folder` + "user.cfg" (folder in GBK with its trailing '/'; empty: the user's
// copy in Platform::UserConfigDir(), or the program folder's default while there is no
// user copy). False, with both values unchanged, when the file is missing, read-only or
// not JSON (a file that is there but cannot be read writes a diagnostic line). Otherwise
// the skin is the "skin" member as text (empty when missing or not a scalar) and the
// colour is elements 0-2 of "bg_color" with opacity 1, a missing or non-numeric element
// reading as 0.
bool LoadUserConfig(const std::string& folder = std::string());

// Writes both values to `folder` + "user.cfg" (empty: the user's copy) in jsoncpp's
// styled layout ("bg_color" before "skin") followed by one more line end, replacing the
// file. Texts are written as their raw GBK bytes. False when the file cannot be created
// or written.
bool SaveUserConfig(const std::string& folder = std::string());
