/*
 * Exercises the usage log: records are added to a CUserLog as JSON objects and read back as one
 * array through CopyLogs. A log is the current instance for as long as it lives, and the usage
 * calls of CWebClient end up in it, or nowhere when there is none. Each record takes the global
 * UserId at the moment it is added, so tests that change the id rely on the fixture to restore it.
 * The address tests cover how the reporting addresses follow the host settings and how an adapter
 * address is written.
 */
#include "web/UserLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "web/LoginValues.h"
#include "web/WebClient.h"
#include "web/ServiceSettings.h"
#include "web/log/AdapterAddress.h"
#include "web/log/AdminLog.h"

namespace {

// Builds the record a test expects. The numbers come in a different order from AddRecord, which
// takes region, group and operation: AddRecord(4, -1, 8, ...) matches Record(..., 8, -1, 4, user).
Json::Value Record(const Json::Value& objects, int operateType, int operateGroup, int regionType,
                   int userId)
{
    Json::Value record(Json::objectValue);
    record["objects"] = objects;
    record["operate_type"] = operateType;
    record["operate_group"] = operateGroup;
    record["region_type"] = regionType;
    record["user_id"] = userId;
    return record;
}

class UserLogTest : public testing::Test {
protected:
    void TearDown() override { UserId = -1; }
};

TEST_F(UserLogTest, InstanceLivesWithItsOwner)
{
    EXPECT_EQ(CUserLog::Instance(), nullptr);
    {
        CUserLog log;
        EXPECT_EQ(CUserLog::Instance(), &log);
        EXPECT_EQ(log.m_menuDeleteFlag, 0);
        // Before the first record the log is a JSON null, not an empty array.
        EXPECT_TRUE(log.CopyLogs().isNull());
    }
    EXPECT_EQ(CUserLog::Instance(), nullptr);
}

TEST_F(UserLogTest, RecordsCarryTheUserIdOfTheirTime)
{
    EXPECT_EQ(UserId.load(), -1);
    CUserLog log;
    // An empty JSON string, not null; it stays in the record as the value of "objects".
    log.AddRecord(4, -1, 8, Json::Value(""));
    UserId = 42;
    Json::Value objects;
    objects["id"] = 3;
    objects["type"] = 0;
    log.AddRecord(5, -1, 7, objects);
    // Text records do not appear in CopyLogs, so just two records are expected below.
    log.AddTextRecord("系统启动", "", 0, "成功");

    Json::Value expected(Json::arrayValue);
    // Still -1 although the user id is 42 by now: later logins do not change records already
    // written.
    expected.append(Record(Json::Value(""), 8, -1, 4, -1));
    expected.append(Record(objects, 7, -1, 5, 42));
    EXPECT_EQ(log.CopyLogs(), expected);
    EXPECT_EQ(log.CopyLogs()[0u].getMemberNames(),
              (std::vector<std::string>{"objects", "operate_group", "operate_type", "region_type",
                                        "user_id"}));
}

// Window thread and render thread add records at the same time.
TEST_F(UserLogTest, ConcurrentRecordsAreAllKept)
{
    CUserLog log;
    std::vector<std::thread> threads;
    for (int region = 1; region <= 4; ++region) {
        // The region is captured by value because the loop goes on changing it while the threads
        // run. The log is captured by reference and outlives them, as they are joined below.
        threads.emplace_back([&log, region] {
            for (int i = 0; i < 500; ++i)
                log.AddRecord(region, -1, i, Json::Value(""));
        });
    }
    // Joining first makes sure that the copy holds the full 4 * 500 records.
    for (std::thread& t : threads)
        t.join();
    const Json::Value logs = log.CopyLogs();
    ASSERT_EQ(logs.size(), 2000u);
    // Next expected number for each region; index 0 stays unused because regions start at 1.
    // Records of different threads may interleave freely, but within one region the numbers must
    // run 0, 1, 2 and so on.
    std::vector<int> next(5, 0);
    for (const Json::Value& record : logs) {
        const int region = record["region_type"].asInt();
        // Each thread's records keep their order.
        EXPECT_EQ(record["operate_type"].asInt(), next[region]++);
    }
}

} // namespace

namespace {

TEST(UsageAddressTest, CountingAndAdministrationHostsFollowTheSettings)
{
    struct Case {
        const char* name;
        const char* serverHost;
        const char* countingHost;
        const char* adminHost;
        const char* countingAddress;
        const char* adminAddress;
    } cases[] = {
        {"both from the server host", "www.habiro.cn:8000", "", "",
         "http://www.habiro.cn:8000/soft/user_log.php", "http://www.habiro.cn:8080/count/user_log"},
        {"a server host with its scheme", "https://www.habiro.cn/", "", "",
         "https://www.habiro.cn/soft/user_log.php", "http://www.habiro.cn:8080/count/user_log"},
        {"nothing configured yet", "", "", "", "http:///soft/user_log.php",
         "http://:8080/count/user_log"},
        {"a host without a port", "www.habiro.cn", "", "", "http://www.habiro.cn/soft/user_log.php",
         "http://www.habiro.cn:8080/count/user_log"},
        {"hosts of their own", "www.habiro.cn", "count.habiro.cn", "admin.habiro.cn",
         "http://count.habiro.cn/soft/user_log.php", "http://admin.habiro.cn:8080/count/user_log"},
    };
    for (const Case& c : cases) {
        ServerHost = c.serverHost;
        CountingHost = c.countingHost;
        AdminHost = c.adminHost;
        // Created after the settings of the row are assigned, so the check holds whether an
        // address is put together on construction or on request.
        CUserLog log;
        CAdminLog admin;
        EXPECT_EQ(log.CountingAddress(), c.countingAddress) << c.name;
        EXPECT_EQ(admin.Address(), c.adminAddress) << c.name;
        EXPECT_EQ(admin.RecordText(), "") << c.name;
    }
    // These tests run without the fixture, so the settings are cleared by hand.
    ServerHost.clear();
    CountingHost.clear();
    AdminHost.clear();
}

TEST(UsageAddressTest, AdapterAddressInUpperCasePairsWithATrailingBlank)
{
    // Small bytes keep their leading zero, so 0x00 becomes "00", and the blank at the end belongs
    // to the format.
    EXPECT_EQ(FormatAdapterAddress({0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xfe}), "00-1A-2B-C3-D4-FE ");
    const std::string system = QueryAdapterAddress();
    // What the machine reports is not known in advance: an empty answer is accepted, and otherwise
    // only the form is checked.
    if (!system.empty()) {
        EXPECT_TRUE(std::regex_match(system, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2} ")))
            << system;
    }
}

} // namespace

// The scene model's usage calls go through the web-client link into the frame's log.
TEST_F(UserLogTest, TheSceneModelsUsageCallsReachTheLog)
{
    CWebClient client;
    // Must return quietly; the log created further down also has to start without this record.
    client.AddUsageRecord(1, 2, 3); // no log yet: nothing to write to
    EXPECT_EQ(client.GetMenuDeleteFlag(), 0);

    CUserLog log;
    log.m_menuDeleteFlag = 1;
    client.AddUsageRecord(4, -1, 8);
    // The last two arguments become "id" and "type" of the objects value, whereas the call without
    // them stores an empty string there.
    client.AddUsageObjectRecord(5, -1, 9, 3, "墙");

    Json::Value objects(Json::objectValue);
    objects["id"] = 3;
    objects["type"] = "墙";
    Json::Value expected(Json::arrayValue);
    expected.append(Record(Json::Value(""), 8, -1, 4, -1));
    expected.append(Record(objects, 9, -1, 5, -1));
    EXPECT_EQ(log.CopyLogs(), expected);
    // With a log alive the flag is read from it, instead of the 0 returned earlier.
    EXPECT_EQ(client.GetMenuDeleteFlag(), 1);
}
