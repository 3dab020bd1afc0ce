#pragma once
// The usage posts the local service stored, read from its database.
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

} // namespace WebTest
