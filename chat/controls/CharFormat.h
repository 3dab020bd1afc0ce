#pragma once
// The character format the chat's rich-text controls and the format bar exchange, with
// the mask and effect bits of the rich-edit format record (heights in twips, colours
// 0x00BBGGRR).
#include <algorithm>
#include <cstring>

#include "chat/controls/ImageList.h"

constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_LINK = 0x00000020;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;

constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_LINK = 0x00000020;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

constexpr BYTE DEFAULT_CHARSET = 1;

struct CHARFORMAT {
    UINT cbSize = 60;
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    int yHeight = 0; // twips
    int yOffset = 0;
    COLORREF crTextColor = 0;
    BYTE bCharSet = DEFAULT_CHARSET;
    BYTE bPitchAndFamily = 0;
    char szFaceName[32] = {}; // GBK, NUL-ended

    void SetFace(const char* face)
    {
        const std::size_t length = face ? std::min(std::strlen(face), sizeof szFaceName - 1) : 0;
        if (length)
            std::memcpy(szFaceName, face, length);
        szFaceName[length] = '\0';
    }
};

// WM_NOTIFY's lParam for the format bar's apply (0x1000) and get (0x1001) requests.
struct CHARFORMATNOTIFY {
    NMHDR hdr;
    CHARFORMAT cf;
};
constexpr UINT FN_SETFORMAT = 0x1000;
constexpr UINT FN_GETFORMAT = 0x1001;
