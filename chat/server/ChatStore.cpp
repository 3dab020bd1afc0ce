/*
 * Keeps all chat state behind one SQLite connection, where each method prepares, binds and runs
 * its own short-lived statements. Open comes first, since it makes the connection and the tables
 * the others query. Without a connection the statement wrapper holds null, so reads come back
 * empty or false and writes do nothing. Methods that enforce a limit insert first and trim
 * afterwards, counting the new row as the newest.
 */
#include "chat/server/ChatStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Diagnostics.h"

namespace {

// One prepared statement for the scope of a call.
class Statement {
public:
    // A null connection or a failed prepare leaves m_statement null, which turns Bind and Run into
    // no-ops and makes Step false, so callers need not check Ok first.
    Statement(sqlite3* db, const char* sql)
    {
        if (db && sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            Platform::Diag(std::string("ChatStore 语句错误：") + sqlite3_errmsg(db));
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    bool Ok() const { return m_statement != nullptr; }
    // Parameters count from 1. Widening to 64 bits keeps a uin such as 4000000000 positive in the
    // database. Returning the object allows calls to be chained on a temporary, which is finalized
    // at the end of its expression.
    Statement& Bind(int index, int64_t value)
    {
        if (m_statement)
            sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& bytes)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go before the statement
        // runs. An empty string binds as a zero-length blob, not NULL, and so satisfies the NOT
        // NULL columns.
        if (m_statement)
            sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // The end of the rows and an error both give false, so a loop over Step ends in either case.
    bool Step() { return m_statement && sqlite3_step(m_statement) == SQLITE_ROW; }
    void Run()
    {
        if (m_statement)
            sqlite3_step(m_statement);
    }
    // Valid only after Step gave true. Columns count from 0, unlike the parameters of Bind.
    int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Bytes(int column) const
    {
        // SQLite gives a null pointer for a zero-length blob as well as for NULL; both become an
        // empty string. The bytes are copied because the pointer dies with the next step.
        const void* data = sqlite3_column_blob(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                    : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

} // namespace

ChatStore::~ChatStore()
{
    // sqlite3_close refuses while statements are open; the ones made here are local to their
    // methods and finalized by now.
    if (m_db)
        sqlite3_close(m_db);
}

bool ChatStore::Exec(const char* sql)
{
    char* error = nullptr;
    // Runs the statements of the text in order and stops at the first that fails. The message is
    // SQLite's allocation, hence sqlite3_free.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        Platform::Diag(std::string("ChatStore 数据库错误：") + (error ? error : "?"));
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool ChatStore::Open(const std::string& path)
{
    // The database holds private messages: readable by the server's user only, also
    // its journal files (made with the database's mode).
    if (path != ":memory:") {
        // Made before SQLite opens it, so that the file never exists with wider permissions.
        // Without O_TRUNC an existing database keeps its content.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        // The mode given to open counts only for a new file, so existing ones are set here. The
        // empty suffix is the database itself; a missing journal file just makes chmod fail, which
        // is ignored.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::chmod((path + suffix).c_str(), 0600);
    }
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        Platform::Diag("ChatStore 无法打开数据库：" + path);
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    // IF NOT EXISTS lets a restart keep its data. AUTOINCREMENT never gives an id twice, so id
    // order is storing order and a late DeleteOffline cannot hit a newer message.
    return Exec(
        "PRAGMA journal_mode = WAL;"
        "PRAGMA synchronous = NORMAL;"
        "CREATE TABLE IF NOT EXISTS users (uin INTEGER PRIMARY KEY, nickname BLOB NOT NULL,"
        " status INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS friends (owner INTEGER NOT NULL, friend INTEGER NOT NULL,"
        " PRIMARY KEY (owner, friend));"
        "CREATE TABLE IF NOT EXISTS requests (from_uin INTEGER NOT NULL, to_uin INTEGER NOT NULL,"
        " PRIMARY KEY (from_uin, to_uin));"
        "CREATE TABLE IF NOT EXISTS offline (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " receiver INTEGER NOT NULL, sender INTEGER NOT NULL, type INTEGER NOT NULL,"
        " time INTEGER NOT NULL, body BLOB NOT NULL);"
        "CREATE INDEX IF NOT EXISTS offline_by_receiver ON offline(receiver, id);");
}

void ChatStore::PutUser(uint32_t uin, const std::string& nickname)
{
    // The conflict branch touches only the nickname; replacing the whole row would reset the
    // status to 0.
    Statement(m_db, "INSERT INTO users (uin, nickname) VALUES (?, ?)"
                    " ON CONFLICT(uin) DO UPDATE SET nickname = excluded.nickname")
        .Bind(1, uin)
        .Bind(2, nickname)
        .Run();
}

bool ChatStore::UserExists(uint32_t uin)
{
    Statement query(m_db, "SELECT 1 FROM users WHERE uin = ?");
    return query.Bind(1, uin).Step();
}

std::string ChatStore::Nickname(uint32_t uin)
{
    Statement query(m_db, "SELECT nickname FROM users WHERE uin = ?");
    return query.Bind(1, uin).Step() ? query.Bytes(0) : std::string();
}

void ChatStore::SetStatus(uint32_t uin, uint8_t status)
{
    Statement(m_db, "UPDATE users SET status = ? WHERE uin = ?").Bind(1, status).Bind(2, uin).Run();
}

std::vector<ChatStore::User> ChatStore::Friends(uint32_t uin)
{
    std::vector<User> out;
    // The LEFT JOIN keeps friends who have no users row; COALESCE gives them an empty nickname.
    Statement query(m_db, "SELECT friends.friend, COALESCE(users.nickname, x'') FROM friends"
                          " LEFT JOIN users ON users.uin = friends.friend"
                          " WHERE friends.owner = ? ORDER BY friends.friend");
    query.Bind(1, uin);
    while (query.Step())
        out.push_back({static_cast<uint32_t>(query.Int(0)), query.Bytes(1)});
    return out;
}

bool ChatStore::AreFriends(uint32_t a, uint32_t b)
{
    // One direction is enough, as AddFriends and DeleteFriends write both.
    Statement query(m_db, "SELECT 1 FROM friends WHERE owner = ? AND friend = ?");
    return query.Bind(1, a).Bind(2, b).Step();
}

void ChatStore::AddFriends(uint32_t a, uint32_t b)
{
    if (a == b)
        return;
    // Friends of 5 and 9 are the rows (5, 9) and (9, 5). OR IGNORE makes a repeated call harmless.
    for (auto [owner, other] : {std::pair{a, b}, std::pair{b, a}})
        Statement(m_db, "INSERT OR IGNORE INTO friends (owner, friend) VALUES (?, ?)")
            .Bind(1, owner)
            .Bind(2, other)
            .Run();
}

void ChatStore::DeleteFriends(uint32_t a, uint32_t b)
{
    Statement(m_db, "DELETE FROM friends WHERE (owner = ?1 AND friend = ?2)"
                    " OR (owner = ?2 AND friend = ?1)")
        .Bind(1, a)
        .Bind(2, b)
        .Run();
}

void ChatStore::AddRequest(uint32_t from, uint32_t to)
{
    // A repeated request keeps its old row, and with it its age: the trim below orders by rowid,
    // which grows with each insert. The 101st open request of a sender thus drops the first.
    Statement(m_db, "INSERT OR IGNORE INTO requests (from_uin, to_uin) VALUES (?, ?)")
        .Bind(1, from)
        .Bind(2, to)
        .Run();
    // The sender's oldest open requests go beyond the limit.
    Statement(m_db, "DELETE FROM requests WHERE from_uin = ? AND rowid NOT IN (SELECT rowid FROM "
                    "requests WHERE from_uin = ? ORDER BY rowid DESC LIMIT ?)")
        .Bind(1, from)
        .Bind(2, from)
        .Bind(3, static_cast<uint32_t>(kMaxOpenRequests))
        .Run();
}

bool ChatStore::TakeRequest(uint32_t from, uint32_t to)
{
    Statement query(m_db, "SELECT 1 FROM requests WHERE from_uin = ? AND to_uin = ?");
    if (!query.Bind(1, from).Bind(2, to).Step())
        return false;
    Statement(m_db, "DELETE FROM requests WHERE from_uin = ? AND to_uin = ?")
        .Bind(1, from)
        .Bind(2, to)
        .Run();
    return true;
}

void ChatStore::StoreOffline(uint32_t receiver, const StoredMessage& message)
{
    Statement(m_db,
              "INSERT INTO offline (receiver, sender, type, time, body) VALUES (?, ?, ?, ?, ?)")
        .Bind(1, receiver)
        .Bind(2, message.sender)
        .Bind(3, message.type)
        .Bind(4, message.time)
        .Bind(5, message.body)
        .Run();
    // Friendship is looked up now, not kept with the message, so a sender befriended since counts
    // as a friend for older rows too. A stranger's 51st message drops that stranger's first; a
    // friend has room for 200.
    const bool fromFriend = AreFriends(receiver, message.sender);
    Statement(m_db, "DELETE FROM offline WHERE receiver = ?1 AND sender = ?2 AND id NOT IN"
                    " (SELECT id FROM offline WHERE receiver = ?1 AND sender = ?2"
                    " ORDER BY id DESC LIMIT ?3)")
        .Bind(1, receiver)
        .Bind(2, message.sender)
        .Bind(3, fromFriend ? kMaxOfflinePerFriend : kMaxOfflinePerSender)
        .Run();
    // The limit of the receiver's friends' messages, or of everyone else's: the oldest of
    // the sender's kind go.
    const char* const friendsKind =
        "DELETE FROM offline WHERE receiver = ?1"
        " AND sender IN (SELECT friend FROM friends WHERE owner = ?1) AND id NOT IN"
        " (SELECT id FROM offline WHERE receiver = ?1"
        " AND sender IN (SELECT friend FROM friends WHERE owner = ?1) ORDER BY id DESC LIMIT ?2)";
    // NOT IN works here because friends.friend is NOT NULL: a single NULL in the list would keep
    // the test from ever being true.
    const char* const othersKind =
        "DELETE FROM offline WHERE receiver = ?1"
        " AND sender NOT IN (SELECT friend FROM friends WHERE owner = ?1) AND id NOT IN"
        " (SELECT id FROM offline WHERE receiver = ?1"
        " AND sender NOT IN (SELECT friend FROM friends WHERE owner = ?1)"
        " ORDER BY id DESC LIMIT ?2)";
    // Both texts number their parameters alike, so one set of binds serves either. Five friends
    // with 200 messages each fill the 1000; a sixth friend's message then drops the oldest of them
    // all.
    Statement(m_db, fromFriend ? friendsKind : othersKind)
        .Bind(1, receiver)
        .Bind(2, fromFriend ? kMaxOfflineFromFriends : kMaxOfflinePerUser)
        .Run();
}

std::vector<ChatStore::StoredMessage> ChatStore::Offline(uint32_t receiver)
{
    std::vector<StoredMessage> out;
    Statement query(
        m_db, "SELECT sender, type, time, body, id FROM offline WHERE receiver = ? ORDER BY id");
    query.Bind(1, receiver);
    // The column order follows the fields of StoredMessage, which is filled by position.
    while (query.Step())
        out.push_back({static_cast<uint32_t>(query.Int(0)), static_cast<uint8_t>(query.Int(1)),
                       static_cast<uint32_t>(query.Int(2)), query.Bytes(3), query.Int(4)});
    return out;
}

void ChatStore::DeleteOffline(int64_t id)
{
    Statement(m_db, "DELETE FROM offline WHERE id = ?").Bind(1, id).Run();
}

std::vector<ChatStore::User> ChatStore::Search(const std::string& pattern, uint32_t page,
                                               uint32_t pageSize, uint32_t except)
{
    std::vector<User> out;
    // The nickname is a blob: compared as text for LIKE (ASCII letters without case).
    Statement query(m_db, "SELECT uin, nickname FROM users WHERE CAST(nickname AS TEXT) LIKE"
                          " CAST(? AS TEXT) AND uin != ? ORDER BY uin LIMIT ? OFFSET ?");
    // Pages count from 0: page 2 of size 10 skips 20 rows. The cast makes the product 64 bits
    // wide, as page 1000000 of size 5000 exceeds 32.
    query.Bind(1, pattern).Bind(2, except).Bind(3, pageSize).Bind(4, int64_t(page) * pageSize);
    while (query.Step())
        out.push_back({static_cast<uint32_t>(query.Int(0)), query.Bytes(1)});
    return out;
}
