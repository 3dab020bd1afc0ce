#pragma once
// What the frame and its web-page panels share: showing a panel, placing it, and reading
// the id a page hands to a scripting method.
//
// Window thread only.
#include <string>
#include <vector>

class CSkinDialog;
class QWidget;

// Initialises the panel when it has not been yet (its page opens then), shows it and
// brings it to the front.
void ShowWebPanel(CSkinDialog* panel);
// Centres the window on the main window, keeping its size (on the screen while there is
// no main window shown).
void CentreOnMainWindow(QWidget* window);
// The program's own page `resource` (the loading page is 323): a file under AppDir() +
// "Data/Html/", whose pages the browser trusts.
std::string ResourcePageUrl(int resource);
// The first argument of a page's call as a decimal id; -1 (load nothing) when the page
// passed none or no number.
int ScriptIdArgument(const std::vector<std::string>& args);
