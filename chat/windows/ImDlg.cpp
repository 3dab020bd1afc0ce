#include "chat/windows/ImDlg.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstdio>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/windows/ChatFrame.h"
#include "chat/windows/ChatTexts.h"
#include "chat/windows/ChatWindowMessages.h"
#include "chat/windows/SearchResultDlg.h"
#include "chat/windows/SendMsgDlg.h"
#include "chat/windows/SysMsgDlg.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/QtEventBridge.h"
#include "platform/Text.h"

namespace {

// How far the mouse may stray from a docked window before it slides away.
constexpr int kDockMargin = 20;
// What stays on screen of a window slid away.
constexpr int kDockStrip = 2;
// The window's size before the first layout: about the dialog's template.
constexpr int kContactsStartWidth = 200;
constexpr int kContactsStartHeight = 420;

} // namespace

void CStatusBtn::SetWord(const std::string& word)
{
    m_word = word;
    update();
}

void CStatusBtn::paintEvent(QPaintEvent* event)
{
    CSkinBtn::paintEvent(event);
    QPainter painter(this);
    painter.setPen(isEnabled() ? Qt::black : Qt::gray);
    painter.drawText(rect(), Qt::AlignCenter, Platform::ToQString(m_word));
}

CImDlg::CImDlg(IChatLoginSource& source, QWidget* parent) : CMyDlg(parent), ImClient(source)
{
    // Owned by the frame but a window of its own beside it.
    setWindowFlag(Qt::Tool, parent != nullptr);
    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumWidth(kMaxWidth);
    resize(kContactsStartWidth, kContactsStartHeight);
    setWindowTitle(Platform::ToQString("联系人"));
    SetWindows(this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Sounds on, docking on, the rest of the start defaults; never only online ones.
        m_options.SetStartDefaults();
        m_options.SetBit(12, false);
    }
    m_icons32.Create(32, 32);
    m_icons32.AddBitmap(275);
    m_icons20.Create(20, 20);
    m_icons20.AddBitmap(235);
    m_icons16.Create(16, 16);
    m_icons16.AddBitmap(320);
    m_pictures.Create(24, 24);
    m_pictures.AddStrip(Platform::AppDir() + "Data/UI/im/pictures.png");
    m_iconCache.Attach(&m_icons32);

    m_list = new ContactListCtrl(&m_iconCache, &m_icons16, this);
    m_list->SetListener(this);
    m_list->AddFolder("我的好友");
    m_list->show();
}

CImDlg::~CImDlg()
{
    // The receive thread calls this object: it ends before any part of it goes, and the
    // chat windows before the list they came from.
    LogoutChat();
    EmptyList();
}

CImDlg* CImDlg::Instance()
{
    return dynamic_cast<CImDlg*>(ImLink::Instance());
}

void CImDlg::OnInitDialog()
{
    const ImOption options = Options();
    m_list->SetOnlineOnly(options.Bit(6));
    // The skin.
    DressInChatFrame(*this);

    m_statusButton = new CStatusBtn(this);
    m_statusButton->Create("", QRect(0, 0, 50, 18), this, kStatusButtonId);
    m_statusButton->SetBitmaps(378, 378, 378, 378);
    m_searchButton = new CSkinBtn(this);
    m_searchButton->Create("", QRect(0, 0, 50, 18), this, kSearchButtonId);
    m_searchButton->SetBitmaps(379, 379, 379, 379);
    m_closeButton = new CSkinBtn(this);
    m_closeButton->Create("", QRect(0, 0, 16, 16), this, kCloseButtonId);
    m_closeButton->SetBitmaps(421, 419, 419, 421);

    m_statusMenu = std::make_unique<QMenu>();
    QObject::connect(m_statusMenu->addAction(Platform::ToQString("上线")), &QAction::triggered,
                     this, [this] { OnCommand(kOnlineCommand); });
    m_statusMenu->addSeparator();
    QObject::connect(m_statusMenu->addAction(Platform::ToQString("离开")), &QAction::triggered,
                     this, [this] { OnCommand(kAwayCommand); });
    m_contactMenu = std::make_unique<QMenu>();
    m_openChatAction = m_contactMenu->addAction(Platform::ToQString("收发讯息"));
    QObject::connect(m_openChatAction, &QAction::triggered, this,
                     [this] { OnCommand(kOpenChatCommand); });
    m_contactMenu->addSeparator();
    QObject::connect(m_contactMenu->addAction(Platform::ToQString("删除好友")),
                     &QAction::triggered, this, [this] { OnCommand(kDeleteFriendCommand); });

    MoveWithoutDocking(CornerRect());
    ShowStatusText();
    LayoutButtons();
}

QRect CImDlg::ScreenRect() const
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return QRect(0, 0, 1024, 768);
}

void CImDlg::LayoutButtons()
{
    const int w = width();
    const int h = height();
    if (m_closeButton)
        m_closeButton->setGeometry(w - 24, 4, 16, 16);
    m_list->setGeometry(2, 20, std::max(0, w - 3), std::max(0, h - 40));
    if (m_searchButton)
        m_searchButton->setGeometry(w - 108, h - 20, 50, 18);
    if (m_statusButton)
        m_statusButton->setGeometry(w - 54, h - 20, 50, 18);
    update();
}

void CImDlg::resizeEvent(QResizeEvent* event)
{
    CMyDlg::resizeEvent(event);
    LayoutButtons();
}

void CImDlg::showEvent(QShowEvent* event)
{
    CMyDlg::showEvent(event);
    LayoutButtons();
}

// -- logging in and the own status ---------------------------------------------------------

void CImDlg::LoginChatServer(int reconnect)
{
    // The list borrows nothing from the records that the new login's Reset removes; it
    // is emptied with them.
    EmptyList();
    ImClient::LoginChatServer(reconnect);
    ShowStatusText();
}

void CImDlg::DeleteWindow(ImWindow* window)
{
    Platform::CallOnThread(Platform::GuiThreadId(), [this, window]() -> LRESULT {
        bool stillThere = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            const auto& windows = ImLink::m_windows;
            stillThere = std::find(windows.begin(), windows.end(), window) != windows.end();
        }
        if (stillThere)
            ImClient::DeleteWindow(window);
        return 0;
    });
}

void CImDlg::OnWebLogout()
{
    EmptyList();
    LogoutChat();
    ShowStatusText();
    // Nothing is left to show until the next login brings the list up again.
    hide();
}

void CImDlg::StatusLogin(int status)
{
    if (!WebLoggedIn())
        return;
    m_askedStatus = status;
    EmptyList();
    // Offline, so the status is only remembered for the login reply. ImClient's login
    // stops the receive thread of an earlier login before it starts its own: a login
    // from the menu after being sent away elsewhere leaves one receive thread.
    AskStatus(status);
    ImClient::LoginChatServer(0);
    if (m_statusButton)
        m_statusButton->SetWord(ChatText(ChatTextId::kLoggingIn));
}

void CImDlg::SetStatusCommand(int status)
{
    if (OwnStatus() == 1) {
        StatusLogin(status);
        return;
    }
    if (OwnStatus() != status)
        SetStatus(status);
    ShowStatusText();
}

void CImDlg::ShowStatusText()
{
    if (m_statusButton)
        m_statusButton->SetWord(StatusWord(OwnStatus()));
}

void CImDlg::MoveWithoutDocking(const QRect& rect)
{
    m_ownRect = rect;
    m_ownMove = true;
    setGeometry(rect);
    m_ownMove = false;
}

QRect CImDlg::CornerRect() const
{
    // The area the shell names (beside the design, clear of its in-view buttons), inside
    // the screen's free area: the window's bottom-right corner goes to its corner, and
    // the window gives up height, down to its minimum, where the area is lower.
    QRect area = m_frameRect ? m_frameRect() : ScreenRect();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect inside = area & screen->availableGeometry();
        if (!inside.isEmpty())
            area = inside;
    }
    const int h = std::max(minimumHeight(), std::min(height(), area.height()));
    return QRect(area.right() + 1 - width(), area.bottom() + 1 - h, width(), h);
}

void CImDlg::MoveToFrameCorner()
{
    m_dockSide = DockNone;
    m_hidden = false;
    MoveWithoutDocking(CornerRect());
}

void CImDlg::OnOwnStatus(int status)
{
    // A login's reply (or a lost connection): the word, and after a login the window
    // beside the frame's corner.
    if (status != 1)
        MoveToFrameCorner();
    else
        RefreshAllContacts();
    ShowStatusText();
}

// -- the records' news ---------------------------------------------------------------------

void CImDlg::OnUserOnline(const ContactKey& key, int status, const std::string& name)
{
    if (status != 0 && status != 2)
        return;
    const std::optional<ImContact> before = FindContact(key.uin);
    if (!before)
        OnContactEntry(key, name);
    ImClient::OnUserOnline(key, status, name);
    // A contact who was online and comes online again has logged in anew (elsewhere, or
    // after its program died): the server closed its old login, and the co-design session
    // it was part of is gone with it, as when it leaves.
    if (before && (before->status == 0 || before->status == 2))
        OnUserRelogged(key.uin);
}

void CImDlg::OnUserStatus(const ContactKey& key, int status)
{
    // Going offline arrives on its own; invisible keeps what the list shows.
    if (status != 0 && status != 2)
        return;
    if (!FindContact(key.uin))
        return;
    ImClient::OnUserStatus(key, status);
}

void CImDlg::OnUserOffline(uint32_t uin)
{
    ImClient::OnUserOffline(uin);
    // A session partner that went offline is gone from the session (the transport tells
    // the session window, and only of a participant).
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->OnPartnerLost(uin, "下线");
}

void CImDlg::OnUserRelogged(uint32_t uin)
{
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->OnPartnerLost(uin, "重新登陆");
}

void CImDlg::OnForcedLogout()
{
    // The session ends with the chat; the session window is closed on the window thread.
    ToWindowThread([] {
        if (CImDlg* self = CImDlg::Instance())
            if (ImWindow* session = self->FindWindow(kSessionWindowKind, nullptr, 0))
                delete session;
    });
    ImClient::OnForcedLogout();
}

void CImDlg::OnContactEntry(const ContactKey& key, const std::string& nickname)
{
    ImClient::OnContactEntry(key, nickname);
    ToWindowThread([this, uin = key.uin] { RefreshContact(uin); });
}

void CImDlg::OnPresence(uint32_t uin, int)
{
    RefreshContact(uin);
}

const ImContact* CImDlg::ListedContact(uint32_t uin) const
{
    for (const auto& shown : m_shown)
        if (shown->key.uin == uin)
            return shown.get();
    return nullptr;
}

void CImDlg::RefreshContact(uint32_t uin)
{
    const std::optional<ImContact> record = FindContact(uin);
    auto copy = std::find_if(m_shown.begin(), m_shown.end(),
                             [uin](const auto& shown) { return shown->key.uin == uin; });
    if (!record) {
        if (copy != m_shown.end()) {
            m_list->RemoveContact((*copy)->key);
            m_shown.erase(copy);
        }
        return;
    }
    if (copy == m_shown.end()) {
        m_shown.push_back(std::make_unique<ImContact>(*record));
        m_list->AddContact(0, m_shown.back().get());
    } else {
        **copy = *record;
        m_list->UpdateContact(record->key, true);
    }
    m_list->update();
}

void CImDlg::RefreshAllContacts()
{
    for (const ImContact& contact : Contacts())
        RefreshContact(contact.key.uin);
}

void CImDlg::EmptyList()
{
    for (const auto& shown : m_shown)
        m_list->RemoveContact(shown->key);
    m_shown.clear();
    m_list->update();
}

// -- messages ------------------------------------------------------------------------------

void CImDlg::OnMessage(const ImMsg& message)
{
    if (message.IsSystemMessage()) {
        // While a system-message window is open, it is shown again instead of another
        // one opening over it.
        if (auto* open = dynamic_cast<CSysMsgDlg*>(FindWindow(kSystemMessageWindowKind, nullptr, 0))) {
            if (open->isMinimized())
                open->showNormal();
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        Platform::SendMessage(GetSafeHwnd(), WM_CHAT_OPEN_WINDOW, 6,
                              reinterpret_cast<LPARAM>(&message));
        return;
    }
    switch (message.type) {
    case 10:
        if (ImWindow* window = FindWindow(kSessionWindowKind, nullptr, 0))
            static_cast<CSendMsgDlg*>(window)->ShowIncomingMessage(message);
        return;
    case 16:
        // The co-design transport tells the session window, and only of a participant.
        return;
    case 9:
        if (CSendMsgDlg* window = ChatWindow(message.contact.uin))
            window->DropParticipant(message.contact.uin);
        return;
    case 11:
        if (CSendMsgDlg* window = ChatWindow(message.contact.uin))
            window->ShowCancel(message.contact.uin);
        return;
    default: break;
    }
    const std::optional<ImContact> contact = FindContact(message.contact.uin);
    if (!contact)
        return;
    // An invitation or application with another word is not shown.
    if (message.type == 6 && message.text != "invitedesign" && message.text != "appdesign")
        return;
    CSendMsgDlg* window = ChatWindow(message.contact.uin);
    if (!window) {
        Platform::SendMessage(GetSafeHwnd(), WM_CHAT_OPEN_WINDOW, 0,
                              reinterpret_cast<LPARAM>(&*contact));
        window = ChatWindow(message.contact.uin);
    }
    if (!window)
        return;
    BringToUser(*window, contact->key);
    if (message.type == 6) {
        // The window flashes with the question it shows.
        if (message.text == "invitedesign")
            window->ShowInvitation(message.contact.uin);
        else
            window->ShowApplication(message.contact.uin);
        return;
    }
    Platform::SendMessage(window->GetSafeHwnd(), WM_CHAT_SHOW_MESSAGE, 0,
                          reinterpret_cast<LPARAM>(&message));
}

void CImDlg::OnUserList(const UserList& list)
{
    UserList taken = list;
    HandUserListToSearchWindow(taken);
}

CSendMsgDlg* CImDlg::ChatWindow(uint32_t uin) const
{
    // The contact's window may be the session window just now.
    const ContactKey key{uin, ""};
    if (ImWindow* window = FindWindow(kChatWindowKind, &key, 0))
        return dynamic_cast<CSendMsgDlg*>(window);
    return dynamic_cast<CSendMsgDlg*>(FindWindow(kSessionWindowKind, &key, 0));
}

CSendMsgDlg* CImDlg::OpenChatWindow(const ImContact& contact)
{
    auto* window = new CSendMsgDlg(contact);
    window->InitDialog();
    window->showNormal();
    return window;
}

void CImDlg::BringToUser(CSendMsgDlg& window, const ContactKey& key)
{
    if (window.isMinimized())
        window.showNormal();
    else if (!window.isVisible())
        window.show();
    // Over the other windows, without taking the keys from where the user types.
    window.raise();
    if (window.isActiveWindow() || !m_list)
        return;
    for (const ContactListCtrl::FlashEntry& entry : m_list->FlashEntries())
        if (entry.key == key)
            return;
    m_list->FlashContact(key, true);
}

void CImDlg::OnChatWindowActivated(const ContactKey& key)
{
    if (m_list)
        m_list->FlashContact(key, false);
}

void CImDlg::OpenChatFromList()
{
    if (OwnStatus() == 1)
        return;
    const std::optional<ImContact> contact = FindContact(m_selected);
    if (!contact)
        return;
    m_list->FlashContact(contact->key, false);
    CSendMsgDlg* window = ChatWindow(contact->key.uin);
    if (!window)
        window = OpenChatWindow(*contact);
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// -- where the other chat windows come in --------------------------------------------------

void CImDlg::OpenSearchWindow()
{
    CSearchResultDlg::Open();
}

void CImDlg::OpenSystemMessageWindow(const ImMsg& message)
{
    CSysMsgDlg::Open(message);
}

void CImDlg::HandUserListToSearchWindow(UserList& list)
{
    CSearchResultDlg::HandResults(list);
}

// -- friends -------------------------------------------------------------------------------

bool CImDlg::DeleteFriend(uint32_t uin, int folder)
{
    const std::optional<ImContact> contact = FindContact(uin);
    if (!contact)
        return false;
    char question[600];
    std::snprintf(question, sizeof question, ChatText(ChatTextId::kDeleteFriendQuestion),
                  contact->nickname.c_str());
    if (Platform::MessageBox(nullptr, question, "", Platform::MB_YESNO | Platform::MB_ICONQUESTION) !=
        Platform::IDYES)
        return false;
    if (SystemMessageManager* system = SystemMessageManager::Instance())
        system->DeleteFriend(uin);
    if (folder < 0) {
        RemoveContact(uin);
    } else {
        const int last = m_list->GetFolderCount() - 1;
        UpdateContact(uin, [folder, last](ImContact& record) {
            record.folder = folder == last ? 2 : 1;
        });
    }
    RefreshContact(uin);
    return true;
}

// -- the listener and the commands ---------------------------------------------------------

void CImDlg::OnItemClick(int index)
{
    if (const ImContact* contact = m_list->ContactInOpenFolder(index)) {
        m_selected = contact->key.uin;
        OnCommand(kOpenChatCommand);
    }
}

void CImDlg::OnItemRightClick(int hitKind, int index)
{
    if (hitKind != FolderBarCtrl::HitItem)
        return;
    const ImContact* contact = m_list->ContactInOpenFolder(index);
    if (!contact)
        return;
    m_selected = contact->key.uin;
    if (m_contactMenu) {
        m_openChatAction->setEnabled(OwnStatus() != 1);
        m_contactMenu->popup(QCursor::pos());
    }
}

bool CImDlg::OnCommand(int id)
{
    switch (id) {
    case kOnlineCommand: SetStatusCommand(0); return true;
    case kAwayCommand: SetStatusCommand(2); return true;
    case kStatusButtonId:
        if (m_statusMenu && m_statusButton) {
            const QPoint corner = m_statusButton->mapToGlobal(QPoint(0, 0));
            m_statusMenu->popup(corner - QPoint(0, m_statusMenu->sizeHint().height()));
        }
        return true;
    case kSearchButtonId:
        if (OwnStatus() == 1)
            Platform::MessageBox(nullptr, ChatText(ChatTextId::kSearchOffline), "", Platform::MB_OK);
        else
            OpenSearchWindow();
        return true;
    case kCloseButtonId:
        if (m_onClose)
            m_onClose();
        else
            setVisible(!isVisible());
        return true;
    case kOpenChatCommand: OpenChatFromList(); return true;
    case kDeleteFriendCommand: {
        const std::optional<ImContact> contact = FindContact(m_selected);
        if (!contact)
            return true;
        // A partner of the running session stays a friend until it ends.
        if (ImWindow* session = FindWindow(kSessionWindowKind, nullptr, 0)) {
            auto* window = static_cast<CSendMsgDlg*>(session);
            if (window->HasParticipant(contact->key.uin)) {
                Platform::MessageBox(nullptr, "无法删除正在交互设计中的好友！", "", Platform::MB_OK);
                return true;
            }
        }
        DeleteFriend(contact->key.uin, -1);
        return true;
    }
    default: return CMyDlg::OnCommand(id);
    }
}

// Escape or a close of the desktop hides the window as its close button does.
void CImDlg::OnCancel()
{
    OnCommand(kCloseButtonId);
}

LRESULT CImDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CHAT_OPEN_WINDOW:
        if (wParam == 0 && lParam)
            OpenChatWindow(*reinterpret_cast<const ImContact*>(lParam));
        else if (wParam == 6 && lParam)
            OpenSystemMessageWindow(*reinterpret_cast<const ImMsg*>(lParam));
        return 0;
    case WM_CHAT_CONNECT_FAILED:
        // The login side logs in again itself (with a growing delay); the window shows
        // the own status.
        ShowStatusText();
        RefreshAllContacts();
        return 0;
    case WM_TIMER:
        if (wParam == kDockTimer)
            OnDockTimer();
        return 0;
    default: return CMyDlg::WindowProc(msg, wParam, lParam);
    }
}

// -- edge docking --------------------------------------------------------------------------

QRect CImDlg::OnMoving(const QRect& proposed)
{
    if (!Options().Bit(1))
        return proposed;
    const int screenWidth = ScreenRect().width();
    QRect rect = proposed;
    switch (m_dockSide) {
    case DockNone:
        if (rect.top() <= 0) {
            m_dockSide = DockTop;
            rect.moveTop(0);
        } else if (rect.left() <= 0) {
            m_dockSide = DockLeft;
            rect.moveLeft(0);
            m_dockedWidth = rect.width();
            m_dockedHeight = rect.height();
        } else if (rect.right() + 1 > screenWidth - 1) {
            m_dockSide = DockRight;
            rect.moveRight(screenWidth - 1);
            m_dockedWidth = rect.width();
            m_dockedHeight = rect.height();
        }
        break;
    case DockTop:
        if (rect.top() <= 0)
            rect.moveTop(0);
        else
            m_dockSide = DockNone;
        break;
    case DockLeft:
        if (rect.left() <= 0) {
            rect.moveLeft(0);
        } else {
            rect.setSize(QSize(m_dockedWidth, m_dockedHeight));
            m_dockSide = DockNone;
        }
        break;
    case DockRight:
        if (rect.right() + 1 < screenWidth) {
            rect.setSize(QSize(m_dockedWidth, m_dockedHeight));
            m_dockSide = DockNone;
        } else {
            rect.moveRight(screenWidth - 1);
        }
        break;
    }
    m_hidden = false;
    if (m_dockSide != DockNone) {
        Platform::SetTimer(GetSafeHwnd(), kDockTimer, 1);
        m_dockTimerOn = true;
    } else if (m_dockTimerOn) {
        Platform::KillTimer(GetSafeHwnd(), kDockTimer);
        m_dockTimerOn = false;
    }
    return rect;
}

void CImDlg::moveEvent(QMoveEvent* event)
{
    CMyDlg::moveEvent(event);
    // The window's own moves (the docking's, the slides) come back here too, some of
    // them only when the display has carried them out.
    if (m_ownMove || !isVisible() || geometry().topLeft() == m_ownRect.topLeft())
        return;
    const QRect moved = OnMoving(geometry());
    if (moved != geometry())
        MoveWithoutDocking(moved);
}

void CImDlg::OnDockTimer()
{
    const QRect around = geometry().adjusted(-kDockMargin, -kDockMargin, kDockMargin, kDockMargin);
    if (around.contains(QCursor::pos()))
        return;
    Platform::KillTimer(GetSafeHwnd(), kDockTimer);
    m_dockTimerOn = false;
    SlideToEdge(true);
}

void CImDlg::SlideToEdge(bool hide)
{
    if (m_dockSide == DockNone)
        return;
    const int screenWidth = ScreenRect().width();
    QRect rect = geometry();
    switch (m_dockSide) {
    case DockTop: rect.moveTop(hide ? kDockStrip - rect.height() : 0); break;
    case DockLeft: rect.moveLeft(hide ? kDockStrip - rect.width() : 0); break;
    case DockRight: rect.moveLeft(hide ? screenWidth - kDockStrip : screenWidth - rect.width()); break;
    default: break;
    }
    MoveWithoutDocking(rect);
    m_hidden = hide;
}

void CImDlg::enterEvent(QEnterEvent* event)
{
    CMyDlg::enterEvent(event);
    // Touching the strip of a window slid away brings it back until the mouse leaves.
    if (m_dockSide != DockNone && m_hidden) {
        SlideToEdge(false);
        Platform::SetTimer(GetSafeHwnd(), kDockTimer, 1);
        m_dockTimerOn = true;
    }
}
