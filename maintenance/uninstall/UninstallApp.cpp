#include "maintenance/uninstall/UninstallApp.h"

#include <fstream>

#include "maintenance/common/PackageTool.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

namespace {

constexpr const char* kUninstallTitle = "卸载";

} // namespace

CUninstallApp::CUninstallApp(std::string programFolder) : m_programFolder(std::move(programFolder))
{
}

bool CUninstallApp::InitInstance()
{
    std::ifstream file(Platform::ToFsPath(m_programFolder + "system.ini"), std::ios::binary);
    if (!file)
        return false;
    // Only a sixth line that was really read names the product: a shorter file would
    // otherwise hand the removal whatever line came last.
    std::string line;
    int read = 0;
    while (read < 6 && std::getline(file, line))
        ++read;
    file.close();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (read < 6 || !Maintenance::IsPackageName(line)) {
        Platform::MessageBox(nullptr, "system.ini 中没有可用的产品代码（第六行），无法卸载。",
                             kUninstallTitle, Platform::MB_OK | Platform::MB_ICONERROR);
        return false;
    }
    if (Platform::MessageBox(nullptr, "确定要卸载本软件吗？", kUninstallTitle,
                             Platform::MB_YESNO | Platform::MB_ICONQUESTION) != Platform::IDYES)
        return false;
    // pkexec serves only a caller that waits for it; the outcome is told here, since
    // neither pkexec nor apt-get shows a window of its own.
    const std::vector<std::string> command = Maintenance::RemoveCommand(line);
    const Maintenance::CommandResult result = Maintenance::RunCommand(command);
    if (!result.started)
        Platform::MessageBox(nullptr,
                             "无法开始卸载：" + Maintenance::FailureDetail(command, result),
                             kUninstallTitle, Platform::MB_OK | Platform::MB_ICONERROR);
    else if (!result.Succeeded())
        Platform::MessageBox(nullptr,
                             "卸载没有完成：" + Maintenance::FailureDetail(command, result),
                             kUninstallTitle, Platform::MB_OK | Platform::MB_ICONERROR);
    else
        Platform::MessageBox(nullptr, "本软件已卸载。", kUninstallTitle,
                             Platform::MB_OK | Platform::MB_ICONINFORMATION);
    return false;
}
