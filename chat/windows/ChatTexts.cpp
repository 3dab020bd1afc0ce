/*
 * Maps text numbers to string literals through a switch, and own statuses to words by way of that
 * same switch, so callers get pointers that stay valid and are not freed.
 */
#include "chat/windows/ChatTexts.h"

const char* ChatText(int id)
{
    switch (id) {
    case ChatTextId::kReceiveProgress: return "正在接收交互消息%d%%";
    case ChatTextId::kDeleteFriendQuestion: return "您确认把%s从好友名单中删除吗？";
    case ChatTextId::kSendProgress: return "正在发送交互信息，还剩%d个包";
    case ChatTextId::kOnline: return "在线";
    case ChatTextId::kOffline: return "离线";
    case ChatTextId::kInvisible: return "隐身";
    case ChatTextId::kLoggingIn: return "正在登录";
    case ChatTextId::kAway: return "离开";
    case ChatTextId::kSearchOffline: return "无法查找用户，您没有登录到服务器";
    default: return "";
    }
}

const char* StatusWord(int status)
{
    switch (status) {
    case 0: return ChatText(ChatTextId::kOnline);
    case 2: return ChatText(ChatTextId::kAway);
    case 3: return ChatText(ChatTextId::kInvisible);
    // Status 1 and any unknown value, such as 7, both read as offline.
    default: return ChatText(ChatTextId::kOffline);
    }
}
