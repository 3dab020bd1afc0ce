/*
 * Keeps one font path for the labels and converts their text between GBK and the wide characters
 * osgWidget shows. Load fills the path, and labels styled before that keep the default font.
 */
#include "hud/widgets/InterfaceFontConfig.h"

#include <osgText/String>
#include <osgWidget/Label>

#include "platform/Fonts.h"
#include "platform/Text.h"
#include "tools/framework/GbkToWString.h"

namespace USERINTERFACE {

namespace {

std::string g_interfaceFont;

} // namespace

void InterfaceFontConfig::Load(std::string& out)
{
    const std::string& file = Platform::ProgramFontFile();
    // The slash stays with the folder, so joining restores the path: "fonts/a.ttf" splits into
    // "fonts/" and "a.ttf". Without a slash the folder is empty.
    const std::size_t slash = file.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    fileName = slash == std::string::npos ? file : file.substr(slash + 1);
    out = folder + fileName;
    SetInterfaceFont(out);
}

const std::string& InterfaceFont()
{
    return g_interfaceFont;
}

void SetInterfaceFont(const std::string& path)
{
    g_interfaceFont = path;
}

void ApplyInterfaceFont(osgWidget::Label* label)
{
    if (label && !g_interfaceFont.empty())
        label->setFont(Platform::ToFsPath(g_interfaceFont));
}

void SetLabelText(osgWidget::Label* label, const std::string& text)
{
    if (!label)
        return;
    const std::wstring wide = DWELLIX::GbkToWString(text);
    // Filled one character at a time, so osgText takes the codes as they are and has no encoding
    // to work out.
    osgText::String shown;
    for (wchar_t c : wide)
        shown.push_back(static_cast<unsigned int>(c));
    label->setLabel(shown);
}

void SetMenuItemLabel(osgWidget::Label* item, const std::string& text)
{
    SetLabelText(item, text);
}

std::string GetLabelText(const osgWidget::Label* label)
{
    if (!label)
        return std::string();
    return Platform::FromUtf8(label->getLabel());
}

} // namespace USERINTERFACE
