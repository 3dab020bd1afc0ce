#include "scene/records/SceneSyncPayload.h"

#include <cmath>
#include <limits>
#include <string_view>

#include <osg/ref_ptr>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/records/ComPara.h"
#include "scene/records/SceneUpdater.h"

namespace {

// Received texts are read field by field, each field being the bytes before the next
// single blank, exactly as the builders write them. A field must be a whole number: a
// text that is cut short, carries stray bytes or a number out of range is refused rather
// than half applied, so every partner either makes the change or makes none.

// Cuts the field before the next blank off `text`; false when no blank follows.
bool TakeField(std::string_view& text, std::string_view& field)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return false;
    field = text.substr(0, blank);
    text.remove_prefix(blank + 1);
    return true;
}

bool ReadInt(std::string_view field, int& value)
{
    long number = 0;
    if (!Platform::ParseInt(field, number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

// Finite values only: ParseDouble refuses "inf" and "nan", and a value beyond the float
// range would become infinite in the record.
bool ReadFloat(std::string_view field, float& value)
{
    double number = 0.0;
    if (!Platform::ParseDouble(field, number))
        return false;
    const float narrowed = static_cast<float>(number);
    if (!std::isfinite(narrowed))
        return false;
    value = narrowed;
    return true;
}

bool TakeInt(std::string_view& text, int& value)
{
    std::string_view field;
    return TakeField(text, field) && ReadInt(field, value);
}

bool TakeFloat(std::string_view& text, float& value)
{
    std::string_view field;
    return TakeField(text, field) && ReadFloat(field, value);
}

// `count` floating values separated by single blanks, the last one ending the text.
bool ReadFloats(std::string_view text, float* values, int count)
{
    for (int i = 0; i + 1 < count; ++i) {
        if (!TakeFloat(text, values[i]))
            return false;
    }
    return ReadFloat(text, values[count - 1]);
}

// One part token without its ';': centre x y z, size w h, materialId, reflection, the
// price as an integer, code.
bool ReadPart(std::string_view text, ObjPartInfo& part)
{
    float values[5];
    int price = 0;
    for (float& value : values) {
        if (!TakeFloat(text, value))
            return false;
    }
    if (!TakeInt(text, part.materialId) || !TakeInt(text, part.reflection) ||
        !TakeInt(text, price) || !ReadInt(text, part.code))
        return false;
    part.centre.set(values[0], values[1], values[2]);
    part.size.set(values[3], values[4]);
    part.unitPrice = static_cast<float>(price);
    return true;
}

// Part tokens run together, each ending in ';' (the last ';' may be missing); the empty
// text is no part.
bool ReadParts(std::string_view text, std::vector<ObjPartInfo>& parts)
{
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        ObjPartInfo part;
        if (!ReadPart(text.substr(0, end), part))
            return false;
        parts.push_back(part);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return true;
}

// The object token as ObjInfoToString writes it: a header of name, '&' and ten numbers
// ending in ';', then part tokens. ObjInfoFromString takes what it can of a damaged token;
// a received one must be whole.
bool IsWholeToken(const std::string& token)
{
    const std::size_t headerEnd = token.find(';');
    if (headerEnd == std::string::npos)
        return false;
    std::string_view numbers = std::string_view(token).substr(0, headerEnd);
    const std::size_t amp = numbers.find('&');
    if (amp != std::string_view::npos)
        numbers.remove_prefix(amp + 1);
    int type = 0;
    int kind = 0;
    float placement[8];
    if (!TakeInt(numbers, type) || !TakeInt(numbers, kind) || !ReadFloats(numbers, placement, 8))
        return false;
    std::vector<ObjPartInfo> parts;
    return ReadParts(std::string_view(token).substr(headerEnd + 1), parts);
}

// The shell's PostSceneChanged, which the scene model cannot call: a command record with
// code 7, on which the render thread recomputes what the flags name.
void PostSceneChanged(int flags)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 7;
    record->flags = flags;
    PostCommand(record);
}

SyncMessageResult Applied(int last)
{
    return last != 0 ? SyncMessageResult::AppliedLast : SyncMessageResult::Applied;
}

SyncMessageResult Refuse(const char* diagnostic)
{
    Platform::Diag(diagnostic);
    return SyncMessageResult::Refused;
}

} // namespace

void FormatLoadSceneMessage(const std::string& designString, std::string& out)
{
    // The design string goes in as bytes, not through "%s".
    out = Platform::FormatC("%d ", kLoadSceneMessage);
    out += designString;
}

void FormatAddObjectMessage(const ObjInfo& info, std::string& out, bool last)
{
    std::string token;
    ObjInfoToString(info, token);
    out = Platform::FormatC("%d %d %d ", kAddObjectMessage, last ? 1 : 0, info.id);
    out += token;
}

void FormatRemoveObjectMessage(int type, int id, std::string& out, bool last)
{
    out = Platform::FormatC("%d %d %d %d", kRemoveObjectMessage, last ? 1 : 0, type, id);
}

void FormatModifyObjectMessage(const ObjInfo& info, int subType, std::string& out, bool last)
{
    if (subType < 0 || subType > 3)
        return;
    std::string text = Platform::FormatC("%d %d %d %d %d ", kModifyObjectMessage, last ? 1 : 0,
                                         subType, info.type, info.id);
    switch (subType) {
    case 0: text += info.name; break;
    case 1: text += Platform::FormatC("%d", info.kind); break;
    case 2:
        text += Platform::FormatC("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f", info.position.x(),
                                  info.position.y(), info.position.z(), info.rotation[0],
                                  info.rotation[1], info.scale.x(), info.scale.y(), info.scale.z());
        break;
    case 3: {
        // The parts exactly as the object token writes them (the price cut to an integer):
        // everything after the token's header. The header's name holds no ';', so its first
        // ';' ends it.
        std::string token;
        ObjInfoToString(info, token);
        text += token.substr(token.find(';') + 1);
        break;
    }
    }
    out = std::move(text);
}

SyncMessageResult OnAddObjectMessage(const std::string& text)
{
    static const char* const kRefused = "OnAddObjectMessage() 无法解析的添加物体消息！";
    std::string_view rest = text;
    int last = 0;
    int id = -1;
    if (!TakeInt(rest, last) || !TakeInt(rest, id))
        return Refuse(kRefused);
    const std::string token(rest);
    if (!IsWholeToken(token))
        return Refuse(kRefused);
    ObjInfo info;
    ObjInfoFromString(token, info);
    info.id = id;
    SCENEUPDATER_INTERFACE::AddSceneObject{info};
    PostSceneChanged(3);
    return Applied(last);
}

SyncMessageResult OnRemoveObjectMessage(const std::string& text)
{
    std::string_view rest = text;
    int last = 0;
    ObjInfo info;
    if (!TakeInt(rest, last) || !TakeInt(rest, info.type) || !ReadInt(rest, info.id))
        return Refuse("OnRemoveObjectMessage() 无法解析的删除物体消息！");
    SCENEUPDATER_INTERFACE::RemoveSceneObject{info};
    Platform::Diag(Platform::FormatC("收到删除物体objID: %d  GroupID :%d", info.id, info.type));
    return Applied(last);
}

SyncMessageResult OnModifyObjectMessage(const std::string& text)
{
    static const char* const kRefused = "OnModifyObjectMessage() 无法解析的更改物体消息！";
    std::string_view rest = text;
    int last = 0;
    int subType = 0;
    ObjInfo info;
    if (!TakeInt(rest, last) || !TakeInt(rest, subType) || !TakeInt(rest, info.type) ||
        !TakeInt(rest, info.id))
        return Refuse(kRefused);
    switch (subType) {
    case 0:
        // A name holds no ';', '&' or ':' once it is in a record (see ObjInfo.h).
        info.name = MakeRecordName(rest);
        break;
    case 1:
        if (!ReadInt(rest, info.kind))
            return Refuse(kRefused);
        break;
    case 2: {
        float values[8];
        if (!ReadFloats(rest, values, 8))
            return Refuse(kRefused);
        info.position.set(values[0], values[1], values[2]);
        info.rotation.set(values[3], values[4]);
        info.scale.set(values[5], values[6], values[7]);
        break;
    }
    case 3:
        if (!ReadParts(rest, info.parts))
            return Refuse(kRefused);
        break;
    default:
        Platform::Diag(Platform::FormatC("OnModifyObjectMessage() 未知的更改类型：%d", subType));
        return SyncMessageResult::Refused;
    }
    SCENEUPDATER_INTERFACE::ModifySceneObject{info, subType};
    return Applied(last);
}
