#include "app/frame/DropTarget.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/frame/MainFrame.h"
#include "platform/Text.h"
#include "scene/view/SceneRenderer.h"

void CDropTarget::Register(QWidget* host, QWindow* view)
{
    m_host = host;
    m_view = view;
    host->setAcceptDrops(true);
    host->installEventFilter(this);
}

bool CDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: DragEnter(static_cast<QDragEnterEvent*>(event)); return true;
    case QEvent::DragMove: DragOver(static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::DragLeave: DragLeave(static_cast<QDragLeaveEvent*>(event)); return true;
    case QEvent::Drop: Drop(static_cast<QDropEvent*>(event)); return true;
    default: return false;
    }
}

void CDropTarget::DragEnter(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void CDropTarget::DragOver(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void CDropTarget::DragLeave(QDragLeaveEvent* event)
{
    event->accept();
}

void CDropTarget::Drop(QDropEvent* event)
{
    const QPoint point = event->position().toPoint();
    // The page's text arrives as Unicode; the catalogue parser reads program text, and
    // like the clipboard's 8-bit text it ends at the first NUL.
    std::string text;
    if (const QMimeData* data = event->mimeData(); data && data->hasText()) {
        text = Platform::FromQString(data->text());
        text.resize(std::min(text.size(), text.find('\0')));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (CMainFrame* frame = CMainFrame::Instance())
        frame->OnCatalogueDrop(text, point.x(), point.y());
    // The keys go to the view now (Ctrl+Z for the placement, Delete, the arrows), not to
    // the page the item was dragged from.
    if (m_host) {
        m_host->window()->activateWindow();
        m_host->setFocus(Qt::OtherFocusReason);
    }
    if (m_view)
        m_view->requestActivate();
    // The drag pressed the left button over the page; the view never saw it go up. Queued
    // behind the command record, so the tool the drop makes current gets it.
    if (m_view && RENDERENGINE::CSceneRenderer::Instance()) {
        QCoreApplication::postEvent(
            m_view, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(point),
                                    m_view->mapToGlobal(QPointF(point)), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier));
    }
}
