#pragma once
// The chat window's read-only history: messages with a coloured header line ("name
// (time): "), plain notices, and links of its own that a left click reports to the
// owner window as WM_NOTIFY (wParam the link's value, code the link's code).
//
// Window thread only. The owner window is borrowed.
#include <QTextCharFormat>
#include <string>
#include <vector>

#include "chat/controls/RichEditCtrlEx.h"

class CRichMsgView : public CRichEditCtrlEx {
public:
    explicit CRichMsgView(QWidget* parent = nullptr);

    // The window that receives link clicks (with the view's control id), shown restored
    // when a message arrives.
    void SetOwner(HWND owner) { m_owner = owner; }

    void AppendMessage(const ImMsg& message, COLORREF colour, const std::string& name);
    void AppendText(const std::string& text);
    void AppendLink(const std::string& text, int code, int value);
    void RemoveLink(int code, int value);
    bool HasLink(int code, int value) const;
    void ClearLinks();

    struct Link {
        int start = 0;
        int end = 0; // inclusive for hit tests
        int code = 0;
        int value = 0;
        std::string text;
    };
    const std::vector<Link>& Links() const { return m_links; }
    // The first link whose range holds `position`; null for none.
    const Link* LinkAt(int position) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void SetLinkEffect(int start, int end, bool on);
    void ShowOwnerRestored();

    HWND m_owner = nullptr;
    std::vector<Link> m_links;
    // The view's own format, taken before anything was appended: headers and system
    // lines are written in it, whatever format the last message had.
    QTextCharFormat ViewFormat();
    QTextCharFormat m_viewFormat;
    bool m_viewFormatTaken = false;
};
