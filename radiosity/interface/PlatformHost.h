#pragma once
// The program's services for the library (Host.h): console texts go to the diagnostic
// sink (GBK in, UTF-8 out), boxes, the settings dialog and the common dialogs through
// the modal-UI entry point, where tests answer them; the threads' queues are the
// platform layer's, so the entry's thread serves what the window thread sends it while
// the dialog is open. Header only: whoever links the platform layer (the radiosity
// bridge, tests) installs it before calling into the library.
#include <cstdint>

#include "platform/CommonDialogs.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/ShellExecute.h"
#include "radiosity/interface/Host.h"

namespace Lumasolv {

inline void InstallPlatformHost()
{
    HostServices services;
    services.print = [](std::string_view text) { Platform::Diag(text); };
    services.messageBox = [](std::string_view text, std::string_view caption) {
        return Platform::MessageBox(nullptr, text, caption, Platform::MB_OK);
    };
    // Unanswered (no window layer to show it in), the dialog is cancelled.
    services.runDialog = [](std::string_view kind, std::string_view title,
                            const std::function<int()>& show, std::string* scriptText) {
        Platform::ModalRequest request{std::string(kind), std::string(title), {}, 0};
        const Platform::ModalAnswer answer = Platform::RunModal(
            request,
            [&show] {
                return Platform::ModalAnswer{show ? show() : Platform::IDCANCEL, {}};
            },
            Platform::ModalAnswer{Platform::IDCANCEL, {}});
        if (scriptText)
            *scriptText = answer.text;
        return answer.code;
    };
    services.currentThread = [] { return static_cast<unsigned long>(Platform::GetCurrentThreadId()); };
    services.postWork = [](unsigned long thread, std::function<void()> work) {
        return Platform::PostWork(static_cast<std::uint32_t>(thread), std::move(work));
    };
    services.servePending = [] { Platform::ServePending(); };
    services.saveFileDialog = [](std::string_view ext, std::string_view name, int flags,
                                 std::string_view filter, std::string& path) {
        Platform::FileDialogRequest request;
        request.open = false;
        request.defaultExt = std::string(ext);
        request.fileName = std::string(name);
        request.flags = flags;
        request.filter = std::string(filter);
        const Platform::FileDialogAnswer answer = Platform::RunFileDialog(request);
        if (answer.result == 1)
            path = answer.path;
        return answer.result;
    };
    services.colorDialog = [](unsigned& rgb) {
        int colour = static_cast<int>(rgb & 0xFFFFFF);
        // Full mode: the custom-colour part open (Windows' CC_FULLOPEN).
        const int result = Platform::RunColorDialog(nullptr, 0x2, colour);
        if (result == 1)
            rgb = static_cast<unsigned>(colour);
        return result;
    };
    services.openUrl = [](std::string_view url) { Platform::OpenUrlInBrowser(std::string(url)); };
    SetHostServices(services);
}

} // namespace Lumasolv
