/*
 * Queues model downloads through the free functions and through CWebClient, then reads back the
 * static download list that both of them work on. That list and the current design stamp outlive a
 * single test, so the fixture empties them before and after each one. Expected entries are
 * compared with a copied snapshot, so order, stamp and waiting object are checked together.
 * Detaching an owner takes the waiting object off an entry but leaves the entry in the queue.
 */
#include "scene/furniture/ModelCache.h"
#include "web/DesignSystemFacade.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <osg/ref_ptr>
#include <string>
#include <vector>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "web/ServiceSettings.h"
#include "web/WebClient.h"
#include "web/tests/support/TempFolder.h"

namespace {

// Snapshot of the compared fields of a DownloadInfo. The raw pointer serves for comparing
// addresses and keeps no object alive; the member order matters because expected entries are
// written as plain brace lists.
struct Entry {
    int modelId;
    int fileType;
    std::string designTime;
    const osg::Referenced* waiting;
    bool operator==(const Entry&) const = default;
};

// The entries are copied inside the callback, so no reference into the shared list is used after
// WithDownloadInfos returns.
std::vector<Entry> Queue()
{
    return DesignSystemFacade::s_httpRequest.WithDownloadInfos(
        [](const std::list<DownloadInfo>& infos) {
            std::vector<Entry> entries;
            for (const DownloadInfo& info : infos)
                entries.push_back(
                    {info.modelId, info.fileType, info.designTime, info.waitingObject.get()});
            return entries;
        });
}

class DownloadQueueTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        DesignSystemFacade::s_httpRequest.WithDownloadInfos(
            [](std::list<DownloadInfo>& infos) { infos.clear(); });
        // Tests that set no stamp rely on this: their entries are expected to carry "".
        DesignSystemFacade::s_currentDesignTime.clear();
    }
};

TEST_F(DownloadQueueTest, QueuedInOrderWithTheDesignStampOfTheirTime)
{
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> face = new osg::Referenced;
    DesignSystemFacade::s_currentDesignTime = "123957";
    QueueModelDownload(5, 0, box.get());
    // Changing the stamp between two calls shows that an entry takes it when queued: model 5 keeps
    // 123957 while the two later entries get 124010.
    DesignSystemFacade::s_currentDesignTime = "124010";
    QueueModelDownload(1024, 1, face.get());
    QueueModelDownload(7, 0, nullptr);
    EXPECT_EQ(Queue(), (std::vector<Entry>{{5, 0, "123957", box.get()},
                                           {1024, 1, "124010", face.get()},
                                           {7, 0, "124010", nullptr}}));
}

TEST_F(DownloadQueueTest, OtherFileTypesAreNotQueued)
{
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    // 0 and 1 are the types that get queued; 2 and -1 lie just outside them on either side.
    for (int fileType : {2, -1}) {
        // A new capture for each pass, so that exactly one line is expected each time. The text is
        // compared literally.
        Platform::DiagCapture diag;
        QueueModelDownload(5, fileType, box.get());
        EXPECT_EQ(diag.Lines(), std::vector<std::string>{"ileType!0 fileType1"}) << fileType;
    }
    EXPECT_TRUE(Queue().empty());
}

TEST_F(DownloadQueueTest, CachePathsAndArchiveAddressesFollowTheGroupOfTheId)
{
    // Set before queueing, since the entry's url field holds the finished address, and cleared
    // below only after the addresses have been copied out.
    DownloadHost = "127.0.0.1:9";
    // The last id of group 31 and the first of group 32.
    QueueModelDownload(31743, 0, nullptr);
    // Both ids fit id / 1024 + 1 in whole numbers: 31743 / 1024 is 30, which gives 31, and 31744 /
    // 1024 is 31, which gives 32. The file type picks the cached extension, .x3d for 0 and .png
    // for 1, while the archive is a .7z for both.
    QueueModelDownload(31744, 1, nullptr);
    const auto paths = DesignSystemFacade::s_httpRequest.WithDownloadInfos(
        [](const std::list<DownloadInfo>& infos) {
            std::vector<std::string> paths;
            for (const DownloadInfo& info : infos) {
                paths.push_back(info.localPath);
                paths.push_back(info.url);
            }
            return paths;
        });
    DownloadHost.clear();
    const std::string appDir = RENDERENGINE::ModelCacheFolder();
    EXPECT_EQ(paths, (std::vector<std::string>{appDir + "modelfiles/31/31743.x3d",
                                               "http://127.0.0.1:9/modelfiles/31/31743.7z",
                                               appDir + "modelfiles/32/31744.png",
                                               "http://127.0.0.1:9/modelfiles/32/31744.7z"}));
}

TEST_F(DownloadQueueTest, AFileAlreadyInTheCacheIsNotQueued)
{
    const std::filesystem::path cached = RENDERENGINE::ModelCacheFolder() + "modelfiles/31/31742.png";
    WebTest::WriteFile(cached, "picture");
    QueueModelDownload(31742, 1, nullptr);
    QueueModelDownload(31742, 0, nullptr); // its model is still missing
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the file
    // would stay in the cache folder for later runs.
    std::filesystem::remove(cached);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue()[0].fileType, 0);
}

TEST_F(DownloadQueueTest, DetachClearsOnlyTheFirstMatchingRequest)
{
    osg::ref_ptr<osg::Referenced> face = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> other = new osg::Referenced;
    osg::ref_ptr<osg::Referenced> idle = new osg::Referenced;
    DesignSystemFacade::s_currentDesignTime = "1";
    QueueModelDownload(10, 1, other.get());
    QueueModelDownload(11, 1, face.get());
    QueueModelDownload(12, 0, face.get());

    // The returned copy is taken after the owner was cleared, so its waitingObject is null too.
    // Model 10 waits for another object and is passed over; model 12 waits for the same one but
    // keeps it, as one call detaches one entry.
    const std::optional<DownloadInfo> first = DetachDownloadOwner(face.get());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->modelId, 11);
    EXPECT_EQ(first->fileType, 1);
    EXPECT_EQ(first->designTime, "1");
    EXPECT_EQ(first->waitingObject.get(), nullptr);
    EXPECT_EQ(Queue(),
              (std::vector<Entry>{
                  {10, 1, "1", other.get()}, {11, 1, "1", nullptr}, {12, 0, "1", face.get()}}));

    // Model 11 no longer matches, so the second call reaches model 12 and the third finds nothing.
    const std::optional<DownloadInfo> second = DetachDownloadOwner(face.get());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->modelId, 12);
    EXPECT_FALSE(DetachDownloadOwner(face.get()).has_value());
    EXPECT_FALSE(DetachDownloadOwner(idle.get()).has_value());
    // Detached entries wait for nobody; null finds none of them.
    EXPECT_FALSE(DetachDownloadOwner(nullptr).has_value());
    EXPECT_EQ(Queue(),
              (std::vector<Entry>{
                  {10, 1, "1", other.get()}, {11, 1, "1", nullptr}, {12, 0, "1", nullptr}}));
}

TEST_F(DownloadQueueTest, TheLinkTakesNoHeadThatTheDownloadThreadHasNotHandedOver)
{
    // An entry of a newly loaded design must not be taken for a file of the old one.
    CWebClient link;
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    link.SetCurrentDesignTime("77");
    link.QueueModelDownload(31741, 0, box.get());
    // No download thread has handed the entry over here, so the link gives out nothing although
    // the queue is not empty.
    EXPECT_FALSE(link.TakeFrontDownload().has_value());
    EXPECT_FALSE(link.IsDownloadQueueEmpty());
    const std::optional<RENDERENGINE::DownloadRequest> detached =
        link.DetachDownloadOwner(box.get());
    ASSERT_TRUE(detached.has_value());
    EXPECT_EQ(detached->modelId, 31741);
    EXPECT_EQ(detached->designTime, "77");
    // The link and the free functions share one list: the entry queued through the link shows up
    // here, still queued after its owner was detached.
    EXPECT_EQ(Queue(), (std::vector<Entry>{{31741, 0, "77", nullptr}}));
    link.ClearDownloads();
    EXPECT_TRUE(link.IsDownloadQueueEmpty());
}

TEST_F(DownloadQueueTest, FreedWaitingObjectReadsAsNull)
{
    osg::ref_ptr<osg::Referenced> box = new osg::Referenced;
    // Kept for comparison only; the object behind it is gone after the next steps, so it must not
    // be dereferenced.
    const osg::Referenced* address = box.get();
    QueueModelDownload(5, 0, box.get());
    // This was the only counted reference, so the object is deleted here. The queue entry does not
    // keep it alive and reads as null afterwards, which is why the old address matches nothing
    // below.
    box = nullptr; // the scene dropped the placeholder before its model arrived
    EXPECT_EQ(Queue(), (std::vector<Entry>{{5, 0, "", nullptr}}));
    EXPECT_FALSE(DetachDownloadOwner(address).has_value());
}

} // namespace
