#pragma once
// The owner-drawn column of items under the contact list: icons with their texts,
// grouped into folders of which one is shown at a time, two scroll buttons, hover and
// press frames, wheel and type-ahead scrolling. A click reaches the listener 300 ms
// after the release, and only when the mouse is still over the same item.
//
// Hit codes are (kind << 16) + index, -1 for nothing: kind 2 an item of the current
// folder, kind 3 a scroll button (0 up, 1 down). Folder headers have no height, so the
// items fill the whole client area and headers are neither drawn nor hit.
//
// Window thread only. The bar owns its folders and their items; the listener is
// borrowed. Its timers are platform timers of its own window handle.
#include <QImage>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "chat/controls/ImageList.h"
#include "platform/Window.h"

class FolderBarItem {
public:
    virtual ~FolderBarItem() = default;
    // The bar never calls this; an item kind may answer what it shows.
    virtual const void* Data() const { return nullptr; }

    std::string text; // GBK
    HICON icon = nullptr; // borrowed
};

class FolderBarListener {
public:
    virtual ~FolderBarListener() = default;
    virtual void OnItemClick(int index) = 0;
    // Kind and index of the hit code under the mouse: kind -1 and index 65535 for none.
    virtual void OnItemRightClick(int hitKind, int index) = 0;
};

class FolderBarCtrl : public QWidget, public Platform::CWindow {
public:
    enum HitKind { HitFolder = 1, HitItem = 2, HitScrollButton = 3 };
    enum Direction { Up = 0, Down = 1 };
    static constexpr UINT kScrollTimer = 1001;  // every 50 ms while a scroll button is held
    static constexpr UINT kClickTimer = 1002;   // once, 300 ms after a release on an item
    static constexpr int kLargeItemHeight = 48;
    static constexpr int kSmallItemHeight = 22;

    explicit FolderBarCtrl(QWidget* parent = nullptr);
    ~FolderBarCtrl() override;

    void SetListener(FolderBarListener* listener) { m_listener = listener; }

    int AddFolder(const char* name);
    // Takes the item; an invalid folder deletes nothing and keeps nothing.
    void InsertItem(int folder, int position, FolderBarItem* item);
    void RemoveItem(int folder, int index);
    void RemoveAllFolders();

    int GetFolderCount() const { return static_cast<int>(m_folders.size()); }
    int GetFolderItemCount(int folder) const;
    FolderBarItem* GetItem(int folder, int index) const;
    int GetCurrentFolder() const { return m_current; }
    void SetCurrentFolder(int folder);
    void SetLargeIcons(bool large);
    bool IsLargeIcons() const { return m_largeIcons != 0; }
    void SetTextColor(COLORREF colour) { m_textColour = colour; }

    int HitTest(QPoint point) const;
    void Scroll(int direction, int count);
    void ScrollTo(int index);
    bool CanScroll(int direction) const;

    // Geometry, client coordinates.
    QRect InsideRect() const { return rect(); }
    int ItemHeight() const { return m_largeIcons ? kLargeItemHeight : kSmallItemHeight; }
    int Capacity() const { return InsideRect().height() / ItemHeight() + 1; }
    int FirstVisible() const;
    int LastVisible() const;
    QRect ItemRect(int index) const;
    QRect IconRect(int index) const;
    QRect LabelRect(int index) const;
    QRect ScrollButtonRect(int which) const;
    QRect FolderHeaderRect(int folder) const;

    // Transient state, for the owner's checks.
    int HoverCode() const { return m_hover; }
    int PressedCode() const { return m_pressed; }
    int PendingClickItem() const { return m_pendingClick; }
    bool IsScrollTimerRunning() const { return m_scrollTimerOn; }
    bool IsClickTimerRunning() const { return m_clickTimerOn; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The drawing and counting operations a kind of bar changes.
    virtual int GetItemCount() const;
    virtual void DrawBackground(QPainter& painter, const QRect& area);
    virtual void DrawItemText(QPainter& painter, int index, COLORREF colour);
    virtual void DrawFolder(QPainter& painter, int folder, bool pressed, bool hover);
    virtual void DrawScrollButton(QPainter& painter, int which, bool hover);

protected:
    struct Folder {
        std::string name;
        std::vector<FolderBarItem*> items;
        int firstVisible = 0;
        ~Folder();
    };

    virtual void OnTimer(UINT id);
    // The whole bar into `painter` (the off-screen picture of one paint).
    virtual void PaintBar(QPainter& painter);
    // Icon and text of item `index`, moved by `offset`.
    void DrawItem(QPainter& painter, int index, QPoint offset);
    Folder* CurrentFolder() const;
    Folder* FolderAt(int folder) const;

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartTimer(UINT id, UINT ms);
    void StopTimer(UINT id);
    void DrawFrame(QPainter& painter, int index, bool raised);

    FolderBarListener* m_listener = nullptr;
    std::vector<Folder*> m_folders;
    int m_current = 0;
    COLORREF m_textColour = 0;
    int m_hover = -1;
    int m_pressed = -1;
    int m_pendingClick = -1;
    const FolderBarItem* m_pendingItem = nullptr; // the item at the pending index then
    int m_pressedItem = -1;
    int m_largeIcons = 1;
    QImage m_scrollImages[4]; // up normal, down normal, up hover, down hover
    bool m_scrollTimerOn = false;
    bool m_clickTimerOn = false;
};

constexpr int MakeHitCode(int kind, int index) { return (kind << 16) + index; }
