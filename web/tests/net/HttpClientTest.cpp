// The own download queue's worker, resumed as nothing in the program resumes it: what it
// fetches, unpacks and reports, and what the progress box and the diagnostic output get.
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/tests/support/ScriptServer.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/links/InViewLink.h"
#include "web/download/HttpClient.h"
#include "web/tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kServers = HABIRO_SOURCE_DIR "/web/tests/support/download_servers.py";

// The progress box as the worker drives it.
class QueueProgressBox : public RENDERENGINE::IInViewLink {
public:
    void SetText(const std::string& text) override { Note("text " + text); }
    void Start(int channel) override { Note("start " + std::to_string(channel)); }
    void Stop(int channel) override { Note("stop " + std::to_string(channel)); }
    // Returns a copy made under the lock, so the test can compare it while the worker may still be
    // adding calls.
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    // Every override ends here, which puts texts, starts and stops into one list in the order they
    // came.
    void Note(const std::string& call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Matches whole lines only; a line that merely begins with the wanted text does not count.
bool HoldsLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(HttpClientTest, TheResumedWorkerFetchesUnpacksReportsAndSuspendsItself)
{
    // Two requests are queued, one for an archive the server has and one for an archive it lacks,
    // so a single run of the worker shows both the success and the failure path.
    WebTest::TempFolder folder;
    const std::string model = WebTest::Noise(5000, 3);
    WebTest::WriteFile(folder.Path() / "site" / "7.7z", WebTest::Make7z({{"7.x3d", model, ""}}));
    TestSupport::ScriptServer origin;
    ASSERT_TRUE(origin.Start(kServers, {"origin", "--folder", (folder.Path() / "site").string(),
                                        "--log", (folder.Path() / "log").string()}));
    QueueProgressBox box;
    // The box is registered by address, so it is declared outside the client's block and
    // unregistered at the end, before it is destroyed.
    RENDERENGINE::RegisterInViewLink(&box);
    Platform::DiagCapture diag;
    {
        CHttpClient client;
        DownloadInfo good;
        good.modelId = 7;
        good.url = "http://" + origin.Host() + "/files/7.7z";
        good.localPath = (folder.Path() / "cache" / "7.x3d").string();
        // Copied from the good request, then given its own id, address and target; no 8.7z was
        // written to the site folder.
        DownloadInfo missing = good;
        missing.modelId = 8;
        missing.url = "http://" + origin.Host() + "/files/8.7z";
        missing.localPath = (folder.Path() / "cache" / "8.x3d").string();
        fs::create_directories(folder.Path() / "cache");
        client.AddRequest(good);
        client.AddRequest(missing);
        // Adding requests alone must not start the worker.
        EXPECT_FALSE(client.IsWorkerStarted());
        client.Resume();
        // The line for an empty queue marks the end of the run; the checks below rely on both
        // requests being finished by then.
        ASSERT_TRUE(
            TestSupport::WaitUntil([&] { return HoldsLine(diag.Lines(), "下载队列为空；"); }, 20s));
        EXPECT_EQ(client.Pending(), 0u);
        EXPECT_EQ(WebTest::ReadFile(good.localPath), model);
        // The archive is looked for beside its target under the added ".7z"; it must be gone after
        // success and after failure alike.
        EXPECT_FALSE(fs::exists(folder.Path() / "cache" / "7.x3d.7z"));
        EXPECT_FALSE(fs::exists(missing.localPath));
        EXPECT_FALSE(fs::exists(folder.Path() / "cache" / "8.x3d.7z"));
        const std::vector<std::string> lines = diag.Lines();
        EXPECT_TRUE(HoldsLine(lines, "DOWNLOAD_RESULT_SUCCESS " + good.url));
        EXPECT_TRUE(HoldsLine(lines, "DOWNLOAD_RESULT_FAIL " + missing.url));
        // One start and one stop on channel 3 for the whole run, not one pair per request, and the
        // failed download adds no text.
        EXPECT_EQ(box.Calls(), (std::vector<std::string>{"text 开始下载", "start 3", "stop 3"}));

        // Suspended: a new request waits for the next resumption.
        client.AddRequest(good);
        // The second resumption is checked only by the queue running empty again.
        client.Resume();
        EXPECT_TRUE(TestSupport::WaitUntil([&] { return client.Pending() == 0; }, 20s));
    }
    RENDERENGINE::RegisterInViewLink(nullptr);
}

} // namespace
