#pragma once
// The frame the contact-list window and the system-message window share: the caption's
// three pictures, the side images of the program's main skin and the bottom pictures.
// Window thread only.
class CMyDlg;

void DressInChatFrame(CMyDlg& dialog);
