// The icon cache: one extraction per image, nothing outside the slots of attachment.
#include <gtest/gtest.h>

#include "chat/controls/IconCache.h"

TEST(IconCacheTest, ExtractsEachIconOnceAndOnlyInsideItsSlots)
{
    CImageList list;
    list.Create(16, 16);
    for (int i = 0; i < 3; ++i)
        list.Add(QImage(16, 16, QImage::Format_RGB32));

    CIconCache empty;
    EXPECT_EQ(empty.GetIcon(0), nullptr);

    CIconCache cache;
    cache.Attach(&list);
    list.Add(QImage(16, 16, QImage::Format_RGB32)); // after attachment: no slot
    const HICON first = cache.GetIcon(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetIcon(1), first);
    EXPECT_EQ(list.ExtractCount(), 1);
    for (int outside : {-1, 3, 4})
        EXPECT_EQ(cache.GetIcon(outside), nullptr) << outside;
    EXPECT_EQ(list.ExtractCount(), 1);
}

// The cache owns what it extracted: its icons go with it, and with a new attachment.
TEST(IconCacheTest, OwnsTheIconsItExtracted)
{
    CImageList list;
    list.Create(16, 16);
    for (int i = 0; i < 3; ++i)
        list.Add(QImage(16, 16, QImage::Format_RGB32));
    const int before = CIcon::LiveCount();
    {
        CIconCache cache;
        cache.Attach(&list);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(cache.GetIcon(i), nullptr);
        EXPECT_EQ(CIcon::LiveCount(), before + 3);
        cache.Attach(&list);
        EXPECT_EQ(CIcon::LiveCount(), before);
        ASSERT_NE(cache.GetIcon(0), nullptr);
        EXPECT_EQ(CIcon::LiveCount(), before + 1);
    }
    EXPECT_EQ(CIcon::LiveCount(), before);
}
