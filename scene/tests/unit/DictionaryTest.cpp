#include "scene/codecs/Dictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Dictionary = Utils::dictionary<long, int>;

struct Case {
    const char* name;
    std::function<std::unique_ptr<Dictionary>()> make;
};

// A chain, and hash tables whose keys share chains (divisor 1 and 7) or do not.
const Case kDictionaries[] = {
    {"sorted chain", [] { return std::make_unique<Utils::sortedChain<long, int>>(); }},
    {"one chain", [] { return std::make_unique<Utils::hashChains<long, int>>(1); }},
    {"seven chains", [] { return std::make_unique<Utils::hashChains<long, int>>(7); }},
    {"coder divisor", [] { return std::make_unique<Utils::hashChains<long, int>>(4099); }},
};

int ValueOf(const Dictionary& d, long key)
{
    const auto* found = d.find(key);
    return found ? found->second : -1;
}

TEST(DictionaryTest, InsertFindReplaceErase)
{
    for (const Case& c : kDictionaries) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Dictionary> d = c.make();
        EXPECT_TRUE(d->empty());
        EXPECT_EQ(d->find(3), nullptr);

        // 3, 10 and 17 fall into one chain of seven; inserted out of order.
        for (long key : {17L, 3L, 10L, 4L, 0L})
            d->insert({key, static_cast<int>(key) + 100});
        EXPECT_FALSE(d->empty());
        EXPECT_EQ(d->size(), 5);
        for (long key : {0L, 3L, 4L, 10L, 17L})
            EXPECT_EQ(ValueOf(*d, key), key + 100) << key;
        for (long key : {1L, 2L, 11L, 18L, -3L})
            EXPECT_EQ(d->find(key), nullptr) << key;

        d->insert({10, 7}); // an existing key takes the new value, no new entry
        EXPECT_EQ(d->size(), 5);
        EXPECT_EQ(ValueOf(*d, 10), 7);
        ASSERT_NE(d->find(10), nullptr);
        EXPECT_EQ(d->find(10)->first, 10);

        d->erase(10); // middle of its chain
        d->erase(3);  // front
        d->erase(99); // absent: nothing changes
        EXPECT_EQ(d->size(), 3);
        EXPECT_EQ(d->find(10), nullptr);
        EXPECT_EQ(d->find(3), nullptr);
        EXPECT_EQ(ValueOf(*d, 17), 117);
        EXPECT_EQ(ValueOf(*d, 4), 104);

        d->insert({3, 1}); // an erased key comes back as a new entry
        EXPECT_EQ(d->size(), 4);
        EXPECT_EQ(ValueOf(*d, 3), 1);
        for (long key : {0L, 3L, 4L, 17L})
            d->erase(key);
        EXPECT_TRUE(d->empty());
        EXPECT_EQ(d->size(), 0);
    }
}

// The coder's load: 256 single bytes and 3840 pair keys w * 256 + c.
TEST(DictionaryTest, HoldsTheCoderTable)
{
    for (const Case& c : kDictionaries) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Dictionary> d = c.make();
        for (int b = 0; b < 256; ++b)
            d->insert({b, b});
        for (int code = 256; code < 4096; ++code)
            d->insert({static_cast<long>(code - 200) * 256 + code % 251, code});
        EXPECT_EQ(d->size(), 4096);
        bool allFound = true;
        for (int code = 256; code < 4096; ++code)
            allFound =
                allFound && ValueOf(*d, static_cast<long>(code - 200) * 256 + code % 251) == code;
        EXPECT_TRUE(allFound);
        EXPECT_EQ(ValueOf(*d, 65), 65);
        EXPECT_EQ(d->find(4095L * 256 + 255), nullptr);
    }
}

} // namespace
