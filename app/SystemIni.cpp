#include "app/SystemIni.h"

#include "platform/Diagnostics.h"

#include <fstream>
#include <climits>

#include "platform/CLocale.h"
#include "platform/Text.h"
#include "web/ServiceSettings.h"

int ShowHelp = 1;

namespace {

bool ReadInt(std::istream& in, int& value)
{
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
