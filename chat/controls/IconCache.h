#pragma once
// Icons of an image list, extracted the first time each is asked for and kept: the
// contact list asks for a contact's icon at every paint.
//
// Window thread only. The list is borrowed; the cache owns the icons it extracted and
// destroys them with itself or at the next attachment (the contact list's items borrow
// them).
#include <vector>

#include "chat/controls/ImageList.h"

class CIconCache {
public:
    CIconCache() = default;
    ~CIconCache();
    CIconCache(const CIconCache&) = delete;
    CIconCache& operator=(const CIconCache&) = delete;

    // Keeps the list and one empty slot per image it holds now.
    void Attach(CImageList* list);
    // The icon of image `index`; null without a list or outside the slots of Attach.
    HICON GetIcon(int index);

private:
    void DestroyIcons();

    CImageList* m_list = nullptr;
    std::vector<HICON> m_icons;
};
