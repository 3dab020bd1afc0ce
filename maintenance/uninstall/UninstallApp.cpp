#include "maintenance/uninstall/UninstallApp.h"

#include <fstream>

#include "maintenance/common/PackageTool.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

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
                             "卸载", Platform::MB_OK | Platform::MB_ICONERROR);
        return false;
    }
    Maintenance::StartCommand(Maintenance::RemoveCommand(line));
    return false;
}
