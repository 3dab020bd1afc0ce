#pragma once
// The rich-text control of the chat windows, over QTextEdit: character formats in the
// rich-edit record's terms, paragraph indents in twips, picture codes of chat texts
// ("/:)") shown as inline pictures that read back as their codes, automatic link
// detection, and the append and scroll operations of the message view.
//
// Positions are the document's character positions: a character, a picture and a
// paragraph break each count one.
//
// Window thread only. The picture list is borrowed (the contact-list window's); the
// pictures in the text belong to the control's document.
#include <QTextEdit>
#include <string>

#include "chat/controls/CharFormat.h"
#include "chat/controls/ImageList.h"
#include "chat/im/ImRecords.h"
#include "platform/Window.h"

constexpr int kSmileyCount = 50;
// The picture codes; a code's index is its picture's number in the picture list.
extern const char* const kSmileyCodes[kSmileyCount];
// The index of the first code (in table order) that `text` begins with, or -1.
int FindSmileyCode(const char* text);

// The number of characters a text takes in the control: a two-byte GBK character
// counts one, a carriage return none, every other byte one.
int RichEditCharCount(const std::string& gbk);

class CRichEditCtrlEx : public QTextEdit, public Platform::CWindow {
public:
    explicit CRichEditCtrlEx(QWidget* parent = nullptr);
    ~CRichEditCtrlEx() override;

    // Makes the control a child of `parent` at `rect` (parent coordinates) with the
    // control id `id`, shown when `style` has WS_VISIBLE (0x10000000). TRUE.
    virtual BOOL Create(DWORD style, const QRect& rect, QWidget* parent, UINT id);
    UINT GetDlgCtrlID() const { return m_controlId; }

    // Link detection: while on, texts that look like addresses are shown as links and a
    // left click opens them in the desktop's browser (only web and mail addresses: a
    // file path or any other scheme is never opened).
    virtual BOOL SetAutoURLDetect(BOOL enable);
    bool AutoURLDetect() const { return m_autoUrl; }

    void SetPictureList(CImageList* pictures) { m_pictures = pictures; }
    CImageList* PictureList() const { return m_pictures; }

    void InsertSmiley(int index);
    void InsertTextWithSmileys(const char* text);
    // The text (at most 2047 characters of it) with every picture as its code, GBK.
    std::string GetTextWithSmileys() const;
    void AppendMessageText(const ImMsg& message);
    void ScrollToEnd();

    // Replaces the selection with `text` (GBK; "\r\n" and "\n" break the paragraph).
    // Without undo the change cannot be undone, as the picture codes' expansion wants.
    void ReplaceSel(const std::string& text, bool canUndo = false);
    void SetSel(int start, int end);
    void GetSel(int* start, int* end) const;
    int TextLength() const; // the end position

    // Character formats of the selection and of the text typed next.
    CHARFORMAT GetSelectionCharFormat() const;
    void SetSelectionCharFormat(const CHARFORMAT& format);
    CHARFORMAT GetDefaultCharFormat() const;
    // The whole text and the text typed from now on.
    void SetDefaultCharFormat(const CHARFORMAT& format);
    // Start indent (twips) of the paragraph that holds the selection's start.
    void SetParagraphStartIndent(int twips);
    int ParagraphStartIndent(int position) const;

    // The picture number of the picture at `position`, -1 when none is there.
    int PictureAt(int position) const;
    // The detected link at `position` (GBK), empty when none.
    std::string LinkTextAt(int position) const;
    // Opens a detected link's text as a left click does; false when it is not opened.
    bool OpenDetectedLink(const std::string& text);
    // The character position under `point` (viewport coordinates), -1 when none.
    int CharFromPos(QPoint point) const;

    static QTextCharFormat ToTextFormat(const CHARFORMAT& format);
    static CHARFORMAT FromTextFormat(const QTextCharFormat& format);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The detected links of the blocks from `position` over `length` again.
    void DetectLinks(int position, int length);

private:
    void OnContentsChange(int position, int removed, int added);

    CImageList* m_pictures = nullptr;
    UINT m_controlId = 0;
    bool m_autoUrl = false;
    bool m_detecting = false;
};

// Places a picture in a rich-text control: the picture goes in at the selection as
// one character that carries `userValue` (the picture number the text form reads back).
class CImageDataObject {
public:
    static bool InsertBitmap(QTextEdit& edit, const QImage& bitmap, int userValue);
};
