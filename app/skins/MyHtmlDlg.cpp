/*
 * Paints a dialog from the eight-piece skin and keeps the browser and the window mask in step with
 * its size. OnInitDialog only connects the browser; a derived dialog can load its pieces and
 * create its close button through DressCaptionAndClose, and set its size with SetPanelSizeInPlace.
 */
#include "app/skins/MyHtmlDlg.h"

#include <QPainter>
#include <QResizeEvent>

#include "platform/ModalUi.h"
#include "platform/WebBrowser.h"

CMyHtmlDlg::CMyHtmlDlg(QWidget* parent) : CBrowserDialog(parent) {}

void CMyHtmlDlg::OnInitDialog()
{
    ConnectBrowser();
}

void CMyHtmlDlg::SetTopLeftBitmap(int bitmapId)
{
    m_skin.pieces[CEightPieceSkin::TopLeft].LoadBitmap(bitmapId);
    update();
}

void CMyHtmlDlg::SetTopBitmap(int bitmapId)
{
    m_skin.pieces[CEightPieceSkin::Top].LoadBitmap(bitmapId);
    update();
}

void CMyHtmlDlg::SetTopRightBitmap(int bitmapId)
{
    m_skin.pieces[CEightPieceSkin::TopRight].LoadBitmap(bitmapId);
    update();
}

void CMyHtmlDlg::DressCaptionAndClose(CSkinBtn& close, const QRect& place)
{
    SetTopLeftBitmap(369);
    SetTopBitmap(370);
    SetTopRightBitmap(371);
    close.Create("", place, this, Platform::IDCANCEL);
    close.SetBitmaps(421, 419, 419, 421);
}

void CMyHtmlDlg::SetPanelSizeInPlace(int width, int height)
{
    resize(width, height);
    // Qt sends no resize event at once to a hidden window, and none when the size is unchanged, so
    // the browser is placed here directly.
    PlaceBrowserInFrame();
    update();
}

std::string CMyHtmlDlg::OnExternalCall(const std::string& method,
                                       const std::vector<std::string>& args)
{
    if (method == "load_model_room") {
        // OnCancel is virtual, so a derived dialog's own closing work runs here too.
        OnCancel();
        return {};
    }
    return CBrowserDialog::OnExternalCall(method, args);
}

void CMyHtmlDlg::UpdateWindowRegion()
{
    setMask(m_skin.WindowRegion(size()));
}

void CMyHtmlDlg::paintEvent(QPaintEvent*)
{
    const QImage canvas = m_skin.Paint(size());
    QPainter painter(this);
    painter.drawImage(0, 0, canvas);
}

void CMyHtmlDlg::resizeEvent(QResizeEvent* event)
{
    CBrowserDialog::resizeEvent(event);
    // As in the caption dialogs: Qt hands a hidden window its size when it is shown, so
    // the browser is placed under the caption at every size.
    PlaceBrowserInFrame();
    UpdateWindowRegion();
}
