#include "web/HttpRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiveUrlTest, PlainHostsGetHttpAndSchemesStayAsGiven)
{
    struct Case {
        const char* name;
        const char* host;
        const char* url;
    } cases[] = {
        {"host", "models.habiro.cn", "http://models.habiro.cn/modelfiles/1/5.7z"},
        {"host and port", "127.0.0.1:8080", "http://127.0.0.1:8080/modelfiles/1/5.7z"},
        {"http given", "http://127.0.0.1:8080", "http://127.0.0.1:8080/modelfiles/1/5.7z"},
        {"https given", "https://cdn.habiro.cn/", "https://cdn.habiro.cn/modelfiles/1/5.7z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveUrl(c.host, "modelfiles/1/5.7z"), c.url) << c.name;
}

} // namespace
