/*
 * Checks that the number formatting, scanning and parsing functions keep to C locale rules while
 * the process itself runs with a decimal comma. A locale holder, created once on first use, finds
 * or builds a suitable locale. The fixture switches the process to it before each case and
 * switches back afterwards, keeping the earlier locale's name as the sign that a switch took
 * place. Plain snprintf serves as the control that shows the comma is really in force. Cases that
 * would prove nothing without the comma skip themselves, while the parsing tables run either way.
 */
#include "platform/CLocale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Finds a locale whose decimal point is ','. Machines without one get de_DE built once
// with localedef into a folder under the test temp dir, which LOCPATH points at only
// while a locale is being loaded (loaded locales stay usable afterwards).
class CommaLocale {
public:
    // The search, and a possible localedef run, happens at the first call and is shared by the
    // later ones in the process.
    static const CommaLocale& Get()
    {
        static const CommaLocale locale;
        return locale;
    }

    // Callers must check this before SetGlobal() or New(): an empty name would make the C library
    // take the locale from the environment instead.
    bool Available() const { return !m_name.empty(); }

    // Sets the process locale (as Qt does at start); answers the previous one.
    std::string SetGlobal() const
    {
        // Copied into a string before the switch, because setlocale may overwrite the text it
        // returned on its next call.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        WithLocPath([&] { std::setlocale(LC_ALL, m_name.c_str()); });
        return previous;
    }

    // The caller owns the result and must free it with freelocale, once no thread uses it any
    // more. It is null when loading fails.
    locale_t New() const
    {
        locale_t made = nullptr;
        WithLocPath([&] { made = newlocale(LC_ALL_MASK, m_name.c_str(), nullptr); });
        return made;
    }

private:
    CommaLocale()
    {
        // m_locPath is still unset here, so these names are looked up in the usual places. The
        // first hit returns early and leaves it unset for later loads too.
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
            if (HasCommaPoint(name)) {
                m_name = name;
                return;
            }
        }
        // The folder name carries no process id, so a locale built by one run is found and reused
        // by the next.
        const std::filesystem::path folder =
            std::filesystem::path(testing::TempDir()) / "habiro-test-locales";
        const std::filesystem::path built = folder / "de_DE.UTF-8";
        if (!std::filesystem::exists(built / "LC_NUMERIC")) {
            // Build beside, then rename, so test processes running at once never load a
            // half-written locale.
            const std::filesystem::path partial =
                folder / ("partial-" + std::to_string(::getpid()));
            std::filesystem::create_directories(partial);
            // The output name contains slashes, which makes localedef write a folder of files
            // there instead of adding to the system's locale archive.
            const std::string command = "localedef -i de_DE -f UTF-8 '" +
                                        (partial / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            // The exit status decides nothing. Whether the result loads and has a comma is tested
            // below, which also covers a machine without localedef.
            [[maybe_unused]] const int status = std::system(command.c_str());
            std::error_code ignored;
            // The rename fails when another process has already put its finished locale there, or
            // when localedef produced nothing. Neither is an error here: the partial folder is
            // removed and the check below decides.
            std::filesystem::rename(partial / "de_DE.UTF-8", built, ignored);
            std::filesystem::remove_all(partial, ignored);
        }
        // Must be set before the check, since WithLocPath() reads it to find the new locale; it is
        // taken back if the check fails.
        m_locPath = folder.string();
        if (HasCommaPoint("de_DE.UTF-8"))
            m_name = "de_DE.UTF-8";
        else
            m_locPath.reset();
    }

    // Runs one loading call, with LOCPATH set around it only for the locale built here. An
    // installed one is loaded with the environment untouched.
    template <typename F> void WithLocPath(F load) const
    {
        if (!m_locPath) {
            load();
            return;
        }
        ::setenv("LOCPATH", m_locPath->c_str(), 1);
        load();
        ::unsetenv("LOCPATH");
    }

    // Asks a separate locale object, so neither the process locale nor the thread's changes during
    // the search. A name that can't be loaded counts as having no comma.
    bool HasCommaPoint(const char* name) const
    {
        locale_t loc = nullptr;
        WithLocPath([&] { loc = newlocale(LC_ALL_MASK, name, nullptr); });
        if (!loc)
            return false;
        // Compared before freelocale, because the text belongs to the locale object.
        const bool comma = std::string(nl_langinfo_l(RADIXCHAR, loc)) == ",";
        freelocale(loc);
        return comma;
    }

    // Empty means that no locale with a decimal comma could be found or built.
    std::string m_name;
    std::optional<std::string> m_locPath;
};

// Each case runs with the process in a comma-decimal locale when there is one, as the
// program runs for a German user; the previous locale is back afterwards. Cases whose
// point is the difference skip without one.
class CLocaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        // m_previous stays empty on this way out, which Comma() and TearDown() both read as
        // "nothing was switched".
        if (!CommaLocale::Get().Available())
            return;
        // Stored before the assertion below, so TearDown() can still switch back when that
        // assertion fails.
        m_previous = CommaLocale::Get().SetGlobal();
        ASSERT_EQ(Plain("%.1f", 1.5), "1,5");
    }
    void TearDown() override
    {
        if (!m_previous.empty())
            std::setlocale(LC_ALL, m_previous.c_str());
    }

    bool Comma() const { return !m_previous.empty(); }

    // What plain snprintf writes under the current locale.
    static std::string Plain(const char* fmt, double value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, fmt, value);
        return buffer;
    }

    std::string m_previous;
};

TEST_F(CLocaleTest, FormatsNumbersInTheCLocale)
{
    if (!Comma())
        GTEST_SKIP() << "no locale with a decimal comma";
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // The calls run while the table is built, thus under the comma locale. 0.125 and 0.25 are
    // exact in binary, so they are true ties and give 0.12 and 0.2. The ' flag asks for thousands
    // grouping, which the C locale doesn't have.
    const Case cases[] = {
        {"fixed", Platform::FormatC("%.3f", -2.5), "-2.500"},
        {"binary tie rounds to even", Platform::FormatC("%.2f", 0.125), "0.12"},
        {"general", Platform::FormatC("%g", 1.5), "1.5"},
        {"exponent", Platform::FormatC("%.2e", 12345.0), "1.23e+04"},
        {"no grouping", Platform::FormatC("%'d", 1234567), "1234567"},
        {"mixed fields", Platform::FormatC("%s=%d;%.1f", "宽度", 3, 0.25), "宽度=3;0.2"},
        {"no arguments", Platform::FormatC("100%%"), "100%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST_F(CLocaleTest, FormatsTextsOfAnyLength)
{
    // Around the size the formatter tries first, and well beyond it.
    for (const int length : {0, 1, 254, 255, 256, 257, 5000}) {
        const std::string filler(static_cast<std::size_t>(length), 'x');
        // The number adds three characters, so 254 gives a text of 257 and 5000 one of 5003. With
        // the number last, a cut-off end would show.
        EXPECT_EQ(Platform::FormatC("%s%.1f", filler.c_str(), 2.5), filler + "2.5") << length;
    }
}

// The thread goes back to what it used before: the global locale, or its own one.
TEST_F(CLocaleTest, RestoresTheThreadsLocale)
{
    if (!Comma())
        GTEST_SKIP() << "no locale with a decimal comma";
    // The results don't matter here, only the state that both calls leave behind.
    Platform::FormatC("%f", 1.0);
    double ignored = 0;
    Platform::ScanC("1", "%lf", &ignored);
    EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
    EXPECT_EQ(Plain("%.1f", 1.5), "1,5");

    locale_t own = CommaLocale::Get().New();
    ASSERT_NE(own, nullptr);
    // With the global locale back to "C", a comma from Plain() below can only come from the
    // thread's own locale. TearDown() restores the global one.
    std::setlocale(LC_ALL, "C");
    uselocale(own);
    EXPECT_EQ(Platform::FormatC("%.1f", 1.5), "1.5");
    EXPECT_EQ(uselocale(nullptr), own);
    EXPECT_EQ(Plain("%.1f", 1.5), "1,5");
    // The thread has to let go of its own locale before it is freed.
    uselocale(LC_GLOBAL_LOCALE);
    freelocale(own);
}

TEST_F(CLocaleTest, ScansLikeSscanfInTheCLocale)
{
    if (!Comma())
        GTEST_SKIP() << "no locale with a decimal comma";
    double a = 0;
    double b = 0;
    // The second number reads 2 and stops, leaving ",5" unread; both conversions still count,
    // hence 2.
    EXPECT_EQ(Platform::ScanC("1.5 2,5", "%lf %lf", &a, &b), 2);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.0); // the comma ends the number

    int n = 0;
    char word[8] = {};
    EXPECT_EQ(Platform::ScanC("3 0.25 wall", "%d %lf %7s", &n, &a, word), 3);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(a, 0.25);
    EXPECT_STREQ(word, "wall");

    // Text that doesn't match gives 0, while input that ends before the first conversion gives
    // EOF. Input that runs out later gives the conversions done so far.
    EXPECT_EQ(Platform::ScanC("x", "%d", &n), 0);
    EXPECT_EQ(Platform::ScanC("", "%d", &n), EOF);
    EXPECT_EQ(Platform::ScanC("7", "%d %d", &n, &n), 1);
}

TEST_F(CLocaleTest, ParseDouble)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<double> value; // none: refused
    };
    // Too small and too large differ: 1e-400 is accepted as 0, but 1e400 is refused rather than
    // turned into infinity.
    const Case cases[] = {
        {"plain", "1.5", 1.5},
        {"blanks around", " \t-2.25e3\n ", -2250.0},
        {"leading point", "+.5", 0.5},
        {"trailing point", "5.", 5.0},
        {"integer", "42", 42.0},
        {"largest", "1.7976931348623157e308", DBL_MAX},
        {"underflow keeps the nearest", "1e-400", 0.0},
        {"comma", "1,5", std::nullopt},
        {"trailing text", "1.5x", std::nullopt},
        {"two numbers", "1 2", std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks only", "  ", std::nullopt},
        {"point only", ".", std::nullopt},
        {"sign only", "-", std::nullopt},
        {"double sign", "--1", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"hex", "0x10", std::nullopt},
        {"infinity", "inf", std::nullopt},
        {"not a number", "nan", std::nullopt},
        {"overflow", "1e400", std::nullopt},
        {"negative overflow", "-1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        // A value that no case expects: it must still be there after a refusal, so callers can
        // preset a default.
        double value = -7.0;
        EXPECT_EQ(Platform::ParseDouble(c.text, value), c.value.has_value()) << c.name;
        EXPECT_EQ(value, c.value.value_or(-7.0)) << c.name;
    }
    // The view's size bounds the text, not a terminating NUL.
    double value = 0;
    // Three characters cover "2.5" only. Reading on to the ";" would make the text refused.
    EXPECT_TRUE(Platform::ParseDouble(std::string_view("2.5;3.5", 3), value));
    EXPECT_EQ(value, 2.5);
}

TEST_F(CLocaleTest, ParseInt)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<long> value; // none: refused
    };
    // The limits are those of a 64-bit long, and one step beyond either is refused, not clamped.
    // "010" is 10, not octal 8.
    const Case cases[] = {
        {"plain", "42", 42},
        {"blanks and sign", " -7\t", -7},
        {"plus zero", "+0", 0},
        {"leading zeros stay decimal", "010", 10},
        {"largest", "9223372036854775807", LONG_MAX},
        {"smallest", "-9223372036854775808", LONG_MIN},
        {"overflow", "9223372036854775808", std::nullopt},
        {"negative overflow", "-9223372036854775809", std::nullopt},
        {"fraction", "4.0", std::nullopt},
        {"hex", "0x1F", std::nullopt},
        {"trailing text", "12a", std::nullopt},
        {"two numbers", "1 2", std::nullopt},
        {"double sign", "+-1", std::nullopt},
        {"empty", "", std::nullopt},
        {"sign only", "-", std::nullopt},
    };
    for (const Case& c : cases) {
        // As with ParseDouble, a refused text must leave this value as it was.
        long value = -99;
        EXPECT_EQ(Platform::ParseInt(c.text, value), c.value.has_value()) << c.name;
        EXPECT_EQ(value, c.value.value_or(-99)) << c.name;
    }
}

} // namespace
