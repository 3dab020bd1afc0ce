#pragma once
// The program's services for the library (Host.h): console texts go to the diagnostic
// sink (GBK in, UTF-8 out), boxes and the settings dialog through the modal-UI entry
// point, where tests answer them. Header only: whoever links the platform layer (the
// radiosity bridge, tests) installs it before calling into the library.
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "radiosity/interface/Host.h"

namespace Lumasolv {

inline void InstallPlatformHost()
{
    HostServices services;
    services.print = [](std::string_view text) { Platform::Diag(text); };
    services.messageBox = [](std::string_view text, std::string_view caption) {
        return Platform::MessageBox(nullptr, text, caption, Platform::MB_OK);
    };
    // The settings dialog is not built yet: unanswered, it is cancelled.
    services.runDialog = [](std::string_view kind, std::string_view title) {
        Platform::ModalRequest request{std::string(kind), std::string(title), {}, 0};
        return Platform::RunModal(
                   request,
                   [] {
                       return Platform::ModalAnswer{Platform::IDCANCEL, {}};
                   },
                   Platform::ModalAnswer{Platform::IDCANCEL, {}})
            .code;
    };
    SetHostServices(services);
}

} // namespace Lumasolv
