#pragma once
// The user's store of received chat and system messages: `msg.db`, one Berkeley DB hash
// file with duplicate data items, every record under the empty key, the newest first
// among them. Records are ImMsg values in SerialWriter's encoding.
//
// The file lives in a transactional Berkeley DB environment in the store folder (its log
// in `msg.log/` beside it, the regions private to this process): each save is committed
// in its own transaction (the messages queued together in one), so a record whose save
// returned true is still there after the process is killed; the next opening recovers the file from the log. The
// environment is opened at the first use and stays open until the folder changes, Close
// is called or the process ends. A file found damaged when it is opened is set aside as
// `msg.db.damaged` (numbered when that exists), the records that can be read from it are
// salvaged into a new file and a notice goes to the diagnostic output.
//
// Any thread: one lock serialises every use (the network receive thread and the window
// thread save, the chat windows read). Failures are outside conditions: a file that
// cannot be opened or a record that does not decode is passed over with a diagnostic line.
// Only one process may use a store folder at a time (the program is single-instance).
#include <string>
#include <vector>

#include "chat/im/ImRecords.h"

namespace MessageStore {

inline constexpr const char* kMessageFile = "msg.db";
// The environment's log folder inside the store folder.
inline constexpr const char* kLogFolder = "msg.log";

// The folder the store files lie in (GBK, with a trailing '/'); the user's data folder
// until set. Changing it closes the store of the old folder.
void SetStoreFolder(const std::string& folder);
std::string StoreFolder();
// The store of one chat account: from now on the files lie in the account's own folder,
// the uin in decimal inside the folder above (made when missing), so that accounts that
// log in on one desktop never see each other's messages. A store from before accounts
// were kept apart (its files in the folder itself) moves to the first account that logs
// in after it. 0 goes back to the folder itself. SetStoreFolder forgets the account.
void UseAccount(uint32_t uin);

// Stores a message as the newest record; true once it is committed.
bool SaveMessage(const ImMsg& message);
// Hands a message to the store's writer thread, which commits it as the newest record
// together with those queued meanwhile, and returns at once: a received message does not
// wait for the disk before it is shown. Every later use of the store (a read, a save,
// Close, a change of folder) writes what is queued first.
void QueueMessage(const ImMsg& message);
// Encodes `record` and puts it under `key` as the first of its duplicates. False when
// the database or its cursor cannot be opened or the put fails.
bool PutRecord(const std::string& file, const std::string& key, const DBSerialize& record,
               bool duplicates);
// The stored messages under the empty key, newest first; records that do not decode
// are skipped.
std::vector<ImMsg> LoadMessages(const std::string& file = kMessageFile);

// The friend requests a user sent that have no answer yet, kept across restarts in
// `request.db` (a hash file in the same environment, one record per own uin and asked
// uin). Save is true once committed; Take is true when the request was there, and removes
// it.
inline constexpr const char* kRequestFile = "request.db";
bool SaveOpenRequest(uint32_t ownUin, uint32_t asked);
bool TakeOpenRequest(uint32_t ownUin, uint32_t asked);

// The newest `limit` stored text messages (type 0) exchanged with `uin`, newest first:
// what a chat window shows as its history. Only those records are decoded; the others
// are passed over by their first bytes (type, flags, contact uin).
std::vector<ImMsg> LoadConversation(uint32_t uin, std::size_t limit,
                                    const std::string& file = kMessageFile);
// How many records this process has decoded for reading so far.
std::size_t DecodedRecords();

// Closes the open store: every page is written into the file, which a reader without the
// environment can then open. The next use opens it again.
void Close();
// Ends the store's writer thread (what is queued written) and closes the store: the
// program calls it on its way out, so that nothing of the store runs while the static
// objects are destroyed. A later use opens the store again.
void Shutdown();

} // namespace MessageStore
