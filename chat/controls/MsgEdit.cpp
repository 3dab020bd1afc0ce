#include "chat/controls/MsgEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <cstdio>
#include <cstring>

#include "chat/controls/ImageSelector.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"

CMsgEdit::CMsgEdit(QWidget* parent) : CRichEditCtrlEx(parent)
{
    connect(this, &QTextEdit::textChanged, this, [this] { OnTextChanged(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { SyncBar(); });
}

CMsgEdit::~CMsgEdit() = default;

void CMsgEdit::SyncBar()
{
    // The bar shows the editor's format whenever the user is not typing into its boxes.
    if (m_formatBar && !m_formatBar->BoxHasFocus())
        m_formatBar->SyncToView();
}

void CMsgEdit::GetMessageFormat(ImFont& format) const
{
    const CHARFORMAT cf = GetSelectionCharFormat();
    format.face = cf.szFaceName;
    format.colour = cf.crTextColor;
    format.size = static_cast<uint8_t>((cf.yHeight + 5) / 20);
    format.effects = 0;
    if (cf.dwEffects & CFE_BOLD)
        format.effects |= 1;
    if (cf.dwEffects & CFE_ITALIC)
        format.effects |= 2;
    if (cf.dwEffects & CFE_UNDERLINE)
        format.effects |= 4;
}

LRESULT CMsgEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        return OnCommand(static_cast<UINT>(wParam & 0xFFFF)) ? 0 : 1;
    if (msg == WM_NOTIFY)
        return OnNotify(reinterpret_cast<NMHDR*>(lParam));
    return CRichEditCtrlEx::WindowProc(msg, wParam, lParam);
}

bool CMsgEdit::OnCommand(UINT id)
{
    CHARFORMAT format;
    switch (id) {
    case CFormatBar::kBold:
    case CFormatBar::kItalic:
    case CFormatBar::kUnderline: {
        const DWORD bit = id == CFormatBar::kBold ? CFE_BOLD : id == CFormatBar::kItalic ? CFE_ITALIC : CFE_UNDERLINE;
        const QToolButton* button = m_formatBar ? m_formatBar->Button(id) : nullptr;
        format.dwMask = bit; // the CFM_ and CFE_ bits of the three effects are the same
        format.dwEffects = button && button->isChecked() ? bit : 0;
        SetDefaultCharFormat(format);
        return true;
    }
    case CFormatBar::kColour: {
        if (!m_colorMenu)
            m_colorMenu = std::make_unique<CColorMenu>(this);
        const QRect button = m_formatBar ? m_formatBar->ButtonScreenRect(id) : QRect(mapToGlobal(QPoint(0, 0)), QSize());
        m_colorMenu->TrackPopupMenu(button.bottomLeft() + QPoint(0, 1), GetSafeHwnd());
        return true;
    }
    case CFormatBar::kPicture: {
        const QRect button = m_formatBar ? m_formatBar->ButtonScreenRect(id) : QRect(mapToGlobal(QPoint(0, 0)), QSize());
        const QPoint at = button.bottomLeft() + QPoint(0, 1);
        new ImageSelector(PictureList(), kSmileyCodes, at.x(), at.y(), 10, this, GetSafeHwnd());
        return true;
    }
    case kCut:
        cut();
        return true;
    case kCopy:
        copy();
        return true;
    case kPaste:
        paste();
        return true;
    case kFontDialog:
        RunFontDialog();
        return true;
    default:
        break;
    }
    if (id >= static_cast<UINT>(CColorMenu::kFirstId) && id < static_cast<UINT>(CColorMenu::kFirstId + CColorMenu::kItemCount)) {
        format.dwMask = CFM_COLOR;
        format.dwEffects = 0; // automatic colour off
        format.crTextColor = CColorMenu::GetColor(id);
        SetDefaultCharFormat(format);
        return true;
    }
    if (id >= static_cast<UINT>(ImageSelector::kFirstCommand) && id <= static_cast<UINT>(ImageSelector::kFirstCommand + 50)) {
        InsertSmiley(static_cast<int>(id) - ImageSelector::kFirstCommand);
        return true;
    }
    return false;
}

LRESULT CMsgEdit::OnNotify(NMHDR* header)
{
    if (!header || header->idFrom != CFormatBar::kBarId)
        return 0;
    auto* nm = reinterpret_cast<CHARFORMATNOTIFY*>(header);
    switch (header->code) {
    case FN_GETFORMAT:
        nm->cf = GetSelectionCharFormat();
        return 1;
    case FN_SETFORMAT:
        SetDefaultCharFormat(nm->cf);
        return 1;
    case NM_RETURN:
        setFocus(Qt::OtherFocusReason);
        return 1;
    default:
        return 0;
    }
}

void CMsgEdit::OnTextChanged()
{
    if (m_inShortcut)
        return;
    // The line that holds the caret, back from two before the caret to a '/' or a blank.
    const QTextCursor caret = textCursor();
    const QTextBlock line = caret.block();
    const QString text = line.text().left(4096);
    const int column = caret.position() - line.position();
    int slash = -1;
    for (int i = column - 2; i >= 0 && i < text.size(); --i) {
        if (text[i] == QChar('/')) {
            slash = i;
            break;
        }
        if (text[i] == QChar(' '))
            break;
    }
    if (slash < 0)
        return;
    const std::string rest = Platform::FromQString(text.mid(slash));
    const int code = FindSmileyCode(rest.c_str());
    if (code < 0)
        return;
    m_inShortcut = true;
    SetSel(line.position() + slash, line.position() + slash + static_cast<int>(std::strlen(kSmileyCodes[code])));
    InsertSmiley(code);
    m_inShortcut = false;
}

void CMsgEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ShowContextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    CRichEditCtrlEx::mousePressEvent(event);
}

void CMsgEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button's press has shown the editor's own menu already.
    event->accept();
}

void CMsgEdit::ShowContextMenu(QPoint screenPoint)
{
    m_contextMenu = std::make_unique<QMenu>(this);
    m_contextMenu->setObjectName(QStringLiteral("msgedit"));
    const bool selection = textCursor().hasSelection();
    const struct {
        const char* text;
        UINT id;
        bool enabled;
    } items[] = {
        {"剪切(&T)", kCut, selection},
        {"复制(&C)", kCopy, selection},
        {"粘贴(&P)", kPaste, canPaste()},
        {"字体(&F)...", kFontDialog, true},
    };
    for (const auto& item : items) {
        QAction* action = m_contextMenu->addAction(Platform::ToQString(item.text));
        action->setData(item.id);
        action->setEnabled(item.enabled);
        const UINT id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    m_contextMenu->popup(screenPoint);
}

void CMsgEdit::RunFontDialog()
{
    const CHARFORMAT current = GetDefaultCharFormat();
    QFont font(Platform::ToQString(current.szFaceName));
    font.setPointSizeF(current.yHeight / 20.0);
    font.setBold(current.dwEffects & CFE_BOLD);
    font.setItalic(current.dwEffects & CFE_ITALIC);
    font.setUnderline(current.dwEffects & CFE_UNDERLINE);
    // The answer's text: face, size in tenths of a point, weight, italic, underline,
    // separated by tabs.
    const Platform::ModalAnswer answer = Platform::RunModal(
        {"FontDialog", "", Platform::FromQString(font.family()), 0},
        [&] {
            bool ok = false;
            const QFont chosen = QFontDialog::getFont(&ok, font, this);
            if (!ok)
                return Platform::ModalAnswer{Platform::IDCANCEL, {}};
            char text[256];
            std::snprintf(text, sizeof text, "%s\t%d\t%d\t%d\t%d", Platform::FromQString(chosen.family()).c_str(),
                          static_cast<int>(chosen.pointSizeF() * 10 + 0.5), chosen.bold() ? 700 : 400,
                          chosen.italic() ? 1 : 0, chosen.underline() ? 1 : 0);
            return Platform::ModalAnswer{Platform::IDOK, text};
        },
        Platform::ModalAnswer{Platform::IDCANCEL, {}});
    if (answer.code != Platform::IDOK)
        return;
    char face[64] = {};
    int tenths = 0, weight = 0, italic = 0, underline = 0;
    if (std::sscanf(answer.text.c_str(), "%63[^\t]\t%d\t%d\t%d\t%d", face, &tenths, &weight, &italic, &underline) != 5)
        return;
    CHARFORMAT format;
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
    format.SetFace(face);
    format.yHeight = tenths * 2;
    format.crTextColor = current.crTextColor;
    if (weight == 700)
        format.dwEffects |= CFE_BOLD;
    if (italic)
        format.dwEffects |= CFE_ITALIC;
    if (underline)
        format.dwEffects |= CFE_UNDERLINE;
    SetDefaultCharFormat(format);
    if (m_formatBar)
        m_formatBar->SyncToView();
    viewport()->update();
}
