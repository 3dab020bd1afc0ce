/*
 * Turns mouse moves, timer ticks and enabled changes into one of four picture states and paints
 * that picture over what the parent drew. A move sets m_tracking and starts the timer, and OnTimer
 * clears the flag once the pointer is outside. paintEvent works the state out afresh through
 * UpdateState, so m_tracking, not m_state, carries the hover from one paint to the next. A click
 * looks up the enclosing skinned dialog and hands it m_id.
 */
#include "platform/skins/SkinBtn.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/skins/SkinDialog.h"
#include "platform/Text.h"

namespace {

constexpr int kHoverPollMs = 10;
constexpr int kTipWidth = 400;

} // namespace

CSkinBtn::CSkinBtn(QWidget* parent) : QAbstractButton(parent)
{
    // Without tracking, moves arrive only while a mouse button is held, and a plain pass of the
    // pointer would start no hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    m_hoverTimer.setInterval(kHoverPollMs);
    QObject::connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (CSkinDialog* dialog = FindSkinDialog(parentWidget()))
            dialog->OnCommand(m_id);
    });
}

bool CSkinBtn::Create(const std::string& caption, const QRect& rect, QWidget* parent, int id)
{
    // setParent hides a widget that changes its parent, so show() has to come after it.
    setParent(parent);
    setText(Platform::ToQString(caption));
    setGeometry(rect);
    m_id = id;
    show();
    return true;
}

void CSkinBtn::SetBitmaps(int normalId, int hoverId, int pressedId, int disabledId)
{
    m_images[Normal].LoadBitmap(normalId);
    m_images[Hover].LoadBitmap(hoverId);
    m_images[Pressed].LoadBitmap(pressedId);
    m_images[Disabled].LoadBitmap(disabledId);
    update();
}

void CSkinBtn::SetToolTipText(const std::string& text)
{
    QString tip = Platform::ToQString(text);
    // A tip of exactly 400 pixels stays plain; a wider one becomes a table of that width, which
    // makes Qt wrap it. The text is escaped because Qt then reads it as rich text.
    if (QFontMetrics(QToolTip::font()).horizontalAdvance(tip) > kTipWidth)
        tip = QStringLiteral("<table width=\"%1\"><tr><td>%2</td></tr></table>")
                  .arg(kTipWidth)
                  .arg(tip.toHtmlEscaped());
    setToolTip(tip);
}

QSize CSkinBtn::sizeHint() const
{
    return m_images[Normal].IsLoaded() ? m_images[Normal].size : QSize(18, 18);
}

void CSkinBtn::UpdateState()
{
    // Disabled wins over pressed, and pressed over hover.
    if (!isEnabled()) {
        m_state = Disabled;
        m_enabled = false;
    } else if (isDown()) {
        m_state = Pressed;
    } else {
        m_state = m_tracking ? Hover : Normal;
    }
}

void CSkinBtn::paintEvent(QPaintEvent*)
{
    UpdateState();
    // The memory picture starts transparent (the magenta of the pictures is keyed out
    // already), so what the parent painted shows around the picture.
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the canvas must be cleared before the piece is
    // drawn.
    canvas.fill(Qt::transparent);
    {
        QPainter memory(&canvas);
        DrawSkinPiece(memory, m_images[m_state], 0, 0);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, canvas);
}

void CSkinBtn::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking && m_enabled) {
        m_tracking = true;
        m_state = Hover;
        // While the mouse is captured the move may come from outside: the timer decides.
        if (rect().contains(event->position().toPoint()))
            update();
        m_hoverTimer.start();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CSkinBtn::OnTimer()
{
    // Mapped afresh on each tick, so a button that moves away from a resting pointer loses its
    // hover too.
    const QRect screenRect(mapToGlobal(QPoint(0, 0)), size());
    if (!screenRect.contains(QCursor::pos()) && m_tracking && m_enabled) {
        m_hoverTimer.stop();
        m_tracking = false;
        m_state = Normal;
        update();
    }
}

void CSkinBtn::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_enabled = isEnabled();
        if (!m_enabled) {
            // A disabled button gets no moves: its hover ends here rather than polling on.
            m_hoverTimer.stop();
            m_tracking = false;
        }
        UpdateState();
        update();
    }
    QAbstractButton::changeEvent(event);
}

bool CSkinBtn::event(QEvent* event)
{
    // The tip stays quiet until its owner activates it.
    if (event->type() == QEvent::ToolTip && !m_tipActive)
        return true;
    return QAbstractButton::event(event);
}
