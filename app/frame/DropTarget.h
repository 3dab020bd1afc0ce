#pragma once
// The drop target of the 3D view: catalogue items dragged from a web page onto the view
// arrive here as text. Every drag over the view is accepted with the action its source
// proposes; a drop hands its text (GBK) and point to the frame's catalogue-drop command,
// which posts it to the render thread, and then gives the view the left-button release
// that the drag's button was waiting for, at the drop point, so the placing tool puts
// the item there.
//
// Window thread only (Qt delivers drag events there). Owned by the main frame (its Qt
// parent); borrows the widget that hosts the view and the view's window, which live as
// long as the frame.
#include <QObject>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;
class QWindow;

class CDropTarget : public QObject {
public:
    explicit CDropTarget(QObject* owner) : QObject(owner) {}

    // Accepts drops on `host`, the widget that holds the view window `view` and whose
    // coordinates are the view's client coordinates.
    void Register(QWidget* host, QWindow* view);

    void DragEnter(QDragEnterEvent* event);
    void DragOver(QDragMoveEvent* event);
    void DragLeave(QDragLeaveEvent* event);
    // The dropped text (empty when the data holds none: a file, a picture) and the point
    // go to CMainFrame::OnCatalogueDrop; the action is a copy.
    void Drop(QDropEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_host = nullptr;
    QWindow* m_view = nullptr;
};
