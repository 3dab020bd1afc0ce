// Saved designs changed at random, as a damaged file, a faulty service or a partner's
// program may hand them over: byte flips, repeated and crossing room corners, huge
// counts, numbers that are not finite or far beyond any flat. Each mutant is loaded and
// saved back twice, timed by the process's CPU clock. None may crash the program or take
// more than 5 s of CPU to load, and what the autosave writes every minute must never make
// a design larger: the objects saved again are no longer than the objects saved before.
// The figures (how many loaded, the CPU they took, how much the first save re-spelt, how
// many changed again) are printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <random>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/tests/support/SampleDesigns.h"
#include "platform/GLSurface.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/OffscreenQt.h"
#include "scene/tests/unit/OffscreenRenderer.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/walls/WallSettings.h"

using namespace RENDERENGINE;

namespace {

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The plain texts of the sample designs: the service's rooms and floor plans, and a room
// whose outline crosses itself 39 times.
std::vector<std::string> SampleDesigns()
{
    std::vector<std::string> plains;
    for (const std::string& stored : TestSupport::SampleDesignStrings()) {
        std::string plain;
        if (DecodeDesignString(stored, plain))
            plains.push_back(plain);
    }
    std::string star = "0 0.00 0.00 0.00 1.00 500.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1 130 1:";
    std::string list;
    for (int i = 0; i < 158; ++i) {
        // Every fourth corner changes place with the next: 39 crossings.
        const int at = i % 4 == 1 ? i + 1 : i % 4 == 2 ? i - 1 : i;
        const double angle = 2.0 * 3.14159265358979 * at / 158.0;
        list += Platform::FormatC("%0.6f@%0.6f@", float(300 + 200 * std::cos(angle)),
                                  float(300 + 200 * std::sin(angle)));
    }
    ObjInfo room;
    room.type = 3;
    room.kind = 14;
    room.name = "星形#" + list;
    room.parts.resize(5);
    room.parts[0].centre.set(300, 300, 0);
    std::string token;
    ObjInfoToString(room, token);
    plains.push_back(star + token + ":");
    return plains;
}

// Where the numbers of a text lie: [begin, end) of each run of digits, signs and points.
std::vector<std::pair<std::size_t, std::size_t>> Numbers(const std::string& text)
{
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    for (std::size_t i = 0; i < text.size();) {
        const auto isNumber = [&](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
        if (!isNumber(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNumber(text[end]))
            ++end;
        numbers.emplace_back(i, end);
        i = end;
    }
    return numbers;
}

// The vertex lists of the rooms (from their '#' to the token's '&').
std::vector<std::pair<std::size_t, std::size_t>> RoomLists(const std::string& plain)
{
    std::vector<std::pair<std::size_t, std::size_t>> lists;
    for (std::size_t begin = plain.find(':') + 1, end; (end = plain.find(':', begin)) !=
                                                       std::string::npos;
         begin = end + 1) {
        const std::size_t amp = plain.find('&', begin);
        if (amp == std::string::npos || amp > end || plain.compare(amp + 1, 2, "3 ") != 0)
            continue;
        const std::size_t hash = plain.find('#', begin);
        if (hash != std::string::npos && hash < amp)
            lists.emplace_back(hash + 1, amp);
    }
    return lists;
}

// The web client's queue as the load leaves it: emptied (the requests of the design before
// would otherwise pile up over 2,000 loads, and every removed drawable looks through them).
class Downloads : public ModelCacheTest::FakeDownloads {
public:
    void ClearDownloads() override { queue.clear(); }
};

struct Mutator {
    std::mt19937 random{20261218};
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }

    // One mutation of the kind `kind` (0..5) of `plain`.
    std::string Mutate(const std::string& plain, int kind)
    {
        std::string text = plain;
        const auto rooms = RoomLists(text);
        switch (kind) {
        case 0: { // byte flips
            const std::size_t flips = 1 + Below(8);
            for (std::size_t i = 0; i < flips; ++i) {
                char& byte = text[Below(text.size())];
                byte ^= static_cast<char>(1u << Below(8));
                if (byte == 0) // a zero would end the text before the coder
                    byte = 1;
            }
            break;
        }
        case 1: { // a corner repeated many times
            if (rooms.empty())
                return Mutate(plain, 0);
            const auto [begin, end] = rooms[Below(rooms.size())];
            const std::string list = text.substr(begin, end - begin);
            const auto numbers = Numbers(list);
            if (numbers.size() < 2)
                return Mutate(plain, 0);
            const std::size_t pair = Below(numbers.size() / 2) * 2;
            const std::string corner =
                list.substr(numbers[pair].first, numbers[pair + 1].second + 1 - numbers[pair].first);
            std::string repeated;
            for (std::size_t i = 0, n = 1 + Below(3000); i < n; ++i)
                repeated += corner;
            text.insert(begin + numbers[pair].first, repeated);
            break;
        }
        case 2: { // corners swapped, so that the outline crosses itself
            if (rooms.empty())
                return Mutate(plain, 0);
            const auto [begin, end] = rooms[Below(rooms.size())];
            std::string list = text.substr(begin, end - begin);
            std::vector<std::string> corners;
            for (std::size_t at = 0; at < list.size();) {
                std::size_t first = list.find('@', at);
                std::size_t second = first == std::string::npos ? first : list.find('@', first + 1);
                if (second == std::string::npos)
                    break;
                corners.push_back(list.substr(at, second + 1 - at));
                at = second + 1;
            }
            if (corners.size() < 4)
                return Mutate(plain, 0);
            for (std::size_t i = 0, n = 1 + Below(corners.size()); i < n; ++i)
                std::swap(corners[Below(corners.size())], corners[Below(corners.size())]);
            std::string swapped;
            for (const std::string& corner : corners)
                swapped += corner;
            text.replace(begin, end - begin, swapped);
            break;
        }
        case 3: { // huge counts: a long outline, a long cut list or an object many times
            const std::size_t choice = Below(3);
            if (choice == 0 && !rooms.empty()) {
                std::string list;
                for (std::size_t i = 0, n = 1000 + Below(40000); i < n; ++i)
                    list += Platform::FormatC("%d.000000@%d.000000@", int(i % 977), int((i * 7) % 613));
                text.insert(rooms[Below(rooms.size())].first, list);
            } else if (choice == 1) {
                const std::size_t wall = text.find("##");
                if (wall == std::string::npos)
                    return Mutate(plain, 0);
                std::string cuts;
                for (std::size_t i = 0, n = 1000 + Below(100000); i < n; ++i)
                    cuts += Platform::FormatC("%d@", int(i % 300) - 150);
                text.insert(wall + 1, cuts);
            } else {
                const std::size_t headerEnd = text.find(':');
                const std::size_t end = text.find(':', headerEnd + 1);
                if (end == std::string::npos)
                    return Mutate(plain, 0);
                const std::string token = text.substr(headerEnd + 1, end - headerEnd);
                std::string copies;
                for (std::size_t i = 0, n = 100 + Below(2000); i < n; ++i)
                    copies += token;
                text.insert(end + 1, copies);
            }
            break;
        }
        default: { // numbers that are not finite or far beyond any flat
            static const char* const kStrange[] = {
                "nan", "inf", "-inf", "1e38", "-1e38", "3.4e39", "2147483647", "-2147483648",
                "2e9", "99999999999", "1e-45", "-0", "1e5", "50000.5", "4294967296"};
            for (std::size_t i = 0, n = 1 + Below(4); i < n; ++i) {
                const auto numbers = Numbers(text); // anew: the last one moved the rest
                if (numbers.empty())
                    break;
                const auto [begin, end] = numbers[Below(numbers.size())];
                text.replace(begin, end - begin, kStrange[Below(std::size(kStrange))]);
            }
            break;
        }
        }
        return text;
    }
};

class DesignMutationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        offscreen.Start(posted);
    }
    void TearDown() override
    {
        offscreen.Stop();
        ROLL_BACK::CRollBackList::Instance()->Clear();
        g_wallHeight = 130.0f;
        SetDesignString("");
    }
    bool Load(const std::string& stored)
    {
        return SceneTest::LoadWithPostedRecords(stored, posted);
    }
    std::string Saved()
    {
        EXPECT_TRUE(SaveDesignToString());
        return GetDesignString();
    }

    Downloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
    SceneTest::OffscreenRenderer offscreen;
    std::vector<osg::ref_ptr<CComPara>> posted;
};

} // namespace

// The size of a design's objects: its plain text after the header, whose object count
// the program writes anew.
std::size_t ObjectBytes(const std::string& stored)
{
    std::string plain;
    if (!DecodeDesignString(stored, plain) || plain.find(':') == std::string::npos)
        return 0;
    return plain.size() - plain.find(':');
}

// The objects of a design string: its plain text after the header.
std::string Objects(const std::string& stored)
{
    std::string plain;
    if (!DecodeDesignString(stored, plain) || plain.find(':') == std::string::npos)
        return {};
    return plain.substr(plain.find(':'));
}

TEST_F(DesignMutationTest, TwoThousandMutantsNeitherCrashNorHangNorGrow)
{
    // The samples as the program saves them (the service's were made without a view, so
    // without a header).
    std::vector<std::string> samples;
    for (const std::string& plain : SampleDesigns()) {
        std::string stored, saved;
        ASSERT_TRUE(EncodeDesignString(plain, stored));
        ASSERT_TRUE(Load(stored));
        ASSERT_TRUE(DecodeDesignString(Saved(), saved));
        samples.push_back(saved);
    }
    ASSERT_GE(samples.size(), 6u);
    Mutator mutator;
    static const char* const kKinds[] = {"byte flips", "repeated corners", "crossing corners",
                                         "huge counts", "strange numbers"};
    struct Figures {
        int mutants = 0, unencodable = 0, loaded = 0, grew = 0, changedAgain = 0;
        double slowest = 0.0, cpu = 0.0;
        long largestGrowth = 0, readBytes = 0, savedBytes = 0;
    } figures[std::size(kKinds)];
    Platform::DiagCapture quiet; // the refusals' lines are not the figures
    for (int i = 0; i < 2000; ++i) {
        const int kind = i % static_cast<int>(std::size(kKinds));
        const std::string& sample = samples[static_cast<std::size_t>(i / 5) % samples.size()];
        std::string stored;
        Figures& f = figures[kind];
        ++f.mutants;
        // A text with a zero byte has no design string: the coder writes texts up to it.
        if (!EncodeDesignString(mutator.Mutate(sample, kind), stored)) {
            ++f.unencodable;
            continue;
        }
        const double start = CpuSeconds();
        const bool loaded = Load(stored);
        const double seconds = CpuSeconds() - start;
        f.cpu += seconds;
        f.slowest = std::max(f.slowest, seconds);
        EXPECT_LT(seconds, 5.0) << kKinds[kind] << " mutant " << i;
        if (!loaded)
            continue;
        ++f.loaded;
        // The objects written back: at the first save a number read in a short spelling
        // ("1e5", "-0", a cut "75@") comes back in the design string's own ("%.2f",
        // "%0.6f@"); from then on what the autosave writes never grows.
        const std::string saved = Saved();
        const long growth = static_cast<long>(ObjectBytes(saved)) - static_cast<long>(ObjectBytes(stored));
        f.readBytes += static_cast<long>(stored.size());
        f.savedBytes += static_cast<long>(saved.size());
        f.largestGrowth = std::max(f.largestGrowth, growth);
        f.grew += growth > 0;
        ASSERT_TRUE(Load(saved));
        const std::string again = Saved();
        f.changedAgain += Objects(again) != Objects(saved);
        EXPECT_LE(ObjectBytes(again), ObjectBytes(saved)) << kKinds[kind] << " mutant " << i;
    }
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        const Figures& f = figures[k];
        std::printf("%-17s mutants %4d (no string %d)  loaded %4d  load CPU total %7.2f s, slowest %6.3f s  "
                    "objects longer than read %d (most %+ld bytes)  stored bytes read %ld, "
                    "saved %ld  objects changed at the next save %d\n",
                    kKinds[k], f.mutants, f.unencodable, f.loaded, f.cpu, f.slowest, f.grew, f.largestGrowth,
                    f.readBytes, f.savedBytes, f.changedAgain);
    }
}
