#include "hud/boxes/ModeBox.h"

#include "hud/manager/Compass.h"

namespace USERINTERFACE {

void AFX_MB(const std::string& text, const std::string& title)
{
    // The box widget (a CModeBox of type 0) is built into the compass's window manager
    // once the widgets exist; the compass keeps the request meanwhile.
    if (CCompass* compass = CCompass::Instance())
        compass->AddShownBox(text, title);
}

} // namespace USERINTERFACE
