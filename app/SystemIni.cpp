#include "app/SystemIni.h"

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
    if (!ReadInt(file, XmlRpcPort))
        return false;
    if (!(file >> text))
        return false;
    UserType = text;
    return ReadInt(file, ShowHelp);
}
