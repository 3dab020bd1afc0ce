#pragma once
// The usage log: one record per user operation, collected in memory for the counting
// endpoint of the service.
//
// One instance, owned by the main frame (a member), found through Instance(). Records
// are added on the window thread and the render thread; every operation on the
// collection takes the log's lock.
#include <json/value.h>
#include <mutex>
#include <string>

#include "platform/Singleton.h"

class CUserLog : public Platform::Singleton<CUserLog> {
public:
    // Set to 1 by the frame's menu delete command; while it is 1 the selection tool's
    // Delete key adds no delete record of its own. 0 at construction. Read and written
    // on the render thread only.
    int m_menuDeleteFlag = 0;

    CUserLog() = default;

    // Appends {"objects", "operate_type", "operate_group", "region_type", "user_id"}
    // to "logs", "user_id" being UserId now. Region codes: 1 menu entries, 2 web side
    // panels, 3 tool-bar buttons, 4 keyboard shortcuts, 5 frame commands; group -1
    // unless the widget stores one. Any thread.
    void AddRecord(int regionType, int operateGroup, int operateType, const Json::Value& objects);

    // Takes a description of an event (what, detail, code, outcome) and records nothing;
    // nothing of it is ever sent. Any thread.
    void AddTextRecord(std::string action, std::string detail, int code, std::string result);

    // A copy of the records collected so far: null before the first record, else an
    // array. Any thread.
    Json::Value CopyLogs() const;

private:
    mutable std::mutex m_lock; // guards m_logs
    Json::Value m_logs;
};
