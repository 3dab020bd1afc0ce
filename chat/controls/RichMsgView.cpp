/*
 * Appends messages, notices and links at the end of a read-only rich-text history and reports left
 * clicks on those links to an owner window. A link is a range of character positions in m_links
 * plus a look on the text. The ranges stay valid because the code here adds text only at the end,
 * and removing a link drops its entry and look but leaves its words in place. Headers and notices
 * start from one format that ViewFormat takes once and keeps.
 */
#include "chat/controls/RichMsgView.h"

#include <QFontInfo>

#include <QMouseEvent>
#include <QTextCursor>
#include <QBrush>
#include <algorithm>
#include <ctime>

#include "chat/im/ImLink.h"
#include "platform/Text.h"

namespace {

// Marks characters that carry this view's link look, so that removal skips the rest of the text.
constexpr int kViewLinkProperty = QTextFormat::UserProperty + 20;
constexpr int kViewLinkSavedColour = QTextFormat::UserProperty + 21;

} // namespace

CRichMsgView::CRichMsgView(QWidget* parent) : CRichEditCtrlEx(parent)
{
    setReadOnly(true);
    viewport()->setCursor(Qt::ArrowCursor);
}

void CRichMsgView::ShowOwnerRestored()
{
    if (m_owner)
        Platform::ShowWindow(m_owner, SW_RESTORE);
}

// `name` is only the fallback: with an ImLink instance, a clear flag bit 0 gives the own user's
// nickname, and a set one the contact's nickname if the contact is found.
void CRichMsgView::AppendMessage(const ImMsg& message, COLORREF colour, const std::string& name)
{
    ShowOwnerRestored();
    std::string header = name;
    if (ImLink* link = ImLink::Instance()) {
        if ((message.flags & 1) == 0) {
            header = link->OwnUser().nickname;
        } else if (auto contact = link->FindContact(message.contact.uin)) {
            header = contact->nickname;
        }
    }
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    // Taken before the cursor moves, since the first call reads the format at the current cursor.
    const QTextCharFormat base = ViewFormat();
    SetSel(TextLength(), TextLength());
    // The last paragraph may still carry the indent of the message before.
    SetParagraphStartIndent(0);
    char time[16] = {};
    const std::time_t when = message.time;
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    // The header's range runs from here to the new end. With 40 characters present, "Ann
    // (09:05:03): \r\n" takes 17 (the break counts one), so it covers 40 to 57 and the message
    // text starts at 57.
    const int start = TextLength();
    ReplaceSel(header + " (" + time + "): \r\n");
    // The header in the view's format with the sender's colour and no effects.
    SetSel(start, TextLength());
    CHARFORMAT format = FromTextFormat(base);
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE;
    format.dwEffects = 0;
    format.crTextColor = colour;
    SetSelectionCharFormat(format);
    SetSel(TextLength(), TextLength());
    // Back to the base format at the end, or the message text could take on the sender's colour.
    QTextCursor end = textCursor();
    end.setCharFormat(base);
    setTextCursor(end);
    setCurrentCharFormat(base);
    const int textStart = TextLength();
    AppendMessageText(message);
    // Every paragraph of the message text is indented under its header.
    SetSel(textStart, TextLength());
    // 200 twips are 10 points.
    SetParagraphStartIndent(200);
    SetSel(TextLength(), TextLength());
    setReadOnly(false);
    ReplaceSel("\r\n");
    setCurrentCharFormat(base);
    setReadOnly(readOnly);
    ScrollToEnd();
}

QTextCharFormat CRichMsgView::ViewFormat()
{
    if (!m_viewFormatTaken) {
        m_viewFormat = currentCharFormat();
        // A font given in pixels has no point size of its own: the one it is shown in.
        if (m_viewFormat.fontPointSize() <= 0)
            m_viewFormat.setFontPointSize(QFontInfo(m_viewFormat.font()).pointSizeF());
        m_viewFormatTaken = true;
    }
    return m_viewFormat;
}

void CRichMsgView::AppendText(const std::string& text)
{
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    SetSel(TextLength(), TextLength());
    SetParagraphStartIndent(0);
    const int start = TextLength();
    // Fetched before the insertion, so that a notice arriving first cannot influence the kept
    // format.
    CHARFORMAT format = FromTextFormat(ViewFormat());
    ReplaceSel(text);
    SetSel(start, TextLength());
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_SIZE | CFM_FACE;
    // The mask names bold, italic and underline while no effect bit is set, which switches all
    // three off.
    format.dwEffects = 0;
    format.crTextColor = RGB(0, 0, 0);
    SetSelectionCharFormat(format);
    SetSel(TextLength(), TextLength());
    setReadOnly(readOnly);
}

bool CRichMsgView::HasLink(int code, int value) const
{
    for (const Link& link : m_links) {
        if (link.code == code && link.value == value)
            return true;
    }
    return false;
}

// Switching on merges, so font and size survive; the foreground saved is a single one, read at the
// cursor's end of the range. Positions beyond the text are clamped to it.
void CRichMsgView::SetLinkEffect(int start, int end, bool on)
{
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, TextLength()));
    c.setPosition(std::clamp(end, 0, TextLength()), QTextCursor::KeepAnchor);
    if (on) {
        const QTextCharFormat old = c.charFormat();
        QTextCharFormat f;
        f.setProperty(kViewLinkProperty, true);
        if (old.hasProperty(QTextFormat::ForegroundBrush))
            f.setProperty(kViewLinkSavedColour, old.foreground());
        f.setFontUnderline(true);
        f.setForeground(QColor(0, 0, 255));
        c.mergeCharFormat(f);
        return;
    }
    // Fragment by fragment, so each part gets its own colour back.
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    for (int p = from; p < to; ++p) {
        QTextCursor one(document());
        one.setPosition(p);
        one.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextCharFormat f = one.charFormat();
        if (!f.boolProperty(kViewLinkProperty))
            continue;
        f.clearProperty(kViewLinkProperty);
        f.setFontUnderline(false);
        // Text that had no explicit foreground goes back to having none, so it follows the default
        // colour again.
        if (f.hasProperty(kViewLinkSavedColour))
            f.setForeground(f.property(kViewLinkSavedColour).value<QBrush>());
        else
            f.clearForeground();
        f.clearProperty(kViewLinkSavedColour);
        one.setCharFormat(f);
    }
}

// The pair of code and value identifies a link: a second one with the same pair is ignored, even
// if its text differs, until the first is removed.
void CRichMsgView::AppendLink(const std::string& text, int code, int value)
{
    if (HasLink(code, value))
        return;
    const int start = TextLength();
    // Counted in control positions, not bytes: a two-byte GBK character adds one to the range.
    const int length = RichEditCharCount(text);
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    SetSel(start, start);
    ReplaceSel(text);
    setReadOnly(readOnly);
    ShowOwnerRestored();
    SetLinkEffect(start, start + length, true);
    SetSel(TextLength(), TextLength());
    m_links.push_back(Link{start, start + length, code, value, text});
}

void CRichMsgView::RemoveLink(int code, int value)
{
    for (auto it = m_links.begin(); it != m_links.end(); ++it) {
        if (it->code == code && it->value == value) {
            SetLinkEffect(it->start, it->end, false);
            m_links.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            return;
        }
    }
}

void CRichMsgView::ClearLinks()
{
    for (const Link& link : m_links)
        SetLinkEffect(link.start, link.end, false);
    m_links.clear();
}

// The end is inclusive, so where one link ends at 20 and the next starts at 20, position 20
// belongs to the one added first. The pointer is good only until m_links changes.
const CRichMsgView::Link* CRichMsgView::LinkAt(int position) const
{
    for (const Link& link : m_links) {
        if (link.start <= position && position <= link.end)
            return &link;
    }
    return nullptr;
}

void CRichMsgView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A click off the text gives position -1, which no range holds.
        if (const Link* link = LinkAt(CharFromPos(event->position().toPoint()))) {
            NMHDR header;
            header.hwndFrom = GetSafeHwnd();
            header.idFrom = GetDlgCtrlID();
            header.code = static_cast<UINT>(link->code);
            // Code and value are copied before the message goes out; `link` is not used
            // afterwards, so the owner may change the links while handling it. The header lives on
            // the stack and is valid only during the call.
            const WPARAM value = static_cast<WPARAM>(link->value);
            if (m_owner)
                Platform::SendMessage(m_owner, WM_NOTIFY, value, reinterpret_cast<LPARAM>(&header));
            event->accept();
            return;
        }
    }
    CRichEditCtrlEx::mousePressEvent(event);
}
