#include "web/rpc/ServiceCalls.h"

#include <mutex>

#include "platform/UserFolders.h"

#include <cstdio>
#include <thread>

#include "hud/links/FrameLink.h"
#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/codecs/Base64.h"
#include "scene/links/InViewLink.h"
#include "scene/links/ShellLink.h"
#include "scene/links/ShellMessages.h"
#include "scene/objects/UnitManager.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/SceneUpdater.h"
#include "scene/walls/WallSettings.h"
#include "web/LoginValues.h"
#include "web/NavigateRequest.h"
#include "web/ServiceSettings.h"
#include "web/rpc/XmlRpc.h"

namespace WebRpc {

std::string XmlRpcPath = "/xmlrpc";
std::atomic<bool> LoggedIn{false};

namespace {

// Progress channels of the calls.
constexpr int kLoginChannel = 0;
constexpr int kSaveChannel = 1;
constexpr int kLoadChannel = 2;

std::string Endpoint()
{
    return EndpointUrl(ServerHost, XmlRpcPort, XmlRpcPath);
}

// One call; success only with a parsed struct whose "SIGN" is the int 1. `error` never
// holds a password: it is the transfer's or the parser's own text.
bool CallService(const char* method, const std::vector<Value>& params, Struct& reply, int& sign,
                 double timeoutSeconds = 60.0)
{
    std::string error;
    sign = 0;
    if (!Call(Endpoint(), method, params, reply, error, timeoutSeconds)) {
        Platform::Diag(std::string(method) + " 调用失败：" + error);
        return false;
    }
    if (!GetInt(reply, "SIGN", sign)) {
        Platform::Diag(std::string(method) + " 的回复无效");
        return false;
    }
    return sign == 1;
}

// The login's outcome for the frame (kind 0): 5 failed, 6 logged in with a stored
// design, 7 without one.
void SendLoginNotice(int code)
{
    CNavigateRequest notice;
    notice.kind = 0;
    notice.code = code;
    if (HWND frame = USERINTERFACE::FrameLink().MainWindow())
        Platform::SendMessage(frame, WM_APP_SHOW_MODEL_INFO, reinterpret_cast<WPARAM>(&notice), 0);
}

void PostCode(int code)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = code;
    PostCommand(record);
}

struct LoadTexts {
    const char* method;
    const char* waiting;
    const char* success;
    const char* failure;
};

LoadTexts TextsOf(LoadKind kind)
{
    switch (kind) {
    case LoadKind::SampleRoom:
        return {"SoftAPI.loadDesignHouse", "正在下载样板间, 请稍候", "样板间下载成功", "样板间下载失败"};
    case LoadKind::StoredRoom:
        return {"SoftAPI.loadDesignHouse", "正在下载库房, 请稍候", "库房下载成功", "样板间下载失败"};
    case LoadKind::FloorPlan:
    case LoadKind::StoredFloorPlan:
        return {"SoftAPI.load3DHouse", "正在下载户型, 请稍候", "户型下载成功", "户型下载失败"};
    }
    return {"", "", "", ""};
}

} // namespace

bool RunLogin(const LoginRequest& request)
{
    static std::mutex s_oneLoginAtATime;
    std::lock_guard<std::mutex> oneLogin(s_oneLoginAtATime);
    RENDERENGINE::IInViewLink& progress = RENDERENGINE::InViewLink();
    progress.SetText("正在登录, 请稍候");
    progress.Start(kLoginChannel);
    LoggedIn = false;
    Struct reply;
    int sign = 0;
    if (CallService("SoftAPI.login", {request.name, request.password}, reply, sign)) {
        int userId = 0, designId = -1;
        std::string design;
        if (GetInt(reply, "USER_ID", userId) && GetInt(reply, "DESIGN_HOUSE_ID", designId) &&
            (designId < 0 || GetString(reply, "DESIGN_HOUSE_DATA", design))) {
            LoggedIn = true;
            UserId = userId;
            SetLoginTexts(request.name, request.password);
            std::string chatToken;
            SetLoginChatToken(GetString(reply, "CHAT_TOKEN", chatToken) ? chatToken : std::string());
            SetLoginChatPass(0, ""); // the password gets the later chat tokens
            DesignHouseId = designId;
            // The stored design is not loaded here: the login choice that follows offers it.
            SetDesignString(designId < 0 ? std::string() : design);
            RENDERENGINE::ShellLink().SetHintText(""); // the welcome hint with the new name
            PostCode(12);
            SendLoginNotice(designId >= 0 ? 6 : 7);
            // The chat client logs in with the new user.
            if (HWND frame = USERINTERFACE::FrameLink().MainWindow())
                Platform::PostMessage(frame, WM_APP_CONTACTS_NOTIFY, 0, 0);
        }
    }
    if (!LoggedIn)
        SendLoginNotice(5);
    const bool loggedIn = LoggedIn;
    progress.SetText(loggedIn ? "登录成功" : "登录失败");
    progress.Stop(kLoginChannel);
    return loggedIn;
}

bool RequestChatToken(int userId, const std::string& password, ChatToken& out,
                      double timeoutSeconds)
{
    Struct reply;
    int sign = 0;
    if (!CallService("SoftAPI.chatToken", {userId, password}, reply, sign, timeoutSeconds))
        return false;
    out.guestKey.clear();
    if (!GetInt(reply, "USER_ID", out.userId) || !GetString(reply, "CHAT_TOKEN", out.token) ||
        !GetString(reply, "USER_NAME", out.name) || out.token.empty())
        return false;
    if (out.userId < 0)
        GetString(reply, "GUEST_KEY", out.guestKey);
    return true;
}

namespace {

// What waits for the save (a design that replaces this one) learns how it ended.
void PostSaveEnded(bool saved)
{
    if (HWND frame = USERINTERFACE::FrameLink().MainWindow())
        Platform::PostMessage(frame, WM_APP_SAVE_ENDED, saved ? 1 : 0, 0);
}

} // namespace

bool RunLoad(LoadKind kind, int id)
{
    const LoadTexts texts = TextsOf(kind);
    RENDERENGINE::IInViewLink& progress = RENDERENGINE::InViewLink();
    progress.SetText(texts.waiting);
    progress.Start(kLoadChannel);
    Struct reply;
    int sign = 0;
    std::string design;
    const bool ok = CallService(texts.method, {UserId.load(), GetUserPassword(), id}, reply, sign) &&
                    GetString(reply, "DESIGN_HOUSE_DATA", design);
    if (ok) {
        // A sample room or a floor plan becomes a new design; a stored one keeps its id.
        const bool stored = kind == LoadKind::StoredRoom || kind == LoadKind::StoredFloorPlan;
        DesignHouseId = stored ? id : -1;
        // The design as the service keeps it: nothing on the screen is unsaved yet, so
        // opening another one asks nothing (render thread, once the scene is rebuilt).
        SetDesignStringAndLoad(design, [](bool loaded) {
            if (loaded)
                g_designModified = false;
        });
    }
    progress.SetText(ok ? texts.success : texts.failure);
    progress.Stop(kLoadChannel);
    return ok;
}

bool RunHouseIdCheck(const HouseIdCheckRequest& request)
{
    RENDERENGINE::IInViewLink& progress = RENDERENGINE::InViewLink();
    progress.SetText("正在保存, 请稍候");
    progress.Start(kSaveChannel);
    Struct reply;
    int sign = 0;
    const bool ok = CallService("SoftAPI.checkDesignHouseId",
                                {request.userId, request.password, request.designId}, reply, sign);
    if (ok) {
        PostCode(15); // the render thread saves (CMainFrame::SaveDesignHouse)
    } else if (!reply.empty()) {
        // Not this user's design (or a new one): the save page names it. The frame copies
        // the request before the send returns.
        DialogRequest dialog;
        dialog.requestKind = 3;
        if (HWND frame = USERINTERFACE::FrameLink().MainWindow())
            Platform::SendMessage(frame, WM_APP_RUN_MODAL_DIALOG, reinterpret_cast<WPARAM>(&dialog),
                                  0);
    } else {
        // No reply at all: the save ends here, and later saves of the run still work.
        SavingToServer = false;
        PostSaveEnded(false);
        progress.SetText("保存失败");
        progress.ShowBriefly();
    }
    progress.Stop(kSaveChannel);
    return ok;
}

bool RunSaveDesignHouse(const SaveDesignRequest& request)
{
    RENDERENGINE::IInViewLink& progress = RENDERENGINE::InViewLink();
    progress.SetText("正在保存, 请稍候");
    progress.Start(kSaveChannel);
    const double wallHeight = CUnitManager::GetUnitValue(g_wallHeight, 4); // metres
    const std::vector<Value> params = {
        UserId.load(),
        GetUserPassword(),
        DesignHouseId.load(),
        GetDesignString(),
        static_cast<double>(request.area),
        wallHeight,
        static_cast<double>(g_totalPrice),
        request.quantityList,
        ReadScreenshotAsBase64(DesignScreenshotPath()),
    };
    Struct reply;
    int sign = 0;
    const bool ok = CallService("SoftAPI.saveDesignHouse", params, reply, sign);
    progress.SetText(ok ? "保存成功" : "保存失败");
    progress.Stop(kSaveChannel);
    progress.ShowBriefly();
    // Only a save the service took leaves the design unmodified; the close question
    // stays for anything else.
    if (ok)
        g_designModified = false;
    SavingToServer = false;
    PostSaveEnded(ok);
    return ok;
}

std::string DesignScreenshotPath()
{
    return Platform::UserCacheDir() + "autocap.png";
}

std::string ReadScreenshotAsBase64(const std::string& path)
{
    std::FILE* file = std::fopen(Platform::ToFsPath(path).c_str(), "rb");
    if (!file)
        return std::string();
    std::string bytes;
    char buffer[65536];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, read);
    std::fclose(file);
    std::remove(Platform::ToFsPath(path).c_str());
    if (bytes.size() > (1u << 26))
        return std::string(); // no screenshot is that large
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    if (!Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()), text.data()))
        return std::string();
    text.resize(text.size() - 1);
    return text;
}

void StartLogin(const LoginRequest& request)
{
    std::thread([request] { RunLogin(request); }).detach();
}

void StartLoad(LoadKind kind, int id)
{
    std::thread([kind, id] { RunLoad(kind, id); }).detach();
}

void StartHouseIdCheck(const HouseIdCheckRequest& request)
{
    std::thread([request] { RunHouseIdCheck(request); }).detach();
}

void StartSaveDesignHouse(const SaveDesignRequest& request)
{
    std::thread([request] { RunSaveDesignHouse(request); }).detach();
}

} // namespace WebRpc
