#pragma once
// The chat window: one contact's conversation. A read-only history above (the stored
// messages of the contact first), the format bar and the input editor below, send,
// close and minimise buttons, the two buttons that start a co-design session, and the
// participant panel with the design-right, end and voice buttons and the two voice
// level bars that the session window shows at its right edge.
//
// Window thread only. Made with new by the contact-list window, registered in the IM
// core's window list for its life (ImWindow), deleted by whoever closes it (its own
// close, or the IM core's Reset). The contact is a copy; the picture list is borrowed
// from the contact-list window when there is one.
#include <QMenu>
#include <QProgressBar>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "chat/controls/FormatBar.h"
#include "chat/controls/ImageList.h"
#include "chat/controls/MsgEdit.h"
#include "chat/controls/RichMsgView.h"
#include "chat/im/ImLink.h"
#include "platform/skins/MyDlg.h"
#include "platform/skins/SkinBtn.h"

class NetworkControler;

// One participant of a co-design session: uin and name.
struct ThreadParam {
    int value = 0;
    std::string text;
};

class CSendMsgDlg : public CMyDlg, public ImWindow {
public:
    // Control ids.
    static constexpr int kHistoryId = 1049, kInputId = 1052, kFormatPlaceId = 1102;
    static constexpr int kMicBarId = 489, kSpeakerBarId = 487, kParticipantListId = 10006;
    static constexpr int kInviteId = 10004, kApplyId = 10009, kSendId = 1132, kCloseId = 2;
    static constexpr int kMinimiseId = 1133, kEndId = 1201, kRequestRightId = 10008;
    static constexpr int kReturnRightId = 10005, kCaptionPictureId = 1210, kVoiceId = 10007;
    static constexpr int kInputLimit = 450;
    // Shown beside the input when it refuses what goes beyond the limit.
    static std::string InputLimitText() { return "讯息最多" + std::to_string(kInputLimit) + "个字，多出的没有输入"; }
    // Stored messages a window shows of its contact when it opens, the newest.
    static constexpr std::size_t kHistoryLimit = 500;
    // The history is this much narrower than the window in an ordinary chat window; the
    // session window is that much wider and keeps the history's width.
    static constexpr int kSessionExtra = 106;
    static constexpr COLORREF kOwnColour = RGB(0, 128, 0);
    static constexpr COLORREF kReceivedColour = RGB(0, 0, 255);

    explicit CSendMsgDlg(const ImContact& contact);
    ~CSendMsgDlg() override;

    // Sends the typed text (button 1132, Enter in the input editor).
    void SendText();
    // A message of this contact (or of the session) routed here by the contact-list window.
    void ShowIncomingMessage(const ImMsg& message);
    void OnStatusText(WPARAM textId, LPARAM number);
    void OnVoiceLevels(WPARAM microphone, LPARAM speaker);
    void OnVoiceButton();
    // Places the controls for the window's size (and kind).
    void LayoutControls();

    // -- Co-design ---------------------------------------------------------------------
    // Link codes of the history view: the design right granted / refused, an invitation
    // accepted / refused, an application accepted / refused (the value is the asker).
    static constexpr int kGrantRightLink = 10011, kRefuseRightLink = 10012;
    static constexpr int kAcceptInvitationLink = 10013, kRefuseInvitationLink = 10014;
    static constexpr int kAcceptApplicationLink = 10015, kRefuseApplicationLink = 10016;
    // The host's participant menu.
    static constexpr int kMakeDesignerCommand = 10017, kRemoveUserCommand = 10018;

    // The invite and apply buttons: a request to the contact (not to an offline one).
    void OnInvite();
    void OnApply();
    // The contact asked: the question with its two answer links, once per open request.
    void ShowInvitation(uint32_t uin);
    void ShowApplication(uint32_t uin);
    // The contact withdrew its open request: the links go.
    void ShowCancel(uint32_t uin);
    // The contact dropped out of the session (chat type 9): it is told it left.
    void DropParticipant(uint32_t uin);
    // A link of the history view was clicked (code, the asker's uin).
    void OnLink(int code, uint32_t uin);
    // A member of the session (not the local user); the first makes this the session
    // window. Called across windows: an answer in one chat window adds the participant
    // to the session window.
    void AddParticipant(uint32_t uin, const std::string& name);
    void RemoveParticipant(uint32_t uin);
    // This window becomes the session window (its first participant arrived).
    void BeginSession();
    void EndSession();
    void OnEndSession();
    void OnRequestRight();
    void OnReturnRight();
    // Every list row named `name` shows the designer's image, the others not.
    void ShowDesigner(const std::string& name);
    // The host's right click on a participant row (list coordinates): the menu.
    void OnParticipantRightClick(const QPoint& at);
    void OnMakeDesigner();
    void OnRemoveUser();
    // The session changed: the invite and apply buttons of this window.
    void OnSessionStateChanged() override;

    // The controller's messages to the session window.
    void OnPeerGone(uint32_t uin);
    void OnUserJoined(uint32_t uin, const char* name);
    void OnUserLeft(uint32_t uin);
    void OnDesignerChanged(uint32_t uin);
    void OnUserListRequest(uint32_t uin);
    void OnRightRequest(uint32_t uin);
    void OnRightRefused(uint32_t uin);
    void OnSessionState();

    bool OnCommand(int id) override;
    void OnCancel() override;
    // A modeless window: Return (from any control that does not take it) closes nothing.
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // For the owner and the tests.
    const ImContact& Contact() const { return m_contact; }
    const ImMsg& OutgoingMessage() const { return m_outgoing; }
    const std::string& StatusText() const { return m_statusText; }
    bool IsSessionWindow() const { return ImWindow::windowType == 13; }
    bool VoiceDisplay() const { return m_voiceDisplay; }
    int FlashCount() const { return m_flashes; }
    const std::string& LimitNotice() const { return m_limitNotice; }
    CMsgEdit* Input() const { return m_input; }
    CRichMsgView* History() const { return m_history; }
    CFormatBar* FormatBar() const { return m_formatBar; }
    QProgressBar* MicrophoneBar() const { return m_micBar; }
    QProgressBar* SpeakerBar() const { return m_speakerBar; }
    CSkinBtn* Button(int id) const;
    QTreeWidget* ParticipantList() const { return m_participantList; }
    bool HasParticipant(uint32_t uin) const;
    const std::vector<ThreadParam>& Participants() const { return m_participants; }
    // The invitation flag (2 once an invitation went from this window).
    int InvitationFlag() const { return m_invitation; }
    QMenu* ParticipantMenu() const { return m_participantMenu.get(); }
    int MenuRow() const { return m_menuRow; }
    // The stored messages shown when the window opened.
    int HistoryCount() const { return m_historyCount; }

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CSkinBtn* MakeButton(int id, const QRect& rect, const int bitmaps[4]);
    void SetFrameSkin();
    void ShowStoredHistory();
    void Flash();
    std::string OwnNickname() const;
    // The asker's nickname from the contact list, else its uin as text.
    std::string NameOrUin(uint32_t uin) const;
    bool ContactOffline() const;
    void AppendNotice(const std::string& text);
    void AppendQuestion(const std::string& text, int acceptCode, int refuseCode, uint32_t uin);
    // The session window of this process (this one or another chat window), or null.
    CSendMsgDlg* SessionWindow();
    void SetRequestButtonLook(bool disabledLook);

    // In declaration order of the window's parts.
    CMsgEdit* m_input = nullptr;
    CRichMsgView* m_history = nullptr;
    QProgressBar* m_micBar = nullptr;
    QProgressBar* m_speakerBar = nullptr;
    bool m_voiceDisplay = false;
    int m_menuRow = -1;
    int m_invitation = 0;
    std::vector<std::pair<int, CSkinBtn*>> m_buttons;
    std::vector<ThreadParam> m_participants;
    CFormatBar* m_formatBar = nullptr;
    ImContact m_contact;
    ImMsg m_outgoing;
    QTreeWidget* m_participantList = nullptr;
    NetworkControler* m_session = nullptr;
    std::string m_statusText;

    CImageList m_ownPictures; // when there is no contact-list window to borrow from
    // Stored messages the history already shows: the first incoming message that equals
    // one of them is not shown twice (it was stored before this window opened).
    std::vector<std::pair<uint32_t, std::string>> m_shownStored;
    int m_historyCount = 0;
    int m_flashes = 0;
    std::string m_limitNotice; // the last notice of the input's limit
    CImageList m_participantImages; // image 0 a member, 1 the designer
    std::unique_ptr<QMenu> m_participantMenu;
};
