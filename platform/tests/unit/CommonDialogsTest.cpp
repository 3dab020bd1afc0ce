// What the file dialog shows for a request's filter.
#include <gtest/gtest.h>

#include "platform/CommonDialogs.h"
#include "platform/Text.h"

namespace {

TEST(CommonDialogsTest, NameFiltersShowThePatternsTheDialogFiltersBy)
{
    struct Case {
        const char* name;
        const char* filter;
        std::vector<const char*> shown;
    };
    // The filter alternates descriptions and patterns, split by "|". The patterns shown come from
    // the pattern field, so "*png" in the first description appears as "*.png". The closing "||"
    // adds no entry, and an empty filter gives an empty list.
    const Case cases[] = {
        {"description naming other patterns, closing pair",
         "图像文件 (*.jpeg;*.jpg;*png;*bmp)|*.jpeg;*.jpg;*.png;*.bmp|DWG文件[R13至R2018版本，R2007除外](*.dwg)|*.dwg||",
         {"图像文件 (*.jpeg *.jpg *.png *.bmp)", "DWG文件[R13至R2018版本，R2007除外] (*.dwg)"}},
        {"description with its patterns", "存档文件 (*.habi)|*.habi", {"存档文件 (*.habi)"}},
        {"bare descriptions", "PNG|*.png|BMP|*.bmp", {"PNG (*.png)", "BMP (*.bmp)"}},
        {"empty", "", {}},
    };
    // The whole lists are compared, so order and number of entries count too.
    for (const Case& c : cases) {
        QStringList expected;
        for (const char* s : c.shown)
            expected << Platform::ToQString(s);
        EXPECT_EQ(Platform::FileDialogNameFilters(c.filter), expected) << c.name;
    }
}

} // namespace
