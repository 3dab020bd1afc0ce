#include "chat/controls/ImageList.h"

#include <QPainter>

#include "platform/AppDir.h"
#include "platform/Text.h"

QImage KeyOutMagentaPixels(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == 0xFF00FF)
                row[x] = 0;
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::string ChatBitmapPath(int bitmapId)
{
    return Platform::AppDir() + "Data/Skin/" + std::to_string(bitmapId) + ".png";
}

bool CImageList::Create(int cx, int cy)
{
    m_size = QSize(cx, cy);
    m_images.clear();
    return cx > 0 && cy > 0;
}

bool CImageList::AddStrip(const std::string& gbkPath)
{
    QImage strip(QString::fromStdString(Platform::ToFsPath(gbkPath)));
    if (strip.isNull() || m_size.isEmpty())
        return false;
    strip = KeyOutMagentaPixels(strip);
    for (int x = 0; x + m_size.width() <= strip.width(); x += m_size.width())
        m_images.push_back(strip.copy(x, 0, m_size.width(), m_size.height()));
    return true;
}

bool CImageList::AddBitmap(int bitmapId)
{
    return AddStrip(ChatBitmapPath(bitmapId));
}

int CImageList::Add(const QImage& image)
{
    QImage keyed = KeyOutMagentaPixels(image);
    if (keyed.size() != m_size)
        keyed = keyed.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_images.push_back(keyed);
    return GetImageCount() - 1;
}

QImage CImageList::Image(int index) const
{
    if (index < 0 || index >= GetImageCount())
        return QImage();
    return m_images[static_cast<std::size_t>(index)];
}

void CImageList::Draw(QPainter& painter, int index, QPoint at) const
{
    if (index >= 0 && index < GetImageCount())
        painter.drawImage(at, m_images[static_cast<std::size_t>(index)]);
}

HICON CImageList::ExtractIcon(int index)
{
    if (index < 0 || index >= GetImageCount())
        return nullptr;
    ++m_extracted;
    return new CIcon(m_images[static_cast<std::size_t>(index)]);
}
