// Co-design from the chat window against the real chat server and web service on
// loopback: this process is one user's program (the contact-list window, its chat
// windows and the co-design objects, with a scene), a CoDesignPeer process is the other
// user's. Invitations and applications answered by the history view's links or by the
// other side, refused and withdrawn requests, the session window and its participant
// list, the design right's buttons and links, the host's participant menu and the end
// of the session from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeWidget>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "chat/tests/support/MessageStoreTestSupport.h"
#include "chat/tests/support/ChatTestSupport.h"
#include "chat/tests/support/CoDesignPeerProcess.h"
#include "chat/voice/VoiceManager.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/ImDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/WaveSound.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/view/SceneGraph.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"

using namespace std::chrono_literals;
using ChatTest::CoDesignPeerProcess;
using ChatTest::CoDesignUser;
using ChatTest::PeerState;

namespace {

// The password MakeCoDesignUser gives its accounts.
constexpr const char* kCoDesignWindowPassword = "secret12";

class CoDesignWindowNetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Make("habiro_cdwin"));
        Platform::SetWaveSoundHook([this](const std::string&) { ++sounds; });
        savedDesign = GetDesignString();
        RENDERENGINE::InitRenderEngine();
        // The render thread's work runs on this (the window) thread, in order, as the
        // frames would run it.
        const DWORD windowThread = Platform::GetCurrentThreadId();
        SetPostCommandHook([windowThread](osg::ref_ptr<CComPara> record) {
            return Platform::PostWork(windowThread, [record] {
                if (record->code == kRunTaskCode && record->task)
                    record->task();
                else if (record->code == 4)
                    ExecuteLoadDesignCommand(*record);
            });
        });
        ExecuteSaveDesign();
        ownDesign = GetDesignString();

        ASSERT_TRUE(ChatTest::StartServices(service, chat));
        alice = ChatTest::MakeCoDesignUser(service, ChatTest::UniqueName("cwa"));
        bob = ChatTest::MakeCoDesignUser(service, ChatTest::UniqueName("cwb"));
        ASSERT_TRUE(ChatTest::MakeFriends(service, chat.Port(), alice, bob));
        // A third user for the cases with two guests: befriended before Alice logs in
        // here (the friendship is made by logging her in elsewhere).
        carol = ChatTest::MakeCoDesignUser(service, ChatTest::UniqueName("cwc"));
        ASSERT_TRUE(ChatTest::MakeFriends(service, chat.Port(), alice, carol));

        dlg = std::make_unique<CImDlg>(source);
        dlg->SetServer("127.0.0.1", chat.Port());
        dlg->InitDialog();
        dlg->show();
        ASSERT_TRUE(ChatTest::SetWebLogin(service, alice.name, kCoDesignWindowPassword));
        dlg->LoginChatServer(0);
        ASSERT_TRUE(Until([&] { return dlg->Logins() == 1 && dlg->OwnStatus() == 0; }));

        const std::string log = service.Database().parent_path().string() + "/peer_bob.log";
        ASSERT_TRUE(peer.Start(chat.Port(), bob.uin, bob.token, bob.name, log));
        ASSERT_TRUE(Until([&] {
            const ImContact* contact = dlg->ListedContact(bob.uin);
            return contact && contact->status == 0;
        })) << "bob online in the list";
        ASSERT_TRUE(peer.WaitEvent("presence " + std::to_string(alice.uin) + " 0"));
    }

    void TearDown() override
    {
        peer.Stop();
        dlg.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestSupport::WaitUntil([] { return false; }, 10ms); // the posted scene work
        SetPostCommandHook(nullptr);
        RENDERENGINE::ReleaseRenderEngine();
        SetDesignString(savedDesign);
        Platform::SetWaveSoundHook({});
        store.Remove();
    }

    bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s)
    {
        return TestSupport::WaitUntil(done, timeout);
    }

    std::string Alice() const { return std::to_string(alice.uin); }
    std::string Bob() const { return std::to_string(bob.uin); }
    PeerState BobState() { return ChatTest::ParseState(peer.Command("state")); }
    // Bob's state and events, waited for while this (the window) thread keeps serving:
    // what Bob waits for may be this side's windows' answer.
    bool BobStateIs(const std::function<bool(const PeerState&)>& match)
    {
        return Until([&] { return match(ChatTest::ParseState(peer.Command("state"))); });
    }
    bool BobSaw(const std::string& event)
    {
        return Until([&] { return peer.WaitEvent(event, 0ms); });
    }

    CSendMsgDlg* Window() const { return dlg->ChatWindow(bob.uin); }
    CSendMsgDlg* OpenWindow()
    {
        int folder = 0, index = -1;
        EXPECT_TRUE(dlg->List()->FindContact(ContactKey{bob.uin, ""}, &folder, &index));
        dlg->OnItemClick(index);
        return Window();
    }
    std::string HistoryText() const
    {
        CSendMsgDlg* window = Window();
        return window ? Platform::FromQString(window->History()->toPlainText()) : std::string();
    }
    bool HistoryHas(const std::string& gbk) const
    {
        return Platform::ToQString(HistoryText()).contains(Platform::ToQString(gbk).trimmed());
    }

    // A left click on the history view's link of `code` for Bob, where it is drawn.
    bool ClickLink(int code) { return ClickLink(Window(), code, bob.uin); }
    static bool ClickLink(CSendMsgDlg* window, int code, uint32_t uin)
    {
        if (!window)
            return false;
        CRichMsgView* view = window->History();
        for (const CRichMsgView::Link& link : view->Links()) {
            if (link.code != code || link.value != static_cast<int>(uin))
                continue;
            ChatControlsTest::Click(view->viewport(), CharPoint(*view, link.start + 1));
            return true;
        }
        return false;
    }
    static QPoint CharPoint(const QTextEdit& edit, int position)
    {
        QTextCursor c(edit.document());
        c.setPosition(position);
        const QRect r = edit.cursorRect(c);
        return QPoint(r.left() + 3, r.center().y());
    }
    void ClickButton(int id)
    {
        CSkinBtn* button = Window()->Button(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible() && button->isEnabled() && button->width() > 0) << id;
        ChatControlsTest::Click(button, button->rect().center());
    }

    // The rows of the participant list: name and image.
    std::vector<std::pair<std::string, int>> Rows() const
    {
        std::vector<std::pair<std::string, int>> rows;
        QTreeWidget* list = Window()->ParticipantList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(Platform::FromQString(list->topLevelItem(i)->text(0)),
                              list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
        return rows;
    }
    bool BobIsTheOnlyRow(int image) const
    {
        const auto rows = Rows();
        return rows.size() == 1 && rows[0].first == bob.name && rows[0].second == image;
    }

    // Alice invites with the button, Bob accepts: Alice hosts.
    void AliceHosts()
    {
        CSendMsgDlg* window = OpenWindow();
        ASSERT_NE(window, nullptr);
        ClickButton(CSendMsgDlg::kInviteId);
        ASSERT_TRUE(BobSaw("request " + Alice() + " invitedesign"));
        ASSERT_EQ(peer.Command("accept " + Alice() + " invitedesign"), "OK");
        ASSERT_TRUE(Until([&] { return Window() && Window()->IsSessionWindow(); }));
        ASSERT_TRUE(BobStateIs([&](const PeerState& s) {
            return s.flags == 1 && s.designer == alice.uin && s.partner == alice.uin;
        }));
    }

    // Bob (with a design of his own) invites, Alice accepts from the link: Bob hosts.
    void BobHosts()
    {
        ASSERT_EQ(peer.Command("fill 3"), "OK");
        ASSERT_EQ(peer.Command("invite " + Alice()), "OK");
        ASSERT_TRUE(Until([&] {
            return Window() && Window()->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                                            static_cast<int>(bob.uin));
        }));
        ASSERT_TRUE(ClickLink(CSendMsgDlg::kAcceptInvitationLink));
        ASSERT_TRUE(Window()->IsSessionWindow());
        ASSERT_TRUE(BobSaw("joined " + Alice()));
        // The host's design arrives and the host's member list names him the designer.
        ASSERT_TRUE(Until([&] { return GetDesignString() != ownDesign; }));
        ASSERT_TRUE(Until([&] { return BobIsTheOnlyRow(1); }));
    }

    Platform::CAudioTestDevice audio;
    NetworkSystemControl network;
    P2pSessionControl sessions;
    VoiceManager voice;
    UserInfoManager users;
    ChatMessageManager chats;
    InterActionManager coDesign;
    SystemMessageManager system;
    NetworkControler controler;
    WebChatLoginSource source;
    std::unique_ptr<CImDlg> dlg;
    WebTest::ServiceProcess service;
    ChatTest::ChatServerProcess chat;
    CoDesignPeerProcess peer;
    CoDesignUser alice, bob, carol;
    ChatTest::StoreFolder store;
    std::string savedDesign, ownDesign;
    // Sounds played: every invitation or application that arrives plays one.
    std::atomic<int> sounds{0};
};

// Bob's invitation accepted from its link: the window becomes the session window, 106
// pixels wider with the history as wide as before, listing Bob as the designer; the
// voice runs. The right asked for with the button and given back with the other; the
// session ended from the window gives Alice her own design back.
TEST_F(CoDesignWindowNetTest, GuestAcceptsFromTheLinkAsksForTheRightAndEndsTheSession)
{
    ASSERT_EQ(peer.Command("fill 3"), "OK");
    ASSERT_EQ(peer.Command("invite " + Alice()), "OK");
    ASSERT_TRUE(Until([&] {
        return Window() && Window()->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                                        static_cast<int>(bob.uin));
    }));
    CSendMsgDlg* window = Window();
    // A second invitation while the first is open adds no second question. An
    // application Bob sends after it comes on the same connection, so once its question
    // shows the window has had the invitation too (the sound plays before the window's
    // turn); the application is refused.
    const int heard = sounds.load();
    ASSERT_EQ(peer.Command("invite " + Alice()), "OK");
    ASSERT_EQ(peer.Command("apply " + Alice()), "OK");
    ASSERT_TRUE(Until([&] {
        return window->History()->HasLink(CSendMsgDlg::kRefuseApplicationLink,
                                          static_cast<int>(bob.uin));
    }));
    EXPECT_GE(sounds.load(), heard + 2);
    ASSERT_TRUE(ClickLink(CSendMsgDlg::kRefuseApplicationLink));
    ASSERT_TRUE(BobSaw("refused " + Alice() + " appdesign"));
    const std::string question = bob.name + "邀请你一起设计";
    const int width = window->width();
    const int historyWidth = window->History()->width();

    ASSERT_TRUE(ClickLink(CSendMsgDlg::kAcceptInvitationLink));
    EXPECT_TRUE(HistoryHas("您同意了" + bob.name + "的交互设计邀请，连接中……！"));
    EXPECT_TRUE(window->IsSessionWindow());
    EXPECT_EQ(controler.sessionWindow.load(), window->GetSafeHwnd());
    EXPECT_EQ(controler.GetFlags(), NetworkControler::kInSession);
    EXPECT_EQ(controler.partnerUin.load(), bob.uin);
    EXPECT_EQ(window->width(), width + CSendMsgDlg::kSessionExtra);
    EXPECT_EQ(window->History()->width(), historyWidth);
    EXPECT_TRUE(window->ParticipantList()->isVisible());
    EXPECT_TRUE(voice.IsRunning());
    EXPECT_FALSE(window->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                            static_cast<int>(bob.uin)));
    EXPECT_FALSE(window->Button(CSendMsgDlg::kInviteId)->isEnabled());
    EXPECT_FALSE(window->Button(CSendMsgDlg::kApplyId)->isEnabled());
    ASSERT_TRUE(BobSaw("joined " + Alice()));
    ASSERT_TRUE(Until([&] { return GetDesignString() != ownDesign; })) << "the host's design";
    ASSERT_TRUE(Until([&] { return BobIsTheOnlyRow(1); })) << "Bob listed as the designer";
    EXPECT_FALSE(HasDesignRight());
    {
        const std::string text = HistoryText();
        EXPECT_EQ(text.find(question), text.rfind(question)) << "one question";
        EXPECT_NE(text.find("交互设计开始!!"), std::string::npos);
        EXPECT_NE(text.find("用户：" + bob.name + " 已经加入到共同设计中"), std::string::npos);
    }
    // The old link text is plain now: a click on it does nothing.
    ChatControlsTest::Click(window->History()->viewport(),
                            CharPoint(*window->History(),
                                      static_cast<int>(Platform::ToQString(HistoryText())
                                                           .indexOf(Platform::ToQString("同意"))) +
                                          1));
    EXPECT_EQ(controler.GetFlags(), NetworkControler::kInSession);

    // Another invitation during the session: its acceptance is refused with a box.
    {
        Platform::ScriptedModalAnswers answers;
        ASSERT_EQ(peer.Command("invite " + Alice()), "OK");
        ASSERT_TRUE(Until([&] {
            return window->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                              static_cast<int>(bob.uin));
        }));
        ASSERT_TRUE(ClickLink(CSendMsgDlg::kAcceptInvitationLink));
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].text, "您已经在连接中了，请先关闭交互窗口再同意！");
        EXPECT_EQ(controler.GetFlags(), NetworkControler::kInSession);
        EXPECT_TRUE(window->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                               static_cast<int>(bob.uin)));
    }

    // The right: asked with the button, refused by the host, asked again and granted,
    // given back with the button.
    ClickButton(CSendMsgDlg::kRequestRightId);
    EXPECT_TRUE(HistoryHas("您申请了设计权，请等待对方回应"));
    ASSERT_TRUE(BobSaw("rightrequest " + Alice()));
    ASSERT_EQ(peer.Command("refuseright " + Alice()), "OK");
    ASSERT_TRUE(Until([&] { return HistoryHas(bob.name + "拒绝了您的设计权的请求！"); }));
    EXPECT_FALSE(HasDesignRight());
    peer.ForgetEvents();
    ClickButton(CSendMsgDlg::kRequestRightId);
    ASSERT_TRUE(BobSaw("rightrequest " + Alice()));
    ASSERT_EQ(peer.Command("give " + Alice()), "OK");
    ASSERT_TRUE(Until([&] { return (controler.GetFlags() & NetworkControler::kDesigner) != 0; }));
    EXPECT_TRUE(Until([&] { return HasDesignRight(); }));
    EXPECT_TRUE(Until([&] { return HistoryHas("您已经被设置为设计师，可以进行设计了！！"); }));
    EXPECT_TRUE(Until([&] { return BobIsTheOnlyRow(0); }));
    ClickButton(CSendMsgDlg::kReturnRightId);
    ASSERT_TRUE(BobStateIs([&](const PeerState& s) { return s.designer == bob.uin; }));
    EXPECT_EQ(controler.GetFlags() & NetworkControler::kDesigner, 0u);
    EXPECT_FALSE(HasDesignRight());

    // Ended from the window, after its question: Alice's own design is back.
    Platform::ScriptedModalAnswers answers{{Platform::IDNO, ""}, {Platform::IDYES, ""}};
    ClickButton(CSendMsgDlg::kEndId);
    EXPECT_TRUE(window->IsSessionWindow()) << "No keeps the session";
    ClickButton(CSendMsgDlg::kEndId);
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[1].text, "结束交互设计么？");
    EXPECT_EQ(answers.Requests()[1].title, "提示");
    EXPECT_FALSE(window->IsSessionWindow());
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_EQ(controler.sessionWindow.load(), nullptr);
    EXPECT_TRUE(Until([&] { return GetDesignString() == ownDesign; })) << "her own design";
    EXPECT_TRUE(HasDesignRight());
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->ParticipantList()->topLevelItemCount(), 0);
    EXPECT_TRUE(window->Button(CSendMsgDlg::kInviteId)->isEnabled());
    EXPECT_TRUE(HistoryHas("交互设计已经结束"));
    EXPECT_TRUE(BobStateIs([](const PeerState& s) { return s.flags == 0; }));
}

// Alice invites with the button and hosts. Bob's request for the right arrives as a
// question (once); its link hands the right over; the return button takes it back; the
// participant menu removes Bob, which ends the session, the last participant gone.
TEST_F(CoDesignWindowNetTest, HostHandsTheRightOverTakesItBackAndRemovesTheGuest)
{
    ASSERT_NO_FATAL_FAILURE(AliceHosts());
    CSendMsgDlg* window = Window();
    EXPECT_EQ(controler.GetFlags() & 7u, 7u);
    EXPECT_TRUE(voice.IsRunning());
    EXPECT_TRUE(BobIsTheOnlyRow(0));
    EXPECT_EQ(window->InvitationFlag(), 2);
    EXPECT_TRUE(Until([&] { return HistoryHas(bob.name + "同意了您的交互请求，连接中"); }));

    ASSERT_EQ(peer.Command("request"), "OK");
    ASSERT_EQ(peer.Command("request"), "OK");
    ASSERT_TRUE(Until([&] {
        return window->History()->HasLink(CSendMsgDlg::kGrantRightLink, static_cast<int>(bob.uin));
    }));
    const std::string ask = "用户：" + bob.name + " 申请设计权";
    ASSERT_TRUE(Until([&] { return HistoryHas(ask); }));
    // The second request (nothing to wait for: it adds nothing) had its time.
    TestSupport::WaitUntil([] { return false; }, 300ms);
    {
        const std::string text = HistoryText();
        EXPECT_EQ(text.find(ask), text.rfind(ask));
    }
    ASSERT_TRUE(ClickLink(CSendMsgDlg::kGrantRightLink));
    EXPECT_TRUE(HistoryHas("您同意了将设计权转交给" + bob.name));
    EXPECT_TRUE(BobIsTheOnlyRow(1));
    EXPECT_EQ(controler.designerUin.load(), bob.uin);
    EXPECT_FALSE(HasDesignRight());
    ASSERT_TRUE(BobStateIs([&](const PeerState& s) { return s.designer == bob.uin && s.editing == 1; }));

    ClickButton(CSendMsgDlg::kReturnRightId);
    EXPECT_TRUE(HistoryHas("设计权已收回"));
    EXPECT_TRUE(HasDesignRight());
    EXPECT_TRUE(BobIsTheOnlyRow(0));
    ASSERT_TRUE(BobStateIs([&](const PeerState& s) { return s.designer == alice.uin && s.editing == 0; }));

    // The host's menu on Bob's row.
    QTreeWidget* list = window->ParticipantList();
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    ASSERT_EQ(window->MenuRow(), 0);
    ASSERT_NE(window->ParticipantMenu(), nullptr);
    const QList<QAction*> actions = window->ParticipantMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(Platform::FromQString(actions[0]->text()), "设置为设计师");
    EXPECT_EQ(Platform::FromQString(actions[1]->text()), "删除该用户");
    actions[1]->trigger();
    window->ParticipantMenu()->hide();
    EXPECT_EQ(window->MenuRow(), -1);
    EXPECT_FALSE(window->IsSessionWindow()) << "the last participant removed";
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_TRUE(coDesign.Participants().empty());
    EXPECT_TRUE(BobSaw("gone " + Alice()));
    EXPECT_TRUE(BobStateIs([](const PeerState& s) { return s.flags == 0 && s.editing == 1; }));
    // Bob's own leave message finds no session here.
    TestSupport::WaitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(window->IsSessionWindow());
}

// The designer's picture follows the right on the host's list when the host names the
// designer from its menu and when the guest gives the right back.
TEST_F(CoDesignWindowNetTest, HostsListShowsTheDesignerAfterTheMenuAndAGivenBackRight)
{
    ASSERT_NO_FATAL_FAILURE(AliceHosts());
    CSendMsgDlg* window = Window();
    EXPECT_TRUE(BobIsTheOnlyRow(0));
    QTreeWidget* list = window->ParticipantList();
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    ASSERT_NE(window->ParticipantMenu(), nullptr);
    const QList<QAction*> actions = window->ParticipantMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    actions[0]->trigger(); // 设置为设计师
    window->ParticipantMenu()->hide();
    EXPECT_TRUE(BobIsTheOnlyRow(1));
    ASSERT_TRUE(BobStateIs([&](const PeerState& s) { return s.designer == bob.uin && s.editing == 1; }));

    ASSERT_EQ(peer.Command("takeback"), "OK");
    ASSERT_TRUE(Until([&] { return controler.designerUin.load() == alice.uin && HasDesignRight(); }));
    EXPECT_TRUE(Until([&] { return BobIsTheOnlyRow(0); }));

    Platform::ScriptedModalAnswers answers;
    ASSERT_EQ(peer.Command("end"), "OK");
    EXPECT_TRUE(Until([&] { return !window->IsSessionWindow(); }));
}

// A leave message from a contact who never took part: the session goes on, and nobody
// is told that contact left.
TEST_F(CoDesignWindowNetTest, LeaveMessageOfAnOutsiderChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(AliceHosts());
    ChatTest::RawChatClient outsider;
    ASSERT_TRUE(outsider.Connect(chat.Port()));
    ASSERT_EQ(outsider.Login(carol.uin, carol.token), 0);
    ASSERT_TRUE(outsider.SendChat(static_cast<int>(alice.uin), 16, std::string("\0", 1)));
    // Then an invitation of the same contact, which comes after the leave message: once
    // its link is there, the leave message was handled.
    ASSERT_TRUE(outsider.SendChat(static_cast<int>(alice.uin), 6, std::string("invitedesign\0", 13)));
    ASSERT_TRUE(Until([&] {
        CSendMsgDlg* carolWindow = dlg->ChatWindow(carol.uin);
        return carolWindow && carolWindow->History()->HasLink(CSendMsgDlg::kAcceptInvitationLink,
                                                              static_cast<int>(carol.uin));
    }));
    // What the host tells its guest after that comes after anything it told before.
    controler.GiveControl(bob.uin);
    ASSERT_TRUE(BobSaw("designer " + Bob()));
    for (const std::string& event : peer.Events())
        EXPECT_NE(event, "left " + std::to_string(carol.uin));
    EXPECT_TRUE(Window()->IsSessionWindow());
    EXPECT_EQ(coDesign.Participants(), std::vector<uint32_t>{bob.uin});

    Platform::ScriptedModalAnswers answers;
    ASSERT_EQ(peer.Command("end"), "OK");
    EXPECT_TRUE(Until([&] { return !Window()->IsSessionWindow(); }));
}

// Requests that end without a session, either side asking: refused by a link or by
// the other side, withdrawn by the other side or by closing the window they came from.
TEST_F(CoDesignWindowNetTest, RefusedAndWithdrawnRequestsEndWithoutASession)
{
    const int bobValue = static_cast<int>(bob.uin);
    // Bob's invitation, refused from its link.
    ASSERT_EQ(peer.Command("invite " + Alice()), "OK");
    ASSERT_TRUE(Until([&] {
        return Window() && Window()->History()->HasLink(CSendMsgDlg::kRefuseInvitationLink, bobValue);
    }));
    ASSERT_TRUE(ClickLink(CSendMsgDlg::kRefuseInvitationLink));
    ASSERT_TRUE(BobSaw("refused " + Alice() + " invitedesign"));
    EXPECT_TRUE(HistoryHas("您拒绝了一起来设计" + bob.name + "的家！"));
    EXPECT_TRUE(Window()->History()->Links().empty());

    // Bob's application, refused from its link.
    ASSERT_EQ(peer.Command("apply " + Alice()), "OK");
    ASSERT_TRUE(Until([&] {
        return Window()->History()->HasLink(CSendMsgDlg::kRefuseApplicationLink, bobValue);
    }));
    EXPECT_TRUE(HistoryHas(bob.name + "申请跟你一起设计"));
    ASSERT_TRUE(ClickLink(CSendMsgDlg::kRefuseApplicationLink));
    ASSERT_TRUE(BobSaw("refused " + Alice() + " appdesign"));
    EXPECT_TRUE(HistoryHas("您拒绝了" + bob.name + "一起来设计您的家！"));

    // Alice's invitation and application, refused by Bob: her own history says what she
    // asked, and then the refusal.
    struct Asked {
        const char* name;
        int button;
        const char* word;
        std::string line;
    };
    const Asked asked[] = {
        {"invitation", CSendMsgDlg::kInviteId, "invitedesign", "您邀请" + bob.name + "一起设计"},
        {"application", CSendMsgDlg::kApplyId, "appdesign", "您申请跟" + bob.name + "一起设计"},
    };
    const auto refusals = [&] {
        return Platform::ToQString(HistoryText())
            .count(Platform::ToQString(bob.name + "拒绝了您的交互请求"));
    };
    for (const Asked& row : asked) {
        SCOPED_TRACE(row.name);
        const auto before = refusals();
        ClickButton(row.button);
        EXPECT_TRUE(HistoryHas(row.line));
        ASSERT_TRUE(BobSaw("request " + Alice() + " " + row.word));
        ASSERT_EQ(peer.Command("refuse " + Alice() + " " + row.word), "OK");
        EXPECT_TRUE(Until([&] { return refusals() == before + 1; }));
    }

    // Bob's requests withdrawn: their links go, the window says so.
    struct Withdrawn {
        const char* name;
        const char* verb;
        int link;
        const char* notice;
    };
    const Withdrawn withdrawn[] = {
        {"invitation", "invite", CSendMsgDlg::kAcceptInvitationLink, "对方取消了邀请"},
        {"application", "apply", CSendMsgDlg::kAcceptApplicationLink, "对方取消了申请"},
    };
    for (const Withdrawn& row : withdrawn) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(peer.Command(std::string(row.verb) + " " + Alice()), "OK");
        ASSERT_TRUE(Until([&] { return Window()->History()->HasLink(row.link, bobValue); }));
        ASSERT_EQ(peer.Command("cancel " + Alice()), "OK");
        ASSERT_TRUE(Until([&] { return Window()->History()->Links().empty(); }));
        EXPECT_TRUE(HistoryHas(row.notice));
    }
    EXPECT_EQ(controler.GetFlags(), 0u);

    // Alice's invitation withdrawn by closing its window; Bob's late acceptance is
    // not taken.
    peer.ForgetEvents();
    ClickButton(CSendMsgDlg::kInviteId);
    ASSERT_TRUE(BobSaw("request " + Alice() + " invitedesign"));
    ClickButton(CSendMsgDlg::kCloseId);
    ASSERT_TRUE(Until([&] { return Window() == nullptr; }));
    ASSERT_TRUE(BobSaw("cancelled " + Alice()));
    ASSERT_EQ(peer.Command("accept " + Alice() + " invitedesign"), "OK");
    ASSERT_TRUE(Until([&] { return Window() != nullptr; })) << "the answer opens a window";
    TestSupport::WaitUntil([] { return false; }, 300ms);
    EXPECT_FALSE(Window()->IsSessionWindow());
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_TRUE(coDesign.Participants().empty());
    EXPECT_FALSE(voice.IsRunning());
    ASSERT_EQ(peer.Command("end"), "OK");
}

// Without a sound device the session starts all the same, the voice button off and saying
// why. The host ends the session: the guest's session window ends it too, says so in a
// box, and the guest has her own design back.
TEST_F(CoDesignWindowNetTest, HostsEndEndsTheGuestsSession)
{
    audio.SetPresent(false);
    ASSERT_NO_FATAL_FAILURE(BobHosts());
    CSendMsgDlg* window = Window();
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_FALSE(window->VoiceDisplay());
    EXPECT_FALSE(window->Button(CSendMsgDlg::kVoiceId)->isEnabled());
    EXPECT_EQ(Platform::FromQString(window->Button(CSendMsgDlg::kVoiceId)->toolTip()),
              "语音初始化失败");
    // The tip comes up where the mouse rests on the button.
    {
        CSkinBtn* button = window->Button(CSendMsgDlg::kVoiceId);
        const QPoint at = button->rect().center();
        QHelpEvent rest(QEvent::ToolTip, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &rest);
        EXPECT_TRUE(Until([] { return QToolTip::isVisible(); }));
        EXPECT_EQ(Platform::FromQString(QToolTip::text()), "语音初始化失败");
        QToolTip::hideText();
    }
    Platform::ScriptedModalAnswers answers;
    ASSERT_EQ(peer.Command("end"), "OK");
    ASSERT_TRUE(Until([&] { return !window->IsSessionWindow(); }));
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].text, "对方退出，交互结束！");
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_TRUE(Until([&] { return GetDesignString() == ownDesign; }));
    EXPECT_TRUE(HasDesignRight());
    EXPECT_FALSE(voice.IsRunning());
    EXPECT_TRUE(HistoryHas("用户：" + bob.name + "离开交互设计"));
}

// Bob, the host, logs in elsewhere: the server logs his first program out, and Alice's
// session ends as when he leaves: she is told and gets her own design back.
TEST_F(CoDesignWindowNetTest, AHostLoggedOutByALoginElsewhereEndsTheGuestsSession)
{
    audio.SetPresent(false);
    ASSERT_NO_FATAL_FAILURE(BobHosts());
    CSendMsgDlg* window = Window();
    Platform::ScriptedModalAnswers answers;
    CoDesignPeerProcess elsewhere;
    const std::string log = service.Database().parent_path().string() + "/peer_bob_elsewhere.log";
    const std::string token =
        ChatTest::FreshToken(service, static_cast<int>(bob.uin), kCoDesignWindowPassword);
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(elsewhere.Start(chat.Port(), bob.uin, token, bob.name, log));
    EXPECT_TRUE(Until([&] { return !window->IsSessionWindow(); }));
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_TRUE(Until([&] { return GetDesignString() == ownDesign; }));
    EXPECT_TRUE(HasDesignRight());
    ASSERT_FALSE(answers.Requests().empty());
    EXPECT_EQ(answers.Requests()[0].text, "对方退出，交互结束！");
    elsewhere.Stop();
}

// Alice hosts Bob; Carol's application, accepted in Carol's own chat window, joins the
// same session window, and each guest hears of the other. Neither guest's chat window
// can invite any more. A picture of the session window with its two participants is
// written when HABIRO_SCREENSHOTS names a folder. The end from the window reaches both.
TEST_F(CoDesignWindowNetTest, AnApplicationJoinsTheHostsSessionWindow)
{
    CoDesignPeerProcess carolPeer;
    ASSERT_TRUE(carolPeer.Start(chat.Port(), carol.uin, carol.token, carol.name,
                                service.Database().parent_path().string() + "/peer_carol.log"));
    ASSERT_TRUE(Until([&] {
        const ImContact* contact = dlg->ListedContact(carol.uin);
        return contact && contact->status == 0;
    }));
    ASSERT_NO_FATAL_FAILURE(AliceHosts());
    CSendMsgDlg* session = Window();

    ASSERT_EQ(carolPeer.Command("apply " + Alice()), "OK");
    ASSERT_TRUE(Until([&] {
        CSendMsgDlg* own = dlg->ChatWindow(carol.uin);
        return own && own->History()->HasLink(CSendMsgDlg::kAcceptApplicationLink,
                                              static_cast<int>(carol.uin));
    }));
    CSendMsgDlg* carolWindow = dlg->ChatWindow(carol.uin);
    ASSERT_TRUE(ClickLink(carolWindow, CSendMsgDlg::kAcceptApplicationLink, carol.uin));
    EXPECT_FALSE(carolWindow->IsSessionWindow());
    EXPECT_TRUE(session->IsSessionWindow());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, bob.name);
    EXPECT_EQ(rows[1].first, carol.name);
    EXPECT_EQ(coDesign.Participants(), (std::vector<uint32_t>{bob.uin, carol.uin}));
    EXPECT_EQ(controler.GetFlags() & 7u, 7u);
    EXPECT_FALSE(carolWindow->Button(CSendMsgDlg::kInviteId)->isEnabled());
    EXPECT_FALSE(carolWindow->Button(CSendMsgDlg::kApplyId)->isEnabled());
    EXPECT_TRUE(Until([&] { return carolPeer.WaitEvent("joined " + Bob(), 0ms); }));
    EXPECT_TRUE(BobSaw("joined " + std::to_string(carol.uin)));

    if (const char* folder = std::getenv("HABIRO_SCREENSHOTS"); folder && *folder) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        session->raise();
        Until([&] { return false; }, 300ms); // let the window draw
        EXPECT_TRUE(session->grab().save(
            QDir(QString::fromLocal8Bit(folder)).filePath("session_window.png")));
    }

    Platform::ScriptedModalAnswers answers{{Platform::IDYES, ""}};
    ClickButton(CSendMsgDlg::kEndId);
    EXPECT_FALSE(session->IsSessionWindow());
    EXPECT_TRUE(carolWindow->Button(CSendMsgDlg::kInviteId)->isEnabled());
    EXPECT_TRUE(BobStateIs([](const PeerState& s) { return s.flags == 0; }));
    EXPECT_TRUE(Until([&] {
        return ChatTest::ParseState(carolPeer.Command("state")).flags == 0;
    }));
    carolPeer.Stop();
}

// Closing the session window asks first; Yes ends the session (the host's guests are
// told) and closes the window.
TEST_F(CoDesignWindowNetTest, ClosingTheSessionWindowAsksAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(BobHosts());
    CSendMsgDlg* window = Window();

    Platform::ScriptedModalAnswers answers{{Platform::IDNO, ""}, {Platform::IDYES, ""}};
    ClickButton(CSendMsgDlg::kCloseId);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsSessionWindow());
    ClickButton(CSendMsgDlg::kCloseId);
    ASSERT_EQ(answers.Requests().size(), 2u);
    EXPECT_EQ(answers.Requests()[0].text, "是否要结束交互设计？");
    EXPECT_EQ(answers.Requests()[0].title, "警告");
    ASSERT_TRUE(Until([&] { return Window() == nullptr; }));
    EXPECT_EQ(controler.GetFlags(), 0u);
    EXPECT_TRUE(Until([&] { return GetDesignString() == ownDesign; }));
    EXPECT_TRUE(BobSaw("gone " + Alice()));
}

} // namespace
