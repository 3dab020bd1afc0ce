#include "chat/im/MessageStore.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <db_cxx.h>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace MessageStore {
namespace {

// Puts between two checkpoints; a checkpoint lets the environment drop the log files
// that recovery no longer needs.
constexpr int kPutsPerCheckpoint = 200;

// Berkeley DB's own complaints go to the diagnostic output, not to a bare stderr.
void StoreErrorLine(const DbEnv*, const char*, const char* message)
{
    Platform::Diag(std::string("MessageStore 数据库：") + (message ? message : ""));
}

bool Exists(const std::string& fsPath)
{
    struct stat info;
    return ::stat(fsPath.c_str(), &info) == 0;
}

bool HasLogFiles(const std::string& fsFolder)
{
    DIR* dir = ::opendir(fsFolder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, "log.", 4) == 0)
            found = true;
    ::closedir(dir);
    return found;
}

// Moves `fsPath` out of the way as `fsPath` + ".damaged" (".damaged.2", ... when taken);
// the new name, or empty when the move failed.
std::string SetAside(const std::string& fsPath)
{
    for (int n = 1; n < 1000; ++n) {
        const std::string target = fsPath + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
        if (Exists(target))
            continue;
        return std::rename(fsPath.c_str(), target.c_str()) == 0 ? target : std::string();
    }
    return std::string();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The data items of a salvage dump (Berkeley DB's dump format: header lines up to
// "HEADER=END", then a key line and a data line, each a space and hexadecimal bytes, up
// to "DATA=END") whose key is the empty key and that decode as messages, each once, the
// newest first. (The salvager reads every page, stale copies of moved items included,
// in the file's order and not in the order of the duplicates.)
std::vector<std::string> ParseSalvage(const std::string& dump)
{
    std::vector<std::pair<uint32_t, std::string>> items;
    std::set<std::string> seen;
    std::istringstream in(dump);
    std::string line;
    bool inData = false;
    std::vector<std::string> pair;
    while (std::getline(in, line)) {
        if (!inData) {
            inData = line == "HEADER=END";
            continue;
        }
        if (line == "DATA=END") {
            inData = false;
            pair.clear();
            continue;
        }
        if (line.empty() || line[0] != ' ')
            continue;
        std::string bytes;
        bool good = (line.size() - 1) % 2 == 0;
        for (std::size_t i = 1; good && i + 1 < line.size(); i += 2) {
            const int high = HexValue(line[i]), low = HexValue(line[i + 1]);
            good = high >= 0 && low >= 0;
            bytes.push_back(static_cast<char>(high * 16 + low));
        }
        pair.push_back(good ? bytes : std::string("\x01", 1));
        if (pair.size() == 2) {
            if (pair[0].empty()) {
                ImMsg message;
                SerialReader reader(pair[1]);
                if (message.Load(reader) && seen.insert(pair[1]).second)
                    items.emplace_back(message.time, pair[1]);
            }
            pair.clear();
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> newestFirst;
    for (auto& item : items)
        newestFirst.push_back(std::move(item.second));
    return newestFirst;
}

struct OpenDb {
    Db* db = nullptr;
    bool duplicates = false;
};

// The open environment of one store folder and its open database files.
class Store {
public:
    ~Store() { Close(); }

    bool IsOpenFor(const std::string& folder) const { return m_env && m_folder == folder; }

    bool Open(const std::string& folder)
    {
        Close();
        const std::string home = Platform::ToFsPath(folder);
        const std::string logs = home + kLogFolder;
        if (!Exists(home)) {
            Platform::Diag("MessageStore 无法打开 " + folder + kMessageFile + "：没有这个文件夹");
            return false;
        }
        ::mkdir(logs.c_str(), 0700);
        m_freshLog = !HasLogFiles(logs);
        if (!OpenEnvironment(home)) {
            // A log that recovery cannot read: set it aside and start a new one; the
            // file itself is checked below.
            const std::string aside = SetAside(logs);
            Platform::Diag("MessageStore 日志无法恢复，已移到 " + Platform::FromFsPath(aside));
            ::mkdir(logs.c_str(), 0700);
            m_freshLog = true;
            if (!OpenEnvironment(home)) {
                Platform::Diag("MessageStore 无法打开 " + folder + kMessageFile + "：环境无法打开");
                return false;
            }
        }
        m_folder = folder;
        return true;
    }

    void Close()
    {
        for (auto& [file, open] : m_dbs) {
            open.db->close(0);
            delete open.db;
        }
        m_dbs.clear();
        if (m_env) {
            m_env->txn_checkpoint(0, 0, DB_FORCE);
            m_env->close(0);
            delete m_env;
            m_env = nullptr;
        }
        m_folder.clear();
        m_puts = 0;
    }

    // The open database of `file`, opened (checked, and salvaged when damaged) at its
    // first use.
    Db* Database(const std::string& file, bool duplicates, bool create)
    {
        auto found = m_dbs.find(file);
        if (found != m_dbs.end())
            return found->second.duplicates == duplicates ? found->second.db : nullptr;
        const std::string fsPath = Platform::ToFsPath(m_folder + file);
        std::vector<std::string> salvaged;
        if (Exists(fsPath)) {
            if (!Verify(fsPath)) {
                salvaged = Salvage(fsPath);
                const std::string aside = SetAside(fsPath);
                if (aside.empty()) {
                    Platform::Diag("MessageStore " + m_folder + file + " 已损坏，无法移开");
                    return nullptr;
                }
                // Recovery must not go back to what the log says of the old file.
                m_env->txn_checkpoint(0, 0, DB_FORCE);
                Platform::Diag("MessageStore " + m_folder + file + " 已损坏，已移到 " +
                               Platform::FromFsPath(aside) + "，救回 " +
                               std::to_string(salvaged.size()) + " 条记录");
                create = true;
            } else if (m_freshLog) {
                // A file from before this log (or whose log was set aside): its pages must
                // not claim log positions of the new log.
                m_env->lsn_reset(file.c_str(), 0);
            }
        } else if (!create) {
            return nullptr;
        }
        Db* db = new Db(m_env, DB_CXX_NO_EXCEPTIONS);
        if (!db->get_DB()) {
            Platform::Diag("MessageStore 无法打开 " + m_folder + file);
            delete db;
            return nullptr;
        }
        db->set_errcall(StoreErrorLine);
        if (duplicates && db->set_flags(DB_DUP) != 0) {
            db->close(0);
            delete db;
            return nullptr;
        }
        const int error = db->open(nullptr, file.c_str(), nullptr, DB_HASH,
                                   (create ? DB_CREATE : 0) | DB_AUTO_COMMIT, 0600);
        if (error != 0) {
            Platform::Diag("MessageStore 无法打开 " + m_folder + file + "：" +
                           DbEnv::strerror(error));
            db->close(0);
            delete db;
            return nullptr;
        }
        m_dbs[file] = OpenDb{db, duplicates};
        // The oldest first, so that the newest ends up first among the duplicates.
        for (auto item = salvaged.rbegin(); item != salvaged.rend(); ++item)
            Put(db, std::string(), *item);
        return db;
    }

    // Puts `bytes` under `key` as the first of its duplicates in one committed
    // transaction.
    bool Put(Db* db, const std::string& key, const std::string& bytes)
    {
        return Put(db, key, &bytes, 1);
    }

    // Puts `count` items under `key`, each as the first of its duplicates (the last one
    // ends up first), in one committed transaction: one log write to the disk for all.
    bool Put(Db* db, const std::string& key, const std::string* items, std::size_t count)
    {
        DbTxn* txn = nullptr;
        if (m_env->txn_begin(nullptr, &txn, 0) != 0 || !txn)
            return false;
        Dbc* cursor = nullptr;
        if (db->cursor(txn, &cursor, 0) != 0 || !cursor) {
            txn->abort();
            return false;
        }
        Dbt keyItem(const_cast<char*>(key.data()), static_cast<u_int32_t>(key.size()));
        int error = 0;
        for (std::size_t i = 0; i < count && error == 0; ++i) {
            Dbt dataItem(const_cast<char*>(items[i].data()),
                         static_cast<u_int32_t>(items[i].size()));
            // With unsorted duplicates the new item goes before the key's others: newest
            // first.
            error = cursor->put(&keyItem, &dataItem, DB_KEYFIRST);
        }
        cursor->close();
        if (error != 0) {
            txn->abort();
            Platform::Diag(std::string("MessageStore 无法写入：") + DbEnv::strerror(error));
            return false;
        }
        error = txn->commit(0);
        if (error != 0) {
            Platform::Diag(std::string("MessageStore 无法提交：") + DbEnv::strerror(error));
            return false;
        }
        m_puts += static_cast<int>(count);
        if (m_puts >= kPutsPerCheckpoint) {
            m_puts = 0;
            m_env->txn_checkpoint(0, 0, 0);
        }
        return true;
    }

    // Removes `key`'s records in one committed transaction; true when there was one.
    bool Take(Db* db, const std::string& key)
    {
        DbTxn* txn = nullptr;
        if (m_env->txn_begin(nullptr, &txn, 0) != 0 || !txn)
            return false;
        Dbt keyItem(const_cast<char*>(key.data()), static_cast<u_int32_t>(key.size()));
        const int error = db->del(txn, &keyItem, 0);
        if (error != 0) {
            txn->abort();
            if (error != DB_NOTFOUND)
                Platform::Diag(std::string("MessageStore 无法删除：") + DbEnv::strerror(error));
            return false;
        }
        return txn->commit(0) == 0;
    }

private:
    bool OpenEnvironment(const std::string& home)
    {
        m_env = new DbEnv(DB_CXX_NO_EXCEPTIONS);
        m_env->set_errcall(StoreErrorLine);
        m_env->set_lg_dir(kLogFolder);
        m_env->set_lg_max(1024 * 1024);
        m_env->set_cachesize(0, 2 * 1024 * 1024, 1);
        m_env->log_set_config(DB_LOG_AUTO_REMOVE, 1);
        const int error = m_env->open(home.c_str(),
                                      DB_CREATE | DB_INIT_TXN | DB_INIT_LOG | DB_INIT_MPOOL |
                                          DB_INIT_LOCK | DB_PRIVATE | DB_RECOVER,
                                      0600);
        if (error == 0)
            return true;
        Platform::Diag(std::string("MessageStore 环境无法打开：") + DbEnv::strerror(error));
        m_env->close(0);
        delete m_env;
        m_env = nullptr;
        return false;
    }

    // Berkeley DB's structural check of a file that no handle has open. Outside the
    // environment: what a damaged file makes the check report must not leave the
    // environment unusable.
    static bool Verify(const std::string& fsPath)
    {
        Db* checker = new Db(nullptr, DB_CXX_NO_EXCEPTIONS);
        if (!checker->get_DB()) {
            delete checker;
            return false;
        }
        checker->set_errcall(StoreErrorLine);
        const int error = checker->verify(fsPath.c_str(), nullptr, nullptr, DB_NOORDERCHK);
        delete checker; // verify has closed the handle, whatever it found
        return error == 0;
    }

    // The messages that can still be read from a damaged file, the newest first.
    std::vector<std::string> Salvage(const std::string& fsPath)
    {
        std::ostringstream dump;
        Db* salvager = new Db(nullptr, DB_CXX_NO_EXCEPTIONS);
        if (!salvager->get_DB()) {
            delete salvager;
            return {};
        }
        salvager->set_errcall(StoreErrorLine);
        salvager->verify(fsPath.c_str(), nullptr, &dump, DB_SALVAGE | DB_AGGRESSIVE);
        delete salvager;
        return ParseSalvage(dump.str());
    }

    DbEnv* m_env = nullptr;
    std::string m_folder;
    bool m_freshLog = false;
    std::map<std::string, OpenDb> m_dbs;
    int m_puts = 0;
};

std::mutex storeLock;
std::string storeFolder; // empty: the user's data folder
uint32_t storeAccount = 0; // 0: none, the files lie in the folder itself
// Closed (every page written, a last checkpoint) when the program ends.
Store store;

std::string FolderLocked()
{
    const std::string base = storeFolder.empty() ? Platform::UserDataDir() : storeFolder;
    return storeAccount ? base + std::to_string(storeAccount) + "/" : base;
}

Db* DatabaseLocked(const std::string& file, bool duplicates, bool create)
{
    const std::string folder = FolderLocked();
    if (!store.IsOpenFor(folder) && !store.Open(folder))
        return nullptr;
    return store.Database(file, duplicates, create);
}

// Messages handed to QueueMessage and not yet written, oldest first, in their stored
// encoding. Lock order: storeLock, then queueLock.
std::mutex queueLock;
std::condition_variable queueChanged;
std::vector<std::string> queued; // under queueLock

// Writes what is queued (storeLock held): whoever takes the store next, the writer or a
// caller, writes the queued messages first, so every use sees them in their order.
void WriteQueuedLocked()
{
    std::vector<std::string> batch;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        batch.swap(queued);
    }
    if (batch.empty())
        return;
    if (Db* db = DatabaseLocked(kMessageFile, true, true))
        store.Put(db, std::string(), batch.data(), batch.size());
}

// The thread that writes queued messages, started by the first of them; stopped (what
// is queued written) when the program ends, before the store closes.
class QueueWriter {
public:
    ~QueueWriter() { Stop(); }
    // Ends the thread once what is queued is written; a later queued message starts it
    // again. Neither lock held.
    void Stop()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            m_stop = true;
            ending.swap(m_thread);
        }
        queueChanged.notify_all();
        if (ending.joinable())
            ending.join();
        std::lock_guard<std::mutex> lock(queueLock);
        m_stop = false;
    }
    // queueLock held.
    void StartLocked()
    {
        if (!m_thread.joinable() && !m_stop)
            m_thread = std::thread([this] { Run(); });
    }

private:
    void Run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(queueLock);
                queueChanged.wait(lock, [this] { return m_stop || !queued.empty(); });
                if (queued.empty())
                    return;
            }
            std::lock_guard<std::mutex> lock(storeLock);
            WriteQueuedLocked();
        }
    }

    std::thread m_thread;
    bool m_stop = false; // under queueLock
};

QueueWriter queueWriter;

} // namespace

void SetStoreFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    store.Close();
    storeFolder = folder;
    storeAccount = 0;
}

void UseAccount(uint32_t uin)
{
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    if (uin == storeAccount)
        return;
    store.Close();
    storeAccount = 0;
    const std::string base = FolderLocked();
    storeAccount = uin;
    if (uin == 0)
        return;
    const std::string folder = FolderLocked();
    const std::string fsBase = Platform::ToFsPath(base);
    const std::string fsFolder = Platform::ToFsPath(folder);
    ::mkdir(fsFolder.c_str(), 0700);
    // The files of a store that was one for every account move, closed and whole, to
    // the first account that uses this folder after it; each later account starts its
    // own.
    struct stat info {};
    if (::stat((fsBase + kMessageFile).c_str(), &info) != 0 ||
        ::stat((fsFolder + kMessageFile).c_str(), &info) == 0)
        return;
    for (const char* name : {kMessageFile, kRequestFile, kLogFolder}) {
        if (::stat((fsBase + name).c_str(), &info) != 0)
            continue;
        if (std::rename((fsBase + name).c_str(), (fsFolder + name).c_str()) != 0)
            Platform::Diag("MessageStore 无法把 " + base + name + " 移到 " + folder);
    }
    Platform::Diag("MessageStore 原有的讯息归入用户 " + std::to_string(uin) + " 的 " + folder);
}

std::string StoreFolder()
{
    std::lock_guard<std::mutex> lock(storeLock);
    return FolderLocked();
}

void Close()
{
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    store.Close();
}

void Shutdown()
{
    queueWriter.Stop();
    Close();
}

bool PutRecord(const std::string& file, const std::string& key, const DBSerialize& record,
               bool duplicates)
{
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    Db* db = DatabaseLocked(file, duplicates, true);
    if (!db)
        return false;
    SerialWriter writer;
    record.Save(writer);
    return store.Put(db, key, writer.Bytes());
}

namespace {

std::string RequestKey(uint32_t ownUin, uint32_t asked)
{
    return std::to_string(ownUin) + ":" + std::to_string(asked);
}

} // namespace

bool SaveOpenRequest(uint32_t ownUin, uint32_t asked)
{
    std::lock_guard<std::mutex> lock(storeLock);
    Db* db = DatabaseLocked(kRequestFile, false, true);
    return db && store.Put(db, RequestKey(ownUin, asked), std::string("\x01", 1));
}

bool TakeOpenRequest(uint32_t ownUin, uint32_t asked)
{
    std::lock_guard<std::mutex> lock(storeLock);
    Db* db = DatabaseLocked(kRequestFile, false, true);
    return db && store.Take(db, RequestKey(ownUin, asked));
}

bool SaveMessage(const ImMsg& message)
{
    return PutRecord(kMessageFile, std::string(), message, true);
}

void QueueMessage(const ImMsg& message)
{
    SerialWriter writer;
    message.Save(writer);
    std::lock_guard<std::mutex> lock(queueLock);
    queued.push_back(writer.Bytes());
    queueWriter.StartLocked();
    queueChanged.notify_one();
}

namespace {

std::size_t decodedRecords = 0; // under storeLock

// Walks the records under the empty key, newest first; `visit` gets each one's bytes and
// answers whether to go on.
void WalkRecordsLocked(const std::string& file,
                       const std::function<bool(const std::string&, int)>& visit)
{
    Db* db = DatabaseLocked(file, true, false);
    if (!db)
        return;
    Dbc* cursor = nullptr;
    if (db->cursor(nullptr, &cursor, 0) != 0 || !cursor)
        return;
    Dbt keyItem(const_cast<char*>(""), 0);
    Dbt dataItem;
    int error = cursor->get(&keyItem, &dataItem, DB_SET);
    int index = 0;
    while (error == 0) {
        if (!visit(std::string(static_cast<const char*>(dataItem.get_data()), dataItem.get_size()),
                   index++)) {
            error = DB_NOTFOUND;
            break;
        }
        error = cursor->get(&keyItem, &dataItem, DB_NEXT_DUP);
    }
    if (error != DB_NOTFOUND)
        Platform::Diag(std::string("MessageStore 读取中断：") + DbEnv::strerror(error));
    cursor->close();
}

bool DecodeLocked(const std::string& bytes, int index, ImMsg& message)
{
    ++decodedRecords;
    SerialReader reader(bytes);
    if (message.Load(reader))
        return true;
    Platform::Diag("MessageStore 跳过无法读出的记录：" + std::to_string(index));
    return false;
}

} // namespace

std::vector<ImMsg> LoadConversation(uint32_t uin, std::size_t limit, const std::string& file)
{
    std::vector<ImMsg> messages;
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    WalkRecordsLocked(file, [&](const std::string& bytes, int index) {
        if (messages.size() >= limit)
            return false;
        // type (byte), flags (byte), contact uin (u32, little-endian), ...
        if (bytes.size() < 6 || bytes[0] != 0)
            return true;
        const uint32_t contact = static_cast<uint8_t>(bytes[2]) |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 8 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[4])) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(bytes[5])) << 24;
        ImMsg message;
        if (contact == uin && DecodeLocked(bytes, index, message) && message.type == 0 &&
            message.contact.uin == uin)
            messages.push_back(std::move(message));
        return true;
    });
    return messages;
}

std::size_t DecodedRecords()
{
    std::lock_guard<std::mutex> lock(storeLock);
    return decodedRecords;
}

std::vector<ImMsg> LoadMessages(const std::string& file)
{
    std::vector<ImMsg> messages;
    std::lock_guard<std::mutex> lock(storeLock);
    WriteQueuedLocked();
    WalkRecordsLocked(file, [&](const std::string& bytes, int index) {
        ImMsg message;
        if (DecodeLocked(bytes, index, message))
            messages.push_back(std::move(message));
        return true;
    });
    return messages;
}

} // namespace MessageStore
