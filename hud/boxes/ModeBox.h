#pragma once
// The in-view message boxes.
//
// Render thread.
#include <string>

namespace USERINTERFACE {

// An in-view information box with one OK button (GBK texts) that becomes the current
// modal box at once; callers hold nothing after the call. Without the in-view interface
// (CCompass::Instance() null) nothing is shown.
void AFX_MB(const std::string& text, const std::string& title);

} // namespace USERINTERFACE
