#pragma once
// What the local service stored, read from its database: the usage posts and the
// quantity lists of the saved designs.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace WebTest {

struct StoredRecord {
    int userId, regionType, operateGroup, operateType;
    std::string objects; // JSON
    bool operator==(const StoredRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRecord& r);

struct StoredPost {
    std::string loginTime, logoutTime, mac, version, data;
    std::vector<StoredRecord> records;
};

// The posts the service stored, oldest first; texts in the program's GBK.
std::vector<StoredPost> StoredPosts(const std::filesystem::path& database);

// The quantity lists of the stored designs, oldest first, in the program's GBK.
std::vector<std::string> StoredProductLists(const std::filesystem::path& database);

} // namespace WebTest
