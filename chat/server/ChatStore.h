#pragma once
// The chat server's own state in SQLite: the users who ever logged in to chat with
// their nicknames and last status, friend lists, open friend requests and the chat
// messages kept for users who were offline. Accounts themselves are the web service's.
//
// One owner (the server's loop thread). Texts are bytes as they travel (nicknames
// UTF-8, bodies opaque). Failures of SQLite are written to the diagnostic output and
// give neutral results.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

class ChatStore {
public:
    struct User {
        uint32_t uin = 0;
        std::string nickname;
    };
    struct StoredMessage {
        uint32_t sender = 0;
        uint8_t type = 0;
        uint32_t time = 0;
        std::string body;
        int64_t id = 0; // its row, once kept
    };
    // Messages kept per offline receiver at most: from one stranger, from all strangers
    // together, from one friend and from all friends together. The oldest of the same
    // sender, then of the same kind, go first: strangers' messages (free guest identities
    // among them) never push out a friend's, and no sender pushes out what others left.
    // A friend's share holds what a program writes through an outage of minutes.
    static constexpr int kMaxOfflinePerSender = 50;
    static constexpr int kMaxOfflinePerUser = 200;
    static constexpr int kMaxOfflinePerFriend = 200;
    static constexpr int kMaxOfflineFromFriends = 1000;
    // Open friend requests kept per sender at most; older ones go first.
    static constexpr int kMaxOpenRequests = 100;

    ChatStore() = default;
    ~ChatStore();
    ChatStore(const ChatStore&) = delete;
    ChatStore& operator=(const ChatStore&) = delete;

    // Opens (and makes) the database file; ":memory:" for one in memory.
    bool Open(const std::string& path);

    void PutUser(uint32_t uin, const std::string& nickname);
    bool UserExists(uint32_t uin);
    std::string Nickname(uint32_t uin);
    void SetStatus(uint32_t uin, uint8_t status);

    std::vector<User> Friends(uint32_t uin);
    bool AreFriends(uint32_t a, uint32_t b);
    void AddFriends(uint32_t a, uint32_t b);
    void DeleteFriends(uint32_t a, uint32_t b);
    void AddRequest(uint32_t from, uint32_t to);
    // True (and the request gone) when `from` had asked `to`.
    bool TakeRequest(uint32_t from, uint32_t to);

    void StoreOffline(uint32_t receiver, const StoredMessage& message);
    // The messages kept for `receiver`, oldest first; they stay until DeleteOffline.
    std::vector<StoredMessage> Offline(uint32_t receiver);
    void DeleteOffline(int64_t id);

    // Users whose nickname matches the LIKE pattern (UTF-8), by uin, `pageSize` per
    // page; `except` is left out.
    std::vector<User> Search(const std::string& pattern, uint32_t page, uint32_t pageSize,
                             uint32_t except);

private:
    bool Exec(const char* sql);
    sqlite3* m_db = nullptr;
};
