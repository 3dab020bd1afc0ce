/*
 * Gives a frameless dialog its own moving, resizing, keys and one-time initialisation. A left
 * press asks HitTest for the zone and offers the drag to the window system; if that declines,
 * m_dragZone becomes non-zero and the move and release handlers pass the pointer to FollowMouse
 * until the button is up. Keys and controls meet in OnCommand, which leads through OnOK or
 * OnCancel to done(). InitDialog is reached from RunModalAs or from the first show, whichever
 * comes first.
 */
#include "platform/skins/SkinDialog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "platform/ModalUi.h"

namespace {

// Zones that are not a border, HTCAPTION and HTCLIENT among them, give an empty set, which
// mousePressEvent takes as "no resize".
Qt::Edges EdgesOf(int zone)
{
    switch (zone) {
    case HTLEFT: return Qt::LeftEdge;
    case HTRIGHT: return Qt::RightEdge;
    case HTTOP: return Qt::TopEdge;
    case HTBOTTOM: return Qt::BottomEdge;
    case HTTOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

} // namespace

CSkinDialog::CSkinDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    Platform::CWindow::Create();
    // Moves without a button pressed show the zones' cursors.
    setMouseTracking(true);
}

// The platform handle goes first (CWindow's destructor would run after the widget is
// half gone): nothing posted to the dialog reaches it while Qt tears it down.
CSkinDialog::~CSkinDialog()
{
    Platform::CWindow::Destroy();
}

int CSkinDialog::RunModalAs(const std::string& kind, const std::string& text)
{
    const Platform::ModalAnswer answer = Platform::RunModal(
        Platform::ModalRequest{kind, "", text, 0},
        [this] {
            // Initialised before exec() shows the dialog; the call in showEvent then finds the
            // work done. exec() returns the code that was given to done().
            InitDialog();
            return Platform::ModalAnswer{exec(), std::string()};
        },
        Platform::ModalAnswer{Platform::IDCANCEL, std::string()});
    return answer.code;
}

void CSkinDialog::InitDialog()
{
    if (m_initDone)
        return;
    // Set before the call, so a show from inside OnInitDialog does not start it a second time.
    m_initDone = true;
    OnInitDialog();
}

int CSkinDialog::HitTest(const QPoint&, Qt::CursorShape*) const
{
    return HTCLIENT;
}

bool CSkinDialog::OnCommand(int id)
{
    switch (id) {
    case Platform::IDOK: OnOK(); return true;
    case Platform::IDCANCEL: OnCancel(); return true;
    default: return false;
    }
}

void CSkinDialog::OnOK()
{
    // done() rather than accept(): accept() is overridden to call OnOK and would recurse without
    // end. OnCancel and reject() are tied in the same way.
    done(Platform::IDOK);
}

void CSkinDialog::OnCancel()
{
    done(Platform::IDCANCEL);
}

QRect CSkinDialog::ScreenClientRect() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void CSkinDialog::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter on the numeric pad carries KeypadModifier, so that one is let through; with another
    // modifier held the key goes to QDialog.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnCommand(Platform::IDOK); break;
    case Qt::Key_Escape: OnCommand(Platform::IDCANCEL); break;
    default: QDialog::keyPressEvent(event); return;
    }
}

void CSkinDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const int zone = HitTest(global);
    const Qt::Edges edges = EdgesOf(zone);
    QWindow* window = windowHandle();
    bool systemCarries = false;
    if (zone == HTCAPTION)
        systemCarries = window && window->startSystemMove();
    else if (edges)
        systemCarries = window && window->startSystemResize(edges);
    else {
        QDialog::mousePressEvent(event);
        return;
    }
    if (!systemCarries) {
        // No window manager to do it: follow the mouse until the button comes up (the
        // press grabs the mouse, so the moves keep coming outside the window).
        m_dragZone = zone;
        m_dragStart = global;
        // FollowMouse works from this starting geometry, not from the current one.
        m_dragGeometry = geometry();
    }
    event->accept();
}

void CSkinDialog::mouseMoveEvent(QMouseEvent* event)
{
    // The button is checked as well as the zone: if the release never arrived, the next move
    // without the button drops the stale drag below.
    if (m_dragZone && (event->buttons() & Qt::LeftButton)) {
        FollowMouse(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    m_dragZone = 0;
    // HitTest leaves the shape alone outside the resize zones, so starting from the arrow resets
    // the cursor there.
    Qt::CursorShape shape = Qt::ArrowCursor;
    HitTest(event->globalPosition().toPoint(), &shape);
    if (cursor().shape() != shape)
        setCursor(shape);
    QDialog::mouseMoveEvent(event);
}

void CSkinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragZone && event->button() == Qt::LeftButton) {
        // The release may lie beyond the last move, so its position is applied before the drag
        // ends.
        FollowMouse(event->globalPosition().toPoint());
        m_dragZone = 0;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CSkinDialog::FollowMouse(const QPoint& global)
{
    // Measured from the press, so skipped moves and clamped steps do not add up to an error.
    const QPoint delta = global - m_dragStart;
    if (m_dragZone == HTCAPTION) {
        move(m_dragGeometry.topLeft() + delta);
        return;
    }
    const Qt::Edges edges = EdgesOf(m_dragZone);
    QRect g = m_dragGeometry;
    // minimumSizeHint can be invalid (-1) when there is no layout; the 1 x 1 floor keeps the
    // rectangle from vanishing.
    const QSize least = minimumSizeHint().expandedTo(minimumSize()).expandedTo(QSize(1, 1));
    // QRect's right() is left + width - 1. With left 100, right 299 and a least width of 150, a
    // drag of +80 stops at min(180, 150) = 150, which leaves exactly 150 pixels; the opposite edge
    // stays put.
    if (edges & Qt::LeftEdge)
        g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - least.width()));
    if (edges & Qt::RightEdge)
        g.setRight(std::max(g.right() + delta.x(), g.left() + least.width() - 1));
    if (edges & Qt::TopEdge)
        g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - least.height()));
    if (edges & Qt::BottomEdge)
        g.setBottom(std::max(g.bottom() + delta.y(), g.top() + least.height() - 1));
    setGeometry(g);
}

CSkinDialog* FindSkinDialog(QWidget* widget)
{
    // The search starts at the widget itself, and the innermost dialog wins when they are nested.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<CSkinDialog*>(w))
            return dialog;
    }
    return nullptr;
}
