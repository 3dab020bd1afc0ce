// Unpacking model archives made by 7zz: what reaches the cache, and that nothing else
// ever does.
#include "web/transfer/ArchiveExtract.h"

#include <gtest/gtest.h>

#include <functional>

#include "web/tests/support/TempFolder.h"

using WebTest::Member;

namespace {

// One archive and what unpacking it must give. An empty `spoil` leaves the archive as 7zz made it;
// `content` points at one of the constants below, which outlive the table.
struct Case {
    const char* name;
    std::vector<Member> members;
    // Spoils the archive's bytes after 7zz made them.
    std::function<void(std::string&)> spoil;
    ExtractStatus status;
    const std::string* content; // of the output; null: no output
};

// Noise hardly compresses, so the packed file stays near 100 KiB and the cuts and flips below land
// in its data. The other seed gives different bytes, so output taken from the wrong member shows
// up.
const std::string kModel = WebTest::Noise(100 * 1024, 1);
const std::string kOther = WebTest::Noise(3000, 2);

// The rejected names and the link's target carry the same bytes as a good model, so only the name
// or the kind of member can be the reason for refusal. The case with no members relies on Make7z
// packing a single empty folder.
std::vector<Case> Cases()
{
    // A 7z archive keeps its list of members at the end, so with the second half gone it cannot
    // even be opened, hence Unreadable.
    auto truncate = [](std::string& bytes) { bytes.resize(bytes.size() / 2); };
    // Inverts every 97th byte of the second quarter, roughly 264 bytes of a 100 KiB archive. The
    // signature at the start and the member list at the end stay whole, so the archive opens and
    // the damage shows only when the data is unpacked: Broken, not Unreadable.
    auto flipMiddle = [](std::string& bytes) {
        for (std::size_t i = bytes.size() / 4; i < bytes.size() / 2; i += 97)
            bytes[i] = static_cast<char>(~bytes[i]);
    };
    auto notFound = [](std::string& bytes) { bytes = "<html>404 Not Found</html>"; };
    return {
        {"one file of the name, larger than one read",
         {{"5.x3d", kModel, ""}},
         nullptr,
         ExtractStatus::Written,
         &kModel},
        {"a folder and the file in it",
         {{"models/", "", ""}, {"models/5.x3d", kModel, ""}},
         nullptr,
         ExtractStatus::Written,
         &kModel},
        {"beside files of other names",
         {{"readme.txt", kOther, ""}, {"5.x3d", kModel, ""}},
         nullptr,
         ExtractStatus::Written,
         &kModel},
        {"only a folder", {}, nullptr, ExtractStatus::NoMatchingFile, nullptr},
        {"a member of another id",
         {{"6.x3d", kModel, ""}},
         nullptr,
         ExtractStatus::NoMatchingFile,
         nullptr},
        {"the picture where the model was asked for",
         {{"5.png", kModel, ""}},
         nullptr,
         ExtractStatus::NoMatchingFile,
         nullptr},
        {"a link of the name",
         {{"target", kModel, ""}, {"5.x3d", "", "target"}},
         nullptr,
         ExtractStatus::NoMatchingFile,
         nullptr},
        {"cut off halfway", {{"5.x3d", kModel, ""}}, truncate, ExtractStatus::Unreadable, nullptr},
        {"damaged in the middle",
         {{"5.x3d", kModel, ""}},
         flipMiddle,
         ExtractStatus::Broken,
         nullptr},
        {"an error page instead of an archive",
         {{"5.x3d", kModel, ""}},
         notFound,
         ExtractStatus::Unreadable,
         nullptr},
    };
}

TEST(ArchiveExtractTest, OnlyACompleteFileOfTheRequestedNameReachesTheCache)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        WebTest::TempFolder folder;
        // The archive lies outside the cache folder, so the cache's listing shows just what the
        // extraction left there.
        const auto archive = folder.Path() / "download" / "5.x3d.7z";
        std::string bytes = WebTest::Make7z(c.members);
        // Calling an empty std::function throws, so cases without damage have to skip it.
        if (c.spoil)
            c.spoil(bytes);
        WebTest::WriteFile(archive, bytes);
        const auto cache = folder.Path() / "cache";
        std::filesystem::create_directories(cache);

        EXPECT_EQ(ExtractArchiveToFile(archive.string(), (cache / "5.x3d").string()), c.status);
        if (c.content) {
            // Comparing the whole listing also catches a leftover partial file beside the output.
            EXPECT_EQ(WebTest::FileNames(cache), std::vector<std::string>{"5.x3d"});
            // The comparison sits inside EXPECT_TRUE so that a mismatch does not print 100 KiB of
            // noise.
            EXPECT_TRUE(WebTest::ReadFile(cache / "5.x3d") == *c.content);
        } else {
            EXPECT_EQ(WebTest::FileNames(cache), std::vector<std::string>{});
        }
        // The archive is left for the caller to delete.
        EXPECT_TRUE(std::filesystem::exists(archive));
    }
}

// Both members match by file name, whatever folder they are in, and a/ comes before b/ both in the
// list and by name. The larger kModel from b/ must replace kOther completely, not follow it.
TEST(ArchiveExtractTest, TheLastFileOfTheNameWins)
{
    WebTest::TempFolder folder;
    const auto archive = folder.Path() / "5.x3d.7z";
    WebTest::WriteFile(archive,
                       WebTest::Make7z({{"a/5.x3d", kOther, ""}, {"b/5.x3d", kModel, ""}}));
    EXPECT_EQ(ExtractArchiveToFile(archive.string(), (folder.Path() / "5.x3d").string()),
              ExtractStatus::Written);
    EXPECT_TRUE(WebTest::ReadFile(folder.Path() / "5.x3d") == kModel);
}

TEST(ArchiveExtractTest, AFailureLeavesAnEarlierFileAsItWas)
{
    WebTest::TempFolder folder;
    const auto archive = folder.Path() / "in" / "5.x3d.7z";
    std::string bytes = WebTest::Make7z({{"5.x3d", kModel, ""}});
    // Ten bytes off the end damage the member list but leave the model's data in place.
    bytes.resize(bytes.size() - 10);
    WebTest::WriteFile(archive, bytes);
    const auto output = folder.Path() / "cache" / "5.x3d";
    WebTest::WriteFile(output, "earlier");

    // Which failure is reported does not matter here, only that it is not success; the two checks
    // after it show that the old content survives with nothing beside it.
    EXPECT_NE(ExtractArchiveToFile(archive.string(), output.string()), ExtractStatus::Written);
    EXPECT_EQ(WebTest::ReadFile(output), "earlier");
    EXPECT_EQ(WebTest::FileNames(output.parent_path()), std::vector<std::string>{"5.x3d"});
    // An archive that does not exist is reported in the same way as one that cannot be opened.
    EXPECT_EQ(ExtractArchiveToFile((folder.Path() / "none.7z").string(), output.string()),
              ExtractStatus::Unreadable);
}

// The bound is inclusive: kModel has 102400 bytes, so a limit of 102400 passes and 102399 is
// refused. It applies to unpacked size, since 4194304 zeros fail a limit of 1048576 although their
// archive is tiny. It also covers members that are not wanted: other.bin alone breaks the limit
// that 5.x3d just meets.
TEST(ArchiveExtractTest, AFileOverTheBoundIsRefusedAndLeavesNothing)
{
    const std::string zeros(4 << 20, '\0'); // packs into a few hundred bytes
    const auto size = static_cast<std::int64_t>(kModel.size());
    struct Bounded {
        const char* name;
        std::vector<Member> members;
        std::int64_t maxBytes;
        ExtractStatus status;
    };
    const Bounded cases[] = {
        {"exactly the bound", {{"5.x3d", kModel, ""}}, size, ExtractStatus::Written},
        {"one byte over", {{"5.x3d", kModel, ""}}, size - 1, ExtractStatus::TooLarge},
        {"a small archive of a huge file",
         {{"5.x3d", zeros, ""}},
         1 << 20,
         ExtractStatus::TooLarge},
        {"a huge file of another name beside it",
         {{"other.bin", zeros, ""}, {"5.x3d", kModel, ""}},
         size,
         ExtractStatus::TooLarge},
    };
    for (const Bounded& c : cases) {
        SCOPED_TRACE(c.name);
        WebTest::TempFolder folder;
        const auto archive = folder.Path() / "5.x3d.7z";
        WebTest::WriteFile(archive, WebTest::Make7z(c.members));
        const auto cache = folder.Path() / "cache";
        std::filesystem::create_directories(cache);

        EXPECT_EQ(ExtractArchiveToFile(archive.string(), (cache / "5.x3d").string(), c.maxBytes),
                  c.status);
        // The one case expected to succeed holds kModel, so the content is compared with that
        // directly; a new successful case with other bytes would need its own expected content. A
        // refused file must leave the cache empty, without a partly written output.
        if (c.status == ExtractStatus::Written)
            EXPECT_TRUE(WebTest::ReadFile(cache / "5.x3d") == kModel);
        else
            EXPECT_EQ(WebTest::FileNames(cache), std::vector<std::string>{});
    }
}

} // namespace
