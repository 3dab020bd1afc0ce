// The co-design controller's scene-sync side: sends build the message texts only while a
// session runs and this side holds the design right; the dispatcher routes received texts
// to their receivers by id and raises the redraw flag on the last message of a batch.
#include "chat/codesign/NetworkControler.h"
#include "chat/codesign/InterActionManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/Diagnostics.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneSyncPayload.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"

using RENDERENGINE::kCoDesignRightHeld;
using RENDERENGINE::kCoDesignSession;

namespace {

// The controller with the transport's hand-over recorded.
class RecordingControler : public NetworkControler {
public:
    struct Sent {
        std::string text;
        int targetUser;
        int mode;
    };
    std::vector<Sent> sent;

protected:
    void Send(const std::string& text, int mode, uint32_t uin) override
    {
        sent.push_back({text, static_cast<int>(uin), mode});
    }
};

ObjInfo Chair()
{
    ObjInfo info;
    info.type = 0;
    info.id = 4;
    info.name = "椅子";
    ObjPartInfo part;
    part.materialId = 10245;
    part.unitPrice = 1280.0f;
    info.parts.push_back(part);
    return info;
}

// Sends each kind of message once.
void SendOneOfEach(NetworkControler& controler)
{
    controler.SendAddObject(0, Chair(), false);
    controler.SendRemoveObject(7, 2, 3, true);
    controler.SendModifyObject(0, Chair(), 1, true);
    controler.SendModifyObject(0, Chair(), 4, true);
}

// `count` chairs side by side in the scene, ids 0 on.
void AddChairs(int count)
{
    for (int i = 0; i < count; ++i) {
        ObjInfo chair = Chair();
        chair.id = i;
        chair.position.set(20.0f * static_cast<float>(i), 0, 0);
        ExecuteAddSceneObject(chair);
    }
}

// The frames of the render thread: run what was posted, in order (tasks, adds, loads).
void RunFrames(std::vector<osg::ref_ptr<CComPara>>& posted)
{
    for (std::size_t i = 0; i < posted.size(); ++i) {
        if (posted[i]->code == kRunTaskCode && posted[i]->task)
            posted[i]->task();
        else if (posted[i]->code == 1)
            ExecuteAddSceneObject(posted[i]->objInfo);
        else if (posted[i]->code == 4)
            ExecuteLoadDesignCommand(*posted[i]);
    }
    posted.clear();
}

TEST(NetworkControlerSend, OnlyWithASessionAndTheDesignRight)
{
    struct Case {
        const char* name;
        unsigned flags;
        bool sends;
    };
    const Case cases[] = {
        {"no session", 0, false},
        {"session, partner holds the right", kCoDesignSession, false},
        {"right bit without a session", kCoDesignRightHeld, false},
        {"session and right", kCoDesignSession | kCoDesignRightHeld, true},
        {"other bits beside both", 0xFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingControler controler;
        controler.SetFlags(c.flags);
        SendOneOfEach(controler);
        if (!c.sends) {
            EXPECT_TRUE(controler.sent.empty());
            continue;
        }
        // The unknown sub-type builds no text, so nothing goes out for it.
        ASSERT_EQ(controler.sent.size(), 3u);
        EXPECT_EQ(controler.sent[0].text, "12 0 4 椅子&0 0 0.00 0.00 0.00 0.00 0.00 1.00 1.00 "
                                          "1.00;0.00 0.00 0.00 0.00 0.00 10245 0 1280 0;");
        EXPECT_EQ(controler.sent[0].targetUser, 0);
        EXPECT_EQ(controler.sent[1].text, "13 1 2 3");
        EXPECT_EQ(controler.sent[1].targetUser, 7);
        EXPECT_EQ(controler.sent[2].text, "14 1 1 0 4 0");
    }
}

// The design goes out as it stands in the scene: saved into the design string first. A
// guest asking for it gets it alone; uin 0 sends to every participant.
TEST(NetworkControlerSend, LoadSceneSendsTheSavedDesign)
{
    const std::string saved = GetDesignString();
    RENDERENGINE::InitRenderEngine();
    RecordingControler controler;
    SetDesignString("stale");
    Platform::DiagCapture diag;
    controler.SendLoadScene(9);
    const std::string design = GetDesignString();
    EXPECT_NE(design, "stale");
    controler.SendLoadScene(0);
    ASSERT_EQ(controler.sent.size(), 2u);
    EXPECT_EQ(controler.sent[0].text, "9 " + design);
    EXPECT_EQ(controler.sent[0].targetUser, 9);
    EXPECT_EQ(controler.sent[0].mode, 0);
    EXPECT_EQ(controler.sent[1].targetUser, 0);
    EXPECT_EQ(controler.sent[1].mode, NetworkControler::kToAll);
    EXPECT_EQ(diag.Lines().front(), "发送load场景：9 " + design);
    RENDERENGINE::ReleaseRenderEngine();
    SetDesignString(saved);
}

// A guest of host 5 without the design right: what the host sends is applied.
class NetworkControlerDispatch : public testing::Test {
protected:
    static constexpr uint32_t kHostUin = 5;
    void SetUp() override
    {
        controler.SetFlags(NetworkControler::kInSession);
        controler.partnerUin = kHostUin;
        controler.ownUin = 7;
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
    }
    void TearDown() override { SetPostCommandHook(nullptr); }

    RecordingControler controler;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

TEST_F(NetworkControlerDispatch, RoutesByIdAndRedrawsOncePerBatch)
{
    struct Case {
        const char* name;
        const char* text;
        bool accepted;
        int code;         // of the first posted record; 0 none
        int sceneChanged; // scene-changed commands posted (an add posts its own)
    };
    const Case cases[] = {
        {"add, not last", "12 0 4 &0 0 0.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00;", true, 1, 1},
        {"add, last", "12 1 4 &0 0 0.00 0.00 0.00 0.00 0.00 1.00 1.00 1.00;", true, 1, 2},
        {"remove, last", "13 1 2 3", true, 2, 1},
        {"modify, not last", "14 0 1 2 0 12", true, 3, 0},
        {"modify, last", "14 1 2 2 3 100.00 0.00 65.00 90.00 0.00 1.00 1.00 1.00", true, 3, 1},
        {"refused payload, even marked last", "14 1 2 2 3 100.00", false, 0, 0},
        {"id without payload", "13", false, 0, 0},
        {"id no message has", "99", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        EXPECT_EQ(controler.Dispatch(kHostUin, c.text), c.accepted);
        if (c.code == 0) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_FALSE(posted.empty());
            EXPECT_EQ(posted[0]->code, c.code);
        }
        EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                                [](const auto& record) { return record->code == 7; }),
                  c.sceneChanged);
        EXPECT_FALSE(controler.GetRedrawFlag());
    }
}

TEST_F(NetworkControlerDispatch, ReceiverGetsTheTextAfterTheIdAndItsBlank)
{
    ASSERT_TRUE(controler.Dispatch(kHostUin, "14 0 0 3 1 客厅 #0@"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->objInfo.type, 3);
    EXPECT_EQ(posted[0]->objInfo.id, 1);
    EXPECT_EQ(posted[0]->objInfo.name, "客厅 #0@");
}

TEST_F(NetworkControlerDispatch, LoadSceneMakesThePartnersDesignCurrent)
{
    const std::string saved = GetDesignString();
    SetDesignString("mine");
    EXPECT_TRUE(controler.Dispatch(kHostUin, "9 AAAA=="));
    // Made current in a later frame, behind what was posted before it.
    EXPECT_EQ(GetDesignString(), "mine");
    ASSERT_FALSE(posted.empty());
    ASSERT_EQ(posted[0]->code, kRunTaskCode);
    posted[0]->task();
    EXPECT_EQ(GetDesignString(), "AAAA==");
    SetDesignString(saved);
}

// A change that arrives while the design before it is still being loaded waits for the
// load: applied before the rebuild, the rebuild would drop it.
TEST_F(NetworkControlerDispatch, ChangesWaitForALoadOnItsWay)
{
    const std::string saved = GetDesignString();
    ASSERT_TRUE(controler.Dispatch(kHostUin, "9 AAAA=="));
    ASSERT_TRUE(controler.Dispatch(kHostUin, "13 1 2 3"));
    const auto removes = [this] {
        return std::count_if(posted.begin(), posted.end(),
                             [](const auto& record) { return record->code == 2; });
    };
    EXPECT_EQ(removes(), 0);
    ASSERT_EQ(posted[0]->code, kRunTaskCode);
    posted[0]->task(); // the load (refused here: no real design) is done
    EXPECT_EQ(removes(), 1);
    ASSERT_TRUE(controler.Dispatch(kHostUin, "13 1 2 3"));
    EXPECT_EQ(removes(), 2);
    SetDesignString(saved);
}

// Two designs on their way and changes between them (a guest that asked twice, each
// answer the host's scene when it left): the second design already holds the changes
// that came before it, so only those after it are applied; a new designer announced
// between them is still taken.
TEST_F(NetworkControlerDispatch, ChangesBeforeALaterDesignAreInIt)
{
    const std::string saved = GetDesignString();
    ASSERT_TRUE(controler.Dispatch(kHostUin, "9 AAAA=="));
    ASSERT_TRUE(controler.Dispatch(kHostUin, "13 1 2 3"));
    ASSERT_TRUE(controler.Dispatch(kHostUin, "8 9"));
    ASSERT_TRUE(controler.Dispatch(kHostUin, "9 BBBB=="));
    ASSERT_TRUE(controler.Dispatch(kHostUin, "13 1 2 4"));
    // The frames: both loads (refused here: no real design), then what they held.
    for (std::size_t i = 0; i < posted.size(); ++i)
        if (posted[i]->code == kRunTaskCode && posted[i]->task)
            posted[i]->task();
    std::vector<int> removed;
    for (const auto& record : posted)
        if (record->code == 2)
            removed.push_back(record->objInfo.id);
    EXPECT_EQ(removed, std::vector<int>{4});
    EXPECT_EQ(controler.designerUin.load(), 9u);
    SetDesignString(saved);
}

// The host, guest 8 designing, guest 9 joining: what the host sends about the scene
// leaves from the render thread in the order its scene takes it, so a joining guest's
// design holds exactly the changes that went before it.
TEST(NetworkControlerHostOrder, SendsLeaveInTheScenesOrder)
{
    constexpr uint32_t kHost = 5, kDesigner = 8, kJoining = 9;
    enum Step { Request, Change, Give };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> sent; // ids of the texts in the order they leave
    };
    const Case cases[] = {
        {"a design asked for before a change comes before it", {Request, Change}, {"9", "13"}},
        {"a change before the request comes first", {Change, Request}, {"13", "9"}},
        {"the right moves on after the change taken", {Change, Give}, {"13", "8"}},
    };
    const std::string saved = GetDesignString();
    RENDERENGINE::InitRenderEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<osg::ref_ptr<CComPara>> posted;
        SetPostCommandHook([&](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
        RecordingControler controler;
        controler.SetFlags(NetworkControler::kInSession | NetworkControler::kHost);
        controler.ownUin = kHost;
        controler.partnerUin = kHost;
        controler.designerUin = kDesigner;
        for (Step step : c.steps) {
            if (step == Request)
                EXPECT_TRUE(controler.Dispatch(kJoining, "2"));
            else if (step == Change)
                EXPECT_TRUE(controler.Dispatch(kDesigner, "13 1 0 3"));
            else
                controler.GiveControl(kJoining);
        }
        // The frames run what was posted, in order.
        for (std::size_t i = 0; i < posted.size(); ++i)
            if (posted[i]->code == kRunTaskCode && posted[i]->task)
                posted[i]->task();
        std::vector<std::string> ids;
        for (const auto& sent : controler.sent)
            ids.push_back(sent.text.substr(0, sent.text.find(' ')));
        EXPECT_EQ(ids, c.sent);
        SetPostCommandHook(nullptr);
    }
    RENDERENGINE::ReleaseRenderEngine();
    SetDesignString(saved);
}

// A guest's own design is set aside on the render thread when its session begins and
// comes back when the session ends, also when the session ends before the frames ran.
TEST(NetworkControlerGuest, OwnDesignComesBackWhenTheSessionEnds)
{
    struct Case {
        const char* name;
        bool framesBetween; // the frames ran between the start and the end
    };
    const Case cases[] = {
        {"ended after the design was set aside", true},
        {"ended before the frames set it aside", false},
    };
    const std::string saved = GetDesignString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RENDERENGINE::InitRenderEngine();
        osg::Group* furniture = RENDERENGINE::CSceneGraph::Instance()->furnitureGroup.get();
        AddChairs(13);
        ASSERT_EQ(furniture->getNumChildren(), 13u);
        std::vector<osg::ref_ptr<CComPara>> posted;
        SetPostCommandHook([&](osg::ref_ptr<CComPara> record) {
            posted.push_back(record);
            return true;
        });
        RecordingControler controler;
        controler.SetFlags(NetworkControler::kInSession);
        controler.ResetScene();
        if (c.framesBetween) {
            RunFrames(posted);
            EXPECT_EQ(furniture->getNumChildren(), 0u);
        }
        controler.EndSession();
        RunFrames(posted);
        EXPECT_EQ(furniture->getNumChildren(), 13u);
        EXPECT_EQ(controler.SavedDesignString(), "");
        SetPostCommandHook(nullptr);
        RENDERENGINE::ReleaseRenderEngine();
    }
    SetDesignString(saved);
}

// The host's first change can reach the receive thread while the guest's window thread
// is still beginning the session: it must not land in the guest's own design, which is
// set aside and comes back when the session ends.
TEST(NetworkControlerGuest, AHostsChangeDuringTheStartStaysOutOfTheOwnDesign)
{
    constexpr uint32_t kHost = 5;
    const std::string saved = GetDesignString();
    RENDERENGINE::InitRenderEngine();
    osg::Group* furniture = RENDERENGINE::CSceneGraph::Instance()->furnitureGroup.get();
    AddChairs(3);
    InterActionManager transport;
    transport.AddParticipant(kHost);
    RecordingControler controler;
    controler.ownUin = 7;
    controler.SetFlags(NetworkControler::kBecomingGuest);
    ObjInfo hosts = Chair();
    hosts.id = 40;
    std::string change;
    FormatAddObjectMessage(hosts, change, true);

    // The receive thread hands the host's change over at the moment the window thread
    // posts its first work of the session.
    std::vector<osg::ref_ptr<CComPara>> posted;
    bool delivered = false;
    SetPostCommandHook([&](osg::ref_ptr<CComPara> record) {
        if (!delivered) {
            delivered = true;
            controler.Dispatch(kHost, change);
        }
        posted.push_back(record);
        return true;
    });
    controler.BeginSession();
    RunFrames(posted);
    controler.EndSession();
    RunFrames(posted);
    EXPECT_EQ(furniture->getNumChildren(), 3u) << "the own design, without the host's chair";
    SetPostCommandHook(nullptr);
    RENDERENGINE::ReleaseRenderEngine();
    SetDesignString(saved);
}

TEST_F(NetworkControlerDispatch, TextWithoutAnIdIsRefused)
{
    for (const char* text : {"", " 12 0 4", "x 0 4", "1.5 0"}) {
        SCOPED_TRACE(text);
        Platform::DiagCapture diag;
        EXPECT_FALSE(controler.Dispatch(kHostUin, text));
        EXPECT_EQ(diag.Lines(),
                  std::vector<std::string>{"NetworkControler::Dispatch() 无法读取消息号！"});
    }
    EXPECT_TRUE(posted.empty());
}

} // namespace
