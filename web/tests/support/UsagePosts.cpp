/*
 * Reads back, straight from the service's SQLite file, what the service has stored, so tests can
 * compare it with what the client sent. Each reader opens its own read-only connection, copies the
 * rows into plain values and closes it again, so the results do not depend on the database
 * afterwards. Text turns every text column from UTF-8 into the program's encoding. A database that
 * cannot be opened or queried gives an empty list, the same as one without rows.
 */
#include "web/tests/support/UsagePosts.h"

#include <sqlite3.h>

#include "platform/Text.h"

namespace WebTest {
namespace {

// SQL NULL comes back as a null pointer, which must not reach a string; it becomes an empty text.
std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? Platform::FromUtf8(reinterpret_cast<const char*>(text)) : "";
}

} // namespace

// Lets GoogleTest print a record's values when a comparison fails, instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const StoredRecord& r)
{
    return out << "{" << r.userId << ", " << r.regionType << ", " << r.operateGroup << ", "
               << r.operateType << ", " << r.objects << "}";
}

std::vector<StoredPost> StoredPosts(const std::filesystem::path& database)
{
    std::vector<StoredPost> posts;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed too;
        // closing a null one does nothing.
        sqlite3_close(db);
        return posts;
    }
    // The service may be writing to the same file, so a locked database is retried for up to 5
    // seconds before a step fails.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT p.id, login_time, logout_time, mac, version, data, r.user_id,"
                       " r.region_type, r.operate_group, r.operate_type, r.objects"
                       " FROM usage_posts p LEFT JOIN usage_records r ON r.post_id = p.id"
                       " ORDER BY p.id, r.id",
                       -1, &statement, nullptr);
    // The join repeats the post's columns for each of its records, and the order by p.id keeps
    // those rows together, so a new id starts a new post. Rows (1, a), (1, b), (2, NULL) give two
    // posts, with two records and none.
    sqlite3_int64 last = -1;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        if (sqlite3_column_int64(statement, 0) != last) {
            last = sqlite3_column_int64(statement, 0);
            posts.push_back({Text(statement, 1),
                             Text(statement, 2),
                             Text(statement, 3),
                             Text(statement, 4),
                             Text(statement, 5),
                             {}});
        }
        // The LEFT JOIN keeps a post without records as one row whose record columns are NULL;
        // without this test it would gain a record of zeros.
        if (sqlite3_column_type(statement, 6) != SQLITE_NULL)
            posts.back().records.push_back({sqlite3_column_int(statement, 6),
                                            sqlite3_column_int(statement, 7),
                                            sqlite3_column_int(statement, 8),
                                            sqlite3_column_int(statement, 9), Text(statement, 10)});
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has one
    // open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return posts;
}

std::vector<std::string> StoredProductLists(const std::filesystem::path& database)
{
    std::vector<std::string> lists;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return lists;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT product_list FROM designs ORDER BY id", -1, &statement, nullptr);
    // A NULL product_list adds an empty text rather than being skipped, so the list has one entry
    // per row read.
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        lists.push_back(Text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return lists;
}

} // namespace WebTest
