#pragma once
// The chat window's input editor: one format for all of its text, set by the format
// bar's buttons and boxes, the colour menu and the font dialog; picture codes turn into
// pictures as soon as their last character is typed; a right click offers cut, copy,
// paste and the font dialog.
//
// Window thread only. The format bar and the picture list are borrowed.
#include <QMenu>
#include <memory>

#include "chat/controls/ColorMenu.h"
#include "chat/controls/FormatBar.h"
#include "chat/controls/RichEditCtrlEx.h"

class CMsgEdit : public CRichEditCtrlEx {
public:
    static constexpr UINT kCut = 57635, kCopy = 57634, kPaste = 57637, kFontDialog = 32815;

    explicit CMsgEdit(QWidget* parent = nullptr);
    ~CMsgEdit() override;

    // Links the bar, which shows the editor's format from now on (at once, not only after
    // the first move of the cursor).
    void SetFormatBar(CFormatBar* bar)
    {
        m_formatBar = bar;
        SyncBar();
    }
    CFormatBar* FormatBar() const { return m_formatBar; }

    // The selection's format as a chat message carries it: size in points, effects
    // bold 1, italic 2, underline 4.
    void GetMessageFormat(ImFont& format) const;

    // A command of the format bar, the colour menu, the picture selector or the
    // context menu; true when it was one of the editor's.
    bool OnCommand(UINT id);
    // A notification of the format bar.
    LRESULT OnNotify(NMHDR* header);

    CColorMenu* ColorMenu() const { return m_colorMenu.get(); }
    QMenu* ContextMenu() const { return m_contextMenu.get(); }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnTextChanged();
    void ShowContextMenu(QPoint screenPoint);
    void RunFontDialog();
    void SyncBar();

    CFormatBar* m_formatBar = nullptr;
    std::unique_ptr<CColorMenu> m_colorMenu;
    std::unique_ptr<QMenu> m_contextMenu;
    bool m_inShortcut = false;
};
