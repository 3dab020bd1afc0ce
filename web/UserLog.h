#pragma once
// The usage log: one record per user operation, collected in memory and posted as one
// JSON text to the counting endpoint of the service, then collected anew.
//
// One instance, owned by the main frame (a member), found through Instance(). Records
// are added on the window thread and the render thread, the collection is sent from the
// window thread; every operation on the collection takes the log's lock. The post
// itself runs on the upload thread of DesignSystemFacade::s_httpRequest.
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

    // Fixes the counting address: "http://" + EffectiveCountingHost() +
    // "/soft/user_log.php" (a host that names its scheme is used as given).
    CUserLog();

    // Appends {"objects", "operate_type", "operate_group", "region_type", "user_id"}
    // to "logs", "user_id" being UserId now. Region codes: 1 menu entries, 2 web side
    // panels, 3 tool-bar buttons, 4 keyboard shortcuts, 5 frame commands; group -1
    // unless the widget stores one. Texts in `objects` are GBK. Any thread.
    void AddRecord(int regionType, int operateGroup, int operateType, const Json::Value& objects);

    // Takes a description of an event (what, detail, code, outcome) and records nothing;
    // nothing of it is ever sent. Any thread.
    void AddTextRecord(std::string action, std::string detail, int code, std::string result);

    // A copy of the records collected so far: null before the first record, else an
    // array. Any thread.
    Json::Value CopyLogs() const;

    // Login and logout time := the local time now, as "%d年%02d月%02d日%02d时%02d分%02d秒".
    // The logout time is empty until set. Any thread.
    void SetLoginTime();
    void SetLogoutTime();

    // Posts the collection as the form field "data" to the counting address: the root
    // {"logs", "settings": {"login_time", "logout_time", "mac", "version"}} in the
    // styled writer's form, its texts written as JSON escapes so the post is plain
    // ASCII whatever the GBK texts held. The records sent are cut off: the next send
    // carries only those added after (an empty array; null while none was ever added).
    // Fire and forget. Window thread.
    void Send();

    const std::string& CountingAddress() const { return m_countingAddress; }

private:
    const std::string m_countingAddress;
    mutable std::mutex m_lock; // guards everything below
    Json::Value m_root;
    Json::Value m_settings;
    std::string m_loginTime;
    std::string m_logoutTime;
    Json::Value m_logs;
};
