#include "chat/codesign/NetworkControler.h"

#include <charconv>
#include <string_view>

#include "chat/codesign/InterActionManager.h"
#include "chat/im/SessionWindowMessages.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Window.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneSyncPayload.h"
#include "tools/framework/DesignOperationManager.h"

namespace {

// Names travel without blanks; nicknames are at most 255 bytes.
constexpr std::size_t kMaxSyncName = 255;

// Reads a leading decimal number ("%u") and the blank after it; what cannot be read
// stays 0.
uint32_t TakeUin(std::string_view& rest)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc())
        value = 0;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return value;
}

// The name after a number ("%s"): up to the next blank or line end, at most
// kMaxSyncName bytes.
std::string TakeName(std::string_view& rest)
{
    const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    std::string name(rest.substr(0, std::min(end, kMaxSyncName)));
    rest.remove_prefix(end);
    return name;
}

} // namespace

NetworkControler::NetworkControler()
{
    InterActionManager::SetReceiver(this);
    ICoDesignSessionLink::Register(this);
}

NetworkControler::~NetworkControler()
{
    ICoDesignSessionLink::Unregister(this);
    InterActionManager::SetReceiver(nullptr);
}

void NetworkControler::OnTextProgress(int percent)
{
    ToWindow(WM_CHAT_STATUS_TEXT, kProgressTextId, percent, false);
}

void NetworkControler::OnTextSendProgress(int chunksLeft)
{
    ToWindow(WM_CHAT_STATUS_TEXT, kSendProgressTextId, chunksLeft, false);
}

void NetworkControler::OnPartnerGone(uint32_t uin)
{
    // The designing guest gone: the right comes back to the host, and the other guests
    // learn it, as when the designer gives it back.
    if (Has(kInSession | kHost) && uin != ownUin.load() && uin == designerUin.load()) {
        GiveControl(ownUin.load());
        AddFlags(kDesigner);
        UpdateEditingAllowed();
        ToWindow(WM_CHAT_DESIGNER_CHANGED, ownUin.load(), 0, false);
    }
    ToWindow(WM_CHAT_PEER_GONE, uin, 0, false);
}

bool NetworkControler::TakesAcceptance(const std::string& word) const
{
    if (!Has(kInSession))
        return true;
    return word == "invitedesign" && Has(kHost);
}

// -- Sends -------------------------------------------------------------------------------

void NetworkControler::Send(const std::string& text, int mode, uint32_t uin)
{
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->SendDesignData(uin, text.c_str(), text.size() + 1, (mode & kToAll) != 0);
}

void NetworkControler::SendAddObject(int targetUser, const ObjInfo& record, bool last)
{
    if (!MaySend())
        return;
    std::string text;
    FormatAddObjectMessage(record, text, last);
    Send(text, kToAll, static_cast<uint32_t>(targetUser));
}

void NetworkControler::SendRemoveObject(int targetUser, int type, int id, bool last)
{
    if (!MaySend())
        return;
    std::string text;
    FormatRemoveObjectMessage(type, id, text, last);
    Send(text, kToAll, static_cast<uint32_t>(targetUser));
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
    Send(text, kToAll, static_cast<uint32_t>(targetUser));
}

void NetworkControler::SendLoadScene(int targetUser)
{
    // Render thread: the scene is written into the design string first, so the partners
    // get what this side shows.
    ExecuteSaveDesign();
    std::string text;
    FormatLoadSceneMessage(GetDesignString(), text);
    Platform::Diag("发送load场景：" + text);
    Send(text, targetUser == 0 ? kToAll : 0, static_cast<uint32_t>(targetUser));
}

void NetworkControler::SendUserInfo(uint32_t uin, const std::string& name)
{
    if (!Has(kInSession | kHost))
        return;
    Send(Platform::FormatC("%d %u ", 3, uin) + name, kToAll | 1, uin);
}

void NetworkControler::SendUserLeft(uint32_t uin)
{
    if (!Has(kInSession | kHost))
        return;
    Platform::Diag("发送用户离开消息");
    Send(Platform::FormatC("%d %u", 4, uin), kToAll | 1, 0);
}

void NetworkControler::SendSessionClosed()
{
    if (!Has(kInSession | kHost))
        return;
    Send("5", kToAll | 1, 0);
    UpdateEditingAllowed();
}

void NetworkControler::SendUserList(uint32_t uin, const std::string& lines)
{
    if (!Has(kInSession))
        return;
    Send("6 " + lines, 0, uin);
    UpdateEditingAllowed();
}

void NetworkControler::SendControlRequest()
{
    if (!Has(kInSession) || Has(kHost) || Has(kDesigner))
        return;
    // The request is the bare id, one byte without a terminating zero.
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->SendToPartner("7", 1);
}

void NetworkControler::SendMsg16(uint32_t uin)
{
    if (!Has(kInSession | kHost | kDesigner))
        return;
    Send("16", 1, uin);
}

void NetworkControler::GiveControl(uint32_t uin)
{
    if (!Has(kInSession | kHost))
        return;
    {
        // The guests learn of the new designer after the changes taken from the old one.
        std::lock_guard<std::mutex> lock(m_heldLock);
        designerUin = uin;
        SendInSceneOrder(Platform::FormatC("%d %u", 8, uin), kToAll | 1, 0);
    }
    if (uin != ownUin.load()) {
        ClearFlags(kDesigner);
        UpdateEditingAllowed();
    }
}

void NetworkControler::SendTakeBack()
{
    if (!Has(kInSession | kDesigner) || Has(kHost))
        return;
    Send("10", 1, partnerUin.load());
    ClearFlags(kDesigner);
    UpdateEditingAllowed();
}

void NetworkControler::RevokeControl(uint32_t uin)
{
    if (!Has(kInSession | kHost))
        return;
    Send("11", 1, uin);
    GiveControl(ownUin.load());
    AddFlags(kDesigner);
    UpdateEditingAllowed();
}

void NetworkControler::RequestScene(uint32_t uin)
{
    Platform::Diag("发送请求更新场景！");
    Send("2", 2, uin);
}

// -- Session start and end -----------------------------------------------------------------

void NetworkControler::BeginSession()
{
    InterActionManager* transport = InterActionManager::Instance();
    const unsigned flags = m_flags.load();
    if (flags & kBecomingGuest) {
        const uint32_t host = transport ? transport->FirstParticipant() : 0;
        // Set aside before anything of the host's is taken: the render thread runs the
        // posted work in order, so the host's changes and design come after the empty
        // one, and none of them lands in the design set aside. The receive thread takes
        // the host's messages from the moment the session flag is set.
        ResetScene();
        designerUin = 0;
        partnerUin = host;
        m_flags = kInSession;
        SendUserList(host, "");
        RequestScene(host);
    } else if (flags & kBecomingHost) {
        m_flags = kInSession | kHost | kDesigner;
        partnerUin = ownUin.load();
        designerUin = ownUin.load();
    }
}

void NetworkControler::EndSession()
{
    {
        // Changes of the session still waiting for a load belong to no design now.
        std::lock_guard<std::mutex> lock(m_heldLock);
        m_held.clear();
    }
    ClearSceneString();
    m_flags = 0;
    designerUin = 0;
    partnerUin = 0;
    sessionWindow = nullptr;
    UpdateEditingAllowed();
    if (InterActionManager* transport = InterActionManager::Instance())
        transport->EndSession();
}

void NetworkControler::ResetScene()
{
    if (!PostRenderTask([this] {
            ExecuteSaveDesign();
            {
                std::lock_guard<std::mutex> lock(m_savedLock);
                m_savedDesign = GetDesignString();
            }
            SetDesignString("");
            ExecuteLoadDesign();
        }))
        Platform::Diag("NetworkControler::ResetScene() 没有渲染线程！");
    SetEditingAllowed(false);
}

void NetworkControler::ClearSceneString()
{
    // On the render thread, behind the work that sets the design aside (ResetScene) and
    // the partner's loads: a session that ends before they ran still finds it there.
    const auto takeSaved = [this] {
        std::string saved;
        std::lock_guard<std::mutex> lock(m_savedLock);
        saved.swap(m_savedDesign);
        return saved;
    };
    if (!PostRenderTask([takeSaved] {
            const std::string saved = takeSaved();
            if (saved.empty())
                return;
            SetDesignString(saved);
            ExecuteLoadDesign();
        })) {
        const std::string saved = takeSaved();
        if (!saved.empty())
            SetDesignStringAndLoad(saved);
    }
}

void NetworkControler::LoadDesignInFrame(const std::string& design)
{
    std::lock_guard<std::mutex> lock(m_heldLock);
    LoadDesignLocked(design);
}

void NetworkControler::LoadDesignLocked(const std::string& design)
{
    // A partner's design is made current and loaded on the render thread, behind the
    // scene work posted before it (a guest's own design is set aside first). With a 3D
    // view the rebuild itself comes a frame later, so the changes received meanwhile are
    // held back until it is done: applied before it, the rebuild would drop them.
    // A design that comes while changes wait for an earlier one already holds them: the
    // sender's scene took them before it was saved. Applied after it they would count
    // twice (an object added again, the wrong one removed), so they go; the other steps
    // held (a new designer, the host's sends) keep their turn.
    if (m_loadsPending > 0)
        std::erase_if(m_held, [](const HeldStep& step) { return step.change; });
    ++m_loadsPending;
    if (!PostRenderTask([this, design] {
            SetDesignString(design);
            ExecuteLoadDesign([this](bool) { ReleaseHeldChanges(); });
        })) {
        ReleaseHeldLocked();
        SetDesignStringAndLoad(design);
    }
}

void NetworkControler::ReleaseHeldChanges()
{
    std::lock_guard<std::mutex> lock(m_heldLock);
    ReleaseHeldLocked();
}

void NetworkControler::ReleaseHeldLocked()
{
    if (m_loadsPending > 0)
        --m_loadsPending;
    if (m_loadsPending > 0)
        return;
    // Still under the lock: what arrives meanwhile queues up behind these.
    std::vector<HeldStep> held;
    held.swap(m_held);
    for (const HeldStep& step : held)
        step.run();
}

void NetworkControler::InSceneOrder(std::function<void()> step)
{
    if (m_loadsPending > 0)
        m_held.push_back({false, std::move(step)});
    else
        step();
}

void NetworkControler::SendInSceneOrder(const std::string& text, int mode, uint32_t uin)
{
    InSceneOrder([this, text, mode, uin] {
        if (!PostRenderTask([this, text, mode, uin] { Send(text, mode, uin); }))
            Send(text, mode, uin);
    });
}

std::string NetworkControler::SavedDesignString() const
{
    std::lock_guard<std::mutex> lock(m_savedLock);
    return m_savedDesign;
}

void NetworkControler::UpdateEditingAllowed()
{
    const unsigned flags = m_flags.load();
    SetEditingAllowed(!(flags & kInSession) || (flags & kDesigner));
    ToWindow(WM_CHAT_SESSION_STATE, 0, 0, true);
}

void NetworkControler::SetEditingAllowed(bool allowed)
{
    {
        Platform::CriticalSectionLock lock(m_designRightLock ? *m_designRightLock
                                                             : m_ownDesignRightLock);
        SetDesignRight(allowed);
    }
    // The undo lists and the tools belong to the render thread.
    PostRenderTask([allowed] {
        if (!allowed)
            ROLL_BACK::CRollBackList::Instance()->Clear();
        if (DWELLIX::DesignOperationManager* manager = DWELLIX::DesignOperationManager::Instance())
            manager->CancelCurrentOperation();
    });
}

void NetworkControler::ToWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool send)
{
    const HWND window = sessionWindow.load();
    if (!window)
        return;
    if (send)
        Platform::SendMessage(window, msg, wParam, lParam);
    else
        Platform::PostMessage(window, msg, wParam, lParam);
}

// -- Receipt -----------------------------------------------------------------------------

bool NetworkControler::FromHost(uint32_t sender) const
{
    return !Has(kHost) && sender != 0 && sender == partnerUin.load();
}

bool NetworkControler::TakesChangeFrom(uint32_t sender) const
{
    if (!Has(kInSession) || Has(kDesigner))
        return false;
    if (Has(kHost))
        return sender != ownUin.load() && sender == designerUin.load();
    return FromHost(sender);
}

bool NetworkControler::Dispatch(uint32_t sender, const std::string& text)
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
    bool taken = false;
    switch (id) {
    case 1: taken = OnDesignerLeft(sender); break;
    case 2: taken = OnSceneRequest(sender); break;
    case 3: taken = OnUserInfo(sender, rest); break;
    case 4: taken = OnUserLeft(sender, rest); break;
    case 5: taken = OnSessionClosed(sender); break;
    case 6: taken = OnUserList(sender, rest); break;
    case 7: taken = OnControlRequest(sender); break;
    case 8: taken = OnControlGiven(sender, rest); break;
    case 9: taken = OnLoadScene(sender, rest); break;
    case 10: taken = OnTakeBack(sender); break;
    case 11: taken = OnControlRevoked(sender); break;
    case 12:
    case 13:
    case 14: taken = OnSceneChange(sender, static_cast<int>(id), rest); break;
    case 15:
        UpdateEditingAllowed();
        taken = true;
        break;
    case 16: taken = OnMsg16(sender); break;
    default: break;
    }
    if (m_redraw.exchange(false))
        PostSceneChangedCommand();
    return taken;
}

void NetworkControler::PostSceneChangedCommand()
{
    // Lights, light maps and the reflection follow the change.
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 7;
    record->flags = 3;
    PostCommand(record);
}

bool NetworkControler::OnDesignerLeft(uint32_t sender)
{
    if (!Has(kInSession | kHost))
        return false;
    if (sender == designerUin.load()) {
        GiveControl(ownUin.load());
        AddFlags(kDesigner);
        UpdateEditingAllowed();
    }
    SendUserLeft(sender);
    return true;
}

bool NetworkControler::OnSceneRequest(uint32_t sender)
{
    Platform::Diag("收到同步场景消息");
    const bool answer = Has(kInSession | kHost);
    // The design is saved from the scene on the render thread, where the changes taken
    // before the request are in it and those after are still to come; they are passed on
    // from there too, so the guest gets them in that order.
    if (answer) {
        std::lock_guard<std::mutex> lock(m_heldLock);
        InSceneOrder([this, sender] {
            if (!PostRenderTask([this, sender] { SendLoadScene(static_cast<int>(sender)); }))
                SendLoadScene(static_cast<int>(sender));
        });
    }
    UpdateEditingAllowed();
    return answer;
}

bool NetworkControler::OnUserInfo(uint32_t sender, const std::string& args)
{
    if (!Has(kInSession) || !FromHost(sender))
        return false;
    std::string_view rest = args;
    const uint32_t uin = TakeUin(rest);
    const std::string name = TakeName(rest);
    if (uin != ownUin.load())
        ToWindow(WM_CHAT_USER_JOINED, uin, reinterpret_cast<LPARAM>(name.c_str()), true);
    return true;
}

bool NetworkControler::OnUserLeft(uint32_t sender, const std::string& args)
{
    Platform::Diag("收到用户离开消息");
    if (!FromHost(sender))
        return false;
    std::string_view rest = args;
    const uint32_t uin = TakeUin(rest);
    if (uin == ownUin.load()) {
        m_flags = 0;
        UpdateEditingAllowed();
    }
    ToWindow(WM_CHAT_USER_LEFT, uin, 0, false);
    return true;
}

bool NetworkControler::OnSessionClosed(uint32_t sender)
{
    if (!FromHost(sender))
        return false;
    // The editing flag stays: the session window's end of session updates it.
    m_flags = 0;
    designerUin = 0;
    partnerUin = 0;
    return true;
}

bool NetworkControler::OnUserList(uint32_t sender, const std::string& args)
{
    if (Has(kInSession | kHost)) {
        ToWindow(WM_CHAT_USER_LIST_REQUEST, sender, 0, false);
        return true;
    }
    if (!FromHost(sender))
        return false;
    std::string_view rest = args;
    std::string designerName;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const uint32_t uin = TakeUin(line);
        const std::string name = TakeName(line);
        if (first) {
            first = false;
            if (uin != 0) {
                designerUin = uin;
                designerName = name;
            }
            continue;
        }
        if (uin != 0 && uin != ownUin.load())
            ToWindow(WM_CHAT_USER_JOINED, uin, reinterpret_cast<LPARAM>(name.c_str()), true);
    }
    ToWindow(WM_CHAT_SHOW_DESIGNER, 0, reinterpret_cast<LPARAM>(designerName.c_str()), true);
    return true;
}

bool NetworkControler::OnControlRequest(uint32_t sender)
{
    if (!Has(kInSession | kHost))
        return false;
    ToWindow(WM_CHAT_RIGHT_REQUEST, sender, 0, false);
    return true;
}

bool NetworkControler::OnControlGiven(uint32_t sender, const std::string& args)
{
    if (!Has(kInSession) || !FromHost(sender))
        return false;
    std::string_view rest = args;
    const uint32_t uin = TakeUin(rest);
    // `later`: after a load on its way, from the render thread, where only posting is safe.
    const auto take = [this, sender, uin](bool later) {
        designerUin = uin;
        const bool wasDesigner = Has(kDesigner);
        if (uin != 0 && uin == ownUin.load())
            AddFlags(kDesigner);
        else
            ClearFlags(kDesigner);
        ToWindow(WM_CHAT_DESIGNER_CHANGED, uin, 0, false);
        if (later) {
            const unsigned flags = m_flags.load();
            SetEditingAllowed(!(flags & kInSession) || (flags & kDesigner));
            ToWindow(WM_CHAT_SESSION_STATE, 0, 0, false);
        } else {
            UpdateEditingAllowed();
        }
        // The right taken away: what this side changed after the host stopped taking its
        // changes is only here, so it asks for the host's design again.
        if (wasDesigner && !Has(kDesigner))
            RequestScene(sender);
    };
    {
        // The host's changes sent before the right came are applied first: a design on
        // its way, and the changes held for it, are the host's, not this side's to send.
        std::lock_guard<std::mutex> lock(m_heldLock);
        if (m_loadsPending > 0) {
            m_held.push_back({false, [take] { take(true); }});
            return true;
        }
    }
    take(false);
    return true;
}

bool NetworkControler::OnLoadScene(uint32_t sender, const std::string& args)
{
    std::unique_lock<std::mutex> lock(m_heldLock);
    const bool take = TakesChangeFrom(sender);
    if (take) {
        Platform::Diag(args);
        LoadDesignLocked(args);
        // Passed on once it is the host's design (behind the load).
        if (Has(kHost))
            SendInSceneOrder("9 " + args, kToAll, sender);
        lock.unlock();
    } else {
        lock.unlock();
        Platform::Diag("NetworkControler 不接受的场景：" + std::to_string(sender));
    }
    UpdateEditingAllowed();
    return take;
}

bool NetworkControler::OnTakeBack(uint32_t sender)
{
    if (!Has(kInSession | kHost) || sender != designerUin.load())
        return false;
    GiveControl(ownUin.load());
    AddFlags(kDesigner);
    UpdateEditingAllowed();
    // The host's own window shows the designer too.
    ToWindow(WM_CHAT_DESIGNER_CHANGED, ownUin.load(), 0, false);
    return true;
}

bool NetworkControler::OnControlRevoked(uint32_t sender)
{
    if (!Has(kInSession | kDesigner) || !FromHost(sender))
        return false;
    ClearFlags(kDesigner);
    UpdateEditingAllowed();
    RequestScene(sender); // as when the right moves on (OnControlGiven)
    return true;
}

bool NetworkControler::OnSceneChange(uint32_t sender, int id, const std::string& args)
{
    // Taken, applied and passed on under the order lock: the right cannot move, and no
    // design be sent to a guest, between taking a change and queueing it.
    std::lock_guard<std::mutex> lock(m_heldLock);
    if (!TakesChangeFrom(sender)) {
        Platform::Diag("NetworkControler 不接受的更改：" + std::to_string(id) + " " +
                       std::to_string(sender));
        return false;
    }
    // Applied now, or after a load still on its way (see LoadDesignInFrame).
    const auto apply = [this, id, args](bool later) {
        SyncMessageResult result = SyncMessageResult::Refused;
        switch (id) {
        case kAddObjectMessage: result = OnAddObjectMessage(args); break;
        case kRemoveObjectMessage: result = OnRemoveObjectMessage(args); break;
        default:
            Platform::Diag("收到 ：更改一个物体！" + std::to_string(++m_modifyCount));
            result = OnModifyObjectMessage(args);
            break;
        }
        if (result == SyncMessageResult::AppliedLast) {
            if (later)
                PostSceneChangedCommand();
            else
                m_redraw = true;
        }
        return result != SyncMessageResult::Refused;
    };
    if (m_loadsPending > 0) {
        m_held.push_back({true, [apply] { apply(true); }});
        if (Has(kHost))
            SendInSceneOrder(std::to_string(id) + " " + args, kToAll, sender);
        return true;
    }
    if (!apply(false))
        return false;
    // The host passes the designer's change on unchanged to the other guests, from the
    // render thread once it is applied (a guest's design sent from there meanwhile has it
    // or comes before it); what it could not read itself it does not pass on.
    if (Has(kHost))
        SendInSceneOrder(std::to_string(id) + " " + args, kToAll, sender);
    return true;
}

bool NetworkControler::OnMsg16(uint32_t sender)
{
    if (!Has(kInSession) || Has(kHost) || Has(kDesigner) || !FromHost(sender))
        return false;
    ToWindow(WM_CHAT_RIGHT_REFUSED, sender, 0, false);
    return true;
}
