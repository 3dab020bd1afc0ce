#include "chat/controls/RichEditCtrlEx.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <algorithm>
#include <QBrush>
#include <cmath>
#include <cstring>

#include "platform/ShellExecute.h"
#include "platform/Text.h"

const char* const kSmileyCodes[kSmileyCount] = {
    "/:O",   "/:-/",  "/:*",   "/>:",   "/8-)",  "/:(",   "/:$",   "/:-X",  "/:-Z",  "/:'(",
    "/:-|",  "/:@",   "/:P",   "/:D",   "/:)",   "/<D>",  "/<J>",  "/<H>",  "/<M>",  "/<QQ>",
    "/<MM>", "/<L>",  "/<S>",  "/<K>",  "/<T>",  "/<$>",  "/<O>",  "/<&>",  "/<B>",  "/<F>",
    "/<U>",  "/<V>",  "/<W>",  "/<Y1>", "/<Y2>", "/<%>",  "/<@@>", "/<X>",  "/<I>",  "/<G>",
    "/<!!>", "/<~>",  "/<C>",  "/<Z>",  "/<*>",  "/<)>",  "/<OK>", "/<NO>", "/<00>", "/<11>"};

namespace {

// Properties our own text formats carry.
constexpr int kPictureProperty = QTextFormat::UserProperty + 1;   // int: the picture number
constexpr int kAutoLinkProperty = QTextFormat::UserProperty + 2;  // bool: a detected link
constexpr int kAutoLinkSavedColour = QTextFormat::UserProperty + 3;
constexpr int kAutoLinkSavedUnderline = QTextFormat::UserProperty + 4;
constexpr int kIndentTwipsProperty = QTextFormat::UserProperty + 5; // block: start indent

// The schemes the control shows as links (and "www." addresses); which of them a click
// opens is the browser hook's decision.
const QRegularExpression& RichEditLinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?:(?:https?|ftp|file|mailto|news|telnet|gopher|nntp|wais|prospero):"
                       "[^\\s<>\"]+|www\\.[^\\s<>\"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

int FindSmileyCode(const char* text)
{
    if (!text || !*text)
        return -1;
    for (int i = 0; i < kSmileyCount; ++i) {
        const char* code = kSmileyCodes[i] + 1;
        const char* t = text + 1;
        while (*code && *t == *code) {
            ++code;
            ++t;
        }
        if (!*code)
            return i;
    }
    return -1;
}

int RichEditCharCount(const std::string& gbk)
{
    int count = 0;
    for (std::size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) {
            ++i;
            ++count;
        } else if (c != '\r') {
            ++count;
        }
    }
    return count;
}

CRichEditCtrlEx::CRichEditCtrlEx(QWidget* parent) : QTextEdit(parent)
{
    Platform::CWindow::Create();
    setAcceptRichText(false);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { OnContentsChange(position, removed, added); });
}

CRichEditCtrlEx::~CRichEditCtrlEx()
{
    Platform::CWindow::Destroy();
}

BOOL CRichEditCtrlEx::Create(DWORD style, const QRect& rect, QWidget* parent, UINT id)
{
    constexpr DWORD kVisibleStyle = 0x10000000;
    setParent(parent);
    setGeometry(rect);
    m_controlId = id;
    setVisible((style & kVisibleStyle) != 0);
    return TRUE;
}

BOOL CRichEditCtrlEx::SetAutoURLDetect(BOOL enable)
{
    m_autoUrl = enable != FALSE;
    DetectLinks(0, TextLength());
    return TRUE;
}

void CRichEditCtrlEx::OnContentsChange(int position, int, int added)
{
    if (m_autoUrl && !m_detecting)
        DetectLinks(position, added);
}

void CRichEditCtrlEx::DetectLinks(int position, int length)
{
    if (m_detecting)
        return;
    m_detecting = true;
    QTextDocument* doc = document();
    QTextBlock block = doc->findBlock(std::max(0, position));
    const QTextBlock last = doc->findBlock(std::max(0, position + length));
    while (block.isValid()) {
        // Take the old links of the block off, then mark what looks like an address now.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat old = fragment.charFormat();
            if (!old.boolProperty(kAutoLinkProperty))
                continue;
            QTextCursor c(doc);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat plain = old;
            plain.clearProperty(kAutoLinkProperty);
            plain.setAnchor(false);
            plain.clearProperty(QTextFormat::AnchorHref);
            if (old.hasProperty(kAutoLinkSavedColour))
                plain.setForeground(old.property(kAutoLinkSavedColour).value<QBrush>());
            else
                plain.clearForeground();
            plain.setFontUnderline(old.boolProperty(kAutoLinkSavedUnderline));
            plain.clearProperty(kAutoLinkSavedColour);
            plain.clearProperty(kAutoLinkSavedUnderline);
            c.setCharFormat(plain);
        }
        if (m_autoUrl) {
            const QString text = block.text();
            auto matches = RichEditLinkPattern().globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                // Pictures and trailing punctuation end a link.
                QString link = match.captured(0);
                int end = link.indexOf(QChar::ObjectReplacementCharacter);
                if (end >= 0)
                    link.truncate(end);
                while (!link.isEmpty() && QStringLiteral(".,;:!?)'").contains(link.back()))
                    link.chop(1);
                if (link.isEmpty())
                    continue;
                const int start = block.position() + static_cast<int>(match.capturedStart(0));
                QTextCursor c(doc);
                c.setPosition(start);
                c.setPosition(start + static_cast<int>(link.size()), QTextCursor::KeepAnchor);
                QTextCharFormat f = c.charFormat();
                QTextCharFormat linkFormat;
                linkFormat.setProperty(kAutoLinkProperty, true);
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    linkFormat.setProperty(kAutoLinkSavedColour, f.foreground());
                linkFormat.setProperty(kAutoLinkSavedUnderline, f.fontUnderline());
                linkFormat.setAnchor(true);
                linkFormat.setAnchorHref(link);
                linkFormat.setFontUnderline(true);
                linkFormat.setForeground(QColor(0, 0, 255));
                c.mergeCharFormat(linkFormat);
            }
        }
        if (block == last)
            break;
        block = block.next();
    }
    m_detecting = false;
}

int CRichEditCtrlEx::CharFromPos(QPoint point) const
{
    return cursorForPosition(point).position();
}

std::string CRichEditCtrlEx::LinkTextAt(int position) const
{
    QTextCursor c(document());
    c.setPosition(std::clamp(position, 0, TextLength()));
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.boolProperty(kAutoLinkProperty))
        return std::string();
    return Platform::FromQString(f.anchorHref());
}

bool CRichEditCtrlEx::OpenDetectedLink(const std::string& text)
{
    std::string url = text;
    if (url.size() > 4 && (url.compare(0, 4, "www.") == 0 || url.compare(0, 4, "WWW.") == 0))
        url = "http://" + url;
    return Platform::OpenUrlInBrowser(url);
}

void CRichEditCtrlEx::mousePressEvent(QMouseEvent* event)
{
    if (m_autoUrl && event->button() == Qt::LeftButton) {
        const QString href = anchorAt(event->position().toPoint());
        if (!href.isEmpty() && !LinkTextAt(CharFromPos(event->position().toPoint())).empty()) {
            OpenDetectedLink(Platform::FromQString(href));
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

int CRichEditCtrlEx::TextLength() const
{
    return document()->characterCount() - 1;
}

void CRichEditCtrlEx::SetSel(int start, int end)
{
    const int length = TextLength();
    if (start < 0)
        start = end = length; // as the rich edit: a negative start collapses to the end
    if (end < 0 || end > length)
        end = length;
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, length));
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void CRichEditCtrlEx::GetSel(int* start, int* end) const
{
    const QTextCursor c = textCursor();
    if (start)
        *start = c.selectionStart();
    if (end)
        *end = c.selectionEnd();
}

void CRichEditCtrlEx::ReplaceSel(const std::string& text, bool canUndo)
{
    QString q = Platform::ToQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    q.replace(QChar('\r'), QChar('\n'));
    QTextCursor c = textCursor();
    if (!canUndo)
        document()->setUndoRedoEnabled(false);
    c.insertText(q);
    if (!canUndo)
        document()->setUndoRedoEnabled(true);
    setTextCursor(c);
}

QTextCharFormat CRichEditCtrlEx::ToTextFormat(const CHARFORMAT& format)
{
    QTextCharFormat f;
    if (format.dwMask & CFM_BOLD)
        f.setFontWeight((format.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (format.dwMask & CFM_ITALIC)
        f.setFontItalic((format.dwEffects & CFE_ITALIC) != 0);
    if (format.dwMask & CFM_UNDERLINE)
        f.setFontUnderline((format.dwEffects & CFE_UNDERLINE) != 0);
    if ((format.dwMask & CFM_SIZE) && format.yHeight > 0)
        f.setFontPointSize(format.yHeight / 20.0);
    if (format.dwMask & CFM_COLOR) {
        if (format.dwEffects & CFE_AUTOCOLOR)
            f.setForeground(QColor(0, 0, 0));
        else
            f.setForeground(ToQColor(format.crTextColor));
    }
    if ((format.dwMask & CFM_FACE) && format.szFaceName[0])
        f.setFontFamilies(QStringList{Platform::ToQString(format.szFaceName)});
    return f;
}

CHARFORMAT CRichEditCtrlEx::FromTextFormat(const QTextCharFormat& f)
{
    CHARFORMAT format;
    format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
    const QFont font = f.font();
    if (font.bold())
        format.dwEffects |= CFE_BOLD;
    if (font.italic())
        format.dwEffects |= CFE_ITALIC;
    if (f.fontUnderline() && !f.boolProperty(kAutoLinkProperty))
        format.dwEffects |= CFE_UNDERLINE;
    const double points = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : font.pointSizeF();
    format.yHeight = static_cast<int>(std::lround(points * 20.0));
    if (f.hasProperty(QTextFormat::ForegroundBrush) && !f.boolProperty(kAutoLinkProperty))
        format.crTextColor = FromQColor(f.foreground().color());
    const QStringList families = f.fontFamilies().toStringList();
    format.SetFace(Platform::FromQString(families.isEmpty() ? font.family() : families.front()).c_str());
    format.bCharSet = DEFAULT_CHARSET;
    return format;
}

CHARFORMAT CRichEditCtrlEx::GetSelectionCharFormat() const
{
    QTextCursor c = textCursor();
    if (c.hasSelection()) {
        // The format of the selection's first character.
        QTextCursor first(document());
        first.setPosition(c.selectionStart() + 1);
        QTextCharFormat f = currentCharFormat();
        f.merge(first.charFormat());
        return FromTextFormat(f);
    }
    return FromTextFormat(currentCharFormat());
}

void CRichEditCtrlEx::SetSelectionCharFormat(const CHARFORMAT& format)
{
    QTextCursor c = textCursor();
    const QTextCharFormat f = ToTextFormat(format);
    if (c.hasSelection())
        c.mergeCharFormat(f);
    else
        mergeCurrentCharFormat(f);
}

CHARFORMAT CRichEditCtrlEx::GetDefaultCharFormat() const
{
    return FromTextFormat(currentCharFormat());
}

void CRichEditCtrlEx::SetDefaultCharFormat(const CHARFORMAT& format)
{
    const QTextCharFormat f = ToTextFormat(format);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(f);
    QTextCharFormat current = currentCharFormat();
    current.merge(f);
    setCurrentCharFormat(current);
}

void CRichEditCtrlEx::SetParagraphStartIndent(int twips)
{
    QTextCursor c = textCursor();
    QTextBlockFormat block = c.blockFormat();
    block.setLeftMargin(twips * logicalDpiX() / 1440.0);
    block.setProperty(kIndentTwipsProperty, twips);
    c.setBlockFormat(block);
}

int CRichEditCtrlEx::ParagraphStartIndent(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return block.isValid() ? block.blockFormat().intProperty(kIndentTwipsProperty) : 0;
}

int CRichEditCtrlEx::PictureAt(int position) const
{
    if (document()->characterAt(position) != QChar::ObjectReplacementCharacter)
        return -1;
    QTextCursor c(document());
    c.setPosition(position);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    return f.isImageFormat() && f.hasProperty(kPictureProperty) ? f.intProperty(kPictureProperty) : -1;
}

void CRichEditCtrlEx::InsertSmiley(int index)
{
    if (!m_pictures || index < 0 || index >= m_pictures->GetImageCount())
        return;
    // The picture over the control's background, as a picture object shows it.
    QImage bitmap(m_pictures->GetImageSize(), QImage::Format_RGB32);
    bitmap.fill(viewport()->palette().color(QPalette::Base));
    {
        QPainter painter(&bitmap);
        m_pictures->Draw(painter, index, QPoint(0, 0));
    }
    CImageDataObject::InsertBitmap(*this, bitmap, index);
}

void CRichEditCtrlEx::InsertTextWithSmileys(const char* text)
{
    const std::string s = text ? text : "";
    std::size_t start = 0;
    std::size_t scan = 0;
    while (true) {
        const std::size_t slash = s.find('/', scan);
        if (slash == std::string::npos)
            break;
        const int code = FindSmileyCode(s.c_str() + slash);
        if (code < 0) {
            scan = slash + 1;
            continue;
        }
        ReplaceSel(s.substr(start, slash - start));
        InsertSmiley(code);
        start = scan = slash + std::strlen(kSmileyCodes[code]);
    }
    ReplaceSel(s.substr(start));
}

std::string CRichEditCtrlEx::GetTextWithSmileys() const
{
    // The window text as the rich edit hands it out: paragraphs ended by "\r\n", a
    // picture as one object character, at most 2047 characters (the reader's 2048
    // with its terminator).
    constexpr int kReadLimit = 2047;
    QString text;
    std::vector<std::pair<int, int>> pictures; // position in `text`, picture number
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += QStringLiteral("\r\n");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat() && f.hasProperty(kPictureProperty)) {
                for (int i = 0; i < fragment.length(); ++i) {
                    pictures.emplace_back(static_cast<int>(text.size()), f.intProperty(kPictureProperty));
                    text += QChar::ObjectReplacementCharacter;
                }
            } else {
                text += fragment.text();
            }
        }
    }
    text.truncate(kReadLimit);
    // Every picture becomes its code; those past the cut still add their codes, after
    // the text that was read.
    QString out;
    int previous = 0;
    const int length = static_cast<int>(text.size());
    for (const auto& [position, number] : pictures) {
        if (previous < length)
            out += text.mid(previous, std::min(position, length) - previous);
        if (number >= 0 && number < kSmileyCount)
            out += QString::fromLatin1(kSmileyCodes[number]);
        previous = position + 1;
    }
    if (previous < length)
        out += text.mid(previous);
    return Platform::FromQString(out);
}

void CRichEditCtrlEx::AppendMessageText(const ImMsg& message)
{
    const bool readOnly = isReadOnly();
    setReadOnly(false);
    int start = 0;
    GetSel(&start, nullptr);
    InsertTextWithSmileys(message.text.c_str());
    if (message.font.size != 0 && !message.font.face.empty()) {
        SetSel(start, TextLength());
        CHARFORMAT format;
        format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
        if (message.font.effects & 1)
            format.dwEffects |= CFE_BOLD;
        if (message.font.effects & 2)
            format.dwEffects |= CFE_ITALIC;
        if (message.font.effects & 4)
            format.dwEffects |= CFE_UNDERLINE;
        format.yHeight = message.font.size * 20;
        format.crTextColor = message.font.colour;
        format.SetFace(message.font.face.c_str());
        SetSelectionCharFormat(format);
    }
    SetSel(TextLength(), TextLength());
    setReadOnly(readOnly);
}

void CRichEditCtrlEx::ScrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    while (cursorRect(end).bottom() > viewport()->height()) {
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (bar->value() == before)
            break;
    }
}

bool CImageDataObject::InsertBitmap(QTextEdit& edit, const QImage& bitmap, int userValue)
{
    if (bitmap.isNull())
        return false;
    static int s_pictureSerial = 0;
    const QString name = QStringLiteral("habiro-picture:%1").arg(++s_pictureSerial);
    edit.document()->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(bitmap));
    // The picture takes the text's format around it, and the text typed after it keeps
    // that format (the editor has one format for all of its text).
    const QTextCharFormat around = edit.currentCharFormat();
    QTextImageFormat format;
    format.merge(around);
    format.setObjectType(QTextFormat::ImageObject);
    format.setName(name);
    format.setWidth(bitmap.width());
    format.setHeight(bitmap.height());
    format.setProperty(kPictureProperty, userValue);
    QTextCursor c = edit.textCursor();
    c.removeSelectedText();
    c.insertImage(format);
    edit.setTextCursor(c);
    edit.setCurrentCharFormat(around);
    return true;
}
