/*
 * Holds the login state that several threads share. The ids and the saving flag are independent
 * atomics, while the texts sit behind accessor functions whose callers here all take the same lock
 * first.
 */
#include "web/LoginValues.h"

#include <mutex>

// Constant-initialised: the values are there before any start-up code runs.
std::atomic<int> UserId{-1};
std::atomic<int> DesignHouseId{-1};
std::atomic<bool> SavingToServer{false};

namespace {

std::mutex& TextLock()
{
    // Built on first call, so it is usable whatever the start-up order of other files.
    static std::mutex lock;
    return lock;
}

std::string& Name()
{
    static std::string name = "您好";
    return name;
}

std::string& Password()
{
    static std::string password;
    return password;
}

} // namespace

std::string GetUserName()
{
    std::lock_guard<std::mutex> lock(TextLock());
    // The returned copy is made before the lock is released.
    return Name();
}

std::string GetUserPassword()
{
    std::lock_guard<std::mutex> lock(TextLock());
    return Password();
}

void SetLoginTexts(const std::string& name, const std::string& password)
{
    std::lock_guard<std::mutex> lock(TextLock());
    Name() = name;
    Password() = password;
}

namespace {

std::string& ChatToken()
{
    static std::string token;
    return token;
}

} // namespace

void SetLoginChatToken(const std::string& token)
{
    std::lock_guard<std::mutex> lock(TextLock());
    ChatToken() = token;
}

std::string TakeLoginChatToken()
{
    std::lock_guard<std::mutex> lock(TextLock());
    std::string token;
    // The swap leaves the stored token empty, so a second take answers "" until a new login sets
    // one.
    token.swap(ChatToken());
    return token;
}

namespace {

struct ChatPassOf {
    int userId = 0;
    std::string pass;
};

ChatPassOf& ChatPass()
{
    static ChatPassOf pass;
    return pass;
}

} // namespace

void SetLoginChatPass(int userId, const std::string& pass)
{
    std::lock_guard<std::mutex> lock(TextLock());
    ChatPass() = ChatPassOf{userId, pass};
}

std::string LoginChatPass(int userId)
{
    std::lock_guard<std::mutex> lock(TextLock());
    // The test for a positive id keeps the initial or forgotten state, whose id is 0, from
    // matching a caller that passes 0.
    return userId > 0 && ChatPass().userId == userId ? ChatPass().pass : std::string();
}
