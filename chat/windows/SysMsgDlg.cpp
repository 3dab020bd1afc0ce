/*
 * Turns one received chat message into a small dialog whose status line and button layout depend
 * on the message type. Open constructs the window, runs InitDialog and only then places and shows
 * it, so placement works with the finished size. Button clicks arrive by id in OnCommand and menu
 * choices in OnSysCommand. Answers go out through ChatMessageManager and new contacts through
 * ImLink; both are looked up at each use and skipped when absent. Answering or cancelling ends in
 * Close, which hides the window and leaves its deletion to the event loop.
 */
#include "chat/windows/SysMsgDlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>

#include "chat/im/ChatMessageManager.h"
#include "chat/windows/ChatFrame.h"
#include "chat/windows/ImDlg.h"
#include "platform/Text.h"
#include "platform/skins/SkinBtn.h"

namespace {

// Bounds both directions: FirstPackedField looks at no more than this many bytes, and PackOneField
// counts the terminating zero against it.
constexpr std::size_t kPackedTextLimit = 1024;
constexpr uint8_t kTypeAccepted = 2;
constexpr uint8_t kTypeRequest = 3;
constexpr uint8_t kTypeRefused = 4;

QFont SysMsgTextFont()
{
    QFont font(Platform::ToQString("宋体"));
    font.setPointSize(10);
    return font;
}

QPoint SysMsgScreenTopLeft()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint(0, 0);
}

} // namespace

CSysMsgDlg::CSysMsgDlg(const ImMsg& message)
    : CMyDlg(nullptr), ImWindow(6, &message.contact), m_message(message),
      m_name(FirstPackedField(message.text))
{
    setWindowTitle(Platform::ToQString("系统消息"));
    setGeometry(QRect(SysMsgScreenTopLeft(), QSize(kTemplateWidth, kTemplateHeight)));
}

CSysMsgDlg::~CSysMsgDlg() = default;

CSysMsgDlg* CSysMsgDlg::Open(const ImMsg& message)
{
    auto* window = new CSysMsgDlg(message);
    window->InitDialog();
    // Beside the contact-list window (left of it, its bottom edge on the list's), or in
    // the middle of the screen, and always inside the screen's free area: the screen's
    // top-left corner is under the frame's menu bar.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect at(QPoint(0, 0), window->size());
        // QRect's right and bottom edges are inclusive, so a right edge at the list's left() - 1
        // makes the two windows touch without overlapping.
        const CImDlg* contacts = CImDlg::Instance();
        if (contacts && contacts->isVisible())
            at.moveBottomRight(QPoint(contacts->geometry().left() - 1, contacts->geometry().bottom()));
        else
            at.moveCenter(area.center());
        // With a free area from 0 to 1919 and a width of 279, the left edge may lie between 0 and
        // 1641. The inner max covers a window larger than the area: std::clamp needs its upper
        // bound not to be below the lower one, and the window then sits at the area's left or top
        // edge.
        at.moveLeft(std::clamp(at.left(), area.left(), std::max(area.left(), area.right() + 1 - at.width())));
        at.moveTop(std::clamp(at.top(), area.top(), std::max(area.top(), area.bottom() + 1 - at.height())));
        window->move(at.topLeft());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

std::string CSysMsgDlg::FirstPackedField(const std::string& text)
{
    const std::string packed = text.substr(0, kPackedTextLimit);
    std::size_t end = 0;
    // The cast matters where char is signed: the byte 255 would then read as -1 and never equal
    // 255. Text without a terminator is taken up to the limit, and empty text gives an empty name.
    while (end < packed.size() && packed[end] != '\0' &&
           static_cast<unsigned char>(packed[end]) != 255)
        ++end;
    return packed.substr(0, end);
}

std::string CSysMsgDlg::PackOneField(const std::string& field)
{
    // The zero takes one byte, so the longest field that fits has 1023 bytes.
    if (field.size() + 1 > kPackedTextLimit)
        return std::string(1, '\0');
    return field + '\0';
}

int CSysMsgDlg::HitTest(const QPoint&, Qt::CursorShape*) const
{
    return HTCAPTION;
}

void CSysMsgDlg::OnInitDialog()
{
    m_systemMenu = new QMenu(this);
    QAction* minimise = m_systemMenu->addAction(Platform::ToQString("最小化(&N)"));
    minimise->setData(int(IDM_MINIMISE));
    QAction* restore = m_systemMenu->addAction(Platform::ToQString("还原(&R)"));
    restore->setData(int(IDM_RESTORE));
    restore->setEnabled(false);
    m_systemMenu->addSeparator();
    QObject::connect(m_systemMenu, &QMenu::triggered, this,
                     [this](QAction* action) { OnSysCommand(action->data().toInt()); });

    // The same frame as the contact-list window's.
    DressInChatFrame(*this);

    const int W = width();
    const int H = height();
    // The normal picture is passed a second time as the fourth bitmap, so that state has no
    // picture of its own.
    auto button = [this](const QRect& rect, int id, int normal, int hover, int pressed) {
        auto* b = new CSkinBtn(this);
        b->Create("", rect, this, id);
        b->SetBitmaps(normal, hover, pressed, normal);
        return b;
    };
    // Both corners of a QRect are inclusive, hence the subtracted point: at a width of 279 the
    // button covers x 258 to 273, which is 16 pixels. It shares id 2 with the back button, and
    // OnCommand hands that id to the base class.
    m_close = button(QRect(QPoint(W - 21, 5), QPoint(W - 5, 21) - QPoint(1, 1)), 2, 395, 396, 396);
    m_minimise = button(QRect(QPoint(W - 42, 5), QPoint(W - 26, 21) - QPoint(1, 1)), IDC_MINIMISE,
                        397, 398, 398);
    m_accept = button(QRect(8, H - 24, 65, 24), IDC_ACCEPT, 440, 441, 442);
    m_refuse = button(QRect(75, H - 24, 65, 24), IDC_REFUSE, 443, 444, 445);
    m_back = button(QRect(W - 60, H - 24, 60, 24), 2, 446, 447, 448);

    switch (m_message.type) {
    case kTypeRequest:
        m_accept->setGeometry(8, H - 24, 63, 18);
        m_refuse->setGeometry(75, H - 24, 63, 18);
        m_back->move(W, m_back->y());
        m_statusText = m_name + "请求你通过身份验证";
        break;
    case kTypeAccepted:
    case kTypeRefused:
        m_accept->move(W, m_accept->y());
        m_refuse->move(W, m_refuse->y());
        m_back->setGeometry(W - 60, H - 24, 45, 17);
        if (m_message.type == kTypeAccepted) {
            m_statusText = m_name + "通过您的身份验证";
            // The other side accepted our request: they join the contact list now.
            if (ImLink* link = ImLink::Instance())
                link->OnContactEntry(m_message.contact, m_name);
        } else {
            m_statusText = m_name + "拒绝您的身份验证";
        }
        break;
    default: break;
    }
    update();
}

bool CSysMsgDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_ACCEPT: OnAccept(); return true;
    case IDC_REFUSE: OnRefuse(); return true;
    case IDC_MINIMISE: showMinimized(); return true;
    default: return CMyDlg::OnCommand(id);
    }
}

void CSysMsgDlg::OnCancel()
{
    Close();
}

// The answer is sent before the contact is entered and the window closes in any case. Without an
// ImLink the nickname is empty, so the body is a single zero byte, and no contact is entered.
void CSysMsgDlg::OnAccept()
{
    const std::string body = PackOneField(ImLink::Instance() ? ImLink::Instance()->OwnUser().nickname
                                                             : std::string());
    if (ChatMessageManager* chats = ChatMessageManager::Instance())
        chats->SendMessage(kTypeAccepted, m_message.contact.uin, body);
    if (ImLink* link = ImLink::Instance())
        link->OnContactEntry(m_message.contact, m_name);
    Close();
}

void CSysMsgDlg::OnRefuse()
{
    const std::string body = PackOneField(ImLink::Instance() ? ImLink::Instance()->OwnUser().nickname
                                                             : std::string());
    if (ChatMessageManager* chats = ChatMessageManager::Instance())
        chats->SendMessage(kTypeRefused, m_message.contact.uin, body);
    Close();
}

void CSysMsgDlg::OnSysCommand(int id)
{
    if (!m_systemMenu)
        return;
    const QList<QAction*> actions = m_systemMenu->actions();
    // Commands are matched by the number OnInitDialog stored in each action's data. The separator
    // stores none and reads as 0, which matches neither command.
    auto find = [&](int command) -> QAction* {
        for (QAction* action : actions)
            if (action->data().toInt() == command)
                return action;
        return nullptr;
    };
    QAction* minimise = find(IDM_MINIMISE);
    QAction* restore = find(IDM_RESTORE);
    if (id == IDM_MINIMISE) {
        minimise->setEnabled(false);
        restore->setEnabled(true);
        showMinimized();
    } else if (id == IDM_RESTORE) {
        restore->setEnabled(false);
        minimise->setEnabled(true);
        showNormal();
        // Restoring is a size change of its own (X sends none when the size stays).
        FitWidth();
    }
}

void CSysMsgDlg::Close()
{
    // Guards against a second close while the deferred deletion is still pending.
    if (m_closing)
        return;
    m_closing = true;
    hide();
    // The object goes once the window is gone, outside the handler that closed it.
    deleteLater();
}

int CSysMsgDlg::StatusTextWidth() const
{
    // Must measure with the font paintEvent draws with, or FitWidth would decide on a wrong width.
    return QFontMetrics(SysMsgTextFont()).horizontalAdvance(Platform::ToQString(m_statusText));
}

void CSysMsgDlg::FitWidth()
{
    if (m_statusText.empty())
        return;
    const int textWidth = StatusTextWidth();
    // At a width of 279 the limit is 264. A text of 300 pixels widens the window to 400, whose
    // limit is 385, so the FitWidth call that this resize sets off through resizeEvent finds
    // enough room and stops.
    if (textWidth > width() - 15)
        setGeometry(QRect(SysMsgScreenTopLeft(), QSize(textWidth * 4 / 3, height())));
}

void CSysMsgDlg::paintEvent(QPaintEvent* event)
{
    CMyDlg::paintEvent(event);
    QPainter painter(this);
    painter.setFont(SysMsgTextFont());
    painter.setPen(Qt::black);
    const QFontMetrics metrics(painter.font());
    const QString status = Platform::ToQString(m_statusText);
    const int x = (width() - metrics.horizontalAdvance(status)) / 2;
    // drawText takes the baseline, so adding the ascent puts the top of the text at half the
    // window's height.
    painter.drawText(QPoint(x, height() / 2 + metrics.ascent()), status);
    painter.drawText(QPoint(5, 4 + metrics.ascent()), Platform::ToQString("系统消息"));
}

void CSysMsgDlg::resizeEvent(QResizeEvent* event)
{
    CMyDlg::resizeEvent(event);
    // The size the window is made with comes first and keeps the template width.
    if (event->oldSize().isValid())
        FitWidth();
}

void CSysMsgDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is null until OnInitDialog has run. popup returns at once; the chosen action
    // reaches OnSysCommand through the triggered signal.
    if (m_systemMenu)
        m_systemMenu->popup(event->globalPos());
}
