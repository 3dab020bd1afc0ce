/*
 * Hosts a browser under a painted caption. OnInitDialog connects the browser, loads the caption
 * pieces and creates the close button; a derived dialog can then open its page and call
 * SetPanelSize. Button commands arrive in OnCommand, which drives the browser's history or passes
 * the id to the base. Each resize event places the browser again and rebuilds the window mask.
 */
#include "app/skins/HtmlDlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include "platform/ModalUi.h"
#include "platform/WebBrowser.h"

CHtmlDlg::CHtmlDlg(QWidget* parent)
    : CBrowserDialog(parent), m_closeButton(this), m_backButton(this), m_forwardButton(this),
      m_refreshButton(this)
{
    // Qt shows child widgets with their parent unless they were hidden explicitly, so buttons a
    // derived dialog never creates would otherwise appear.
    m_closeButton.hide();
    m_backButton.hide();
    m_forwardButton.hide();
    m_refreshButton.hide();
}

void CHtmlDlg::OnInitDialog()
{
    ConnectBrowser();
    Browser()->SetSilent(true);
    SetLeftBitmap(369);
    SetMiddleBitmap(370);
    SetRightBitmap(371);
    m_closeButton.Create("", QRect(0, 0, 18, 18), this, Platform::IDCANCEL);
    m_closeButton.SetBitmaps(421, 34431, 419, 421);
}

void CHtmlDlg::SetPanelSize(int width, int height)
{
    resize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
    PlaceBrowserInFrame();
    // For 590 x 360 the close button sits at x 572, flush with the right edge.
    m_closeButton.setGeometry(width - 18, 2, 18, 18);
    update();
}

void CHtmlDlg::OpenPage(const std::string& url)
{
    Browser()->Navigate(url);
    m_currentUrl = url;
}

void CHtmlDlg::OpenPageIfChanged(const std::string& url)
{
    // The comparison is with the last address requested here; links followed in the page or OnBack
    // do not change it.
    if (url == m_currentUrl)
        return;
    Browser()->Navigate(url);
    m_currentUrl = url;
}

void CHtmlDlg::CreateBrowserButtons()
{
    m_backButton.Create("", QRect(4, 2, 18, 18), this, ID_BACK);
    m_backButton.SetBitmaps(34420, 34428, 34419, 34428);
    m_forwardButton.Create("", QRect(24, 2, 18, 18), this, ID_FORWARD);
    m_forwardButton.SetBitmaps(34422, 34429, 34421, 34422);
    m_refreshButton.Create("", QRect(44, 2, 18, 18), this, ID_REFRESH);
    m_refreshButton.SetBitmaps(34424, 34430, 34423, 34424);
}

void CHtmlDlg::SetLeftBitmap(int bitmapId)
{
    m_left.LoadBitmap(bitmapId);
    update();
}

void CHtmlDlg::SetMiddleBitmap(int bitmapId)
{
    m_middle.LoadBitmap(bitmapId);
    update();
}

void CHtmlDlg::SetRightBitmap(int bitmapId)
{
    m_right.LoadBitmap(bitmapId);
    update();
}

bool CHtmlDlg::OnCommand(int id)
{
    switch (id) {
    case ID_BACK: OnBack(); return true;
    case ID_FORWARD: OnForward(); return true;
    case ID_REFRESH: OnRefresh(); return true;
    default: return CBrowserDialog::OnCommand(id);
    }
}

void CHtmlDlg::OnBack()
{
    Browser()->GoBack();
}

void CHtmlDlg::OnForward()
{
    Browser()->GoForward();
}

void CHtmlDlg::OnRefresh()
{
    Browser()->Refresh();
}

void CHtmlDlg::UpdateWindowRegion()
{
    QRegion region(rect());
    region -= m_cornerLeft;
    // The right corner is kept relative to its own piece, so it shifts with the width. The mask
    // must follow each resize, or it would clip the window to its old size.
    region -= m_cornerRight.translated(width() - m_right.size.width(), 0);
    setMask(region);
}

void CHtmlDlg::paintEvent(QPaintEvent*)
{
    const int W = width();
    QImage canvas(size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(SkinWindowColour());
    {
        QPainter memory(&canvas);
        DrawSkinPiece(memory, m_left, 0, 0);
        // The corner points of this QRect are inclusive, hence the - 1: with W 590 and side pieces
        // 10 and 20 wide, the tiles fill x 10 to 569 and the right piece starts at 570.
        TileSkinPiece(memory, m_middle,
                      QRect(QPoint(m_left.size.width(), 0),
                            QPoint(W - m_right.size.width() - 1, m_middle.size.height() - 1)));
        DrawSkinPiece(memory, m_right, W - m_right.size.width(), 0);
    }
    // One copy to the window; the browser and the buttons paint over it.
    QPainter painter(this);
    painter.drawImage(0, 0, canvas);
}

void CHtmlDlg::resizeEvent(QResizeEvent* event)
{
    CBrowserDialog::resizeEvent(event);
    // Qt delivers a hidden window's resize when it is first shown, so the browser keeps
    // its place under the caption at every size rather than being laid out once.
    PlaceBrowserInFrame();
    UpdateWindowRegion();
}
