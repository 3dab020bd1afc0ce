// The hand-over of finished downloads: what a download thread does with the front of the queue, and
// what the render thread does with the record before it touches the waiting object.
#include "scene/furniture/ModelCache.h"
#include "scene/furniture/DownloadFinished.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <vector>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/links/InViewLink.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/objects/SceneObject.h"
#include "scene/links/WebClientLink.h"
#include "scene/records/ComPara.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/SceneTestObjects.h"

using namespace RENDERENGINE;

namespace {

// Exercises the two halves of the download hand-over separately. The fixture registers a fake
// download queue and a recording in-view link, so PostDownloadFinished can be driven one queued
// request at a time and judged by the recorded calls, the captured diagnostics and the record
// caught by a hook. ExecuteDownloadFinished is instead given hand-built records, and its
// diagnostics show which check stopped it. The links have to be registered before either function
// runs, and each test leaves them unregistered again.
class FakeInView : public IInViewLink {
public:
    void SetText(const std::string& text) override { calls.push_back("SetText " + text); }
    void Start(int channel) override { calls.push_back("Start " + std::to_string(channel)); }
    void Stop(int channel) override { calls.push_back("Stop " + std::to_string(channel)); }
    void ShowBriefly() override { calls.push_back("ShowBriefly"); }
    std::vector<std::string> calls;
};

using SceneTest::CTypedObject;

class DownloadFinishedTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The links are registered by address, so they point into the fixture and must not outlive
        // it; TearDown takes them back before the members are destroyed.
        RegisterWebClientLink(&web);
        RegisterInViewLink(&inView);
    }
    void TearDown() override
    {
        RegisterWebClientLink(nullptr);
        RegisterInViewLink(nullptr);
    }
    ModelCacheTest::DownloadQueue web;
    FakeInView inView;
};

// Whole vectors are compared, so both the order of these calls and the absence of further ones
// count.
const std::vector<std::string> kFinished = {"SetText 下载完成", "Stop 3", "ShowBriefly"};

TEST_F(DownloadFinishedTest, AnEmptyQueueIsOnlyLogged)
{
    // The capture has to exist before the call, because the diagnostics are read back from it
    // afterwards.
    Platform::DiagCapture diag;
    PostDownloadFinished();
    EXPECT_EQ(diag.Lines(), std::vector<std::string>{
                                "DesignSystemFacade::s_httpRequest.m_DownloadInfos.size() 0"});
    EXPECT_TRUE(inView.calls.empty());
}

TEST_F(DownloadFinishedTest, OnlyTheLastFinishedDownloadEndsTheProgress)
{
    struct Step {
        std::vector<std::string> diag;
        std::vector<std::string> inView;
    };
    struct Case {
        const char* name;
        std::vector<bool> waiting; // per queued request: does its object still wait
        std::vector<Step> steps;   // one per PostDownloadFinished
    };
    // In the last row the first call still leaves one request queued, so the in-view link hears
    // nothing. The second call finds no object, logs "pvoid 0" and empties the queue, which must
    // end the progress just as a successful last download does.
    const Case cases[] = {
        {"three models", {true, true, true}, {{{}, {}}, {{}, {}}, {{}, kFinished}}},
        {"a removed face first", {false, true}, {{{"pvoid 0"}, {}}, {{}, kFinished}}},
        // The last request's object was removed: the activity still ends.
        {"a removed face last", {true, false}, {{{}, {}}, {{"pvoid 0"}, kFinished}}},
    };
    for (const Case& c : cases) {
        // Keeps the waiting objects alive through all steps of a row. A request without an entry
        // here stands for a face that has been removed in the meantime.
        std::vector<osg::ref_ptr<osg::Referenced>> objects;
        for (std::size_t i = 0; i < c.waiting.size(); ++i) {
            DownloadRequest request;
            request.modelId = int(i) + 1;
            request.designTime = "123957";
            if (c.waiting[i]) {
                objects.push_back(new osg::Referenced);
                request.waitingObject = objects.back().get();
            }
            web.queue.push_back(request);
        }
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            // Cleared before each step, so the expected list holds that step's calls rather than a
            // running total.
            inView.calls.clear();
            Platform::DiagCapture diag;
            PostDownloadFinished(); // no renderer here: the record itself is dropped
            EXPECT_EQ(diag.Lines(), c.steps[s].diag) << c.name << " step " << s;
            EXPECT_EQ(inView.calls, c.steps[s].inView) << c.name << " step " << s;
        }
        // Requests whose object is gone must leave the queue too, otherwise the next call would
        // meet the same front again.
        EXPECT_TRUE(web.queue.empty()) << c.name;
    }
}

// An object still being built (no reference to it yet, as inside its constructor, where
// the download is asked for) when its download finishes: the record still goes to the
// render thread, naming it, and the object is neither freed nor kept by the hand-over.
TEST_F(DownloadFinishedTest, AnObjectStillBeingBuiltGetsItsRecord)
{
    std::vector<osg::ref_ptr<CComPara>> posted;
    // The hook keeps the record instead of having it executed, so its fields can be examined after
    // the call.
    SetPostCommandHook([&posted](osg::ref_ptr<CComPara> record) {
        posted.push_back(record);
        return true;
    });
    // With a count of zero, a temporary osg::ref_ptr anywhere in the hand-over would delete the
    // object when it let go. A raw pointer is therefore used here as well, and the count is
    // checked again after the call.
    auto* building = new osg::Referenced; // no reference yet
    DownloadRequest request;
    request.modelId = 7;
    request.designTime = "123957";
    request.waitingObject = building;
    web.queue.push_back(request);
    {
        Platform::DiagCapture diag;
        PostDownloadFinished();
        // No "pvoid 0" line may appear: an object without references is still a waiting object.
        EXPECT_EQ(diag.Lines(), std::vector<std::string>{});
    }
    // The hook refers to the local vector, so it is removed before the first ASSERT, which could
    // leave the test early.
    SetPostCommandHook(nullptr);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->code, 6);
    EXPECT_EQ(posted[0]->fileId, 7);
    EXPECT_EQ(posted[0]->text, "123957");
    EXPECT_EQ(posted[0]->waitingObject.get(), building);
    EXPECT_EQ(building->referenceCount(), 0);
    // Built: its first reference, and the record sees it go with its last.
    osg::ref_ptr<osg::Referenced> held = building;
    // Drops the sole strong reference and so deletes the object. The record's pointer turning
    // invalid shows that it merely observed the object.
    held = nullptr;
    EXPECT_FALSE(posted[0]->waitingObject.valid());
}

// Cache files in the program folder's model cache for the duration of one test.
class ScopedCacheFiles {
public:
    // Files go before folders, since a folder can be removed only when it is empty. The error-code
    // overloads keep a failed removal from throwing out of the destructor.
    ~ScopedCacheFiles()
    {
        std::error_code ignored;
        for (const std::string& file : m_files)
            std::filesystem::remove(Platform::ToFsPath(file), ignored);
        for (const std::string& folder : m_folders)
            std::filesystem::remove(Platform::ToFsPath(folder),
                                    ignored); // only if empty
    }
    // The folder number is the id divided by 1024, plus one: 5000 >> 10 is 4, giving folder 5, and
    // 6200 >> 10 is 6, giving folder 7.
    void Add(int id, const char* extension)
    {
        const std::string cache = RENDERENGINE::ModelCacheFolder() + "modelfiles";
        const std::string folder = cache + "/" + std::to_string((id >> 10) + 1);
        std::filesystem::create_directories(Platform::ToFsPath(folder));
        // The inner folder is listed first so that the cache folder can be empty when its turn
        // comes. The list is replaced on each call, which fits ids sharing one folder, as 5000 and
        // 5001 do.
        m_folders = {folder, cache};
        m_files.push_back(folder + "/" + std::to_string(id) + "." + extension);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before anything looks for it. One letter makes it exist without being a readable model
        // or picture.
        std::ofstream(Platform::ToFsPath(m_files.back())) << "x";
    }

private:
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
};

// Each failing row is meant to break one condition and satisfy those checked before it, so the
// logged text identifies the check. An empty list means that no check objected.
TEST_F(DownloadFinishedTest, TheRenderThreadChecksStampObjectAndFileBeforeTheSwap)
{
    constexpr int kModel = 5000;   // cache folder 5
    constexpr int kPicture = 5001; // cache folder 5
    constexpr int kMissing = 6200; // cache folder 7, never written
    ScopedCacheFiles files;
    files.Add(kModel, "x3d");
    files.Add(kPicture, "png");
    // Spelled out by hand, so the path and extension in the log are checked too: objects look for
    // an x3d file, faces for a png.
    const std::string missingModel = RENDERENGINE::ModelCacheFolder() + "modelfiles/7/6200.x3d";
    const std::string missingPicture = RENDERENGINE::ModelCacheFolder() + "modelfiles/7/6200.png";

    enum Placement { kNone, kUnderTransform, kUnderGroup, kUnderGeode };
    struct Case {
        const char* name;
        // 0 furniture, 1 lamp, 2 a wall, -1 a face geometry, -2 no object (it was freed)
        int objectType;
        Placement placement;
        int fileId;
        const char* stamp;
        std::vector<std::string> diag;
    };
    const std::string stale = "designTime != DesignSystemFacade::s_currentDesignTime";
    const std::string noGeometry = "geom==0 || geom->getNumParents() == 0";
    const Case cases[] = {
        {"another design was loaded since", 0, kUnderTransform, kModel, "111", {stale}},
        {"the object was freed since posting", -2, kNone, kModel, "222", {"pvoid 0"}},
        {"furniture in its transform", 0, kUnderTransform, kModel, "222", {}},
        {"lamp model missing",
         1,
         kUnderTransform,
         kMissing,
         "222",
         {"d-1==fopen(fileName) " + missingModel,
          "d-1==GetFileAttributes(fileName) " + missingModel}},
        {"lamp outside a transform", 1, kUnderGroup, kModel, "222", {"mt==0"}},
        {"furniture not in the scene", 0, kNone, kModel, "222", {"mt==0"}},
        {"face in its geode", -1, kUnderGeode, kPicture, "222", {}},
        {"face picture missing",
         -1,
         kUnderGeode,
         kMissing,
         "222",
         {"-1==fopen(fileName) " + missingPicture,
          "-1==GetFileAttributes(fileName) " + missingPicture}},
        {"face not in the scene", -1, kNone, kPicture, "222", {noGeometry}},
        {"a wall waits only through its faces", 2, kUnderTransform, kPicture, "222", {noGeometry}},
    };
    // The stamp of the current design. Records carrying "222" match it, and the row with "111"
    // must be turned away although its object and file are in order.
    web.designTime = "222";
    for (const Case& c : cases) {
        osg::ref_ptr<osg::Node> object;
        osg::ref_ptr<osg::Referenced> waiting;
        // The objects' own model is the unreadable cache file: they stay without drawables.
        ObjInfo info;
        info.parts.resize(1);
        info.parts[0].materialId = kModel;
        if (c.objectType == 0 || c.objectType == 1) {
            if (c.objectType == 0)
                object = new CInDoorObject(info);
            else
                object = new CLightInDoorObject(info);
            waiting = object.get();
        } else if (c.objectType >= 0) {
            object = new CTypedObject(c.objectType);
            waiting = object.get();
        } else if (c.objectType == -1) {
            waiting = new osg::Geometry;
        }
        // Furniture and lamps are accepted directly under a MatrixTransform; a plain Group or no
        // parent at all gives "mt==0".
        osg::ref_ptr<osg::Group> parent;
        if (c.placement == kUnderTransform)
            parent = new osg::MatrixTransform;
        if (c.placement == kUnderGroup)
            parent = new osg::Group;
        // Rows with a parent use types 0, 1 or 2, so there is a node to add.
        if (parent)
            parent->addChild(object.get());
        osg::ref_ptr<osg::Geode> geode;
        // The one row with this placement has type -1, which makes the cast to Geometry valid.
        if (c.placement == kUnderGeode) {
            geode = new osg::Geode;
            geode->addDrawable(static_cast<osg::Geometry*>(waiting.get()));
        }

        osg::ref_ptr<CComPara> record = new CComPara;
        record->code = 6;
        record->fileId = c.fileId;
        record->text = c.stamp;
        if (c.objectType == -2) {
            // This reference ends with the block, so the object is already deleted when the record
            // is executed below.
            osg::ref_ptr<osg::Referenced> freed = new osg::Referenced;
            record->waitingObject = freed.get();
        } else {
            record->waitingObject = waiting.get();
        }
        Platform::DiagCapture diag;
        ExecuteDownloadFinished(*record);
        EXPECT_EQ(diag.Lines(), c.diag) << c.name;
    }
}

} // namespace
