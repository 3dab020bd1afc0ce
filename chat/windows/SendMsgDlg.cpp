#include "chat/windows/SendMsgDlg.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/MessageStore.h"
#include "chat/peer/PeerMessages.h"
#include "chat/voice/VoiceManager.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/ChatTexts.h"
#include "chat/windows/ImDlg.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

namespace {

// Pictures of the skin buttons: normal, hover, pressed, disabled.
constexpr int kInviteBitmaps[4] = {1320, 1321, 1322, 1323};
constexpr int kApplyBitmaps[4] = {1324, 1325, 1326, 1327};
constexpr int kSendBitmaps[4] = {1328, 1329, 1330, 1331};
constexpr int kCloseBitmaps[4] = {421, 34431, 419, 421};
constexpr int kMinimiseBitmaps[4] = {1332, 1333, 1334, 1335};
constexpr int kEndBitmaps[4] = {1336, 1337, 1338, 1339};
constexpr int kRequestBitmaps[4] = {1340, 1341, 1342, 1343};
constexpr int kReturnBitmaps[4] = {1344, 1345, 1346, 1347};
constexpr int kCaptionBitmaps[4] = {1348, 1348, 1348, 1348};
constexpr int kVoiceOffBitmaps[4] = {1349, 1350, 1351, 1352};
constexpr int kVoiceOnBitmaps[4] = {1353, 1354, 1355, 1356};
// The participant list's pictures: a member, the designer.
constexpr int kParticipantBitmaps = 1357;

// The dialog's size: 319 x 263 dialog units of "宋体" 9.
constexpr int kChatWindowWidth = 480;
constexpr int kChatWindowHeight = 395;

std::string ChatFormat(const char* pattern, const std::string& name)
{
    char text[700];
    std::snprintf(text, sizeof text, pattern, name.c_str());
    return text;
}

std::string ChatWindowTitle(const std::string& nickname)
{
    return ChatFormat("正与%s会话中...", nickname);
}

void PaintLevelBar(QProgressBar* bar, COLORREF colour)
{
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, ToQColor(colour));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(palette);
    bar->setTextVisible(false);
}

// The session's audio stops with the session window.
void StopSessionAudio()
{
    if (VoiceManager* voice = VoiceManager::Instance())
        voice->StopAudio();
}

} // namespace

CSendMsgDlg::CSendMsgDlg(const ImContact& contact)
    : CMyDlg(nullptr), ImWindow(kChatWindowKind, &contact.key), m_contact(contact)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setSizeGripEnabled(false);
    resize(kChatWindowWidth, kChatWindowHeight);
    m_statusText = ChatWindowTitle(m_contact.nickname);
    setWindowTitle(Platform::ToQString(m_statusText));

    m_history = new CRichMsgView(this);
    m_input = new CMsgEdit(this);
    m_micBar = new QProgressBar(this);
    m_speakerBar = new QProgressBar(this);
    for (QProgressBar* bar : {m_micBar, m_speakerBar}) {
        bar->setRange(0, 32768);
        bar->setValue(0);
        bar->hide();
    }
    m_participantList = new QTreeWidget(this);
    m_participantList->setHeaderHidden(true);
    m_participantList->setRootIsDecorated(false);
    m_participantList->setIconSize(QSize(16, 16));
    m_participantList->setContextMenuPolicy(Qt::CustomContextMenu);
    // A name wider than the 90-pixel list stays whole: the list scrolls sideways.
    m_participantList->setTextElideMode(Qt::ElideNone);
    m_participantList->header()->setStretchLastSection(false);
    m_participantList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_participantList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_participantList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { OnParticipantRightClick(at); });
    m_participantList->hide();
    m_participantImages.Create(16, 16);
    m_participantImages.AddBitmap(kParticipantBitmaps);

    // The editor and the view show the contact-list window's pictures.
    CImageList* pictures = nullptr;
    if (CImDlg* contacts = CImDlg::Instance())
        pictures = contacts->Pictures();
    if (!pictures) {
        m_ownPictures.Create(24, 24);
        m_ownPictures.AddStrip(Platform::AppDir() + "Data/UI/im/pictures.png");
        pictures = &m_ownPictures;
    }
    m_history->SetPictureList(pictures);
    m_input->SetPictureList(pictures);
    m_history->Create(0x10000000, QRect(2, 60, 100, 100), this, kHistoryId);
    m_history->setReadOnly(true);
    m_history->SetAutoURLDetect(TRUE);
    m_history->SetOwner(GetSafeHwnd());
    m_input->Create(0x10000000, QRect(5, 300, 100, 50), this, kInputId);
}

// A window that goes while it still carries a co-design session ends that session as
// its end button would: a guest gets its own design back, editing is allowed again and
// the partners are told. (The IM core's Reset after a lost connection closes every
// window; a guest must not be left with the host's design and editing off.)
CSendMsgDlg::~CSendMsgDlg()
{
    NetworkControler* controler = NetworkControler::Instance();
    const bool isSession =
        controler && (ImWindow::windowType == kSessionWindowKind ||
                      (GetSafeHwnd() && controler->sessionWindow.load() == GetSafeHwnd()));
    if (isSession) {
        controler->EndSession();
        StopSessionAudio();
    }
    // The format bar goes while this window is whole: the focus that leaves its boxes as
    // they are destroyed is then no longer reported to a window half taken down.
    delete m_formatBar;
    m_formatBar = nullptr;
}

bool CSendMsgDlg::HasParticipant(uint32_t uin) const
{
    for (const ThreadParam& participant : m_participants)
        if (static_cast<uint32_t>(participant.value) == uin)
            return true;
    return false;
}

CSkinBtn* CSendMsgDlg::Button(int id) const
{
    for (const auto& [buttonId, button] : m_buttons)
        if (buttonId == id)
            return button;
    return nullptr;
}

CSkinBtn* CSendMsgDlg::MakeButton(int id, const QRect& rect, const int bitmaps[4])
{
    auto* button = new CSkinBtn(this);
    button->Create("", rect, this, id);
    button->SetBitmaps(bitmaps[0], bitmaps[1], bitmaps[2], bitmaps[3]);
    m_buttons.emplace_back(id, button);
    return button;
}

void CSendMsgDlg::OnInitDialog()
{
    // 1. The format bar where the placeholder was, talking to the input editor.
    m_formatBar = new CFormatBar(this);
    if (m_formatBar->Create(this, GetSafeHwnd())) {
        m_formatBar->setGeometry(5, height() - 90, 325, 30);
        m_formatBar->show();
        m_input->SetFormatBar(m_formatBar);
    }
    // 2. The editor tells its owner about changes and is limited.
    m_input->installEventFilter(this);
    connect(m_input, &QTextEdit::textChanged, this, [this] {
        // The 451st character cannot stay: what goes beyond the limit is taken back.
        const int excess = m_input->TextLength() - kInputLimit;
        if (excess <= 0)
            return;
        QTextCursor cursor = m_input->textCursor();
        const QSignalBlocker block(m_input);
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, excess);
        cursor.removeSelectedText();
        m_input->setTextCursor(cursor);
        // Said where the user types, so that a text cut short is never a surprise.
        m_limitNotice = InputLimitText();
        QToolTip::showText(m_input->mapToGlobal(m_input->cursorRect().bottomLeft()),
                           Platform::ToQString(m_limitNotice), m_input);
    });

    // 4. The skin buttons; those of the session panel are placed by the layout.
    MakeButton(kVoiceId, QRect(), kVoiceOffBitmaps)->setEnabled(false);
    CSkinBtn* invite = MakeButton(kInviteId, QRect(QPoint(8, 7), QPoint(47, 46)), kInviteBitmaps);
    invite->SetToolTipText("邀请参加");
    CSkinBtn* apply = MakeButton(kApplyId, QRect(QPoint(56, 7), QPoint(95, 46)), kApplyBitmaps);
    apply->SetToolTipText("申请加入");
    MakeButton(kSendId, QRect(), kSendBitmaps);
    MakeButton(kCloseId, QRect(), kCloseBitmaps);
    MakeButton(kMinimiseId, QRect(), kMinimiseBitmaps);
    MakeButton(kEndId, QRect(), kEndBitmaps);
    MakeButton(kRequestRightId, QRect(), kRequestBitmaps);
    MakeButton(kReturnRightId, QRect(), kReturnBitmaps);
    MakeButton(kCaptionPictureId, QRect(), kCaptionBitmaps);
    invite->ActivateToolTip(true);
    apply->ActivateToolTip(true);

    // 5. The level bars: off until the voice display is switched on.
    m_micBar->setEnabled(false);
    m_speakerBar->setEnabled(false);
    PaintLevelBar(m_micBar, RGB(0, 161, 195));
    PaintLevelBar(m_speakerBar, RGB(255, 128, 0));

    // 6. The frame.
    SetTopLeftBitmap(355);
    SetTopBitmap(356);
    SetTopRightBitmap(357);
    SetFrameSkin();

    // 7. Layout, texts, the session state, the focus.
    LayoutControls();
    update();
    m_statusText = ChatWindowTitle(m_contact.nickname);
    setWindowTitle(Platform::ToQString(m_statusText));
    ShowStoredHistory();
    OnSessionStateChanged();
    m_input->setFocus(Qt::OtherFocusReason);
}

void CSendMsgDlg::SetFrameSkin()
{
    const std::string folder = Platform::AppDir() + "Data\\UI\\chat\\";
    SetLeftImage(folder + "frame_mid.bmp");
    if (IsSessionWindow()) {
        SetRightImage(folder + "frame_mid_right_interact.bmp");
        SetBottomLeftBitmap(359);
        SetBottomBitmap(360);
        SetBottomRightBitmap(368);
    } else {
        SetRightImage(folder + "frame_mid.bmp");
        SetBottomLeftBitmap(359);
        SetBottomBitmap(360);
        SetBottomRightBitmap(361);
    }
}

void CSendMsgDlg::LayoutControls()
{
    if (!m_history)
        return;
    const int w = width();
    const int h = height();
    const bool session = IsSessionWindow();
    const int e = session ? 0 : kSessionExtra;
    m_history->setGeometry(2, 60, std::max(0, w + e - 113), std::max(0, h - 150));
    if (m_formatBar)
        m_formatBar->setGeometry(5, h - 90, 325, 30);
    m_input->setGeometry(5, h - 55, std::max(0, w + e - 166), 50);
    auto place = [this](int id, const QRect& rect, bool shown) {
        if (CSkinBtn* button = Button(id)) {
            button->setGeometry(shown ? rect : QRect(0, 0, 0, 0));
            button->setVisible(shown);
        }
    };
    place(kSendId, QRect(w + e - 161, h - 27, 45, 17), true);
    place(kCloseId, QRect(w - 24, 7, 16, 16), true);
    place(kMinimiseId, QRect(w - 48, 7, 16, 16), true);
    place(kCaptionPictureId, QRect(w - 98, 64, 70, 16), session);
    place(kVoiceId, QRect(w - 26, 28, 24, 24), session);
    place(kReturnRightId, QRect(w - 71, h - 82, 63, 18), session);
    place(kRequestRightId, QRect(w - 71, h - 56, 63, 18), session);
    place(kEndId, QRect(w - 71, h - 26, 63, 18), session);
    m_participantList->setGeometry(w - 98, 92, 90, std::max(0, h - 182));
    m_micBar->setGeometry(w - 98, 28, 64, 5);
    m_speakerBar->setGeometry(w - 98, 41, 64, 5);
    m_participantList->setVisible(session);
    m_micBar->setVisible(session);
    m_speakerBar->setVisible(session);
}

void CSendMsgDlg::resizeEvent(QResizeEvent* event)
{
    CMyDlg::resizeEvent(event);
    LayoutControls();
}

void CSendMsgDlg::paintEvent(QPaintEvent* event)
{
    if (isMinimized())
        return;
    CMyDlg::paintEvent(event);
    QPainter painter(this);
    QFont font(QStringLiteral("SimSun"));
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int right = width() - (IsSessionWindow() ? 122 : 16);
    const QRect area(0, 0, std::max(0, right), 45);
    painter.drawText(area, Qt::AlignRight | Qt::AlignBottom, Platform::ToQString(m_statusText));
}

std::string CSendMsgDlg::OwnNickname() const
{
    if (ImLink* link = ImLink::Instance())
        return link->OwnUser().nickname;
    return std::string();
}

void CSendMsgDlg::ShowStoredHistory()
{
    // The store lists the newest first; the history reads oldest first. Only this
    // contact's records are decoded, on the window thread, and only the newest of them.
    std::vector<ImMsg> stored;
    for (const ImMsg& message : MessageStore::LoadConversation(m_contact.key.uin, kHistoryLimit))
        if (!message.text.empty())
            stored.push_back(message);
    std::reverse(stored.begin(), stored.end());
    const std::string own = OwnNickname();
    for (const ImMsg& message : stored) {
        if (message.flags == 0)
            m_history->AppendMessage(message, kOwnColour, own);
        else
            m_history->AppendMessage(message, kReceivedColour, m_contact.nickname);
        m_shownStored.emplace_back(message.time, message.text);
    }
    m_historyCount = static_cast<int>(stored.size());
}

void CSendMsgDlg::SendText()
{
    const std::string text = m_input->GetTextWithSmileys();
    if (text.empty()) {
        Platform::MessageBox(nullptr, "不能发空讯息", "提醒", Platform::MB_OK);
        return;
    }
    // What counts is what one chat packet carries: the text with its zero. A picture is
    // one character in the editor but its code takes 3 to 5 bytes, so a text within the
    // editor's limit can still be too long; it stays in the editor to be shortened.
    if (text.size() + 1 > PeerMessages::kMaxChatBody) {
        Platform::MessageBox(nullptr, "讯息太长，请分几次发送", "提醒", Platform::MB_OK);
        return;
    }
    m_outgoing = ImMsg();
    m_outgoing.type = 0;
    m_outgoing.flags = 0;
    m_outgoing.contact = m_contact.key;
    m_outgoing.time = static_cast<uint32_t>(std::time(nullptr));
    m_outgoing.text = text;
    m_input->GetMessageFormat(m_outgoing.font);

    // Only the text travels (with its terminating zero); the format stays here.
    const std::string body(text.c_str(), text.size() + 1);
    if (ChatMessageManager* messages = ChatMessageManager::Instance()) {
        NetworkControler* controler = NetworkControler::Instance();
        bool sent = false;
        if (m_session && controler && (controler->GetFlags() & NetworkControler::kInSession) &&
            IsSessionWindow()) {
            for (const ThreadParam& participant : m_participants)
                sent |= messages->SendMessage(10, static_cast<uint32_t>(participant.value), body);
        } else {
            sent = messages->SendMessage(0, m_contact.key.uin, body);
        }
        // A text that did not leave is not shown as sent; it stays to be sent again.
        if (!sent) {
            m_outgoing = ImMsg();
            Platform::MessageBox(nullptr, "讯息未能发出，请稍后再试", "提醒", Platform::MB_OK);
            return;
        }
    }
    // Kept with the received ones, so that the history shows both sides.
    MessageStore::SaveMessage(m_outgoing);
    m_history->AppendMessage(m_outgoing, kOwnColour, OwnNickname());
    m_input->clear();
    m_input->setFocus(Qt::OtherFocusReason);
}

void CSendMsgDlg::Flash()
{
    ++m_flashes;
    QApplication::alert(this, 500);
}

void CSendMsgDlg::ShowIncomingMessage(const ImMsg& message)
{
    Flash();
    const uint32_t sender = message.contact.uin;
    if (message.type == 8) {
        m_history->AppendText(ChatFormat("%s拒绝了您的交互请求\r\n", m_contact.nickname));
        m_history->ScrollToEnd();
        return;
    }
    if (message.type == 7) {
        // Only the answer to a request this side sent and did not withdraw is taken; the
        // asker becomes the host of an accepted invitation, a guest of an application.
        InterActionManager* transport = InterActionManager::Instance();
        if (!transport || !transport->OnRequestAccepted(sender, message.text)) {
            Platform::Diag("交互设计：没有发出的请求的答复，不理会");
            return;
        }
        m_history->AppendText(ChatFormat("%s同意了您的交互请求，连接中\r\n", m_contact.nickname));
        m_history->ScrollToEnd();
        if (NetworkControler* controler = NetworkControler::Instance())
            controler->AddFlags(message.text == "invitedesign" ? NetworkControler::kBecomingHost
                                                               : NetworkControler::kBecomingGuest);
        if (ImLink* link = ImLink::Instance())
            if (auto contact = link->FindContact(sender)) {
                CSendMsgDlg* session = SessionWindow();
                (session ? session : this)->AddParticipant(sender, contact->nickname);
            }
        return;
    }
    if (message.type == 0 && message.flags == ImMsg::kUndelivered) {
        m_history->AppendText(ChatFormat("%s从未使用过聊天，讯息未能送达\r\n", m_contact.nickname));
        m_history->ScrollToEnd();
        return;
    }
    if (message.type == 0 && !message.text.empty()) {
        // Stored before this window opened and therefore already in the history.
        const auto stored = std::find(m_shownStored.begin(), m_shownStored.end(),
                                      std::make_pair(message.time, message.text));
        if (stored != m_shownStored.end()) {
            m_shownStored.erase(stored);
            return;
        }
        m_history->AppendMessage(message, kReceivedColour, m_contact.nickname);
        return;
    }
    if (message.type == 10 && !message.text.empty()) {
        std::string name;
        if (ImLink* link = ImLink::Instance())
            if (auto contact = link->FindContact(message.contact.uin))
                name = contact->nickname;
        if (name.empty())
            for (const ThreadParam& participant : m_participants)
                if (static_cast<uint32_t>(participant.value) == message.contact.uin)
                    name = participant.text;
        m_history->AppendMessage(message, kReceivedColour, name);
    }
}

void CSendMsgDlg::OnStatusText(WPARAM textId, LPARAM number)
{
    if (textId == 0)
        return;
    std::string text;
    if (textId == 109 || textId == 130) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, ChatText(static_cast<int>(textId)),
                      static_cast<int>(number));
        text = buffer;
    } else {
        text = ChatText(static_cast<int>(textId));
    }
    m_statusText = text;
    Platform::Diag("提示信息输出：" + text);
    update();
}

void CSendMsgDlg::OnVoiceLevels(WPARAM microphone, LPARAM speaker)
{
    if (!m_voiceDisplay)
        return;
    m_micBar->setValue(static_cast<int>(std::min<WPARAM>(microphone, 32768)));
    m_speakerBar->setValue(static_cast<int>(std::clamp<LPARAM>(speaker, 0, 32768)));
}

void CSendMsgDlg::OnVoiceButton()
{
    m_voiceDisplay = !m_voiceDisplay;
    if (CSkinBtn* button = Button(kVoiceId)) {
        const int* bitmaps = m_voiceDisplay ? kVoiceOnBitmaps : kVoiceOffBitmaps;
        button->SetBitmaps(bitmaps[0], bitmaps[1], bitmaps[2], bitmaps[3]);
    }
    m_micBar->setEnabled(m_voiceDisplay);
    m_speakerBar->setEnabled(m_voiceDisplay);
}

bool CSendMsgDlg::OnCommand(int id)
{
    switch (id) {
    case kSendId: SendText(); return true;
    case kCloseId: OnCancel(); return true;
    case kMinimiseId: showMinimized(); return true;
    case kVoiceId: OnVoiceButton(); return true;
    case kInviteId: OnInvite(); return true;
    case kApplyId: OnApply(); return true;
    case kEndId: OnEndSession(); return true;
    case kRequestRightId: OnRequestRight(); return true;
    case kReturnRightId: OnReturnRight(); return true;
    case kCaptionPictureId: return true;
    case kMakeDesignerCommand: OnMakeDesigner(); return true;
    case kRemoveUserCommand: OnRemoveUser(); return true;
    default: return CMyDlg::OnCommand(id);
    }
}

// Outside a session the window goes, withdrawing an invitation sent from it; the session
// window asks first and ends the session on Yes.
void CSendMsgDlg::OnCancel()
{
    NetworkControler* controler = NetworkControler::Instance();
    const bool session = IsSessionWindow() && controler &&
                         (controler->GetFlags() & NetworkControler::kInSession);
    if (session) {
        // The box serves the window thread's work while it waits: a forced logout or a
        // new login may close this window before the answer comes.
        QPointer<CSendMsgDlg> asking(this);
        const int answer = Platform::MessageBoxAbout(GetSafeHwnd(), "是否要结束交互设计？", "警告",
                                                     Platform::MB_YESNO);
        if (!asking || answer != Platform::IDYES)
            return;
        EndSession();
    } else if (m_invitation == 2) {
        if (InterActionManager* transport = InterActionManager::Instance())
            transport->CancelRequest(m_contact.key.uin);
    }
    hide();
    // Deleted from the thread's queue, outside the click that got here; a window the IM
    // core's Reset deleted meanwhile is left alone.
    QPointer<CSendMsgDlg> self(this);
    if (!Platform::PostWork(Platform::GetCurrentThreadId(), [self] { delete self.data(); }))
        deleteLater();
}

void CSendMsgDlg::changeEvent(QEvent* event)
{
    CMyDlg::changeEvent(event);
    // Looked at: what made the contact jiggle in the list has been seen.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        if (CImDlg* contacts = CImDlg::Instance())
            contacts->OnChatWindowActivated(m_contact.key);
}

bool CSendMsgDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the input editor sends; Ctrl+Enter is the editor's own line break.
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            SendText();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            m_input->ReplaceSel("\r\n", true);
            return true;
        }
    }
    return CMyDlg::eventFilter(watched, event);
}

LRESULT CSendMsgDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND: {
        // The format bar's buttons act on the input editor.
        const UINT id = static_cast<UINT>(wParam & 0xFFFF);
        if (!m_input->OnCommand(id))
            OnCommand(static_cast<int>(id));
        return 0;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->idFrom == CFormatBar::kBarId)
            return m_input->OnNotify(header);
        if (header && header->idFrom == static_cast<std::uintptr_t>(kHistoryId) &&
            header->code >= static_cast<UINT>(kGrantRightLink) &&
            header->code <= static_cast<UINT>(kRefuseApplicationLink))
            OnLink(static_cast<int>(header->code), static_cast<uint32_t>(wParam));
        return CMyDlg::WindowProc(msg, wParam, lParam);
    }
    case WM_CHAT_PEER_GONE: OnPeerGone(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_USER_JOINED:
        OnUserJoined(static_cast<uint32_t>(wParam), reinterpret_cast<const char*>(lParam));
        return 0;
    case WM_CHAT_USER_LEFT: OnUserLeft(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_DESIGNER_CHANGED: OnDesignerChanged(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_USER_LIST_REQUEST: OnUserListRequest(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_RIGHT_REQUEST: OnRightRequest(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_RIGHT_REFUSED: OnRightRefused(static_cast<uint32_t>(wParam)); return 0;
    case WM_CHAT_SESSION_STATE: OnSessionState(); return 0;
    case WM_CHAT_SHOW_DESIGNER:
        ShowDesigner(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return 0;
    case WM_CHAT_SHOW_MESSAGE:
        if (lParam)
            ShowIncomingMessage(*reinterpret_cast<const ImMsg*>(lParam));
        return 0;
    case WM_CHAT_STATUS_TEXT: OnStatusText(wParam, lParam); return 0;
    case WM_CHAT_VOICE_LEVELS: OnVoiceLevels(wParam, lParam); return 0;
    default: return CMyDlg::WindowProc(msg, wParam, lParam);
    }
}
