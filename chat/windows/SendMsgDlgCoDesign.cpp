// The chat window's co-design side: invitations and applications with their answer
// links, the session window with its participant list, the design right's buttons and
// links, the host's participant menu, and the end of the session.
//
// Window thread only. The controller's news arrive as window messages (WindowProc in
// SendMsgDlg.cpp); the session state itself is NetworkControler's.
#include <QPointer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/voice/VoiceManager.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/SendMsgDlg.h"

#include <QPointer>
#include "platform/Diagnostics.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

namespace {

// The same word goes out with a request and with its acceptance or refusal, which keeps
// invitations and applications apart on the way.
constexpr const char* kInvitationWord = "invitedesign";
constexpr const char* kApplicationWord = "appdesign";
constexpr unsigned kOffline = 1;

// The request button's pictures (as in SendMsgDlg.cpp) and its disabled one.
constexpr int kRequestNormal[4] = {1340, 1341, 1342, 1343};
constexpr int kRequestDisabledPicture = 1343;
constexpr int kVoiceOnPictures[4] = {1353, 1354, 1355, 1356};
constexpr int kVoiceOffPictures[4] = {1349, 1350, 1351, 1352};

// The pattern must hold exactly one %s, and the callers here pass literals. The result is cut at
// 699 bytes plus the terminator, so a very long name shortens the text instead of overrunning the
// buffer.
std::string CdText(const char* pattern, const std::string& name)
{
    char text[700];
    std::snprintf(text, sizeof text, pattern, name.c_str());
    return text;
}

NetworkControler* CdControler()
{
    return NetworkControler::Instance();
}

unsigned CdFlags()
{
    // Without a controller the flags read as 0, so the tests below answer "not in a session" and
    // "not the host" without a null check of their own.
    NetworkControler* controler = CdControler();
    return controler ? controler->GetFlags() : 0u;
}

bool CdInSession()
{
    return (CdFlags() & NetworkControler::kInSession) != 0;
}

bool CdIsHost()
{
    // Read once, so both bits are judged from the same value even if the flags change in between.
    // The host bit counts only together with the session bit.
    const unsigned flags = CdFlags();
    return (flags & NetworkControler::kInSession) && (flags & NetworkControler::kHost);
}

// An empty result is ambiguous, because a contact may have an empty nickname. Callers that must
// tell that from an unknown uin pass known, which is set on both paths.
std::string CdNickname(uint32_t uin, bool* known = nullptr)
{
    if (ImLink* link = ImLink::Instance())
        if (auto contact = link->FindContact(uin)) {
            if (known)
                *known = true;
            return contact->nickname;
        }
    if (known)
        *known = false;
    return std::string();
}

} // namespace

// -- helpers -----------------------------------------------------------------------------

std::string CSendMsgDlg::NameOrUin(uint32_t uin) const
{
    bool known = false;
    const std::string name = CdNickname(uin, &known);
    // The number stands in only for a uin that is not in the contact list. A listed contact with
    // an empty nickname yields the empty name.
    return known ? name : std::to_string(uin);
}

bool CSendMsgDlg::ContactOffline() const
{
    // The contact list's current entry comes first, because m_contact is a copy whose status can
    // be out of date. The copy decides only when there is no link or the contact is no longer
    // listed.
    if (ImLink* link = ImLink::Instance())
        if (auto contact = link->FindContact(m_contact.key.uin))
            return static_cast<unsigned>(contact->status) == kOffline;
    return static_cast<unsigned>(m_contact.status) == kOffline;
}

void CSendMsgDlg::AppendNotice(const std::string& text)
{
    m_history->AppendText(text);
    m_history->ScrollToEnd();
}

void CSendMsgDlg::AppendQuestion(const std::string& text, int acceptCode, int refuseCode,
                                 uint32_t uin)
{
    // Link values are int, so the uin is cast here and in each HasLink and RemoveLink call of this
    // file. 3000000000 becomes -1294967296 in all of them and still matches, and a cast back to
    // uint32_t restores it.
    const int value = static_cast<int>(uin);
    m_history->AppendText(text);
    m_history->AppendLink("同意", acceptCode, value);
    m_history->AppendText("还是");
    m_history->AppendLink("拒绝", refuseCode, value);
    m_history->AppendText("\r\n");
    m_history->ScrollToEnd();
    Flash();
}

CSendMsgDlg* CSendMsgDlg::SessionWindow()
{
    // The search by kind finds a window only once BeginSession has set its windowType. Before that
    // a claimed window is known by its handle alone, which the second test covers for this window.
    if (ImLink* link = ImLink::Instance())
        if (auto* window = dynamic_cast<CSendMsgDlg*>(link->FindWindow(kSessionWindowKind, nullptr, 0)))
            return window;
    NetworkControler* controler = CdControler();
    // The extra GetSafeHwnd test keeps two null handles, no session window and no window yet, from
    // counting as a match.
    if (controler && controler->sessionWindow.load() == GetSafeHwnd() && GetSafeHwnd())
        return this;
    return nullptr;
}

// -- invitation and application ----------------------------------------------------------

void CSendMsgDlg::OnInvite()
{
    if (ContactOffline()) {
        AppendNotice("好友不在线，不可以发送交互申请！\r\n");
        return;
    }
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->SendRequest(m_contact.key.uin, kInvitationWord);
    m_invitation = 2;
    // The asker's own history says what it asked, as the partner's says what came.
    AppendNotice(CdText("您邀请%s一起设计，请等待对方回应\r\n", m_contact.nickname));
}

void CSendMsgDlg::OnApply()
{
    if (ContactOffline()) {
        AppendNotice("好友不在线，不可以发送交互申请！\r\n");
        return;
    }
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->SendRequest(m_contact.key.uin, kApplicationWord);
    AppendNotice(CdText("您申请跟%s一起设计，请等待对方回应\r\n", m_contact.nickname));
}

void CSendMsgDlg::ShowInvitation(uint32_t uin)
{
    // An accept link still in the history marks an open request, so a repeated invitation adds no
    // second question. Once OnLink or ShowCancel has removed the links, the same uin can ask
    // again.
    if (uin == 0 || m_history->HasLink(kAcceptInvitationLink, static_cast<int>(uin)))
        return;
    AppendQuestion(CdText("%s邀请你一起设计", NameOrUin(uin)), kAcceptInvitationLink,
                   kRefuseInvitationLink, uin);
}

void CSendMsgDlg::ShowApplication(uint32_t uin)
{
    if (uin == 0 || m_history->HasLink(kAcceptApplicationLink, static_cast<int>(uin)))
        return;
    AppendQuestion(CdText("%s申请跟你一起设计", NameOrUin(uin)), kAcceptApplicationLink,
                   kRefuseApplicationLink, uin);
}

void CSendMsgDlg::ShowCancel(uint32_t uin)
{
    const int value = static_cast<int>(uin);
    // The accept link tells which kind of request is open. One call withdraws one kind, the
    // invitation first, and a request that was already answered has no links left, so nothing is
    // shown.
    if (m_history->HasLink(kAcceptInvitationLink, value)) {
        m_history->RemoveLink(kAcceptInvitationLink, value);
        m_history->RemoveLink(kRefuseInvitationLink, value);
        AppendNotice("对方取消了邀请\r\n");
    } else if (m_history->HasLink(kAcceptApplicationLink, value)) {
        m_history->RemoveLink(kAcceptApplicationLink, value);
        m_history->RemoveLink(kRefuseApplicationLink, value);
        AppendNotice("对方取消了申请\r\n");
    }
}

void CSendMsgDlg::DropParticipant(uint32_t uin)
{
    // Only the transport is told here; the list row and m_participants stay as they are. Note the
    // crossed names: this class's own RemoveParticipant calls the transport's DropParticipant
    // instead.
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->RemoveParticipant(uin);
}

// -- answers -------------------------------------------------------------------------------

void CSendMsgDlg::OnLink(int code, uint32_t uin)
{
    InterActionManager* transport = InterActionManager::Instance();
    NetworkControler* controler = CdControler();
    const int value = static_cast<int>(uin);
    // The answered request's two links become plain text.
    const auto answered = [&](int accept, int refuse, const std::string& text) {
        m_history->RemoveLink(accept, value);
        m_history->RemoveLink(refuse, value);
        AppendNotice(text);
    };
    // The contact joins the session window (this one when there is none yet). The window
    // is named the session's before the acceptance leaves: the partner's first answer
    // (its leave, when it is busy elsewhere) can come back on the receiving thread before
    // the participant is added here, and what finds no session window is dropped.
    CSendMsgDlg* const target = SessionWindow() ? SessionWindow() : this;
    // A handle that is already set stays, so a running session keeps its window when a further
    // participant is accepted from another chat window.
    const auto claim = [&] {
        if (controler && !controler->sessionWindow.load())
            controler->sessionWindow = target->GetSafeHwnd();
    };
    // The participant added is this window's contact, with the nickname from the window's copy,
    // and it may land in another window's list.
    const auto join = [&] { target->AddParticipant(m_contact.key.uin, m_contact.nickname); };
    const std::string name = NameOrUin(uin);
    switch (code) {
    case kAcceptInvitationLink:
        // Accepting an invitation makes the local user a guest, which no running session allows,
        // not even one it hosts. The return comes before answered(), so both links stay and the
        // question remains open.
        if (CdInSession()) {
            Platform::MessageBox(nullptr, "您已经在连接中了，请先关闭交互窗口再同意！", "",
                                 Platform::MB_OK);
            return;
        }
        // The flag must be set before join(), which can run through AddParticipant and
        // BeginSession into the controller's BeginSession, where guest or host is settled.
        if (controler)
            controler->SetFlags(NetworkControler::kBecomingGuest);
        answered(kAcceptInvitationLink, kRefuseInvitationLink,
                 CdText("您同意了%s的交互设计邀请，连接中……！\r\n", name));
        claim();
        if (transport)
            transport->AcceptRequest(m_contact.key.uin, kInvitationWord);
        join();
        return;
    case kRefuseInvitationLink:
        answered(kAcceptInvitationLink, kRefuseInvitationLink,
                 CdText("您拒绝了一起来设计%s的家！\r\n", name));
        if (transport)
            transport->RefuseRequest(m_contact.key.uin, kInvitationWord);
        return;
    case kAcceptApplicationLink:
        // A host may take in further participants, a guest may not. With no session flag, or with
        // session and host together, the application goes through; with the session flag alone the
        // box appears and the links stay.
        if (CdInSession() && !CdIsHost()) {
            Platform::MessageBox(nullptr, "您已经在连接中了，请先关闭交互窗口再同意！", "",
                                 Platform::MB_OK);
            return;
        }
        // AddFlags, unlike the SetFlags of the invitation: a host already in a session comes
        // through here too, and its session and host bits have to survive.
        if (controler)
            controler->AddFlags(NetworkControler::kBecomingHost);
        answered(kAcceptApplicationLink, kRefuseApplicationLink,
                 CdText("您同意了%s的交互设计请求，连接中……！\r\n", name));
        claim();
        if (transport)
            transport->AcceptRequest(m_contact.key.uin, kApplicationWord);
        join();
        return;
    case kRefuseApplicationLink:
        answered(kAcceptApplicationLink, kRefuseApplicationLink,
                 CdText("您拒绝了%s一起来设计您的家！\r\n", name));
        if (transport)
            transport->RefuseRequest(m_contact.key.uin, kApplicationWord);
        return;
    case kGrantRightLink: {
        answered(kGrantRightLink, kRefuseRightLink, CdText("您同意了将设计权转交给%s\r\n", name));
        bool known = false;
        const std::string nickname = CdNickname(uin, &known);
        // Rows are found by their text, so the designer's image moves here only when the contact
        // list supplies a nickname.
        if (known)
            ShowDesigner(nickname);
        if (controler)
            controler->GiveControl(uin);
        return;
    }
    case kRefuseRightLink:
        answered(kGrantRightLink, kRefuseRightLink, CdText("您拒绝了%s对设计权的申请\r\n", name));
        if (controler)
            controler->SendMsg16(uin);
        return;
    default: return;
    }
}

// -- participants ----------------------------------------------------------------------

void CSendMsgDlg::AddParticipant(uint32_t uin, const std::string& name)
{
    NetworkControler* controler = CdControler();
    // An empty list means the session is just starting. The handle is stored before BeginSession
    // because BeginSession returns at once unless the controller names this very window.
    if (m_participants.empty() && controler) {
        controler->sessionWindow = GetSafeHwnd();
        m_session = controler;
        BeginSession();
    }
    // The same participant can be reported more than once, by an accepted link and by the
    // controller's message. The second report adds no row and no notice and is not announced
    // again.
    if (HasParticipant(uin))
        return;
    m_participants.push_back(ThreadParam{static_cast<int>(uin), name});
    // Tested before the new row goes in, so the opening line appears for the first participant and
    // not for later ones.
    if (m_participantList->topLevelItemCount() == 0)
        AppendNotice("\t交互设计开始!!\r\n");
    auto* row = new QTreeWidgetItem(QStringList{Platform::ToQString(name)});
    row->setToolTip(0, Platform::ToQString(name));
    if (m_participantImages.GetImageCount() > 0)
        row->setIcon(0, QIcon(QPixmap::fromImage(m_participantImages.Image(0))));
    // The user role holds the row's image index, 0 for a member and 1 for the designer.
    // ShowDesigner rewrites it along with the icon.
    row->setData(0, Qt::UserRole, 0);
    m_participantList->addTopLevelItem(row);
    AppendNotice(CdText("用户：%s 已经加入到共同设计中\r\n", name));
    // This comes after the participant is stored, so a window that now asks HasParticipant gets
    // the new answer.
    if (ImLink* link = ImLink::Instance())
        link->NotifyWindows();
    // The host alone passes newcomers on. A guest that adds someone it was told about changes just
    // its own window.
    if (controler && CdIsHost())
        controler->SendUserInfo(uin, name);
}

void CSendMsgDlg::BeginSession()
{
    NetworkControler* controler = CdControler();
    // The window must exist and already be the controller's session window; otherwise nothing is
    // widened, started or marked.
    if (!controler || !GetSafeHwnd() || controler->sessionWindow.load() != GetSafeHwnd())
        return;
    // 1. Restored and 106 pixels wider where it stands.
    m_statusText.clear();
    // Restoring comes first so that the width read below is that of the normal window. EndSession
    // takes the same amount off again: 500 becomes 606 here and 500 there.
    if (isMinimized())
        showNormal();
    resize(width() + kSessionExtra, height());
    // 2. Guest or host.
    controler->BeginSession();
    // 3. The voice channel with the first participant, over its direct connection.
    InterActionManager* transport = InterActionManager::Instance();
    const uint32_t first = transport ? transport->FirstParticipant() : 0;
    // This value stands for "no direct connection" and remains when there is no P2pSessionControl
    // to ask.
    Platform::SystemAddress address = Platform::UNASSIGNED_SYSTEM_ADDRESS;
    if (P2pSessionControl* sessions = P2pSessionControl::Instance())
        address = sessions->GetPeerAddress(first);
    bool audio = true;
    if (VoiceManager* voice = VoiceManager::Instance()) {
        audio = voice->StartAudio();
        if (!audio)
            Platform::Diag("交互设计：语音没有启动");
        voice->AddPeer(first, address);
    }
    // Without a sound device or a direct connection the session goes on without voice,
    // and the voice button (off) says why when the mouse rests on it.
    const bool direct = !(address == Platform::UNASSIGNED_SYSTEM_ADDRESS);
    // Voice needs both a started sound device and a direct address. The button, its pictures and
    // both level bars follow this one value.
    m_voiceDisplay = audio && direct;
    if (CSkinBtn* button = Button(kVoiceId)) {
        const int* pictures = m_voiceDisplay ? kVoiceOnPictures : kVoiceOffPictures;
        button->SetBitmaps(pictures[0], pictures[1], pictures[2], pictures[3]);
        button->setEnabled(m_voiceDisplay);
        // A failed start outranks a missing connection: when both are lacking, the tip names the
        // sound device. With voice working the text is empty, and that also switches the tip off.
        const char* why = !audio    ? "语音初始化失败"
                          : !direct ? "没有与对方的直接连接，无法语音"
                                    : "";
        button->SetToolTipText(why);
        button->ActivateToolTip(*why != '\0');
    }
    m_micBar->setEnabled(m_voiceDisplay);
    m_speakerBar->setEnabled(m_voiceDisplay);
    // 4. The session window's look.
    ImWindow::windowType = kSessionWindowKind;
    // The window's kind is changed just before this because the controls are placed according to
    // it. From then on SessionWindow() in other chat windows finds this one by kind as well.
    SetFrameSkin();
    LayoutControls();
    update();
}

void CSendMsgDlg::RemoveParticipant(uint32_t uin)
{
    const std::string name = NameOrUin(uin);
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->DropParticipant(uin);
    const QString rowText = Platform::ToQString(name);
    for (int i = 0; i < m_participantList->topLevelItemCount(); ++i) {
        // Rows carry no uin, so the row is matched by its displayed name. takeTopLevelItem hands
        // the item over, hence the delete, and the loop stops because the remaining indexes have
        // shifted.
        if (m_participantList->topLevelItem(i)->text(0) == rowText) {
            AppendNotice(CdText("用户：%s离开交互设计\r\n", name));
            delete m_participantList->takeTopLevelItem(i);
            break;
        }
    }
    // The host tells the remaining participants; a guest only updates its own view.
    if (NetworkControler* controler = CdControler(); controler && CdIsHost())
        controler->SendUserLeft(uin);
    for (auto it = m_participants.begin(); it != m_participants.end(); ++it)
        if (static_cast<uint32_t>(it->value) == uin) {
            m_participants.erase(it);
            break;
        }
}

void CSendMsgDlg::OnPeerGone(uint32_t uin)
{
    // A guest's session is the host's: with the host gone it ends, whoever else is in it.
    NetworkControler* controler = CdControler();
    // Worked out before the removal, while partnerUin still names the peer in question. For a
    // guest whose host is 100 and whose fellow guest is 200, losing 100 ends the session although
    // 200 remains, while losing 200 leaves it running as long as the transport still lists
    // someone.
    const bool hostGone = controler && !CdIsHost() && uin == controler->partnerUin.load();
    RemoveParticipant(uin);
    InterActionManager* transport = InterActionManager::Instance();
    if (transport && (transport->Participants().empty() || hostGone) && IsSessionWindow()) {
        // The session ends before the box opens, so it does not linger while the box waits for the
        // user. No member is touched after the box, since the window may be gone by then.
        EndSession();
        Platform::MessageBox(nullptr, "对方退出，交互结束！", "", Platform::MB_OK);
    }
}

void CSendMsgDlg::OnUserJoined(uint32_t uin, const char* name)
{
    if (isVisible())
        AddParticipant(uin, name ? name : "");
}

void CSendMsgDlg::OnUserLeft(uint32_t uin)
{
    RemoveParticipant(uin);
}

void CSendMsgDlg::OnUserListRequest(uint32_t uin)
{
    NetworkControler* controler = CdControler();
    // Only the host answers, as it is the one that keeps the full list for the others.
    if (!controler || !CdIsHost())
        return;
    std::string lines;
    const uint32_t designer = controler->designerUin.load();
    bool known = false;
    std::string designerName = CdNickname(designer, &known);
    // The local user is not among m_participants, so its name comes from OwnNickname. For others
    // the contact list is asked first and the participants' own names last.
    if (designer != 0 && designer == controler->ownUin.load()) {
        designerName = OwnNickname();
        known = true;
    }
    if (!known)
        for (const ThreadParam& participant : m_participants)
            if (static_cast<uint32_t>(participant.value) == designer) {
                designerName = participant.text;
                known = true;
            }
    // One "uin name" line each, the designer's first. With designer 200 Li and participants 200 Li
    // and 300 Wu the text is "200 Li", "200 Li", "300 Wu". A designer of 0 or without a known name
    // gets no leading line.
    if (designer != 0 && known)
        lines += std::to_string(designer) + " " + designerName + "\n";
    // The stored int goes back to uint32_t before printing, so a uin above 2147483647 is written
    // as a positive number.
    for (const ThreadParam& participant : m_participants)
        lines += std::to_string(static_cast<uint32_t>(participant.value)) + " " + participant.text +
                 "\n";
    controler->SendUserList(uin, lines);
}

// -- design right --------------------------------------------------------------------------

void CSendMsgDlg::OnRequestRight()
{
    // The host does not ask for the right; it takes it back through OnReturnRight.
    if (CdIsHost())
        return;
    if (NetworkControler* controler = CdControler())
        controler->SendControlRequest();
    AppendNotice("您申请了设计权，请等待对方回应\r\n");
}

void CSendMsgDlg::OnRightRequest(uint32_t uin)
{
    // One open question per asker, as with invitations: a repeated request is ignored until the
    // first is granted or refused.
    if (uin == 0 || m_history->HasLink(kGrantRightLink, static_cast<int>(uin)))
        return;
    bool known = false;
    const std::string name = CdNickname(uin, &known);
    const std::string text =
        known ? CdText("用户：%s 申请设计权", name) : "用户：" + std::to_string(uin) + " 申请设计权";
    AppendQuestion(text, kGrantRightLink, kRefuseRightLink, uin);
}

void CSendMsgDlg::OnRightRefused(uint32_t uin)
{
    if (uin == 0)
        return;
    AppendNotice(CdText("%s拒绝了您的设计权的请求！\r\n", NameOrUin(uin)));
    Flash();
}

void CSendMsgDlg::OnDesignerChanged(uint32_t uin)
{
    NetworkControler* controler = CdControler();
    if (uin == 0 || !controler)
        return;
    // The name stays empty when the local user becomes designer. The list holds only the others,
    // so ShowDesigner then matches no named row and they all turn into plain members.
    std::string name;
    if (uin == controler->ownUin.load()) {
        AppendNotice("您已经被设置为设计师，可以进行设计了！！\r\n");
    } else {
        for (const ThreadParam& participant : m_participants)
            if (static_cast<uint32_t>(participant.value) == uin)
                name = participant.text;
        AppendNotice(CdText("设计师已经更改为用户：%s\r\n", name));
    }
    ShowDesigner(name);
}

void CSendMsgDlg::ShowDesigner(const std::string& name)
{
    const QString designer = Platform::ToQString(name);
    for (int i = 0; i < m_participantList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_participantList->topLevelItem(i);
        // Every row is set on each pass, so the former designer loses the mark in the same call
        // that gives it to the new one.
        const int image = row->text(0) == designer ? 1 : 0;
        row->setData(0, Qt::UserRole, image);
        // With no such picture loaded the row keeps its icon, while the user role above still
        // records the right index.
        if (image < m_participantImages.GetImageCount())
            row->setIcon(0, QIcon(QPixmap::fromImage(m_participantImages.Image(image))));
    }
}

void CSendMsgDlg::OnReturnRight()
{
    NetworkControler* controler = CdControler();
    if (!controler)
        return;
    const unsigned flags = controler->GetFlags();
    if (!(flags & NetworkControler::kInSession))
        return;
    const bool host = flags & NetworkControler::kHost;
    const bool designer = flags & NetworkControler::kDesigner;
    // Two of the four cases act. A guest holding the right hands it back to the host, and a host
    // without it takes it back; a host that has it and a guest that lacks it change nothing.
    if (!host && designer) {
        controler->SendTakeBack();
    } else if (host && !designer) {
        controler->GiveControl(controler->ownUin.load());
        AppendNotice("设计权已收回\r\n");
        ShowDesigner(OwnNickname());
        // The designer bit is added before UpdateEditingAllowed, so that call already sees the
        // local user as designer.
        controler->AddFlags(NetworkControler::kDesigner);
        controler->UpdateEditingAllowed();
    }
}

void CSendMsgDlg::SetRequestButtonLook(bool disabledLook)
{
    CSkinBtn* button = Button(kRequestRightId);
    if (!button)
        return;
    // Only the pictures change. The button itself is not disabled here, so a click can still reach
    // OnRequestRight, which turns the host away.
    if (disabledLook)
        button->SetBitmaps(kRequestDisabledPicture, kRequestDisabledPicture,
                           kRequestDisabledPicture, kRequestDisabledPicture);
    else
        button->SetBitmaps(kRequestNormal[0], kRequestNormal[1], kRequestNormal[2],
                           kRequestNormal[3]);
}

void CSendMsgDlg::OnSessionState()
{
    if (!isVisible())
        return;
    const unsigned flags = CdFlags();
    if (!(flags & NetworkControler::kInSession)) {
        for (int id : {kRequestRightId, kReturnRightId})
            if (CSkinBtn* button = Button(id)) {
                // A zero rectangle takes the button out of sight without destroying it, so
                // Button() still finds it in the next session.
                button->setGeometry(0, 0, 0, 0);
            }
    } else {
        const bool host = flags & NetworkControler::kHost;
        const bool designer = flags & NetworkControler::kDesigner;
        // The greyed look is for a guest who already has the right and for a host who gave it
        // away; a guest without it gets the normal look. A host who is designer matches neither
        // branch and keeps the current pictures.
        if ((!host && designer) || (host && !designer))
            SetRequestButtonLook(true);
        else if (!host && !designer)
            SetRequestButtonLook(false);
    }
    update();
}

// -- the host's participant menu -------------------------------------------------------------

void CSendMsgDlg::OnParticipantRightClick(const QPoint& at)
{
    if (!CdIsHost())
        return;
    QTreeWidgetItem* row = m_participantList->itemAt(at);
    if (!row)
        return;
    // popup() below returns before a choice is made, so the row is kept in a member for the
    // command that follows.
    m_menuRow = m_participantList->indexOfTopLevelItem(row);
    if (!m_participantMenu) {
        // Built on the first use and kept. It has no Qt parent, so the unique_ptr is its sole
        // owner and it goes with the window its actions point to.
        m_participantMenu = std::make_unique<QMenu>();
        m_participantMenu->addAction(Platform::ToQString("设置为设计师"), this,
                                     [this] { OnMakeDesigner(); });
        m_participantMenu->addAction(Platform::ToQString("删除该用户"), this,
                                     [this] { OnRemoveUser(); });
    }
    // Centred at the cursor.
    const QPoint cursor = m_participantList->viewport()->mapToGlobal(at);
    const QSize size = m_participantMenu->sizeHint();
    // With the cursor at (400, 300) and a menu of 120 by 60, the corner goes to (340, 270).
    m_participantMenu->popup(cursor - QPoint(size.width() / 2, size.height() / 2));
}

void CSendMsgDlg::OnMakeDesigner()
{
    // The row is taken and reset, so each right click serves one command. Its range is checked
    // again because rows can go while the menu is open.
    const int row = m_menuRow;
    m_menuRow = -1;
    NetworkControler* controler = CdControler();
    if (!controler || !CdIsHost() || row < 0 || row >= m_participantList->topLevelItemCount())
        return;
    const std::string name = Platform::FromQString(m_participantList->topLevelItem(row)->text(0));
    // The row gives just a name, so the uin to hand the right to is looked up in m_participants,
    // and the first entry with that name is used.
    for (const ThreadParam& participant : m_participants)
        if (participant.text == name) {
            ShowDesigner(name);
            controler->GiveControl(static_cast<uint32_t>(participant.value));
            return;
        }
}

void CSendMsgDlg::OnRemoveUser()
{
    const int row = m_menuRow;
    m_menuRow = -1;
    NetworkControler* controler = CdControler();
    if (!controler || !CdIsHost() || row < 0 || row >= m_participantList->topLevelItemCount())
        return;
    const std::string name = Platform::FromQString(m_participantList->topLevelItem(row)->text(0));
    // The name was copied above because the row's text dies with the row.
    delete m_participantList->takeTopLevelItem(row);
    for (auto it = m_participants.begin(); it != m_participants.end(); ++it) {
        if (it->text != name)
            continue;
        // Copied before the erase below, which invalidates the iterator. The loop has to stop
        // after it for the same reason.
        const uint32_t uin = static_cast<uint32_t>(it->value);
        if (InterActionManager* transport = InterActionManager::Instance())
            transport->RemoveParticipant(uin);
        controler->SendUserLeft(uin);
        m_participants.erase(it);
        break;
    }
    // A session needs at least one other participant, so removing the last one ends it.
    if (m_participants.empty())
        EndSession();
}

// -- the end -----------------------------------------------------------------------------

void CSendMsgDlg::EndSession()
{
    // The controller: a guest's own design back, flags 0, no session window, editing
    // allowed again, type 16 to every participant.
    if (NetworkControler* controler = CdControler())
        controler->EndSession();
    m_session = nullptr;
    // Read before windowType is reset below. Only a session window was widened, so only then is
    // the extra width taken off.
    const bool wasSession = IsSessionWindow();
    if (isMinimized())
        showNormal();
    if (wasSession)
        resize(std::max(0, width() - kSessionExtra), height());
    m_participantList->clear();
    AppendNotice("交互设计已经结束\r\n");
    // All links go, including requests not yet answered, so an old question cannot be clicked
    // after the end.
    m_history->ClearLinks();
    // The emptied list also lets the next AddParticipant start a new session, since it begins one
    // only when there are no participants.
    m_participants.clear();
    ImWindow::windowType = kChatWindowKind;
    m_statusText = CdText("正与%s会话中...", m_contact.nickname);
    setWindowTitle(Platform::ToQString(m_statusText));
    m_voiceDisplay = false;
    if (CSkinBtn* button = Button(kVoiceId))
        button->setEnabled(false);
    SetFrameSkin();
    LayoutControls();
    update();
    if (VoiceManager* voice = VoiceManager::Instance())
        voice->StopAudio();
    // Last, when flags, participants and window kind are all back to normal, so windows that look
    // at the session now see it ended.
    if (ImLink* link = ImLink::Instance())
        link->NotifyWindows();
}

void CSendMsgDlg::OnEndSession()
{
    // The window may go while the box waits (a forced logout, a new login).
    QPointer<CSendMsgDlg> asking(this);
    // The QPointer turns null if the window is deleted meanwhile. It has to be tested after the
    // box returns, which the left-to-right order of the condition ensures.
    if (Platform::MessageBox(nullptr, "结束交互设计么？", "提示", Platform::MB_YESNO) ==
            Platform::IDYES &&
        asking)
        EndSession();
}

// -- the invite and apply buttons ----------------------------------------------------------

void CSendMsgDlg::OnSessionStateChanged()
{
    CSkinBtn* invite = Button(kInviteId);
    CSkinBtn* apply = Button(kApplyId);
    if (!invite || !apply)
        return;
    // Outside a session both requests are open again, whatever this window's contact took part in
    // before.
    if (!CdInSession()) {
        invite->setEnabled(true);
        apply->setEnabled(true);
        return;
    }
    CSendMsgDlg* session = SessionWindow();
    // Blocked in the session window itself and in the chat window of anyone already taking part.
    // For a contact outside the running session the buttons stay as they are, so a host can still
    // invite more people.
    if (session == this || (session && session->HasParticipant(m_contact.key.uin))) {
        invite->setEnabled(false);
        apply->setEnabled(false);
    }
}
