#include "web/UserLog.h"

#include "web/LoginValues.h"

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
