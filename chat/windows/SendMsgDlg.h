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

    // The co-design parts of the window; this window does nothing for them yet.
    void OnInvite() {}
    void OnApply() {}
    void OnEndSession() {}
    void OnRequestRight() {}
    void OnReturnRight() {}
    void OnSessionStateChanged() override {}

    bool OnCommand(int id) override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // For the owner and the tests.
    const ImContact& Contact() const { return m_contact; }
    const ImMsg& OutgoingMessage() const { return m_outgoing; }
    const std::string& StatusText() const { return m_statusText; }
    bool IsSessionWindow() const { return ImWindow::windowType == 13; }
    bool VoiceDisplay() const { return m_voiceDisplay; }
    int FlashCount() const { return m_flashes; }
    CMsgEdit* Input() const { return m_input; }
    CRichMsgView* History() const { return m_history; }
    CFormatBar* FormatBar() const { return m_formatBar; }
    QProgressBar* MicrophoneBar() const { return m_micBar; }
    QProgressBar* SpeakerBar() const { return m_speakerBar; }
    CSkinBtn* Button(int id) const;
    QTreeWidget* ParticipantList() const { return m_participantList; }
    bool HasParticipant(uint32_t uin) const;
    // The stored messages shown when the window opened.
    int HistoryCount() const { return m_historyCount; }

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSkinBtn* MakeButton(int id, const QRect& rect, const int bitmaps[4]);
    void SetFrameSkin();
    void ShowStoredHistory();
    void Flash();
    std::string OwnNickname() const;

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
};
