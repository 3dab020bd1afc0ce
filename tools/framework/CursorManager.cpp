#include "tools/framework/CursorManager.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QWindow>
#include <cstdint>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "tools/framework/DesignOperation.h"

namespace {

// Cursor changes made since the process started; the first two leave the previous
// cursor at the arrow.
int g_cursorChanges = 0;

std::uint16_t ReadU16(const QByteArray& bytes, int at)
{
    return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
}

} // namespace

std::optional<QCursor> CCursorManager::LoadCursorFile(const std::string& path)
{
    QFile file(QString::fromStdString(Platform::ToFsPath(path)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A cursor file is an icon directory of type 2 whose entries carry the hot spot in
    // the place of an icon's planes and bit count; the picture is decoded by Qt.
    const QByteArray bytes = file.read(1 << 20);
    constexpr int kHeader = 6, kEntry = 16;
    if (bytes.size() < kHeader + kEntry || ReadU16(bytes, 0) != 0 || ReadU16(bytes, 2) != 2 ||
        ReadU16(bytes, 4) == 0)
        return std::nullopt;
    const int hotX = ReadU16(bytes, kHeader + 4);
    const int hotY = ReadU16(bytes, kHeader + 6);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "cur");
    const QImage image = reader.read();
    if (image.isNull() || hotX >= image.width() || hotY >= image.height())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

CCursorManager::CCursorManager(HWND host, QWindow* view) : m_host(host), m_view(view)
{
    const std::string folder = Platform::AppDir() + "Data/";
    auto load = [&](int slot, const char* name) {
        m_cursors[slot] = LoadCursorFile(folder + name);
    };
    load(DWELLIX::kCursorHand, "hand.cur");
    load(DWELLIX::kCursorDrawWall, "DrawWall.cur");
    load(DWELLIX::kCursorDrawFloor, "DrawFloor.cur");
    load(DWELLIX::kCursorCutWall, "CutWall.cur");
    load(DWELLIX::kCursorMakeHole, "MakeHole.cur");
    load(DWELLIX::kCursorCopy, "Copy.cur");
    load(DWELLIX::kCursorHandPressed, "hand_pressed.cur");
    m_cursors[DWELLIX::kCursorArrow] = QCursor(Qt::ArrowCursor);
    m_previous = &*m_cursors[DWELLIX::kCursorArrow];
    load(DWELLIX::kCursorRightUp, "right_up.cur");
    load(DWELLIX::kCursorLeftUp, "left_up.cur");
    load(DWELLIX::kCursorLeftRight, "left_right.cur");
    load(DWELLIX::kCursorUpDown, "up_down.cur");
}

CCursorManager::~CCursorManager() = default;

int CCursorManager::ChangeCount()
{
    return g_cursorChanges;
}

HCURSOR CCursorManager::Get(int slot) const
{
    if (slot == DWELLIX::kCursorCurrent)
        return m_current;
    if (slot == DWELLIX::kCursorPrevious)
        return m_previous;
    if (slot < 0 || slot >= kSlotCount || !m_cursors[slot])
        return nullptr;
    return &*m_cursors[slot];
}

void CCursorManager::SetCursor(HCURSOR cursor)
{
    if (cursor == m_current)
        return;
    // The frame is reachable from other processes, whose wParam is only a number: show
    // nothing but the cursor set's own cursors (or none).
    bool ours = !cursor;
    for (const std::optional<QCursor>& slot : m_cursors)
        ours = ours || (slot && cursor == &*slot);
    if (!ours) {
        Platform::Diag("CCursorManager::SetCursor() 不是光标表中的光标！");
        return;
    }
    if (g_cursorChanges > 1)
        m_previous = m_current.load();
    ++g_cursorChanges;
    m_current = cursor;
    if (!m_view)
        return;
    if (cursor)
        m_view->setCursor(*cursor);
    else
        m_view->unsetCursor();
}
