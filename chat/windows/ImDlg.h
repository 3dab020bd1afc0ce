#pragma once
// The contact-list window: the program's IM core object (an ImClient, so it logs in,
// keeps the records and runs the receive thread) with its window. It lists the contacts
// with their presence, keeps the own status (the status menu 上线/离开), opens the chat
// windows (a double-click, 收发讯息, or a message from a contact without one), deletes
// friends, and docks to the top, left or right screen edge, where it slides out of sight
// leaving a 2-pixel strip while the mouse is away.
//
// Threads: made, shown and destroyed on the window thread. The ImLink callbacks run on
// the network receive thread: they change the records there and hand everything a
// window shows to the window thread as queued work (ImClient's hand-over), so the
// receive thread never waits for the window thread (which may be joining it). The
// contact list control shows window-thread copies of the records.
//
// One instance (Instance()), owned by the shell; it outlives its chat windows (Reset
// closes them).
#include <QMenu>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chat/controls/ContactListCtrl.h"
#include "chat/controls/IconCache.h"
#include "chat/controls/ImageList.h"
#include "chat/im/ImClient.h"
#include "platform/skins/MyDlg.h"
#include "platform/skins/SkinBtn.h"

class CSendMsgDlg;

// The status button: a skin button that writes the own status word on its picture.
class CStatusBtn : public CSkinBtn {
public:
    using CSkinBtn::CSkinBtn;
    void SetWord(const std::string& word);
    const std::string& Word() const { return m_word; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_word;
};

class CImDlg : public CMyDlg, public ImClient, public FolderBarListener, private IImWindows {
public:
    static constexpr int kListId = 1001, kStatusButtonId = 1083, kSearchButtonId = 1034;
    static constexpr int kCloseButtonId = 1133;
    static constexpr int kOnlineCommand = 32781, kAwayCommand = 32792;
    static constexpr int kOpenChatCommand = 32793, kDeleteFriendCommand = 50003;
    static constexpr UINT kDockTimer = 1006;
    static constexpr int kMinWidth = 125, kMinHeight = 173, kMaxWidth = 340;
    enum Dock { DockNone = 0, DockTop = 1, DockLeft = 2, DockRight = 3 };

    explicit CImDlg(IChatLoginSource& source, QWidget* parent = nullptr);
    ~CImDlg() override;

    static CImDlg* Instance();

    // Logs in as the web login's user (after each web login: reconnect 0).
    void LoginChatServer(int reconnect);
    // The web user logged out: out of chat, the list emptied, no later login until the
    // next web login.
    void OnWebLogout();
    // A status command while offline: logs in and asks for `status`; only while a web
    // user is logged in.
    void StatusLogin(int status);
    void ShowStatusText();
    bool DeleteFriend(uint32_t uin, int folder);
    void LayoutButtons();

    // The shell's part: whether a web user is logged in (all true until set), and what
    // the close button does (the main frame shows or hides the window).
    void SetWebLoginCheck(std::function<bool()> check) { m_webLoggedIn = std::move(check); }
    void SetCloseHandler(std::function<void()> close) { m_onClose = std::move(close); }
    // Where the window goes when it is made and after a login: the bottom-right corner of
    // this rectangle (screen coordinates; the part of the main frame's view that its
    // in-view buttons leave free), within the screen's free area. The screen when unset.
    void SetFrameRectSource(std::function<QRect()> rect) { m_frameRect = std::move(rect); }

    // -- edge docking ----------------------------------------------------------------------
    // What a move to `proposed` (screen coordinates) becomes; docks and undocks.
    QRect OnMoving(const QRect& proposed);
    void SlideToEdge(bool hide);
    int DockSide() const { return m_dockSide; }
    bool IsSlidOut() const { return m_hidden; }
    void OnDockTimer();

    // -- for the windows and the tests -----------------------------------------------------
    CImageList* Pictures() { return &m_pictures; }
    ContactListCtrl* List() const { return m_list; }
    CStatusBtn* StatusButton() const { return m_statusButton; }
    QMenu* StatusMenu() const { return m_statusMenu.get(); }
    QMenu* ContactMenu() const { return m_contactMenu.get(); }
    // The chat window of a contact, null when none is open.
    CSendMsgDlg* ChatWindow(uint32_t uin) const;
    uint32_t SelectedContact() const { return m_selected; }
    // The contact as the list shows it (status, nickname), or null.
    const ImContact* ListedContact(uint32_t uin) const;

    // -- where the system-message and search windows come in -------------------------------
    void OpenSearchWindow();
    void OpenSystemMessageWindow(const ImMsg& message);
    // A contact's chat window became the active one: the contact stops jiggling.
    void OnChatWindowActivated(const ContactKey& key);
    void HandUserListToSearchWindow(UserList& list);

    // -- ImLink (network receive thread) ---------------------------------------------------
    void OnUserOnline(const ContactKey& key, int status, const std::string& name) override;
    void OnUserStatus(const ContactKey& key, int status) override;
    void OnUserOffline(uint32_t uin) override;
    void OnForcedLogout() override;
    void OnContactEntry(const ContactKey& key, const std::string& nickname) override;
    void OnUserRelogged(uint32_t uin);

    // -- FolderBarListener (window thread) -------------------------------------------------
    void OnItemClick(int index) override;
    void OnItemRightClick(int hitKind, int index) override;

    bool OnCommand(int id) override;
    void OnCancel() override;
    // A modeless window: Return (from any control that does not take it) closes nothing.
    void OnOK() override {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    // A chat window is deleted on the window thread, whichever thread resets the IM core;
    // one that went meanwhile (closed by the user) is left alone.
    void DeleteWindow(ImWindow* window) override;

private:
    // IImWindows: the receive thread's news, on the window thread.
    void OnMessage(const ImMsg& message) override;
    void OnUserList(const UserList& list) override;
    void OnPresence(uint32_t uin, int status) override;
    void OnOwnStatus(int status) override;

    void OpenChatFromList();
    CSendMsgDlg* OpenChatWindow(const ImContact& contact);
    // What arrived in a chat window comes up over the other windows; the contact jiggles
    // in the list until the window is the active one.
    void BringToUser(CSendMsgDlg& window, const ContactKey& key);
    void RefreshContact(uint32_t uin);
    void RefreshAllContacts();
    void EmptyList();
    void MoveToFrameCorner();
    QRect CornerRect() const;
    bool WebLoggedIn() const { return !m_webLoggedIn || m_webLoggedIn(); }
    void SetStatusCommand(int status);
    QRect ScreenRect() const;
    void MoveWithoutDocking(const QRect& rect);

    ContactListCtrl* m_list = nullptr;
    CStatusBtn* m_statusButton = nullptr;
    CSkinBtn* m_searchButton = nullptr;
    CSkinBtn* m_closeButton = nullptr;
    CImageList m_icons32, m_icons20, m_icons16;
    CImageList m_pictures;
    CIconCache m_iconCache;
    std::unique_ptr<QMenu> m_statusMenu;
    std::unique_ptr<QMenu> m_contactMenu;
    QAction* m_openChatAction = nullptr;

    // Window-thread copies of the records the list shows (the list borrows them).
    std::vector<std::unique_ptr<ImContact>> m_shown;
    uint32_t m_selected = 0;
    int m_askedStatus = 0;

    int m_dockSide = DockNone;
    int m_dockedWidth = 0;
    int m_dockedHeight = 0;
    bool m_hidden = false;
    bool m_ownMove = false;
    QRect m_ownRect;
    bool m_dockTimerOn = false;

    std::function<bool()> m_webLoggedIn;
    std::function<void()> m_onClose;
    std::function<QRect()> m_frameRect;
};
