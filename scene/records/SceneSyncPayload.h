#pragma once
// The payload texts of the co-design messages that carry scene content, the builders that
// write them and the receivers that turn a received payload into a scene change record.
//
// Texts (GBK; decimal numbers in the C locale, floating values "%.2f", fields separated by
// single blanks; the first number is the message id):
//   9  load the whole design   "9 <design string>"
//   12 add an object           "12 <last> <id> <object token>"
//   13 remove an object        "13 <last> <type> <id>"
//   14 modify an object        "14 <last> <sub-type> <type> <id> <payload>", the payload by
//                              sub-type: 0 the name (to the end of the text), 1 the kind,
//                              2 position x y z, rotation [0] [1], scale x y z, 3 the part
//                              tokens run together, each ending in ';' (none: empty).
// <last> is 1 on the last message of one undo record or editing step, else 0; the
// receiving controller refreshes the scene once per such batch.
//
// Builders: any thread (the sender's: the render thread for tools and undo). Receivers: the
// co-design controller's receiving thread; they only post change records, which the render
// thread runs in a later frame in posting order. Received texts come from partners: a
// receiver that cannot read its text whole posts nothing, writes one diagnostic line and
// answers Refused.
#include <string>

#include "scene/records/ObjInfo.h"

// Message ids of the scene-sync texts.
constexpr int kLoadSceneMessage = 9;
constexpr int kAddObjectMessage = 12;
constexpr int kRemoveObjectMessage = 13;
constexpr int kModifyObjectMessage = 14;

// Each builder replaces the content of `out`.
void FormatLoadSceneMessage(const std::string& designString, std::string& out);
// The record's id goes before its object token, so the object lands at the same index on
// every partner.
void FormatAddObjectMessage(const ObjInfo& info, std::string& out, bool last);
void FormatRemoveObjectMessage(int type, int id, std::string& out, bool last);
// Sub-types 0 name, 1 kind, 2 placement, 3 parts; any other leaves `out` untouched.
void FormatModifyObjectMessage(const ObjInfo& info, int subType, std::string& out, bool last);

// What a receiver made of its text.
enum class SyncMessageResult {
    Refused,     // unreadable or unknown: nothing posted
    Applied,     // change record posted; more of the batch follows
    AppliedLast, // change record posted; last of its batch: the controller redraws
};

// Each takes the text after the message id and its blank.
// Add: posts the add record with the sender's id, then a scene-changed command (lights,
// light maps and the floor reflection follow).
SyncMessageResult OnAddObjectMessage(const std::string& text);
// Remove: posts the remove record and writes "收到删除物体objID: <id>  GroupID :<type>".
SyncMessageResult OnRemoveObjectMessage(const std::string& text);
// Modify: posts the modify record with the sub-type; a sub-type above 3 is refused.
SyncMessageResult OnModifyObjectMessage(const std::string& text);
