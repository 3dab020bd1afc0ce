// The usage log and file uploads as the local service receives and stores them.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <regex>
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
#include "web/tests/support/UsagePosts.h"

namespace {

using namespace std::chrono_literals;
using WebTest::StoredPost;
using WebTest::StoredPosts;
using WebTest::StoredRecord;

// Used for the posts without records: the parsed tree tells a null "logs" from an empty array,
// which a list of records cannot.
Json::Value Parsed(const std::string& text)
{
    Json::Value root;
    Json::Reader().parse(text, root);
    return root;
}

// The code under test finds the service through the global ServerHost, and records take the global
// UserId. The transfer threads belong to a static object and go on through all tests of the
// process, so only the two globals are set back.
class UsageLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.Start());
        // The address is known only once the service has started.
        ServerHost = service.Host();
        WebTest::StartTransferThreadsOnce();
    }
    // googletest runs this after a failed SetUp too, so no later test inherits the address of a
    // service that is gone.
    void TearDown() override
    {
        ServerHost.clear();
        UserId = -1;
    }
    // Posts leave on transfer threads, so they arrive some time after the call. Waiting for at
    // least the count lets the exact comparison in the tests catch one too many.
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
    // Set once before the first send; all four posts must carry this same time.
    log.SetLoginTime();
    log.Send(); // before any record: "logs" is null
    UserId = 42;
    // The blank, '&' and '=' have a meaning in form data, so the text arrives whole only if it is
    // escaped properly.
    Json::Value piece(Json::objectValue);
    piece["id"] = 3;
    piece["type"] = "布艺沙发 & 茶几 = 2";
    log.AddRecord(5, -1, 8, piece);
    log.AddRecord(4, -1, 8, Json::Value(""));
    log.Send();
    log.Send(); // nothing new: an empty array
    log.AddRecord(2, -1, 1, Json::Value(""));
    // Set only before the last send, so only that post is checked for a logout time; the first
    // must have an empty one.
    log.SetLogoutTime();
    log.Send();

    ASSERT_TRUE(WaitForPosts(4));
    const std::vector<StoredPost> posts = StoredPosts(service.Database());
    // An ASSERT, as the posts are indexed below.
    ASSERT_EQ(posts.size(), 4u);
    // Year, month, day, hour, minute and second, with leading zeros.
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
    // Both records in the order they were added, under the user id set after the first send. An
    // empty JSON string is stored as its two quotes.
    EXPECT_EQ(
        posts[1].records,
        (std::vector<StoredRecord>{{42, 5, -1, 8, "{\"id\": 3, \"type\": \"布艺沙发 & 茶几 = 2\"}"},
                                   {42, 4, -1, 8, "\"\""}}));
    EXPECT_TRUE(Parsed(posts[2].data)["logs"].isArray());
    EXPECT_EQ(Parsed(posts[2].data)["logs"].size(), 0u);
    // Only the record added since the third send: a send empties the list.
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
        // The version serves as a label: it comes back from the database and tells which file a
        // post was made from.
        WebTest::WriteFile(file, std::string("{\"logs\": [], \"settings\": {\"version\": \"") +
                                     c.name + "\"}}");
        // The posts are expected in the order of these calls, so the shared object has to send
        // them one after the other.
        DesignSystemFacade::s_httpRequest.UploadFile(address, file.string(), c.deleteAfter);
    }
    // A file that is not there sends nothing.
    DesignSystemFacade::s_httpRequest.UploadFile(address, (folder.Path() / "none").string(), true);

    ASSERT_TRUE(WaitForPosts(2));
    const std::vector<StoredPost> posts = StoredPosts(service.Database());
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].version, "kept");
    EXPECT_EQ(posts[1].version, "deleted");
    // The file is deleted on the transfer's side, perhaps only after the service has stored the
    // post, so this too is waited for.
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return !std::filesystem::exists(folder.Path() / "deleted.json"); }));
    // Looked at last, once the other file's deletion is through.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "kept.json"));
}

// At the program's end the form posted last is sent before the wait returns.
TEST_F(UsageLogTest, FinishingUploadsSendsWhatWasPostedBefore)
{
    // A request object of its own, so that finishing its uploads leaves the shared one to the
    // other tests.
    CHttpRequest request;
    ASSERT_TRUE(request.StartThreads(WebTest::TestLimits()));
    request.PostForm("data", "{\"logs\": [], \"settings\": {\"version\": \"at exit\"}}",
                     CUserLog().CountingAddress());
    // The database is read straight afterwards, without WaitForPosts: the post has to be stored by
    // the time this returns.
    EXPECT_TRUE(request.FinishUploads(30000));
    const std::vector<StoredPost> posts = StoredPosts(service.Database());
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].version, "at exit");
}

} // namespace
