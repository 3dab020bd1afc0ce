#include "chat/codesign/NetworkControler.h"

#include <string_view>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneSyncPayload.h"

// Each send builds its message text and hands it to Send(); without a session MaySend()
// is false and nothing is built.

void NetworkControler::SendAddObject(int targetUser, const ObjInfo& record, bool last)
{
    if (!MaySend())
        return;
    std::string text;
    FormatAddObjectMessage(record, text, last);
    Send(text, targetUser);
}

void NetworkControler::SendRemoveObject(int targetUser, int type, int id, bool last)
{
    if (!MaySend())
        return;
    std::string text;
    FormatRemoveObjectMessage(type, id, text, last);
    Send(text, targetUser);
}

void NetworkControler::SendModifyObject(int targetUser, const ObjInfo& record, int subType,
                                        bool last)
{
    if (!MaySend())
        return;
    std::string text;
    FormatModifyObjectMessage(record, subType, text, last);
    // A sub-type the partners cannot apply builds no text, and no empty message is sent.
    if (text.empty())
        return;
    Send(text, targetUser);
}

void NetworkControler::SendLoadScene(int targetUser)
{
    if (!MaySend())
        return;
    // Render thread: the scene is written into the design string first, so the partners
    // get what this side shows.
    ExecuteSaveDesign();
    std::string text;
    FormatLoadSceneMessage(GetDesignString(), text);
    Platform::Diag("发送load场景：" + text);
    Send(text, targetUser);
}

void NetworkControler::OnLoadScene(const std::string& designString)
{
    // The loader checks the partner's design string whole before it changes anything.
    SetDesignStringAndLoad(designString);
}

bool NetworkControler::Dispatch(const std::string& text)
{
    // Messages without arguments are the bare id; the others have a blank after it.
    const std::size_t blank = text.find(' ');
    const std::string_view idText = std::string_view(text).substr(0, blank);
    long id = 0;
    if (idText.empty() || !Platform::ParseInt(idText, id)) {
        Platform::Diag("NetworkControler::Dispatch() 无法读取消息号！");
        return false;
    }
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    SyncMessageResult result = SyncMessageResult::Refused;
    switch (id) {
    case kLoadSceneMessage: OnLoadScene(rest); return true;
    case kAddObjectMessage: result = OnAddObjectMessage(rest); break;
    case kRemoveObjectMessage: result = OnRemoveObjectMessage(rest); break;
    case kModifyObjectMessage: result = OnModifyObjectMessage(rest); break;
    default: return false;
    }
    if (result == SyncMessageResult::AppliedLast)
        SetRedrawFlag(true);
    return result != SyncMessageResult::Refused;
}
