#pragma once
// The program's bitmap button: four pictures (normal, hover, pressed, disabled) by bitmap
// number, drawn with magenta transparent so the parent's skin shows around them. Hover is
// found by polling: the first mouse move over an enabled button starts a 10 ms timer that
// ends the hover as soon as the pointer is outside, whether or not a leave event ever
// comes. A click sends the button's id as a command to the skinned dialog it sits in.
//
// Window thread only. Owned by its Qt parent.
#include <QAbstractButton>
#include <QTimer>
#include <string>

#include "platform/skins/SkinPieces.h"

class CSkinBtn : public QAbstractButton {
public:
    enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

    explicit CSkinBtn(QWidget* parent = nullptr);

    // A visible child of `parent` at `rect` with the command id `id`.
    bool Create(const std::string& caption, const QRect& rect, QWidget* parent, int id);
    int GetDlgCtrlID() const { return m_id; }
    void SetDlgCtrlID(int id) { m_id = id; }

    // The four pictures; may be called again on a live button.
    void SetBitmaps(int normalId, int hoverId, int pressedId, int disabledId);

    // The tip shown while the pointer rests on the button (GBK; lines wider than 400
    // pixels wrap). No tip shows until the owner activates it.
    void SetToolTipText(const std::string& text);
    void ActivateToolTip(bool active) { m_tipActive = active; }

    // The state the button shows now.
    int GetState() const { return m_state; }
    bool IsTracking() const { return m_tracking; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnTimer();
    // The state from the button's condition, as the owner draw does it.
    void UpdateState();

    CSkinPiece m_images[4];
    QTimer m_hoverTimer;
    int m_id = 0;
    int m_state = Normal;
    bool m_enabled = true;
    bool m_tracking = false;
    bool m_tipActive = false;
};
