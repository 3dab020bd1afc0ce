#pragma once
// The chat windows' texts by their numbers (GBK): the status words, the transfer
// progress formats and the questions of the contact-list and chat windows.
//
// Any thread; the texts are constant.
namespace ChatTextId {
constexpr int kDeleteFriendQuestion = 131; // "%s": the contact's nickname
constexpr int kReceiveProgress = 109;      // "%d": percent
constexpr int kSendProgress = 130;         // "%d": packets left
constexpr int kOnline = 204;
constexpr int kOffline = 205;
constexpr int kInvisible = 207;
constexpr int kLoggingIn = 212;
constexpr int kAway = 222;
constexpr int kSearchOffline = 535;
} // namespace ChatTextId

// The text of that number; "" for a number without one.
const char* ChatText(int id);
// The word of an own status: 0 "在线", 1 "离线", 2 "离开", 3 "隐身".
const char* StatusWord(int status);
