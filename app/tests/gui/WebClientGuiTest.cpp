// The web client in the real frame against the local service: a model and a picture
// missing from the cache are downloaded and swapped in for their placeholders by the
// running renderer, and the usage log reaches the service at the autosave tick and at
// exit.
#include "hud/boxes/DesignFile.h"
#include "scene/furniture/ModelCache.h"
#include <filesystem>

#include <json/json.h>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/NodeVisitor>
#include <osgDB/WriteFile>

#include "app/tests/gui/FrameTestSupport.h"
#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/WallSurface.h"
#include "app/frame/UserMessageHandle.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/UserLog.h"
#include "web/rpc/ServiceCalls.h"
#include "web/tests/support/ServiceProcess.h"
#include "web/tests/support/TempFolder.h"
#include "web/tests/support/UsagePosts.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

constexpr int kGroup = 833; // a cache folder of these cases alone
constexpr int kModel = (kGroup - 1) << 10;
constexpr int kPicture = kModel + 1;
constexpr const char* kModelName = "downloaded model";

// The bytes of what `write` writes to a file named `name` in a temporary folder.
template <typename Write>
std::string FileBytes(const char* name, Write write)
{
    WebTest::TempFolder folder;
    const fs::path file = folder.Path() / name;
    EXPECT_TRUE(write(file.string()));
    return WebTest::ReadFile(file);
}

// A red cube of one geometry, 40 on a side.
std::string ModelBytes()
{
    return BoxModelBytes(kModelName, 40, 40, 40, osg::Vec4(1, 0, 0, 1));
}

// A 4 x 2 green picture: no other picture of the cases has that size.
std::string PictureBytes()
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(4, 2, 1, GL_RGB, GL_UNSIGNED_BYTE);
    for (int i = 0; i < 4 * 2; ++i) {
        image->data()[i * 3] = 0;
        image->data()[i * 3 + 1] = 200;
        image->data()[i * 3 + 2] = 0;
    }
    return FileBytes("picture.png",
                     [&](const std::string& file) { return osgDB::writeImageFile(*image, file); });
}

// Render thread: the wall faces and furniture objects of the scene.
class SceneObjects : public osg::NodeVisitor {
public:
    SceneObjects() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode& geode) override
    {
        if (auto* object = dynamic_cast<RENDERENGINE::CInDoorObject*>(&geode))
            furniture.push_back(object);
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
            if (auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(geode.getDrawable(i)))
                wallFaces.push_back(face);
    }
    std::vector<RENDERENGINE::CInDoorObject*> furniture;
    std::vector<RENDERENGINE::CWallSurface*> wallFaces;
};

struct Swapped {
    bool model = false;   // the furniture shows the downloaded model
    bool picture = false; // a wall face shows the downloaded picture
};

Swapped ReadSwapped()
{
    return ReadOnRenderThread<Swapped>([] {
        Swapped swapped;
        SceneObjects objects;
        RENDERENGINE::CSceneGraph::Instance()->objectRoot->accept(objects);
        for (auto* object : objects.furniture)
            for (unsigned i = 0; i < object->getNumDrawables(); ++i)
                swapped.model = swapped.model || object->getDrawable(i)->getName() == kModelName;
        for (auto* face : objects.wallFaces) {
            osg::Texture2D* texture = face->GetTexture();
            const osg::Image* image = texture ? texture->getImage() : nullptr;
            swapped.picture = swapped.picture || (image && image->s() == 4 && image->t() == 2);
        }
        return swapped;
    });
}

class WebClientGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        fs::remove_all(CacheGroupFolder(kGroup));
        service.PutArchive(kModel, WebTest::Make7z({{std::to_string(kModel) + ".x3d", ModelBytes(), ""}}));
        service.PutArchive(kPicture,
                           WebTest::Make7z({{std::to_string(kPicture) + ".png", PictureBytes(), ""}}));
        ASSERT_TRUE(service.Start());
        // Before the frame: its usage log takes the counting address when it is made.
        WebTest::UseService(service);
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1; // the anonymous page's visitor id
        fs::remove_all(CacheGroupFolder(kGroup));
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
    }

    WebTest::ServiceProcess service;
};

TEST_F(WebClientGuiTest, AMissingModelAndPictureAreDownloadedAndSwappedIn)
{
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall(kPicture);

        ObjInfo chair;
        chair.type = 0;
        chair.kind = 0;
        chair.name = "椅子";
        chair.position.set(100, -80, 0);
        ObjPartInfo model;
        model.materialId = kModel;
        chair.parts = {model};
        ExecuteAddSceneObject(chair);
    }));
    // Both wait with placeholders until the files are in.
    ASSERT_TRUE(WaitUntil(
        [] {
            const Swapped swapped = ReadSwapped();
            return swapped.model && swapped.picture;
        },
        60s))
        << "model swapped " << ReadSwapped().model << ", picture swapped " << ReadSwapped().picture
        << "; in the cache: "
        << ::testing::PrintToString(WebTest::FileNames(CacheGroupFolder(kGroup)))
        << "; the service's last lines:\n"
        << service.LogTail(12);
    // The two files and nothing else: no archive or partial file stays behind.
    EXPECT_EQ(WebTest::FileNames(CacheGroupFolder(kGroup)),
              (std::vector<std::string>{std::to_string(kModel) + ".x3d",
                                        std::to_string(kPicture) + ".png"}));
    ASSERT_TRUE(grab->Take());
    grab->Save("web-client-downloads");
}

TEST_F(WebClientGuiTest, TheUsageLogIsPostedAtTheAutosaveTickAndAtExit)
{
    // The frame opens the anonymous page at start: its visitor id is the records' user.
    ASSERT_TRUE(WaitUntil([] { return UserId < -1; }, 60s));
    const int visitor = UserId;
    Json::Value tick(Json::objectValue);
    tick["name"] = "沙发";
    CUserLog::Instance()->AddRecord(5, -1, 41, tick);
    frame->OnTimer(1003);
    ASSERT_TRUE(WaitUntil([&] { return WebTest::StoredPosts(service.Database()).size() == 1; }, 30s));

    CUserLog::Instance()->AddRecord(4, -1, 42, Json::Value(""));
    g_designModified = false;
    Platform::SendMessage(frame->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Closed());
    ASSERT_TRUE(WaitUntil([&] { return WebTest::StoredPosts(service.Database()).size() == 2; }, 30s));

    const std::vector<WebTest::StoredPost> posts = WebTest::StoredPosts(service.Database());
    EXPECT_EQ(posts[0].records,
              (std::vector<WebTest::StoredRecord>{{visitor, 5, -1, 41, "{\"name\": \"沙发\"}"}}));
    EXPECT_EQ(posts[0].logoutTime, "");
    EXPECT_EQ(posts[1].records, (std::vector<WebTest::StoredRecord>{{visitor, 4, -1, 42, "\"\""}}));
    EXPECT_NE(posts[1].logoutTime, "");
    EXPECT_EQ(posts[1].loginTime, posts[0].loginTime);
}

// A save to the service sends the design's quantity list as the price list computes it.
TEST_F(WebClientGuiTest, ASaveToTheServiceSendsTheQuantityList)
{
    ASSERT_TRUE(WebRpc::RunLogin({"demo@habiro.local", "demo1234"}));
    ASSERT_TRUE(OnRenderThread([] {
        AddTestWall();
        AddTestFloor(100, 50); // 2 m2
        g_designModified = true;
    }));
    DesignHouseId = -1;
    SavingToServer = true;
    ASSERT_TRUE(PostFrameCommand(15)); // the id check's go-ahead
    ASSERT_TRUE(WaitUntil([] { return !SavingToServer.load(); }, 30s));
    // Only a save the service took leaves the design unmodified.
    EXPECT_FALSE(g_designModified) << "the save failed; the service's last lines:\n"
                                           << service.LogTail(12);
    EXPECT_EQ(WebTest::StoredProductLists(service.Database()),
              std::vector<std::string>{"items=1|1|2.00|平米|地板总面积&"
                                       "items=1|2|10.40|平米|用户添加的墙总面积&"
                                       "items=0|-1|2.00|平米|客厅&"});
    UserId = -1;
    SetLoginTexts("您好", "");
}

} // namespace
