/*
 * Shows one catalogue item's page in a panel that can be placed at the mouse, with page calls
 * offered to the element handler first and to the base class after it.
 */
#include "app/panels/DlgFurnInfo.h"

#include <QCursor>
#include <algorithm>

#include "platform/WebBrowser.h"

CDlgFurnInfo::CDlgFurnInfo(QWidget* frame) : CMyHtmlDlg(frame), m_closeButton(this),
      m_elements(Browser(), {}, {"ButtonOK", "ButtonCancel"})
{
    m_closeButton.hide();
    m_elements.OnClick([this](const std::string& id) {
        if (id == "ButtonOK")
            OnOK();
        else
            OnCancel();
    });
}

void CDlgFurnInfo::OnInitDialog()
{
    CMyHtmlDlg::OnInitDialog();
    SetPanelSizeInPlace(610, 428);
    DressCaptionAndClose(m_closeButton, QRect(width() - 20, 5, 16, 16));
}

void CDlgFurnInfo::Navigate(const std::string& url)
{
    InitDialog();
    m_url = url;
    Browser()->Navigate(url);
}

void CDlgFurnInfo::MoveToCursor()
{
    QWidget* frame = parentWidget();
    const QPoint cursor = QCursor::pos();
    int x = cursor.x(), y = cursor.y();
    if (frame) {
        const QRect client(frame->mapToGlobal(QPoint(0, 0)), frame->size());
        // The limit is the frame's right edge less the panel's width: with a frame from 100 to
        // 1300 and a panel 610 wide, a cursor at 900 gives x = 690. The bottom edge works alike.
        x = std::min(x, client.left() + client.width() - width());
        y = std::min(y, client.top() + client.height() - height());
    }
    move(x, y);
}

std::string CDlgFurnInfo::OnExternalCall(const std::string& method, const std::vector<std::string>& args)
{
    if (m_elements.HandleCall(method, args))
        return {};
    return CMyHtmlDlg::OnExternalCall(method, args);
}
