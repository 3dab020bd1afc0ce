#pragma once
// The sample drawings written by CAD programs (and their DXF twins) live outside the
// project's tree, in the shared fixtures folder beside the checkout. A case that reads
// them starts with HABIRO_REQUIRE_SAMPLE_DRAWINGS(...), naming the files it reads: when
// the folder or one of them is missing or cannot be read, the case stops there with one
// line that says so, skipped; under CI (CI=true) it fails, since there the folder must be
// present.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace TestSupport {

// Empty when `folder` and each of `names` in it can be read; else the line saying what
// cannot.
inline std::string MissingSampleDrawings(const std::string& folder,
                                         std::initializer_list<const char*> names) {
    std::error_code error;
    const std::filesystem::path where = std::filesystem::weakly_canonical(folder, error);
    if (!std::filesystem::is_directory(where, error))
        return "the sample drawings' folder " + where.string() + " is missing";
    for (const char* name : names) {
        std::ifstream in(where / name, std::ios::binary);
        if (!in || in.peek() == std::ifstream::traits_type::eof())
            return "the sample drawing " + (where / name).string() + " is missing or cannot be read";
    }
    return {};
}

inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace TestSupport

#define HABIRO_REQUIRE_SAMPLE_DRAWINGS(...)                                                 \
    do {                                                                                    \
        const std::string habiroMissing_ =                                                  \
            ::TestSupport::MissingSampleDrawings(HABIRO_DWG_FIXTURES, {__VA_ARGS__});       \
        if (!habiroMissing_.empty()) {                                                      \
            if (::TestSupport::UnderCi())                                                   \
                FAIL() << habiroMissing_;                                                   \
            else                                                                            \
                GTEST_SKIP() << habiroMissing_;                                             \
        }                                                                                   \
    } while (0)
