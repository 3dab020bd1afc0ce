#include "chat/controls/IconCache.h"

CIconCache::~CIconCache()
{
    DestroyIcons();
}

void CIconCache::DestroyIcons()
{
    for (HICON icon : m_icons)
        delete icon;
    m_icons.clear();
}

void CIconCache::Attach(CImageList* list)
{
    DestroyIcons();
    m_list = list;
    m_icons.assign(list ? static_cast<std::size_t>(list->GetImageCount()) : 0, nullptr);
}

HICON CIconCache::GetIcon(int index)
{
    if (!m_list || index < 0 || index >= static_cast<int>(m_icons.size()))
        return nullptr;
    HICON& slot = m_icons[static_cast<std::size_t>(index)];
    if (!slot)
        slot = m_list->ExtractIcon(index);
    return slot;
}
