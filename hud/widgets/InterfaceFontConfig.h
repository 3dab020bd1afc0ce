#pragma once
// The interface font and the text helper of every in-view label.
//
// Render thread, except that Load runs once during start-up before any box exists; the
// font path is read by every label the boxes, buttons, inputs and menus build.
#include <string>

#include "platform/Singleton.h"

namespace osgWidget {
class Label;
}

namespace USERINTERFACE {

// The program's one font (Platform::ProgramFontFile) as folder and file name. Made and
// destroyed by the in-view interface object (a member); Instance() between.
class InterfaceFontConfig : public Platform::Singleton<InterfaceFontConfig> {
public:
    InterfaceFontConfig() = default;
    // Folder and file name of the program font; `out` receives the joined path (GBK),
    // which also becomes the interface font.
    void Load(std::string& out);

    std::string folder;
    std::string fileName;
    std::string unused; // kept empty
};

// The interface font's GBK path; empty until InterfaceFontConfig::Load ran (labels then
// keep osgText's default font).
const std::string& InterfaceFont();
// Sets the interface font without a config object (tests, and Load itself).
void SetInterfaceFont(const std::string& path);
// Gives `label` the interface font when there is one.
void ApplyInterfaceFont(osgWidget::Label* label);

// Shows the GBK `text` on `label` as wide characters.
void SetLabelText(osgWidget::Label* label, const std::string& text);
// The same for a menu item.
void SetMenuItemLabel(osgWidget::Label* item, const std::string& text);
// The GBK text a label shows (its wide characters converted back).
std::string GetLabelText(const osgWidget::Label* label);

} // namespace USERINTERFACE
