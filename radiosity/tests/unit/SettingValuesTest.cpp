// The settings dialog's values apart from its widgets: what a dialog just opened shows,
// the presets, the progress total and what a start writes into the record.
#include <gtest/gtest.h>

#include "radiosity/dialog/RadiositySetting.h"

using namespace RadiositySettingIds;

TEST(RadiositySettingValuesTest, ADialogJustOpenedShowsTheRoughAfternoonSettings)
{
    // OnOpen holds what the widgets show, not what the solver reads. Threshold 20, intensity 40
    // and exposure 10 are whole numbers here and reach the record as 0.2, 24 and 0.1 when CopyInto
    // runs; the record test below starts from these same values, so a changed default has to be
    // changed in both.
    const RadiositySettingValues v = RadiositySettingValues::OnOpen();
    EXPECT_EQ(v.sizeText, "128*128");
    EXPECT_EQ(v.faceText, "64");
    EXPECT_EQ(v.intervalText, "4");
    EXPECT_EQ(v.passes, 4);
    EXPECT_TRUE(v.fiveFaces);
    EXPECT_FALSE(v.samplingWindows);
    EXPECT_EQ(v.threshold, 20);
    EXPECT_EQ(v.intensity, 40);
    EXPECT_EQ(v.exposure, 10);
    EXPECT_EQ(v.qualityPreset, kRough);
    EXPECT_EQ(v.timePreset, kAfternoon);
    EXPECT_EQ(v.OutdoorRgb(), 0xFFFFFFu);
    for (float c : v.ambient)
        EXPECT_FLOAT_EQ(c, 0.3f);
}

TEST(RadiositySettingValuesTest, TheQualityPresets)
{
    struct Case {
        const char* name;
        int id;
        const char* size;
        const char* face;
        int passes;
        bool fiveFaces;
    };
    // The table pins that the passes do not rise steadily with quality: rough makes 4 and medium
    // 3, while medium has the larger map. Fastest is the one preset without the five faces.
    const Case cases[] = {
        {"fastest", kFastest, "128*128", "32", 2, false},
        {"rough", kRough, "128*128", "64", 4, true},
        {"medium", kMedium, "256*256", "64", 3, true},
        {"good", kGood, "512*512", "128", 5, true},
        {"best", kBest, "1024*1024", "512", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadiositySettingValues v = RadiositySettingValues::OnOpen();
        // From the other end of the table, so every field has to change.
        v.ApplyQualityPreset(c.id == kBest ? kFastest : kBest);
        v.ApplyQualityPreset(c.id);
        EXPECT_EQ(v.sizeText, c.size);
        EXPECT_EQ(v.faceText, c.face);
        EXPECT_EQ(v.passes, c.passes);
        EXPECT_EQ(v.fiveFaces, c.fiveFaces);
        // The outdoor settings and the interval are not the quality presets' business.
        EXPECT_EQ(v.intensity, 40);
        EXPECT_EQ(v.intervalText, "4");
    }
    RadiositySettingValues v = RadiositySettingValues::OnOpen();
    // kMorning is a time-of-day id handed to the wrong method. The call must leave the object as
    // it was, so the preset stays at the rough one that OnOpen chose.
    v.ApplyQualityPreset(kMorning);
    EXPECT_EQ(v.qualityPreset, kRough) << "not a quality radio";
}

TEST(RadiositySettingValuesTest, TheTimeOfDayPresets)
{
    struct Case {
        const char* name;
        int id;
        unsigned rgb;
        int intensity;
    };
    const Case cases[] = {
        {"morning", kMorning, 0xDEC3BFu, 30},
        {"afternoon", kAfternoon, 0xFFFFFFu, 40},
        {"evening", kEvening, 0x36A4F6u, 20},
        {"night", kNight, 0x402015u, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadiositySettingValues v = RadiositySettingValues::OnOpen();
        // A value no preset uses: OnOpen already gives 10, so without this line the exposure check
        // below would pass even if ApplyTimePreset never wrote the field.
        v.exposure = 55;
        v.ApplyTimePreset(c.id);
        EXPECT_EQ(v.OutdoorRgb(), c.rgb);
        EXPECT_FLOAT_EQ(v.outdoor[3], 1.0f);
        EXPECT_EQ(v.intensity, c.intensity);
        EXPECT_EQ(v.exposure, 10);
        EXPECT_EQ(v.passes, 4) << "the quality is left alone";
    }
}

TEST(RadiositySettingValuesTest, TheControlTextsAndTheProgressTotal)
{
    struct Case {
        const char* name;
        const char* size;
        const char* interval;
        int passes;
        int sizeValue;
        int intervalValue;
        int total;
    };
    // The total depends on three inputs. One pass at interval 1 counts the map size itself, 1024.
    // Texts that match no choice read as 0 rather than being parsed ("300*300" does not give 300),
    // and then the total is 0, as it is with no passes. The other totals, such as 1331 for the
    // settings a fresh dialog shows, are pinned as integers.
    const Case cases[] = {
        {"256, 5 passes, interval 8", "256*256", "8", 5, 256, 8, 4551},
        {"128, 4 passes, interval 4", "128*128", "4", 4, 128, 4, 1331},
        {"64, 3 passes, interval 2", "64*64", "2", 3, 64, 2, 384},
        {"1024, 1 pass, interval 1", "1024*1024", "1", 1, 1024, 1, 1024},
        {"no passes", "512*512", "8", 0, 512, 8, 0},
        {"unknown texts", "300*300", "3", 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadiositySettingValues v;
        v.sizeText = c.size;
        v.intervalText = c.interval;
        v.passes = c.passes;
        EXPECT_EQ(v.LightmapSize(), c.sizeValue);
        EXPECT_EQ(v.Interval(), c.intervalValue);
        EXPECT_EQ(v.ProgressTotal(), c.total);
    }
}

TEST(RadiositySettingValuesTest, AStartWritesTheDialogsFieldsOfTheRecord)
{
    RadiosityLightMapGeneratorParam param;
    param.lightmap_unit = 1;
    param.scene_size = 7.5f;
    param.window_x = 300;
    // These two start out with values so that the checks below can see CopyInto clear them to 0
    // and false. The scene size, window place and light-map unit set above belong to the caller
    // and must come through unchanged.
    param.reserved_int = 9;
    param.reserved_flag = true;
    updateprocessbar progress(nullptr, nullptr, 1331);
    RadiositySettingValues::OnOpen().CopyInto(param, &progress);
    EXPECT_EQ(param.hemicube_resolution, 64);
    EXPECT_EQ(param.interpolation_interval, 4);
    EXPECT_FLOAT_EQ(param.interpolation_threshold, 0.2f);
    EXPECT_FLOAT_EQ(param.sky_intensity, 24.0f);
    EXPECT_EQ(param.progress, &progress);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(param.sky_color[i], 1.0f);
        EXPECT_FLOAT_EQ(param.ambient_color[i], 0.3f);
    }
    // This flag comes from the dialog's fiveFaces, and show_sampling_window below from
    // samplingWindows.
    EXPECT_TRUE(param.exact_hemicube);
    EXPECT_EQ(param.reserved_int, 0);
    EXPECT_FALSE(param.show_sampling_window);
    EXPECT_FLOAT_EQ(param.exposure, 0.1f);
    EXPECT_FALSE(param.reserved_flag);
    EXPECT_EQ(param.lightmap_size, 128);
    // The caller's own fields stay.
    EXPECT_FLOAT_EQ(param.scene_size, 7.5f);
    EXPECT_EQ(param.window_x, 300);
    EXPECT_EQ(param.lightmap_unit, 1);
    // progress is declared after param and so is destroyed before it. Clearing the pointer keeps
    // the record from holding the address of a dead object.
    param.progress = nullptr;
}

TEST(RadiositySettingValuesTest, TheProgressObjectCountsStepsAndFractions)
{
    updateprocessbar progress(nullptr, nullptr, 4551);
    // 455 of 4551 steps is 9.998 percent, and the position is cut to 9, not rounded to 10.
    progress.Step(455);
    EXPECT_EQ(progress.Current(), 455);
    EXPECT_EQ(progress.Position(), 9);
    // SetFraction replaces the count instead of adding to it: half of 4551 is 2275.5, cut to 2275,
    // and the earlier 455 steps are gone. The 2276 steps that follow make exactly 4551, so the bar
    // ends at 100.
    progress.SetFraction(0.5f);
    EXPECT_EQ(progress.Current(), 2275);
    EXPECT_EQ(progress.Position(), 49) << "truncated, in single precision";
    progress.Step(2276);
    EXPECT_EQ(progress.Position(), 100);
    // No passes, no total: the bar stays at its start instead of dividing by zero.
    updateprocessbar empty(nullptr, nullptr, 0);
    empty.Step(3);
    EXPECT_EQ(empty.Position(), 0);
}
