#include "app/config/JsonFile.h"

#include <exception>
#include <fstream>
#include <json/reader.h>

#include "platform/Text.h"

bool CJsonFile::Load(const std::string& path)
{
    // Opening for writing too is deliberate: a file the program may not rewrite is
    // treated as absent, as the settings files always were.
    std::fstream file(Platform::ToFsPath(path), std::ios::in | std::ios::out | std::ios::binary);
    m_parseError.clear();
    if (!file.is_open())
        return false;
    Json::Value parsed;
    bool ok = false;
    std::string why;
    try {
        Json::Reader reader;
        ok = reader.parse(file, parsed, true);
        if (!ok)
            why = reader.getFormattedErrorMessages();
    } catch (const std::exception& error) {
        // jsoncpp throws when nesting exceeds its stack limit.
        ok = false;
        why = std::string("嵌套过深或无法读取（") + error.what() + "）";
    }
    if (ok) {
        Json::Value::operator=(std::move(parsed));
    } else {
        // The reader's message quotes the file: one line, cut where it is shown.
        for (char& c : why)
            if (c == '\n' || c == '\r')
                c = ' ';
    }
    m_parseError = ok ? std::string() : why;
    return ok;
}

Json::Value CJsonFile::Get(const std::string& key) const
{
    // find() on an array or a scalar would throw; such a file simply has no members.
    if (isObject()) {
        if (const Json::Value* member = find(key.data(), key.data() + key.size()))
            return *member;
    }
    return Json::Value("");
}

void CJsonFile::Assign(const Json::Value& value)
{
    Json::Value::operator=(value);
}
