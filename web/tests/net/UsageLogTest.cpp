// The usage log and file uploads as the local service receives and stores them.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <regex>
#include <sqlite3.h>
#include <vector>

#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"
#include "web/DesignSystemFacade.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/UserLog.h"
#include "web/log/AdapterAddress.h"
#include "web/tests/net/NetSupport.h"
#include "web/tests/support/ServiceProcess.h"

namespace {

using namespace std::chrono_literals;

struct StoredRecord {
    int userId, regionType, operateGroup, operateType;
    std::string objects; // JSON
    bool operator==(const StoredRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRecord& r)
{
    return out << "{" << r.userId << ", " << r.regionType << ", " << r.operateGroup << ", "
               << r.operateType << ", " << r.objects << "}";
}

struct StoredPost {
    std::string loginTime, logoutTime, mac, version, data;
    std::vector<StoredRecord> records;
};

std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? Platform::FromUtf8(reinterpret_cast<const char*>(text)) : "";
}

// The posts the service stored, oldest first; texts in the program's GBK.
std::vector<StoredPost> StoredPosts(const std::filesystem::path& database)
{
    std::vector<StoredPost> posts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return posts;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT p.id, login_time, logout_time, mac, version, data, r.user_id,"
                       " r.region_type, r.operate_group, r.operate_type, r.objects"
                       " FROM usage_posts p LEFT JOIN usage_records r ON r.post_id = p.id"
                       " ORDER BY p.id, r.id",
                       -1, &statement, nullptr);
    sqlite3_int64 last = -1;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_int64(statement, 0) != last) {
            last = sqlite3_column_int64(statement, 0);
            posts.push_back({Text(statement, 1),
                             Text(statement, 2),
                             Text(statement, 3),
                             Text(statement, 4),
                             Text(statement, 5),
                             {}});
        }
        if (sqlite3_column_type(statement, 6) != SQLITE_NULL)
            posts.back().records.push_back({sqlite3_column_int(statement, 6),
                                            sqlite3_column_int(statement, 7),
                                            sqlite3_column_int(statement, 8),
                                            sqlite3_column_int(statement, 9), Text(statement, 10)});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return posts;
}

Json::Value Parsed(const std::string& text)
{
    Json::Value root;
    Json::Reader().parse(text, root);
    return root;
}

class UsageLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        ServerHost = service.Host();
        WebTest::StartTransferThreadsOnce();
    }
    void TearDown() override
    {
        ServerHost.clear();
        UserId = -1;
    }
    bool WaitForPosts(std::size_t count)
    {
        return TestSupport::WaitUntil(
            [&] { return StoredPosts(service.Database()).size() >= count; }, 30s);
    }

    WebTest::ServiceProcess service;
};

TEST_F(UsageLogTest, EachSendCarriesTheRecordsSinceTheLastWithTheSameSettings)
{
    CUserLog log;
    log.SetLoginTime();
    log.Send(); // before any record: "logs" is null
    UserId = 42;
    Json::Value piece(Json::objectValue);
    piece["id"] = 3;
    piece["type"] = "布艺沙发 & 茶几 = 2";
    log.AddRecord(5, -1, 8, piece);
    log.AddRecord(4, -1, 8, Json::Value(""));
    log.Send();
    log.Send(); // nothing new: an empty array
    log.AddRecord(2, -1, 1, Json::Value(""));
    log.SetLogoutTime();
    log.Send();

    ASSERT_TRUE(WaitForPosts(4));
    const std::vector<StoredPost> posts = StoredPosts(service.Database());
    ASSERT_EQ(posts.size(), 4u);
    const std::regex time("\\d{4}年\\d{2}月\\d{2}日\\d{2}时\\d{2}分\\d{2}秒");
    for (const StoredPost& post : posts) {
        EXPECT_TRUE(std::regex_match(post.loginTime, time)) << post.loginTime;
        EXPECT_EQ(post.loginTime, posts[0].loginTime);
        EXPECT_EQ(post.version, "3, 0, 5, 0");
        EXPECT_EQ(post.mac, QueryAdapterAddress());
        // The styled writer's form: indented, one member a line.
        EXPECT_EQ(post.data.rfind("{\n   \"logs\" : ", 0), 0u) << post.data;
    }
    EXPECT_TRUE(Parsed(posts[0].data)["logs"].isNull());
    EXPECT_EQ(posts[0].logoutTime, "");
    EXPECT_EQ(
        posts[1].records,
        (std::vector<StoredRecord>{{42, 5, -1, 8, "{\"id\": 3, \"type\": \"布艺沙发 & 茶几 = 2\"}"},
                                   {42, 4, -1, 8, "\"\""}}));
    EXPECT_TRUE(Parsed(posts[2].data)["logs"].isArray());
    EXPECT_EQ(Parsed(posts[2].data)["logs"].size(), 0u);
    EXPECT_EQ(posts[3].records, (std::vector<StoredRecord>{{42, 2, -1, 1, "\"\""}}));
    EXPECT_TRUE(std::regex_match(posts[3].logoutTime, time)) << posts[3].logoutTime;
}

TEST_F(UsageLogTest, AnUploadedFileArrivesAsTheDataFieldAndIsDeletedOnlyWhenAsked)
{
    WebTest::TempFolder folder;
    const std::string address = CUserLog().CountingAddress();
    struct Case {
        const char* name;
        bool deleteAfter;
    } cases[] = {{"kept", false}, {"deleted", true}};
    for (const Case& c : cases) {
        const std::filesystem::path file = folder.Path() / (std::string(c.name) + ".json");
        WebTest::WriteFile(file, std::string("{\"logs\": [], \"settings\": {\"version\": \"") +
                                     c.name + "\"}}");
        DesignSystemFacade::s_httpRequest.UploadFile(address, file.string(), c.deleteAfter);
    }
    // A file that is not there sends nothing.
    DesignSystemFacade::s_httpRequest.UploadFile(address, (folder.Path() / "none").string(), true);

    ASSERT_TRUE(WaitForPosts(2));
    const std::vector<StoredPost> posts = StoredPosts(service.Database());
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].version, "kept");
    EXPECT_EQ(posts[1].version, "deleted");
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return !std::filesystem::exists(folder.Path() / "deleted.json"); }));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "kept.json"));
}

} // namespace
