/*
 * Fills the server settings and the help flag at start-up and writes the flag back later. Reading
 * goes in layers over the same globals: the program folder's file, the user's copy, then the
 * environment variable, each replacing only what it supplies. Reading works on tokens, but
 * rewriting works on whole lines, so text the program does not interpret survives a save.
 */
#include "app/config/SystemIni.h"

#include "platform/Diagnostics.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/ModalUi.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"
#include "platform/Text.h"
#include "web/ServiceSettings.h"

int ShowHelp = 1;

namespace {

bool ReadInt(std::istream& in, int& value)
{
    // Taking the whole token first makes ParseInt judge all of it, where reading a number straight
    // from the stream would accept the leading digits of "80x".
    std::string token;
    long number = 0;
    if (!(in >> token) || !Platform::ParseInt(token, number) || number < INT_MIN ||
        number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

bool ReadSystemIni(const std::string& path)
{
    std::ifstream file(Platform::ToFsPath(path), std::ios::binary);
    if (!file)
        return false;
    // Tokens, not lines: any blanks or empty lines between the values do not matter.
    // The stream is imbued with the classic locale, so numbers never depend on the user's.
    file.imbue(std::locale::classic());
    std::string text;
    if (!(file >> text))
        return false;
    // Each value is stored as soon as it is read, so a later failure does not undo it: a file
    // holding two hosts and nothing more still replaces both.
    ServerHost = text;
    if (!(file >> text))
        return false;
    DownloadHost = text;
    int port = 0;
    if (!ReadInt(file, port))
        return false;
    if (port < 1 || port > 65535) {
        // Stops the reading like any unreadable token: the port and what follows keep
        // their defaults.
        Platform::Diag("ReadSystemIni() system.ini 中的端口无效：" + std::to_string(port));
        return false;
    }
    XmlRpcPort = port;
    if (!(file >> text))
        return false;
    UserType = text;
    return ReadInt(file, ShowHelp);
}

void ReadSystemSettings()
{
    ReadSystemSettings(Platform::AppDir(), Platform::UserConfigDir());
}

void ReadSystemSettings(const std::string& programFolder, const std::string& userFolder)
{
    // The result is ignored because a short or missing file is acceptable here; the values it
    // lacks stay as they were for the next layer.
    ReadSystemIni(programFolder + "system.ini");
    const std::string own = userFolder + "system.ini";
    // With an error code, exists() answers false instead of throwing when the path cannot be
    // examined, and the user's copy is then passed over.
    std::error_code error;
    if (std::filesystem::exists(Platform::ToFsPath(own), error))
        ReadSystemIni(own);
    const char* service = std::getenv("HABIRO_SERVICE");
    if (!service || !*service)
        return;
    const std::string text = service;
    long port = 0;
    // The last colon separates the port: "host:8080" has it at index 4, so the port is parsed from
    // index 5. The globals are touched only after the whole check has passed.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || !Platform::ParseInt(text.substr(colon + 1), port) ||
        port < 1 || port > 65535) {
        Platform::Diag("ReadSystemSettings() HABIRO_SERVICE 不是 主机:端口：" + Platform::FromUtf8(text));
        return;
    }
    ServerHost = DownloadHost = Platform::FromUtf8(text);
    XmlRpcPort = static_cast<int>(port);
}

bool RewriteSystemIni(const std::string& path, const std::string& defaults)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(Platform::ToFsPath(path), error);
    std::vector<std::string> lines;
    {
        // The inner block closes this stream before the write below, which may replace the same
        // file.
        std::ifstream old(Platform::ToFsPath(exists || defaults.empty() ? path : defaults),
                          std::ios::binary);
        for (std::string line; std::getline(old, line);) {
            // Lines are joined with a bare "\n" below, so a file with CR LF ends comes out with LF
            // ends.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    // GBK bytes as the program holds them; numbers in the C locale's form.
    const std::string inMemory[] = {ServerHost, DownloadHost, std::to_string(XmlRpcPort), UserType};
    // A file of two lines gets the port and the user type here, from indexes 2 and 3; the hosts it
    // already has are not replaced.
    for (std::size_t i = lines.size(); i < 4; ++i)
        lines.push_back(inMemory[i]);
    // Makes room for index 4, the flag's line, when the file had four lines or fewer.
    if (lines.size() < 5)
        lines.push_back(std::string());
    lines[4] = std::to_string(ShowHelp);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return Platform::WriteFileSafely(path, text);
}

bool SaveShowHelpSetting()
{
    if (RewriteSystemIni(Platform::UserConfigDir() + "system.ini", Platform::AppDir() + "system.ini"))
        return true;
    Platform::MessageBox(nullptr, "无法保存设置：启动时是否显示帮助。", "Habiro",
                         Platform::MB_OK | Platform::MB_ICONERROR);
    return false;
}
