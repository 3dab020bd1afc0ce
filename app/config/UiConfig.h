#pragma once
// The texts of the main window and the in-view menu description, read from ui.cfg
// beside the program. The program never writes ui.cfg.
//
// Each reader (the main frame's constructor on the window thread, the menu builder on
// the render thread) makes an object of its own that lives only while it reads.
#include <json/value.h>
#include <string>

#include "platform/AppDir.h"

// The window title and about text used when ui.cfg gives none.
inline constexpr const char* kProductTitle = "Habiro 家装设计";

class CUiConfig {
public:
    // The in-view menu description, the file's "menu" member.
    Json::Value menu;
    // The window texts, the file's "info" member.
    Json::Value info;

    // Reads `folder` + "ui.cfg" (folder in GBK with its trailing '/'). False when the
    // file is missing, read-only or not JSON, or when "info" or "menu" is missing or the
    // empty string; the members read before the failing step keep their new values.
    bool Load(const std::string& folder = Platform::AppDir());
};

struct WindowTexts {
    std::string title;
    std::string about;
};

// The main window's title and about text: "title" and "about" of "info", each
// kProductTitle when missing or without a text form, both kProductTitle when
// CUiConfig::Load fails (a refused file says why in the diagnostics).
WindowTexts ReadWindowTexts(const std::string& folder = Platform::AppDir());
