/*
 * Compares the page addresses built by the Get...Url functions with complete expected strings. The
 * functions read the host and the login values from globals, so the fixture sets these before each
 * test and puts them back afterwards for the other tests of the program. Most pages have a fixed
 * path with at most one value appended; the store room chooses between two paths by the user id.
 * Host and words go into the address unchanged.
 */
#include "web/PageAddresses.h"

#include <gtest/gtest.h>

#include <string>

#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

namespace {

class PageAddressesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ServerHost = "www.habiro.cn:8080";
        UserType = "guest";
        // The value for nobody logged in. The store room row of the page table depends on it and
        // therefore expects tips.action.
        UserId = -1;
    }
    void TearDown() override
    {
        ServerHost.clear();
        UserType.clear();
        UserId = -1;
    }
};

TEST_F(PageAddressesTest, EveryPageUnderPubOnTheConfiguredHost)
{
    struct Case {
        const char* name;
        // Filled by calling the function while the table is being built, so the address reflects
        // the globals as SetUp left them.
        std::string url;
        const char* expected;
    };
    const Case cases[] = {
        {"ModelInfo", GetModelInfoUrl(10245),
         "http://www.habiro.cn:8080/pub/product/303/info.htm?modelId=10245"},
        {"Anonym", GetAnonymUrl(), "http://www.habiro.cn:8080/pub/user/anonym.action?type=guest"},
        {"HelpByType", GetHelpUrlByType("start"),
         "http://www.habiro.cn:8080/pub/help/index.htm?type=start"},
        {"LoadPage", GetLoadPageUrl(), "http://www.habiro.cn:8080/pub/load/305/index.htm"},
        {"ProductPage", GetProductPageUrl(), "http://www.habiro.cn:8080/pub/product/303/index.htm"},
        {"DrawHouse", GetDrawHouseUrl(), "http://www.habiro.cn:8080/pub/load/drawhouse.htm"},
        {"Login", GetLoginUrl(), "http://www.habiro.cn:8080/pub/user/login.action"},
        {"Register", GetRegisterUrl(), "http://www.habiro.cn:8080/pub/user/register.action"},
        {"SaveDesign", GetSaveDesignUrl(77),
         "http://www.habiro.cn:8080/pub/design/save.action?design_house_id=77"},
        {"SaveDesignNegative", GetSaveDesignUrl(-77),
         "http://www.habiro.cn:8080/pub/design/save.action?design_house_id=-77"},
        {"Cost", GetCostUrl(), "http://www.habiro.cn:8080/pub/design/303/cost.action"},
        {"HouseIndex", GetHouseIndexUrl(), "http://www.habiro.cn:8080/pub/house/index.action"},
        {"ModelRoom", GetModelRoomUrl(), "http://www.habiro.cn:8080/pub/modelroom/index.htm"},
        {"StoreRoomNotLoggedIn", GetStoreRoomUrl(),
         "http://www.habiro.cn:8080/pub/design/303/tips.action"},
        {"Help", GetHelpUrl(), "http://www.habiro.cn:8080/pub/help/index.htm"},
        {"DrawHelp", GetDrawHelpUrl(), "http://www.habiro.cn:8080/pub/help/drawhelp.htm"},
        {"LoadHelp", GetLoadHelpUrl(), "http://www.habiro.cn:8080/pub/help/loadhelp.htm"},
        {"NewPlay", GetNewPlayUrl(), "http://www.habiro.cn:8080/pub/help/newplay.htm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.url, c.expected) << c.name;
}

TEST_F(PageAddressesTest, StoreRoomNeedsAPositiveUserId)
{
    struct Case {
        const char* name;
        int userId;
        const char* path;
    };
    // The line runs between 0 and 1: zero and any negative id lead to the tips page, not just -1,
    // and ids from 1 up to the largest int lead to the user's own page.
    const Case cases[] = {
        {"NotLoggedIn", -1, "/pub/design/303/tips.action"},
        {"Zero", 0, "/pub/design/303/tips.action"},
        {"AnonymousNegative", -4711, "/pub/design/303/tips.action"},
        {"One", 1, "/pub/design/303/my.action"},
        {"Large", 2147483647, "/pub/design/303/my.action"},
    };
    for (const Case& c : cases) {
        // Assigning the global is enough, because the address is built anew from the current id at
        // each call.
        UserId = c.userId;
        EXPECT_EQ(GetStoreRoomUrl(), std::string("http://www.habiro.cn:8080") + c.path) << c.name;
    }
}

// Words and the host are written as they stand: nothing is escaped, nothing cut.
TEST_F(PageAddressesTest, TextsWrittenUnchangedAtAnyLength)
{
    // Long enough that building the address in a buffer of ordinary fixed size would cut it or
    // overrun it.
    ServerHost = std::string(5000, 'h') + ".cn";
    // The percent signs would be taken as conversions if the text were ever used as a printf
    // format, and the ampersand would change under escaping. Both have to come through as they
    // are.
    UserType = "家装&x=%d";
    EXPECT_EQ(GetAnonymUrl(), "http://" + ServerHost + "/pub/user/anonym.action?type=家装&x=%d");
    EXPECT_EQ(GetHelpUrlByType("%s%n"), "http://" + ServerHost + "/pub/help/index.htm?type=%s%n");
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so a
    // plain minus before it would give a wider type.
    EXPECT_EQ(GetModelInfoUrl(-2147483647 - 1),
              "http://" + ServerHost + "/pub/product/303/info.htm?modelId=-2147483648");
}

} // namespace
