#pragma once
// The base of the web-page dialogs with the eight-piece frame skin (the derived dialogs
// load only the three top pieces, 369, 370 and 371, so they show a caption strip over
// the desktop's window colour). Page script errors never show a box; the page's own
// message boxes do. A page's "load_model_room" call ends the dialog through its cancel.
//
// Window thread only. Owned by its creator or its Qt parent.
#include <string>
#include <vector>

#include "app/skins/BrowserDialog.h"
#include "platform/skins/SkinBtn.h"
#include "platform/skins/SkinPieces.h"

class CMyHtmlDlg : public CBrowserDialog {
public:
    explicit CMyHtmlDlg(QWidget* parent = nullptr);

    void SetTopLeftBitmap(int bitmapId);
    void SetTopBitmap(int bitmapId);
    void SetTopRightBitmap(int bitmapId);

    // Resizes the window where it stands and puts the browser under the caption.
    void SetPanelSizeInPlace(int width, int height);

    // The modal web dialogs' dress: the caption strip (369, 370, 371) and `close` made at
    // `place` with the close pictures (421, hover and pressed 419), ending with cancel.
    void DressCaptionAndClose(CSkinBtn& close, const QRect& place);

    std::string OnExternalCall(const std::string& method,
                               const std::vector<std::string>& args) override;

    void UpdateWindowRegion();
    const CEightPieceSkin& Skin() const { return m_skin; }

protected:
    void OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // For the derived dialogs.
    std::string m_text1, m_text2, m_text3;
    std::string m_bytes;

private:
    CEightPieceSkin m_skin;
};
