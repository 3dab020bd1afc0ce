#include "app/config/SystemIni.h"

#include "platform/Diagnostics.h"

#include <filesystem>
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

void RewriteSystemIni(const std::string& path)
{
    const auto target = Platform::ToFsPath(path);
    std::string productCode;
    bool hasSixth = false;
    {
        std::ifstream old(target, std::ios::binary);
        std::string line;
        for (int number = 1; number <= 6 && std::getline(old, line); ++number)
            if (number == 6) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                productCode = line;
                hasSixth = true;
            }
    }
    // GBK bytes as the program holds them; numbers in the C locale's form.
    std::string text = ServerHost + "\n" + DownloadHost + "\n" + std::to_string(XmlRpcPort) +
                       "\n" + UserType + "\n" + std::to_string(ShowHelp) + "\n";
    if (hasSixth)
        text += productCode + "\n";
    auto temporary = target;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out << text;
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, target, failed);
    if (failed)
        std::filesystem::remove(temporary, failed);
}
