#pragma once
// The tool bar above the chat window's input editor: bold, italic and underline toggles,
// the colour and picture buttons, a font-name box and a font-size box. The bar edits
// nothing itself: button presses go to the owner window as WM_COMMAND with the button's
// id, and the boxes talk to the owner with WM_NOTIFY (apply format 0x1000, get format
// 0x1001, NM_RETURN, NM_SETFOCUS, NM_KILLFOCUS) carrying a character format.
//
// Window thread only. Owned by its Qt parent; the owner window is borrowed.
#include <QComboBox>
#include <QImage>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "chat/controls/CharFormat.h"
#include "platform/Window.h"

class CFormatBar;

// One entry of the font list.
struct CFontDesc {
    static constexpr DWORD kPrinterFont = 0x100;
    static constexpr DWORD kTrueTypeFont = 0x200;
    static constexpr DWORD kDeviceFont = 0x400;
    std::string face;   // GBK
    std::string script; // GBK
    BYTE charSet = DEFAULT_CHARSET;
    BYTE pitchAndFamily = 0;
    DWORD flags = 0;
};

class CLocalComboBox : public QComboBox {
public:
    explicit CLocalComboBox(CFormatBar* bar);

    // The selected entry's text, or the edit text when no entry is selected (GBK).
    std::string GetTheText() const;
    // Selects the first entry that equals (exact) or begins with `text`; when there is
    // none, the edit text becomes `text`.
    void SetTheText(const char* text, bool exact);
    void LimitText(int limit);
    int TextLimit() const { return m_limit; }
    // The entry whose text is exactly `text`, -1 for none.
    int FindExact(const std::string& text) const;

    // Whether `widget` is this box, its edit field or its list.
    bool Holds(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hidePopup() override;

    CFormatBar* m_bar;
    bool m_selectionValid = false; // false once the edit text was typed
    int m_limit = 0;
    int m_pixelsPerInch = 96;
    int m_lastTwips = -1;
};

class CFontComboBox : public CLocalComboBox {
public:
    explicit CFontComboBox(CFormatBar* bar);
    ~CFontComboBox() override;

    // Fills the list with the system's font faces (through fontconfig); the printer
    // branch has no printer here. A face listed in several scripts gets its script in
    // parentheses.
    void EnumFontFamiliesEx(BYTE charSet = DEFAULT_CHARSET);
    // Selects the entry of that face and, unless charSet is DEFAULT_CHARSET, that
    // character set; else the edit text becomes the name.
    void MatchFont(const char* name, BYTE charSet);
    const CFontDesc* DescAt(int index) const;
    const QImage& FontTypeBitmap() const { return m_fontTypes; }

private:
    std::vector<std::unique_ptr<CFontDesc>> m_descs;
    QImage m_fontTypes; // two 16 x 15 images: printer or device font, TrueType font
};

class CSizeComboBox : public CLocalComboBox {
public:
    explicit CSizeComboBox(CFormatBar* bar);

    static constexpr int kStandardSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

    void EnumFontSizes(const char* face);
    void InsertSize(int twips);
    // -1 empty, -2 not a number (followed by blanks at most), 0 negative, else 20 x the
    // number, truncated.
    int GetTwipSize() const;
    void SetTwipSize(int twips);
    int LastTwipSize() const { return m_lastTwips; }
    static std::string TwipsToPointString(int twips);

protected:
    void showPopup() override;
};

class CFormatBar : public QWidget, public Platform::CWindow {
public:
    static constexpr UINT kBarId = 59392;
    static constexpr UINT kBold = 32832, kItalic = 32833, kUnderline = 32834;
    static constexpr UINT kColour = 32835, kPicture = 32836;
    static constexpr int kFontNameId = 1002, kFontSizeId = 1001;

    explicit CFormatBar(QWidget* parent = nullptr);
    ~CFormatBar() override;

    // Builds the buttons and the boxes and fills the font list; `owner` receives the
    // commands and notifications.
    bool Create(QWidget* parent, HWND owner);
    HWND Owner() const { return m_owner; }
    void PositionCombos();
    // Asks the owner for the current format and shows it.
    void SyncToView();

    QToolButton* Button(UINT id) const;
    // A button's rectangle in screen coordinates.
    QRect ButtonScreenRect(UINT id) const;
    CFontComboBox& FontBox() { return *m_fontBox; }
    CSizeComboBox& SizeBox() { return *m_sizeBox; }
    QSize BaseUnits() const { return m_baseUnits; }

    // What the boxes tell the owner.
    LRESULT Notify(UINT code, CHARFORMAT* format = nullptr);
    void OnBoxFocusIn(CLocalComboBox* box);
    void OnBoxFocusOut(CLocalComboBox* box);
    // Whether the keyboard focus is in either box (their lists included).
    bool BoxHasFocus() const;

private:
    void OnFocusChanged(QWidget* old, QWidget* now);
    // Sends the box's value to the owner when it is one the owner can apply.
    void ApplyBox(CLocalComboBox* box);

    HWND m_owner = nullptr;
    QSize m_baseUnits;
    std::vector<std::pair<UINT, QToolButton*>> m_buttons;
    QMetaObject::Connection m_focusWatch; // the application's focus changes
    CFontComboBox* m_fontBox = nullptr;
    CSizeComboBox* m_sizeBox = nullptr;
};
