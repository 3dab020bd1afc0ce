/*
 * Dresses a dialog in eight border pictures: the top and bottom rows come from numbered bitmaps,
 * the two sides from files under the application directory.
 */
#include "chat/windows/ChatFrame.h"

#include "platform/AppDir.h"
#include "platform/skins/MyDlg.h"

void DressInChatFrame(CMyDlg& dialog)
{
    dialog.SetTopLeftBitmap(369);
    dialog.SetTopBitmap(370);
    dialog.SetTopRightBitmap(371);
    dialog.SetLeftImage(Platform::AppDir() + "Data\\UI\\main\\center_left.bmp");
    dialog.SetRightImage(Platform::AppDir() + "Data\\UI\\main\\center_right.bmp");
    dialog.SetBottomLeftBitmap(375);
    dialog.SetBottomBitmap(376);
    dialog.SetBottomRightBitmap(377);
}
