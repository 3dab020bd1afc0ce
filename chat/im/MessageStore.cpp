#include "chat/im/MessageStore.h"

#include <cstring>
#include <db_cxx.h>
#include <memory>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace MessageStore {
namespace {

std::mutex storeLock;
std::string storeFolder; // empty: the user's data folder

// Berkeley DB's own complaints go to the diagnostic output, not to a bare stderr.
void StoreErrorLine(const DbEnv*, const char*, const char* message)
{
    Platform::Diag(std::string("MessageStore 数据库：") + (message ? message : ""));
}

// The database handle of one open-use-close; closed when it goes.
struct StoreCloser {
    void operator()(Db* db) const
    {
        db->close(0);
        delete db;
    }
};
using StoreHandle = std::unique_ptr<Db, StoreCloser>;

std::string FolderLocked()
{
    return storeFolder.empty() ? Platform::UserDataDir() : storeFolder;
}

StoreHandle OpenStoreFile(const std::string& file, bool duplicates, bool create)
{
    const std::string path = Platform::ToFsPath(FolderLocked() + file);
    StoreHandle db(new Db(nullptr, DB_CXX_NO_EXCEPTIONS));
    db->set_errcall(StoreErrorLine);
    if (duplicates && db->set_flags(DB_DUP) != 0)
        return nullptr;
    const int error = db->open(nullptr, path.c_str(), nullptr, DB_HASH, create ? DB_CREATE : 0, 0600);
    if (error != 0) {
        Platform::Diag("MessageStore 无法打开 " + FolderLocked() + file + "：" + DbEnv::strerror(error));
        return nullptr;
    }
    return db;
}

} // namespace

void SetStoreFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(storeLock);
    storeFolder = folder;
}

std::string StoreFolder()
{
    std::lock_guard<std::mutex> lock(storeLock);
    return FolderLocked();
}

bool PutRecord(const std::string& file, const std::string& key, const DBSerialize& record,
               bool duplicates)
{
    std::lock_guard<std::mutex> lock(storeLock);
    StoreHandle db = OpenStoreFile(file, duplicates, true);
    if (!db)
        return false;
    SerialWriter writer;
    record.Save(writer);
    Dbc* cursor = nullptr;
    if (db->cursor(nullptr, &cursor, 0) != 0 || !cursor)
        return false;
    Dbt keyItem(const_cast<char*>(key.data()), static_cast<u_int32_t>(key.size()));
    Dbt dataItem(const_cast<char*>(writer.Bytes().data()),
                 static_cast<u_int32_t>(writer.Bytes().size()));
    // With unsorted duplicates the new item goes before the key's others: newest first.
    const int error = cursor->put(&keyItem, &dataItem, DB_KEYFIRST);
    cursor->close();
    if (error != 0)
        Platform::Diag(std::string("MessageStore 无法写入：") + DbEnv::strerror(error));
    return error == 0;
}

bool SaveMessage(const ImMsg& message)
{
    return PutRecord(kMessageFile, std::string(), message, true);
}

std::vector<ImMsg> LoadMessages(const std::string& file)
{
    std::vector<ImMsg> messages;
    std::lock_guard<std::mutex> lock(storeLock);
    StoreHandle db = OpenStoreFile(file, true, false);
    if (!db)
        return messages;
    Dbc* cursor = nullptr;
    if (db->cursor(nullptr, &cursor, 0) != 0 || !cursor)
        return messages;
    Dbt keyItem(const_cast<char*>(""), 0);
    Dbt dataItem;
    int error = cursor->get(&keyItem, &dataItem, DB_SET);
    int index = 0;
    while (error == 0) {
        ImMsg message;
        SerialReader reader(
            std::string(static_cast<const char*>(dataItem.get_data()), dataItem.get_size()));
        if (message.Load(reader))
            messages.push_back(std::move(message));
        else
            Platform::Diag("MessageStore 跳过无法读出的记录：" + std::to_string(index));
        ++index;
        error = cursor->get(&keyItem, &dataItem, DB_NEXT_DUP);
    }
    if (error != DB_NOTFOUND)
        Platform::Diag(std::string("MessageStore 读取中断：") + DbEnv::strerror(error));
    cursor->close();
    return messages;
}

} // namespace MessageStore
