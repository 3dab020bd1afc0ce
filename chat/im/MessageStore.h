#pragma once
// The user's store of received chat and system messages: `msg.db`, one Berkeley DB hash
// file with duplicate data items, every record under the empty key, the newest first
// among them. Records are ImMsg values in SerialWriter's encoding. The database is
// opened for each record and closed right after it, so no handle stays open.
//
// Any thread: one lock serialises every open-use-close (the network receive thread
// saves, tests read). Failures are outside conditions: a file that cannot be opened or a
// record that does not decode is passed over with a diagnostic line.
#include <string>
#include <vector>

#include "chat/im/ImRecords.h"

namespace MessageStore {

inline constexpr const char* kMessageFile = "msg.db";

// The folder the store files lie in (GBK, with a trailing '/'); the user's data folder
// until set.
void SetStoreFolder(const std::string& folder);
std::string StoreFolder();

// Stores a received message as the newest record.
bool SaveMessage(const ImMsg& message);
// Encodes `record` and puts it under `key` as the first of its duplicates. False when
// the database or its cursor cannot be opened or the put fails.
bool PutRecord(const std::string& file, const std::string& key, const DBSerialize& record,
               bool duplicates);
// The stored messages under the empty key, newest first; records that do not decode
// are skipped.
std::vector<ImMsg> LoadMessages(const std::string& file = kMessageFile);

} // namespace MessageStore
