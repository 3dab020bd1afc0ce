// The program's own HTTP downloader against loopback servers and proxies of the tests'
// own (download_servers.py): what it sends, what it makes of the answers, and how it
// resumes, authenticates, goes through proxies, follows redirects, retries, times out
// and stops.
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/Window.h"
#include "platform/tests/support/ScriptServer.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/links/InViewLink.h"
#include "web/download/HttpDownload.h"
#include "web/tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using WebTest::ReadFile;
using WebTest::WriteFile;

// Every server in these tests comes from this one script: the first argument picks the role
// ("origin", "httpproxy", "socks" or "deaf"). HABIRO_SOURCE_DIR has to be a quoted string literal,
// as it is joined to the path by standing next to it.
const std::string kScript = HABIRO_SOURCE_DIR "/web/tests/support/download_servers.py";

// googletest builds a new fixture for each test, so each starts with its own folder, origin server
// and log. Members are destroyed in reverse order, which puts the origin server's end before that
// of the folder it serves from and logs into.
class HttpDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The size is repeated as a literal 30000 in the HEAD and resume tests, so they have to
        // change together.
        m_content = WebTest::Noise(30000, 7);
        WriteFile(m_folder.Path() / "site" / "a.bin", m_content);
        // A failed ASSERT here skips the test body, so no test runs without its origin.
        ASSERT_TRUE(
            m_origin.Start(kScript, {"origin", "--folder", (m_folder.Path() / "site").string(),
                                     "--log", LogPath()}));
    }

    // Origin and proxies all log into this one file; the "kind" of a record tells them apart.
    std::string LogPath() const { return (m_folder.Path() / "requests.log").string(); }
    // Each download of a test goes to this same path. A file left from an earlier one counts as a
    // partial file to resume, so loops delete or rewrite it first, or ask for no resuming.
    std::string Local() const { return (m_folder.Path() / "local.bin").string(); }
    // The path brings its own leading slash, as nothing is put between host and path.
    std::string Url(const std::string& path) const { return "http://" + m_origin.Host() + path; }

    // The servers' records of the requests they got, oldest first, of one kind.
    std::vector<Json::Value> Records(const std::string& kind) const
    {
        // The log holds one JSON object a line and is read afresh on every call, so a caller sees
        // what was logged up to that moment. A line that does not parse is skipped.
        std::vector<Json::Value> records;
        std::istringstream lines(ReadFile(LogPath()));
        std::string line;
        while (std::getline(lines, line)) {
            Json::Value record;
            std::istringstream in(line);
            // The order matters: the kind is looked at only once the line has parsed. A record
            // without a kind reads as an empty string and so matches no named kind.
            if (Json::parseFromStream(Json::CharReaderBuilder(), in, &record, nullptr) &&
                record["kind"].asString() == kind)
                records.push_back(record);
        }
        return records;
    }
    // Looks at the origin's own records only, also when a proxy logged later. With no record it
    // gives a null value, whose members read as empty strings, so a comparison fails instead of
    // the test crashing.
    Json::Value LastRequest() const
    {
        const auto records = Records("origin");
        return records.empty() ? Json::Value() : records.back();
    }

    // The options begin with the role word, and the shared log is added behind them. The outcome
    // is returned because ASSERT_TRUE works only in functions returning void, such as the test
    // bodies.
    bool StartProxy(TestSupport::ScriptServer& proxy, const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--log", LogPath()});
        return proxy.Start(kScript, arguments);
    }

    WebTest::TempFolder m_folder;
    TestSupport::ScriptServer m_origin;
    std::string m_content;
};

TEST_F(HttpDownloadTest, GetFetchesTheFileAndHeadReadsSizeAndDate)
{
    CHttpDownload download;
    // Resuming is allowed here, but there is no local file yet, which is why no Range header may
    // show up below.
    ASSERT_EQ(download.Download(Url("/files/a.bin"), Local()), CHttpDownload::kSuccess);
    EXPECT_EQ(ReadFile(Local()), m_content);
    const Json::Value request = LastRequest();
    EXPECT_EQ(request["line"].asString(), "GET /files/a.bin HTTP/1.1");
    // A reference into the request above, which must outlive it. Being const, a lookup of a
    // missing header adds no member.
    const Json::Value& headers = request["headers"];
    EXPECT_EQ(headers["host"].asString(), m_origin.Host());
    EXPECT_EQ(headers["accept"].asString(), "*/*");
    EXPECT_EQ(headers["pragma"].asString(), "no-cache");
    EXPECT_EQ(headers["cache-control"].asString(), "no-cache");
    EXPECT_EQ(headers["user-agent"].asString(), "HttpDownload/2.0");
    EXPECT_EQ(headers["connection"].asString(), "close");
    EXPECT_FALSE(headers.isMember("range"));
    EXPECT_FALSE(headers.isMember("referer"));

    std::int64_t size = 0;
    HttpText::HttpDate date;
    ASSERT_TRUE(download.GetInfo(Url("/files/a.bin"), &size, &date));
    EXPECT_EQ(LastRequest()["method"].asString(), "HEAD");
    EXPECT_EQ(size, 30000);
    // "Sun, 06 Jun 2010 08:49:37 GMT"
    EXPECT_EQ(date, (HttpText::HttpDate{2010, 6, 6, 8, 49, 37}));
    // A missing file makes GetInfo return false; what it leaves in size and date is not looked at.
    EXPECT_FALSE(download.GetInfo(Url("/files/missing.bin"), &size, &date));
}

TEST_F(HttpDownloadTest, APartialFileIsResumedOnlyWhenTheServerAnswersWithARange)
{
    // sendsRange is what the client asks for, resumed what comes of it: a server may ignore the
    // range.
    struct Case {
        const char* name;
        const char* path;
        std::string existing;
        bool noResume;
        bool sendsRange;
        bool resumed;
        std::int64_t total;
    };
    // The old bytes are a true beginning of the file only where the download continues it; the 'x'
    // fillings would show up in the content check if any were kept. In the last row the range
    // begins at 30000, one past the last byte, so there is nothing to continue, and the download
    // must still succeed with the file whole.
    const Case cases[] = {
        {"206 continues the file", "/files/a.bin", m_content.substr(0, 1000), false, true, true,
         30000},
        {"200 starts it again", "/norange/a.bin", std::string(1000, 'x'), false, true, false,
         30000},
        {"a longer old file is cut", "/norange/a.bin", std::string(40000, 'x'), false, true, false,
         30000},
        {"no resuming asked", "/files/a.bin", std::string(1000, 'x'), true, false, false, 30000},
        {"already whole", "/files/a.bin", m_content, false, true, false, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Local(), c.existing);
        // A new downloader for each case, so that Resumed and TotalSize cannot stem from the case
        // before.
        CHttpDownload download;
        ASSERT_EQ(download.Download(Url(c.path), Local(), c.noResume), CHttpDownload::kSuccess);
        // For the 40000-byte file this also proves the cut: without it 10000 old bytes would
        // remain behind the new ones.
        EXPECT_EQ(ReadFile(Local()), m_content);
        // 1000 bytes on disk ask for "bytes=1000-", the first byte not yet there. A header that
        // was not sent reads as "" through the default.
        EXPECT_EQ(LastRequest()["headers"].get("range", "").asString(),
                  c.sendsRange ? "bytes=" + std::to_string(c.existing.size()) + "-" : "");
        EXPECT_EQ(download.Resumed(), c.resumed);
        // The total is that of the whole file, also when only the last 29000 bytes travel.
        EXPECT_EQ(download.TotalSize(), c.total);
        if (c.resumed) {
            EXPECT_EQ(download.ResumeOffset(), 1000);
        }
    }
}

TEST_F(HttpDownloadTest, BasicAuthenticationForTheServerAndTheProxy)
{
    {
        CHttpDownload download;
        // Without credentials the download fails; the same object then succeeds once they are set,
        // so a refusal does not spoil it for the next call.
        EXPECT_EQ(download.Download(Url("/auth/a.bin"), Local()), CHttpDownload::kFailure);
        download.SetServerAuth("user", "secret");
        ASSERT_EQ(download.Download(Url("/auth/a.bin"), Local()), CHttpDownload::kSuccess);
        // Basic authentication is the Base64 form of name, colon and password, here "user:secret".
        EXPECT_EQ(LastRequest()["headers"]["authorization"].asString(), "Basic dXNlcjpzZWNyZXQ=");
        EXPECT_EQ(ReadFile(Local()), m_content);
    }
    TestSupport::ScriptServer proxy;
    ASSERT_TRUE(StartProxy(proxy, {"httpproxy", "--user", "pu", "--password", "pw"}));
    struct Case {
        const char* name;
        const char* password;
        int result;
    };
    for (const Case& c : {Case{"right password", "pw", CHttpDownload::kSuccess},
                          Case{"wrong password", "nope", CHttpDownload::kFailure}}) {
        SCOPED_TRACE(c.name);
        // Without this the wrong password would find the whole file of the case before and ask for
        // a range.
        std::filesystem::remove(Local());
        CHttpDownload download;
        download.SetProxy(CHttpDownload::kHttpProxy, "127.0.0.1",
                          static_cast<std::uint16_t>(proxy.Port()), "pu", c.password);
        EXPECT_EQ(download.Download(Url("/files/a.bin"), Local()), c.result);
        // The proxy is expected to log the refused request as well, so there is a last record in
        // both cases. It is copied because the vector is gone after this statement.
        const Json::Value seen = Records("httpproxy").back();
        // Through an HTTP proxy the request names the whole address.
        EXPECT_EQ(seen["line"].asString(), "GET " + Url("/files/a.bin") + " HTTP/1.1");
        // The two texts are "pu:pw" and "pu:nope" in Base64: the credentials go out as given, and
        // the proxy decides.
        EXPECT_EQ(seen["headers"]["proxy-authorization"].asString(),
                  "Basic " + std::string(c.result == 0 ? "cHU6cHc=" : "cHU6bm9wZQ=="));
        if (c.result == 0) {
            EXPECT_EQ(ReadFile(Local()), m_content);
        }
    }
}

TEST_F(HttpDownloadTest, SocksProxiesConnectByAddressOrHandTheNameOver)
{
    TestSupport::ScriptServer open, guarded, pushy;
    ASSERT_TRUE(StartProxy(open, {"socks"}));
    ASSERT_TRUE(StartProxy(guarded, {"socks", "--user", "su", "--password", "sp"}));
    // Chooses user and password whatever the client offers.
    ASSERT_TRUE(StartProxy(pushy, {"socks", "--choose", "2"}));
    // Names under .invalid are reserved and never resolve, so a download by this address can
    // succeed only if the proxy gets the name itself.
    const std::string byName =
        "http://origin.invalid:" + std::to_string(m_origin.Port()) + "/files/a.bin";
    // No user is written as "", not as a null pointer: the check of the offered methods reads its
    // first character.
    struct Case {
        const char* name;
        int type;
        const TestSupport::ScriptServer* proxy;
        std::string url;
        const char* user;
        const char* password;
        int result;
        const char* kind; // what the proxy saw, "" for nothing
        const char* host;
    };
    const std::string byAddress = Url("/files/a.bin");
    // Plain SOCKS4 carries only an IPv4 address, so the client must resolve the name itself and
    // fails with 1. SOCKS4a hands names over but falls back to the plain SOCKS4 request when the
    // host is already an address. Refused logins and an unknown proxy type end with 3.
    const Case cases[] = {
        {"SOCKS4", CHttpDownload::kSocks4, &open, byAddress, "", "", 0, "socks4", "127.0.0.1"},
        {"SOCKS4, a name only the proxy knows", CHttpDownload::kSocks4, &open, byName, "", "", 1,
         "", ""},
        {"SOCKS4a, a name only the proxy knows", CHttpDownload::kSocks4a, &open, byName, "", "", 0,
         "socks4a", "origin.invalid"},
        {"SOCKS4a, an address", CHttpDownload::kSocks4a, &open, byAddress, "", "", 0, "socks4",
         "127.0.0.1"},
        {"SOCKS5", CHttpDownload::kSocks5, &open, byAddress, "", "", 0, "socks5", "127.0.0.1"},
        {"SOCKS5, a name", CHttpDownload::kSocks5, &open, byName, "", "", 0, "socks5",
         "origin.invalid"},
        {"SOCKS5 with user and password", CHttpDownload::kSocks5, &guarded, byAddress, "su", "sp",
         0, "socks5", "127.0.0.1"},
        {"SOCKS5, a wrong password", CHttpDownload::kSocks5, &guarded, byAddress, "su", "x", 3, "",
         ""},
        {"SOCKS5 wants a user none was given", CHttpDownload::kSocks5, &pushy, byAddress, "", "", 3,
         "", ""},
        {"an unknown proxy type", 2, &open, byAddress, "", "", 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must find exactly one record, so those of the cases before are dropped.
        std::filesystem::remove(LogPath());
        std::filesystem::remove(Local());
        CHttpDownload download;
        download.SetProxy(c.type, "127.0.0.1", static_cast<std::uint16_t>(c.proxy->Port()), c.user,
                          c.password);
        ASSERT_EQ(download.Download(c.url, Local()), c.result);
        // Cases meant to fail are judged by their result code alone.
        if (c.result != 0)
            continue;
        EXPECT_EQ(ReadFile(Local()), m_content);
        const auto seen = Records(std::string(c.kind));
        // An ASSERT, since the lines below index the first record.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0]["host"].asString(), c.host);
        // The proxy is asked for the origin's port, not its own.
        EXPECT_EQ(seen[0]["port"].asInt(), m_origin.Port());
        if (std::string(c.kind) == "socks5") {
            // Method 0 always, 2 only with a user to offer.
            EXPECT_EQ(seen[0]["methods"].size(), *c.user ? 2u : 1u);
            // SOCKS5 address types: 1 is an IPv4 address, 3 a domain name.
            EXPECT_EQ(seen[0]["atyp"].asInt(), std::string(c.host) == "127.0.0.1" ? 1 : 3);
        }
    }
}

TEST_F(HttpDownloadTest, RedirectsAreFollowedWithTheRefererOfTheAddressLeft)
{
    // Host and port as they are; the escaping is done below, over the whole target.
    const std::string escapedHost = m_origin.Host();
    struct Case {
        const char* name;
        std::string to;
        int result;
    };
    // The redirecting address lies in /redirect/, so "../files/a.bin" climbs to the root and gives
    // /files/a.bin, and backslashes must count as slashes. The last row leads round in a circle,
    // which the downloader must give up with 3 instead of running on.
    const Case cases[] = {
        {"absolute", Url("/files/a.bin"), 0},
        {"from the host's root", "/files/a.bin", 0},
        {"up one folder", "../files/a.bin", 0},
        {"with backslashes", "\\files\\a.bin", 0},
        {"to a scheme it does not speak", "https://" + escapedHost + "/files/a.bin", 3},
        {"to itself, without end", "/redirect/302", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string escaped;
        // Percent-encodes everything but letters and digits, so the target fits into one query
        // value: "/files" becomes "%2Ffiles" and a backslash "%5C".
        for (const char ch : c.to) {
            char hex[4];
            // The four characters take the percent sign, two hex digits and the closing zero. The
            // cast keeps a byte above 127 from becoming a negative int, which would print more
            // digits.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(ch));
            escaped += std::isalnum(static_cast<unsigned char>(ch)) ? std::string(1, ch) : hex;
        }
        const std::string start = Url("/redirect/302?to=" + escaped);
        std::filesystem::remove(Local());
        CHttpDownload download;
        ASSERT_EQ(download.Download(start, Local()), c.result);
        if (c.result != 0)
            continue;
        EXPECT_EQ(ReadFile(Local()), m_content);
        // However the target was written, the same plain path must reach the server.
        EXPECT_EQ(LastRequest()["target"].asString(), "/files/a.bin");
        // The referer is the whole address left, with its escaped query.
        EXPECT_EQ(LastRequest()["headers"]["referer"].asString(), start);
    }
}

TEST_F(HttpDownloadTest, FailuresAndRetries)
{
    // The last field is the number of requests the origin has to see, which tells a retry from a
    // single failure.
    struct Case {
        const char* name;
        std::string url;
        int retryMode;
        int retryCount;
        int result;
        std::size_t requests;
    };
    // A /flaky/2/ address answers 503 twice before it gives the file. With three retries that
    // makes 503, 503, file: three requests and success. With one retry it ends after the second
    // 503 with 1. Mode 2 goes on without looking at its count of 0. The 404 has retries to spend
    // and still makes one request: it is final.
    const Case cases[] = {
        {"503 without retries", Url("/flaky/2/a.bin"), 0, 0, 1, 1},
        {"503 twice, three retries", Url("/flaky/2/b.bin"), 1, 3, 0, 3},
        {"503 twice, one retry", Url("/flaky/2/c.bin"), 1, 1, 1, 2},
        {"503 twice, retries without end", Url("/flaky/2/d.bin"), 2, 0, 0, 3},
        {"404", Url("/status/404"), 1, 3, 3, 1},
        {"500 and above", Url("/status/502"), 0, 0, 1, 1},
        {"no Content-Length", Url("/nolength"), 0, 0, 3, 1},
        {"a body shorter than announced", Url("/short/a.bin"), 0, 0, 1, 1},
        {"not an http address", "ftp://" + m_origin.Host() + "/a.bin", 0, 0, 3, 0},
        {"a port nobody listens on", "http://127.0.0.1:1/a.bin", 0, 0, 1, 0},
    };
    // The flaky rows each use a file name of their own, so no row meets what an earlier one asked
    // for. a.bin is there from SetUp.
    WriteFile(m_folder.Path() / "site" / "b.bin", m_content);
    WriteFile(m_folder.Path() / "site" / "c.bin", m_content);
    WriteFile(m_folder.Path() / "site" / "d.bin", m_content);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows that never reach the origin leave no log behind at all, which Records must
        // count as 0.
        std::filesystem::remove(LogPath());
        std::filesystem::remove(Local());
        CHttpDownload download;
        download.SetRetry(c.retryMode, c.retryCount, 10);
        EXPECT_EQ(download.Download(c.url, Local(), true), c.result);
        EXPECT_EQ(Records("origin").size(), c.requests);
        if (c.result == 0) {
            EXPECT_EQ(ReadFile(Local()), m_content);
        }
    }
}

TEST_F(HttpDownloadTest, AQuietServerTimesOutAndTheStopFlagEndsATransfer)
{
    {
        CHttpDownload download;
        // Only the second limit is set, the one for a server that takes the request and then stays
        // silent.
        download.SetTimeouts(0, 300, 0);
        EXPECT_EQ(download.Download(Url("/quiet"), Local()), CHttpDownload::kNetworkFailure);
    }
    CHttpDownload download;
    // Retrying without end: only the stop flag can end it.
    download.SetRetry(CHttpDownload::kRetryForever, 0, 10);
    // -1 stands for "still running", as no result code has that value. It is atomic because the
    // transfer thread writes it while this one polls.
    std::atomic<int> result{-1};
    std::thread transfer([&] { result = download.Download(Url("/slow/a.bin"), Local(), true); });
    // Stopping makes sense only in the middle of a transfer, so wait for the first bytes on disk.
    // exists comes first, as file_size throws for a missing file.
    EXPECT_TRUE(TestSupport::WaitUntil(
        [&] { return std::filesystem::exists(Local()) && std::filesystem::file_size(Local()) > 0; },
        20s));
    download.Stop();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return result != -1; }, 20s));
    // The thread uses download and result by reference and must be joined before they go. The
    // waits above are EXPECTs, not ASSERTs, so that a failure still gets here; destroying an
    // unjoined thread ends the process.
    transfer.join();
    EXPECT_EQ(result, CHttpDownload::kStopped);
    // A shorter file proves the transfer was cut off, not merely finished before the stop.
    EXPECT_LT(std::filesystem::file_size(Local()), m_content.size());
}

TEST_F(HttpDownloadTest, LongHeaderLinesStayInTheHeader)
{
    // Lines are read in pieces of 1024 bytes: the lengths around the pieces' ends.
    for (const int length : {100, 1022, 1023, 1024, 1025, 2047, 2048, 5000}) {
        SCOPED_TRACE(length);
        std::filesystem::remove(Local());
        CHttpDownload download;
        ASSERT_EQ(
            download.Download(Url("/longheader/" + std::to_string(length) + "/a.bin"), Local()),
            CHttpDownload::kSuccess);
        // A header line split wrongly would spill into the body, which this would show.
        EXPECT_EQ(ReadFile(Local()), m_content);
        // "X-Padding: " has 11 characters, so length counts the line without its line end: 1024
        // means 1013 times 'p', and 1026 bytes with the line end.
        const std::string line = "X-Padding: " + std::string(length - 11, 'p') + "\r\n";
        // Searching for the line with its end shows that the pieces were joined without a break or
        // a lost byte.
        EXPECT_NE(download.ReplyHeader().find(line), std::string::npos);
        EXPECT_NE(download.ReplyHeader().find("Connection: close"), std::string::npos);
    }
}

TEST_F(HttpDownloadTest, APartialAnswerFromAnotherOffsetIsNotAppended)
{
    // A true beginning of the file, so the failure can come only from the offset in the answer.
    const std::string old = m_content.substr(0, 1000);
    WriteFile(Local(), old);
    CHttpDownload download;
    EXPECT_EQ(download.Download(Url("/badrange/a.bin"), Local()), CHttpDownload::kFailure);
    // Shows that resuming was really tried, so the answer was judged and not just an ordinary
    // download refused.
    EXPECT_EQ(LastRequest()["headers"]["range"].asString(), "bytes=1000-");
    // The old part stays as it was and can still be resumed later.
    EXPECT_EQ(ReadFile(Local()), old);
    EXPECT_FALSE(download.Resumed());
}

TEST_F(HttpDownloadTest, ASendThatKeepsTimingOutEndsTheTransfer)
{
    TestSupport::ScriptServer deaf;
    // No proxy here: the helper is used because it hands over the shared log.
    ASSERT_TRUE(StartProxy(deaf, {"deaf"}));
    CHttpDownload download;
    // Only the third limit is set, the one that bounds sending.
    download.SetTimeouts(0, 0, 200);
    // More than the deaf server's buffers take, so the request cannot be sent whole.
    download.SetUserAgent(std::string(16 * 1024 * 1024, 'a'));
    std::atomic<int> result{-1};
    std::thread transfer(
        [&] { result = download.Download("http://" + deaf.Host() + "/a.bin", Local(), true); });
    // Whether the transfer ended by itself is noted before Stop. If it did not, Stop lets the join
    // return, and the test fails instead of hanging.
    const bool ended = TestSupport::WaitUntil([&] { return result != -1; }, 30s);
    download.Stop();
    transfer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, CHttpDownload::kNetworkFailure);
    // A few attempts are allowed, but a timed-out send must not lead to connecting again and
    // again.
    EXPECT_LE(Records("deaf").size(), 3u);
}

// The progress box of the in-view interface, as the downloader writes into it.
class ProgressTexts : public RENDERENGINE::IInViewLink {
public:
    void SetText(const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    // Returns a copy made under the lock, so a caller can keep it and compare it with a later
    // state.
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

TEST_F(HttpDownloadTest, ProgressGoesToTheProgressBoxWhileTheNotifyWindowLives)
{
    ProgressTexts progress;
    RENDERENGINE::RegisterInViewLink(&progress);
    Platform::CWindow window;
    window.Create();
    {
        CHttpDownload download;
        // The last argument is asked for the number of files left; its 4 turns up in the text
        // expected below.
        download.SetNotifyWindow(window.GetSafeHwnd(), 0x8000 + 1, [] { return 4; });
        ASSERT_EQ(download.Download(Url("/files/a.bin"), Local(), true), CHttpDownload::kSuccess);
        const auto texts = progress.Texts();
        ASSERT_FALSE(texts.empty());
        // The text reads "current download 100%, 4 left".
        EXPECT_EQ(texts.back(), "当前下载100% 剩4个");
        // From here the downloader holds the handle of a window that is gone. The transfer must
        // still succeed, but write no further text.
        window.Destroy();
        // Asks for no resuming, as the whole file is already there from the first download.
        ASSERT_EQ(download.Download(Url("/files/a.bin"), Local(), true), CHttpDownload::kSuccess);
        EXPECT_EQ(progress.Texts().size(), texts.size());
    }
    // The registered pointer is to a local object, so it is taken back before that goes.
    RENDERENGINE::RegisterInViewLink(nullptr);
}

} // namespace
