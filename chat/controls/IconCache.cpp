#include "chat/controls/IconCache.h"

void CIconCache::Attach(CImageList* list)
{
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
