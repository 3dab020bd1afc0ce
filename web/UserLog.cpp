/*
 * Collects usage records in memory and posts them as one JSON text. AddRecord and the two time
 * setters fill members under m_lock; Send gathers these into one root, turns the whole tree into
 * UTF-8, writes it out, empties the records within the same locked stretch and then hands the text
 * to the shared request object. The login and logout times are not emptied, so later sends carry
 * them again until they are set anew.
 */
#include "web/UserLog.h"

#include <ctime>
#include <json/writer.h>

#include "platform/Text.h"
#include "web/DesignSystemFacade.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/log/AdapterAddress.h"

namespace {

std::string CountingAddressOf(const std::string& host)
{
    const bool hasScheme = host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0;
    std::string address = hasScheme ? host : "http://" + host;
    // A '/' the host ends with is not doubled; the scheme's own stay.
    const std::size_t hostStart = address.find("://") + 3;
    // The bound at hostStart keeps the scheme's slashes even when the host is empty; a host
    // "shop//" loses both of its own.
    while (address.size() > hostStart && address.back() == '/')
        address.pop_back();
    return address + "/soft/user_log.php";
}

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%d年%02d月%02d日%02d时%02d分%02d秒", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The writer reads texts as UTF-8 and escapes every character beyond ASCII as \uXXXX:
// our GBK texts become UTF-8 first, and the text sent is ASCII, so GBK too.
Json::Value WithUtf8Texts(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue: return Json::Value(Platform::ToUtf8(value.asString()));
    case Json::arrayValue: {
        Json::Value copy(Json::arrayValue);
        for (const Json::Value& item : value)
            copy.append(WithUtf8Texts(item));
        return copy;
    }
    case Json::objectValue: {
        Json::Value copy(Json::objectValue);
        // Member names are converted as well as values, and the recursion reaches nested arrays
        // and objects; numbers, booleans and null pass through the default case.
        for (const std::string& name : value.getMemberNames())
            copy[Platform::ToUtf8(name)] = WithUtf8Texts(value[name]);
        return copy;
    }
    default: return value;
    }
}

} // namespace

// The address is worked out once here, so CountingHost and ServerHost must hold their final values
// before construction.
CUserLog::CUserLog() : m_countingAddress(CountingAddressOf(EffectiveCountingHost()))
{
}

void CUserLog::AddRecord(int regionType, int operateGroup, int operateType,
                         const Json::Value& objects)
{
    Json::Value record(Json::objectValue);
    record["objects"] = objects;
    record["operate_type"] = operateType;
    record["operate_group"] = operateGroup;
    record["region_type"] = regionType;
    record["user_id"] = UserId.load();
    std::lock_guard<std::mutex> lock(m_lock);
    m_logs.append(std::move(record));
}

void CUserLog::AddTextRecord(std::string, std::string, int, std::string)
{
}

Json::Value CUserLog::CopyLogs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_logs;
}

void CUserLog::SetLoginTime()
{
    std::string now = LocalTimeText();
    std::lock_guard<std::mutex> lock(m_lock);
    m_loginTime = std::move(now);
}

void CUserLog::SetLogoutTime()
{
    std::string now = LocalTimeText();
    std::lock_guard<std::mutex> lock(m_lock);
    m_logoutTime = std::move(now);
}

void CUserLog::Send()
{
    // Asked of the system before the lock: the records may go on meanwhile.
    const std::string mac = QueryAdapterAddress();
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_root["logs"] = m_logs;
        m_settings["logout_time"] = m_logoutTime;
        m_settings["login_time"] = m_loginTime;
        m_settings["mac"] = mac;
        m_settings["version"] = "3, 0, 5, 0";
        m_root["settings"] = m_settings;
        text = Json::StyledWriter().write(WithUtf8Texts(m_root));
        m_root.clear();
        // Cleared under the same lock that copied them, so a record added by another thread lands
        // either in this text or in a later one, never in both.
        m_logs.clear();
    }
    DesignSystemFacade::s_httpRequest.PostForm("data", text, m_countingAddress);
}
