/*
 * Decides from the environment, and if needed by one trial X connection, whether a Qt application
 * can start.
 */
#include "maintenance/common/Display.h"

#include <cstdlib>
#include <xcb/xcb.h>

namespace Maintenance {

bool WindowsCanBeShown()
{
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset.
        return value && *value;
    };
    if (named("QT_QPA_PLATFORM") || named("WAYLAND_DISPLAY"))
        return true;
    if (!named("DISPLAY"))
        return false;
    // The same connection Qt's xcb platform makes (address and authority).
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns an object, so its error state has to be asked.
    const bool connected = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return connected;
}

} // namespace Maintenance
