#pragma once
// The system-message window: one system message of the chat network, above all the
// friend-request messages. A request (type 3) offers "通过验证" and "拒绝请求"; an
// acceptance (type 2) or refusal (type 4) of the local user's own request is shown with
// "返回". Accepting answers the requester with type 2 and puts them into the contact
// list; refusing answers with type 4. Any other system message shows an empty window.
//
// Window thread only. Made with `new` (CSysMsgDlg::Open) as a top-level window without
// owner and registered as an ImWindow of kind 6 with the message's contact key, so the
// contact-list window finds it while it is open. Accept, refuse, back and close destroy
// it: the object deletes itself once the window is gone. ImLink::Reset may delete it
// first; a deletion still pending then is dropped with it.
#include <string>

#include "chat/im/ImLink.h"
#include "chat/im/ImRecords.h"
#include "platform/skins/MyDlg.h"

class CSkinBtn;
class QMenu;

class CSysMsgDlg : public CMyDlg, public ImWindow {
public:
    // Control and command ids.
    enum {
        IDC_ACCEPT = 1098,
        IDC_REFUSE = 1097,
        IDC_MINIMISE = 1133,
        IDM_MINIMISE = 1124, // system menu
        IDM_RESTORE = 1127,
    };
    // The template's size: 186 x 133 dialog units of "宋体" 9.
    static constexpr int kTemplateWidth = 279;
    static constexpr int kTemplateHeight = 200;

    // Copies the message and reads the name from its text; the window is made (at the
    // screen's top-left corner, titled "系统消息") but not shown.
    explicit CSysMsgDlg(const ImMsg& message);
    ~CSysMsgDlg() override;

    // What the contact-list window does for WM_CHAT_OPEN_WINDOW with wParam 6: a new
    // window for a copy of `message`, shown and brought to the front.
    static CSysMsgDlg* Open(const ImMsg& message);

    // The first field of a packed text (fields end at the byte 255 or a zero byte).
    static std::string FirstPackedField(const std::string& text);
    // A packed text of the one field `field`, with its terminating zero: what a
    // friend-request answer carries. A field that does not fit into 1024 bytes is left
    // out (the text is then the zero byte alone).
    static std::string PackOneField(const std::string& field);

    bool OnCommand(int id) override;
    void OnCancel() override;
    // A modeless window: Return (from any control that does not take it) closes nothing.
    void OnOK() override {}
    // Accepting: type 2 with the own nickname to the requester, who becomes a contact;
    // the window closes.
    void OnAccept();
    // Refusing: type 4 with the own nickname to the requester; the window closes.
    void OnRefuse();
    // The system menu's commands (1124 minimise, 1127 restore).
    void OnSysCommand(int id);

    const ImMsg& Message() const { return m_message; }
    const std::string& Name() const { return m_name; }
    const std::string& StatusText() const { return m_statusText; }
    CSkinBtn* CloseButton() const { return m_close; }
    CSkinBtn* MinimiseButton() const { return m_minimise; }
    CSkinBtn* AcceptButton() const { return m_accept; }
    CSkinBtn* RefuseButton() const { return m_refuse; }
    CSkinBtn* BackButton() const { return m_back; }
    QMenu* SystemMenu() const { return m_systemMenu; }

    // The whole window drags it, as a caption would; it has no resize border.
    int HitTest(const QPoint& screenPoint, Qt::CursorShape* cursor = nullptr) const override;

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The window widened to the status text at the screen's top-left corner when the
    // text does not fit into the client width.
    void FitWidth();
    int StatusTextWidth() const;
    void Close();

    ImMsg m_message;
    std::string m_name;
    std::string m_statusText;
    CSkinBtn* m_close = nullptr;
    CSkinBtn* m_minimise = nullptr;
    CSkinBtn* m_accept = nullptr;
    CSkinBtn* m_refuse = nullptr;
    CSkinBtn* m_back = nullptr;
    QMenu* m_systemMenu = nullptr;
    bool m_closing = false;
};
