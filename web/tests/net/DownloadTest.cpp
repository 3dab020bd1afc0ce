// Model and picture downloads from the local service and from a trickling server: what
// reaches the cache, what is handed to the render thread, and that the queue always
// moves on.
#include "scene/furniture/ModelCache.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <osg/ref_ptr>
#include <vector>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/records/ComPara.h"
#include "web/DesignSystemFacade.h"
#include "web/ServiceSettings.h"
#include "web/WebClient.h"
#include "web/tests/net/NetSupport.h"
#include "web/tests/support/ServiceProcess.h"
#include "web/tests/support/TrickleServer.h"

namespace {

using namespace std::chrono_literals;
using WebTest::FileNames;

struct Posted {
    int code;
    int fileId;
    const osg::Referenced* waiting;
    std::string designTime;
    bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Posted& p)
{
    return out << "{code " << p.code << ", id " << p.fileId << ", " << p.waiting << ", "
               << p.designTime << "}";
}

const std::string kModel = WebTest::Noise(40 * 1024, 7);
const std::string kPicture = WebTest::Noise(9 * 1024, 8);
constexpr const char* kStamp = "1215112731";

// Each case has a cache group of its own, so it can check the whole folder.
class DownloadTest : public testing::Test {
protected:
    explicit DownloadTest(int group) : m_base((group - 1) << 10) {}

    void SetUp() override
    {
        WebTest::StartTransferThreadsOnce();
        RegisterWebClient();
        DesignSystemFacade::s_currentDesignTime = kStamp;
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_posted.push_back(
                {record->code, record->fileId, record->waitingObject.get(), record->text});
            m_postingThreads.insert(std::this_thread::get_id());
            return true;
        });
        std::filesystem::remove_all(Group());
    }
    void TearDown() override
    {
        // Nothing may post once the hook is gone.
        EXPECT_TRUE(
            TestSupport::WaitUntil([] { return CWebClient().IsDownloadQueueEmpty(); }, 60s));
        SetPostCommandHook(nullptr);
        DownloadHost.clear();
        std::filesystem::remove_all(Group());
    }

    int Id(int n) const { return m_base + n; }
    std::string Name(int n, const char* extension) const
    {
        return std::to_string(Id(n)) + "." + extension;
    }
    std::filesystem::path Group() const
    {
        return Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/" +
                                  std::to_string((m_base >> 10) + 1));
    }
    std::string Url(int n) const
    {
        return "http://" + DownloadHost + "/modelfiles/" + std::to_string((m_base >> 10) + 1) +
               "/" + std::to_string(Id(n)) + ".7z";
    }
    // Where the test's own servers keep the archive of `n`.
    std::string Path(int n) const
    {
        return "/modelfiles/" + std::to_string((m_base >> 10) + 1) + "/" + std::to_string(Id(n)) +
               ".7z";
    }
    std::vector<Posted> PostedRecords()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_posted;
    }
    std::set<std::thread::id> PostingThreads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_postingThreads;
    }
    bool WaitForRecords(std::size_t count)
    {
        return TestSupport::WaitUntil([&] { return PostedRecords().size() >= count; }, 60s);
    }

private:
    const int m_base;
    std::mutex m_lock;
    std::vector<Posted> m_posted;
    std::set<std::thread::id> m_postingThreads;
};

// One fixture, so one cache group, per case: CTest runs the cases side by side.
template <int kGroup> class DownloadTestInGroup : public DownloadTest {
protected:
    DownloadTestInGroup() : DownloadTest(kGroup) {}
};
using ServiceDownloadTest = DownloadTestInGroup<701>;
using FailedDownloadTest = DownloadTestInGroup<702>;
using SlowServerTest = DownloadTestInGroup<703>;
using ShutdownTest = DownloadTestInGroup<704>;
using BoundedDownloadTest = DownloadTestInGroup<705>;
using ManyDownloadsTest = DownloadTestInGroup<706>;
using ArrivedMeanwhileTest = DownloadTestInGroup<707>;

TEST_F(ServiceDownloadTest, MissingModelAndPictureArriveAndGoToTheirWaitingObjects)
{
    WebTest::ServiceProcess service;
    service.PutArchive(Id(1), WebTest::Make7z({{Name(1, "x3d"), kModel, ""}}));
    service.PutArchive(Id(2), WebTest::Make7z({{Name(2, "png"), kPicture, ""}}));
    ASSERT_TRUE(service.Start());
    DownloadHost = service.Host();
    Platform::DiagCapture diag;
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> face = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> secondBox = new osg::Referenced;

    QueueModelDownload(Id(1), 0, box.get());
    QueueModelDownload(Id(2), 1, face.get());
    // The same model for a second piece: by its turn the file is there.
    QueueModelDownload(Id(1), 0, secondBox.get());

    ASSERT_TRUE(WaitForRecords(3));
    EXPECT_EQ(PostedRecords(), (std::vector<Posted>{{6, Id(1), box.get(), kStamp},
                                                    {6, Id(2), face.get(), kStamp},
                                                    {6, Id(1), secondBox.get(), kStamp}}));
    EXPECT_EQ(FileNames(Group()), (std::vector<std::string>{Name(1, "x3d"), Name(2, "png")}));
    EXPECT_TRUE(WebTest::ReadFile(Group() / Name(1, "x3d")) == kModel);
    EXPECT_TRUE(WebTest::ReadFile(Group() / Name(2, "png")) == kPicture);
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{});
}

// A piece found its model missing, and the download for another piece put the file in
// place before the piece's request was queued: the piece still gets the file, without a
// transfer (nothing serves the archive here).
TEST_F(ArrivedMeanwhileTest, AFileThatArrivedAfterTheLookStillReachesItsWaitingObject)
{
    DownloadHost = "127.0.0.1:9";
    WebTest::WriteFile(Group() / Name(1, "x3d"), kModel);
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    Platform::DiagCapture diag;
    QueueModelDownload(Id(1), 0, box.get());
    ASSERT_TRUE(WaitForRecords(1));
    EXPECT_EQ(PostedRecords(), (std::vector<Posted>{{6, Id(1), box.get(), kStamp}}));
    EXPECT_EQ(FileNames(Group()), std::vector<std::string>{Name(1, "x3d")});
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{});
}

TEST_F(FailedDownloadTest, FailedRequestsAreDroppedOnceAndTheQueueGoesOn)
{
    WebTest::ServiceProcess service;
    // 1: not on the service. 2: cut off. 3: holds another id's model. 4: a good one.
    std::string cut = WebTest::Make7z({{Name(2, "x3d"), kModel, ""}});
    cut.resize(cut.size() / 2);
    service.PutArchive(Id(2), cut);
    service.PutArchive(Id(3), WebTest::Make7z({{Name(4, "x3d"), kModel, ""}}));
    service.PutArchive(Id(4), WebTest::Make7z({{Name(4, "x3d"), kModel, ""}}));
    ASSERT_TRUE(service.Start());
    DownloadHost = service.Host();
    Platform::DiagCapture diag;
    std::vector<osg::ref_ptr<osg::Referenced>> boxes;
    for (int n = 1; n <= 4; ++n) {
        boxes.push_back(new osg::Referenced);
        QueueModelDownload(Id(n), 0, boxes.back().get());
    }

    ASSERT_TRUE(WaitForRecords(4));
    // Each placeholder is still handed over: the render thread finds no file and keeps it.
    EXPECT_EQ(PostedRecords(), (std::vector<Posted>{{6, Id(1), boxes[0].get(), kStamp},
                                                    {6, Id(2), boxes[1].get(), kStamp},
                                                    {6, Id(3), boxes[2].get(), kStamp},
                                                    {6, Id(4), boxes[3].get(), kStamp}}));
    EXPECT_EQ(diag.Lines(),
              (std::vector<std::string>{
                  "DOWNLOAD_RESULT_FAIL " + Url(1) + ": The requested URL returned error: 404",
                  "ARCHIVE_UNPACK_FAIL " + Url(2) + ": not a readable 7z archive",
                  "ARCHIVE_UNPACK_FAIL " + Url(3) + ": no file of that name in the archive"}));
    EXPECT_EQ(FileNames(Group()), std::vector<std::string>{Name(4, "x3d")});
}

// Archives are unpacked side by side while the next ones arrive: the hand-overs, their
// records and the diagnostic lines still come one by one in the order of the queue, from
// the download thread, and a model asked for twice in a row is fetched once.
TEST_F(ManyDownloadsTest, ArchivesUnpackedSideBySideAreHandedOverInQueueOrder)
{
    WebTest::ServiceProcess service;
    const auto missing = [](int n) { return n % 5 == 1; };
    const auto cut = [](int n) { return n % 7 == 3; };
    for (int n = 1; n <= 30; ++n) {
        if (missing(n))
            continue;
        std::string archive = WebTest::Make7z({{Name(n, "x3d"), WebTest::Noise(20 * 1024, n), ""}});
        if (cut(n))
            archive.resize(archive.size() / 2);
        service.PutArchive(Id(n), archive);
    }
    ASSERT_TRUE(service.Start());
    DownloadHost = service.Host();
    Platform::DiagCapture diag;
    std::vector<osg::ref_ptr<osg::Referenced>> boxes;
    std::vector<Posted> expected;
    std::vector<std::string> lines, files;
    const auto queue = [&](int n) {
        boxes.push_back(new osg::Referenced);
        QueueModelDownload(Id(n), 0, boxes.back().get());
        expected.push_back({6, Id(n), boxes.back().get(), kStamp});
    };
    for (int n = 1; n <= 30; ++n) {
        queue(n);
        if (missing(n))
            lines.push_back("DOWNLOAD_RESULT_FAIL " + Url(n) + ": The requested URL returned error: 404");
        else if (cut(n))
            lines.push_back("ARCHIVE_UNPACK_FAIL " + Url(n) + ": not a readable 7z archive");
        else
            files.push_back(Name(n, "x3d"));
        if (n % 4 == 0 && !missing(n) && !cut(n))
            queue(n); // the same model again, right behind
    }
    std::sort(files.begin(), files.end());

    ASSERT_TRUE(WaitForRecords(expected.size()));
    EXPECT_EQ(PostedRecords(), expected);
    EXPECT_EQ(diag.Lines(), lines);
    EXPECT_EQ(FileNames(Group()), files); // and no archive left behind
    for (int n = 4; n <= 30; n += 4)
        if (!missing(n) && !cut(n)) {
            EXPECT_TRUE(WebTest::ReadFile(Group() / Name(n, "x3d")) == WebTest::Noise(20 * 1024, n))
                << n;
        }
    const std::set<std::thread::id> posting = PostingThreads();
    EXPECT_EQ(posting.size(), 1u);
    EXPECT_EQ(posting.count(std::this_thread::get_id()), 0u);
}

TEST_F(SlowServerTest, ATricklingArchiveFailsAndTheNextOneComes)
{
    WebTest::TrickleServer server({{Path(2), WebTest::Make7z({{Name(2, "x3d"), kModel, ""}})}},
                                  Path(1));
    DownloadHost = server.Host();
    Platform::DiagCapture diag;
    osg::ref_ptr<osg::Referenced> slow = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> next = new osg::Referenced;
    QueueModelDownload(Id(1), 0, slow.get());
    QueueModelDownload(Id(2), 0, next.get());

    ASSERT_TRUE(WaitForRecords(2));
    EXPECT_EQ(PostedRecords(), (std::vector<Posted>{{6, Id(1), slow.get(), kStamp},
                                                    {6, Id(2), next.get(), kStamp}}));
    EXPECT_TRUE(server.SlowClientHungUp() ||
                TestSupport::WaitUntil([&] { return server.SlowClientHungUp(); }));
    ASSERT_EQ(diag.Lines().size(), 1u);
    EXPECT_EQ(diag.Lines()[0].rfind("DOWNLOAD_RESULT_FAIL " + Url(1) + ": Operation too slow", 0),
              0u)
        << diag.Lines()[0];
    EXPECT_EQ(FileNames(Group()), std::vector<std::string>{Name(2, "x3d")});
}

TEST_F(ShutdownTest, ShutdownEndsATransferInProgressAndDeletesItsArchive)
{
    WebTest::TrickleServer server({}, Path(3));
    DownloadHost = server.Host();
    // A request object of its own, with a give-up time far beyond the test's deadline.
    CHttpRequest request;
    WebTransfer::TransferLimits patient = WebTest::TestLimits();
    patient.lowSpeedTimeS = 600;
    request.StartThreads(patient);
    DownloadInfo info;
    info.modelId = Id(3);
    ASSERT_TRUE(request.AddDownload(info));
    const std::filesystem::path partial = Group() / (Name(3, "x3d") + ".7z");
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] { return server.SlowBytesSent() > 3 && std::filesystem::exists(partial); }, 30s));

    request.Shutdown();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return server.SlowClientHungUp(); }, 10s));
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return FileNames(Group()).empty(); }, 10s));
    EXPECT_EQ(PostedRecords(), std::vector<Posted>{});
}

TEST_F(BoundedDownloadTest, OversizedOrEndlessTransfersFailAndTheQueueGoesOn)
{
    // Bounds small enough for a test (the trickle announces 1 MiB, within the bound); it
    // sends 10 bytes/s, above the low-speed bound, so only the total time ends it.
    WebTransfer::TransferLimits limits = WebTest::TestLimits();
    limits.maxArchiveBytes = 2 << 20;
    limits.maxUnpackedBytes = 256 * 1024;
    limits.lowSpeedBytesPerS = 1;
    limits.lowSpeedTimeS = 60;
    limits.downloadTimeoutS = 3;
    const std::string big = WebTest::Make7z({{Name(1, "x3d"), WebTest::Noise(3 << 20, 3), ""}});
    const std::string bomb = WebTest::Make7z({{Name(3, "x3d"), std::string(4 << 20, '\0'), ""}});
    ASSERT_GT(big.size(), 2u << 20);
    ASSERT_LT(bomb.size(), 64u * 1024);
    const std::string good = WebTest::Make7z({{Name(5, "x3d"), kModel, ""}});
    WebTest::TrickleServer server({{Path(1), big}, {Path(3), bomb}, {Path(5), good}}, Path(4),
                                  100ms, {{Path(2), big}});
    DownloadHost = server.Host();
    Platform::DiagCapture diag;
    CHttpRequest request;
    request.StartThreads(limits);
    for (int n = 1; n <= 5; ++n) {
        DownloadInfo info;
        info.modelId = Id(n);
        ASSERT_TRUE(request.AddDownload(info));
    }

    // A transfer ends at its bounds, so that a trickling server does not hold back the
    // queue: the queue is through once the endless one has hit its 3 s bound, the others
    // end at once. The bound is three times the slowest queue measured on two loaded cores
    // (docs/testing.md).
    ASSERT_TRUE(TestSupport::WaitUntil(
        [&] { return request.WithDownloadInfos([](auto& infos) { return infos.empty(); }); },
        9500ms))
        << "downloads still queued 9.5 s after they were added";
    request.Shutdown();
    // Only the transfer's own lines (the scene model's hand-over writes its own).
    std::vector<std::string> lines;
    for (const std::string& line : diag.Lines())
        if (line.rfind("DOWNLOAD_", 0) == 0 || line.rfind("ARCHIVE_", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(diag.Lines());
    struct Expected {
        const char* name;
        std::string start;
    };
    const Expected expected[] = {
        {"announced length over the bound",
         "DOWNLOAD_RESULT_FAIL " + Url(1) + ": the archive is larger than 2097152 bytes"},
        {"no length, more bytes than the bound",
         "DOWNLOAD_RESULT_FAIL " + Url(2) + ": the archive is larger than 2097152 bytes"},
        {"a small archive of a huge file",
         "ARCHIVE_UNPACK_FAIL " + Url(3) + ": file in the archive too large"},
        {"a transfer that never ends", "DOWNLOAD_RESULT_FAIL " + Url(4) + ": Operation timed out"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(lines[i].rfind(expected[i].start, 0), 0u) << expected[i].name << ": " << lines[i];
    // Neither a partial archive nor a part of the huge file is left; the good one came.
    EXPECT_EQ(FileNames(Group()), std::vector<std::string>{Name(5, "x3d")});
}

} // namespace
