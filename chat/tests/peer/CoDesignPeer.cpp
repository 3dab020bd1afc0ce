// One headless program instance for the co-design tests and benchmark: the chat core, the
// co-design transport and controller, and the scene model without a window, logged in to
// the chat server as one user. A small session window stands in for the chat window's
// co-design part (what it does with the controller's window messages); the test drives
// the rest with commands. Its audio device is the test device: "speak" feeds it a tone,
// "hear" plays until voice came and measures it. With HABIRO_PEER_SOUND=device in its
// environment it uses the machine's default sound devices instead, as the program does
// (the sound system's own variables, PULSE_SINK and PULSE_SOURCE, pick them), and
// "speak" and "hear" answer "ERR no audio".
//
// Usage: CoDesignPeer <chat port> <uin> <token> <nickname> [trace]
// stdin: one command a line; each is answered by one line "OK ..." or "ERR ...".
// stdout also carries events, "EV ..." lines, as they happen (with "trace" also one line
// per change record applied, with the steady clock in nanoseconds).
//
// Threads: the main thread is the window thread (commands, the session window, the chat
// windows' reactions); a render thread runs the posted command records in order; the
// chat core's receive thread and the peer library's own.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <osg/Group>

#include "chat/codesign/InterActionManager.h"
#include "chat/codesign/NetworkControler.h"
#include "chat/im/ChatMessageManager.h"
#include "chat/im/ImClient.h"
#include "chat/tests/support/QuietClient.h"
#include "chat/im/MessageStore.h"
#include "chat/im/SessionWindowMessages.h"
#include "chat/im/SystemMessageManager.h"
#include "chat/im/UserInfoManager.h"
#include "chat/peer/NetworkSystemControl.h"
#include "chat/peer/P2pSessionControl.h"
#include "chat/voice/VoiceManager.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "platform/audio/AudioStream.h"
#include "platform/tests/support/VoiceSignal.h"
#include "scene/links/CoDesignLink.h"
#include "scene/objects/SceneObject.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/records/DesignString.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneSyncPayload.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"

namespace {

std::mutex g_outLock;
bool g_trace = false;

void Out(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// -- Render thread ----------------------------------------------------------------------

class RenderThread {
public:
    void Start()
    {
        SetPostCommandHook([this](osg::ref_ptr<CComPara> record) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_queue.push_back(record);
            }
            m_wake.notify_one();
            return true;
        });
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        SetPostCommandHook(nullptr);
    }
    // Runs `work` in a later frame and waits for it (window thread).
    void RunAndWait(std::function<void()> work)
    {
        std::atomic<bool> done{false};
        PostRenderTask([&] {
            work();
            done = true;
        });
        // Serving: the receive thread may be sending to the session window meanwhile.
        while (!done)
            Platform::ServingWait([&] { return done.load(); }, 1);
    }
    long long Applied() const { return m_applied.load(); }

private:
    void Loop()
    {
        for (;;) {
            osg::ref_ptr<CComPara> record;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                record = m_queue.front();
                m_queue.pop_front();
            }
            Run(*record);
        }
    }
    void Run(CComPara& record)
    {
        switch (record.code) {
        case 1: ExecuteAddSceneObject(record.objInfo); break;
        case 2: ExecuteRemoveSceneObject(record.objInfo); break;
        case 3: ExecuteModifySceneObject(record.objInfo, record.modifyType); break;
        case 4: ExecuteLoadDesignCommand(record); break;
        case kRunTaskCode:
            if (record.task)
                record.task();
            return;
        default: return;
        }
        ++m_applied;
        if (g_trace)
            Out("EV applied " + std::to_string(record.code) + " " + std::to_string(SteadyNs()));
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<osg::ref_ptr<CComPara>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
    std::atomic<long long> m_applied{0};
};

RenderThread g_render;

// -- Scene edits as a tool makes them (render thread) -------------------------------------

osg::Group* Furniture()
{
    return RENDERENGINE::CSceneGraph::Instance()->furnitureGroup.get();
}

bool RecordAt(int id, ObjInfo& info)
{
    osg::Group* group = Furniture();
    if (id < 0 || static_cast<unsigned>(id) >= group->getNumChildren())
        return false;
    osg::Group* transform = group->getChild(id)->asGroup();
    if (!transform || transform->getNumChildren() == 0)
        return false;
    auto* object = dynamic_cast<RENDERENGINE::CSceneObject*>(transform->getChild(0));
    return object && object->GetObjInfo(info);
}

// A piece of furniture whose model is not in the cache: the placeholder box stands in.
ObjInfo NewFurniture(int serial, float x, float y)
{
    ObjInfo info;
    info.type = 0;
    info.kind = 0;
    info.name = "椅子" + std::to_string(serial);
    info.position.set(x, y, 0);
    ObjPartInfo part;
    part.materialId = 987301;
    part.unitPrice = 100.0f;
    info.parts.push_back(part);
    info.id = static_cast<int>(Furniture()->getNumChildren());
    return info;
}

void Push(const ObjInfo& before, const ObjInfo& after, int step)
{
    ROLL_BACK::CRollBackList::Instance()->Push(
        std::make_unique<ROLL_BACK::OperateObj>(std::vector<ObjInfo>{before},
                                                std::vector<ObjInfo>{after},
                                                std::vector<int>{step}));
}

void EditAdd(int serial, float x, float y)
{
    ObjInfo info = NewFurniture(serial, x, y);
    ExecuteAddSceneObject(info);
    Push(info, info, 0);
}

bool EditRemove(int id)
{
    ObjInfo info;
    if (!RecordAt(id, info))
        return false;
    ExecuteRemoveSceneObject(info);
    Push(info, info, 1);
    return true;
}

bool EditMove(int id, float x, float y)
{
    ObjInfo before;
    if (!RecordAt(id, before))
        return false;
    ObjInfo after = before;
    after.position.set(x, y, before.position.z());
    ExecuteModifySceneObject(after, 2);
    Push(before, after, 4);
    return true;
}

bool EditRename(int id, const std::string& name)
{
    ObjInfo before;
    if (!RecordAt(id, before))
        return false;
    ObjInfo after = before;
    after.name = name;
    ExecuteModifySceneObject(after, 0);
    Push(before, after, 2);
    return true;
}

void RandomEdits(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(Furniture()->getNumChildren());
        const int pick = n < 8 ? 0 : static_cast<int>(rng() % 4);
        const float x = static_cast<float>(rng() % 2000) / 4.0f;
        const float y = static_cast<float>(rng() % 2000) / 4.0f;
        const int id = n > 0 ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
        switch (pick) {
        case 0: EditAdd(static_cast<int>(seed) * 100000 + i, x, y); break;
        case 1: EditRemove(id); break;
        case 2: EditMove(id, x, y); break;
        default: EditRename(id, "柜子" + std::to_string(rng() % 1000)); break;
        }
    }
}

std::string DesignDigest()
{
    SaveDesignToString();
    const std::string design = g_designString;
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : design)
        hash = (hash ^ c) * 1099511628211ull;
    return std::to_string(hash) + " " + std::to_string(Furniture()->getNumChildren()) + " " +
           std::to_string(design.size());
}

// -- The session window's part ----------------------------------------------------------

struct Member {
    uint32_t uin;
    std::string name;
};

class SessionWindow : public Platform::CWindow {
public:
    std::vector<Member> members;
    std::string ownName;
    // The loudest voice levels shown.
    int loudestMicrophone = -1;
    int loudestSpeaker = -1;

    // CSendMsgDlg::AddParticipant: the first member makes this the session window.
    void AddMember(uint32_t uin, const std::string& name)
    {
        NetworkControler* controler = NetworkControler::Instance();
        if (members.empty()) {
            controler->sessionWindow = GetSafeHwnd();
            controler->BeginSession();
            Out("EV session " + std::to_string(controler->GetFlags()));
            // The voice channel with the first participant (its direct address when it
            // is connected already, else once it is).
            VoiceManager* voice = VoiceManager::Instance();
            const bool started = voice->StartAudio();
            voice->AddPeer(uin, P2pSessionControl::Instance()->GetPeerAddress(uin));
            Out(std::string("EV voice ") + (started ? "started" : "failed"));
        }
        for (const Member& m : members)
            if (m.uin == uin)
                return;
        members.push_back({uin, name});
        Out("EV joined " + std::to_string(uin));
        if (controler->GetFlags() & NetworkControler::kHost)
            controler->SendUserInfo(uin, name);
    }
    // CSendMsgDlg::RemoveParticipant.
    void RemoveMember(uint32_t uin)
    {
        InterActionManager::Instance()->DropParticipant(uin);
        NetworkControler* controler = NetworkControler::Instance();
        if (controler->GetFlags() & NetworkControler::kHost)
            controler->SendUserLeft(uin);
        for (auto it = members.begin(); it != members.end(); ++it)
            if (it->uin == uin) {
                members.erase(it);
                break;
            }
        Out("EV left " + std::to_string(uin));
    }
    // CSendMsgDlg::EndSession.
    void End()
    {
        NetworkControler::Instance()->EndSession();
        members.clear();
        VoiceManager::Instance()->StopAudio();
        Out("EV ended");
    }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        NetworkControler* controler = NetworkControler::Instance();
        const uint32_t uin = static_cast<uint32_t>(wParam);
        switch (msg) {
        case WM_CHAT_USER_JOINED:
            AddMember(uin, reinterpret_cast<const char*>(lParam));
            return 0;
        case WM_CHAT_USER_LEFT: RemoveMember(uin); return 0;
        case WM_CHAT_PEER_GONE:
            RemoveMember(uin);
            if (InterActionManager::Instance()->Participants().empty() && !members.empty())
                members.clear();
            if (InterActionManager::Instance()->Participants().empty())
                End();
            return 0;
        case WM_CHAT_USER_LIST_REQUEST: {
            std::string lines;
            const uint32_t designer = controler->designerUin.load();
            if (designer == controler->ownUin.load())
                lines += std::to_string(designer) + " " + ownName + "\n";
            else
                for (const Member& m : members)
                    if (m.uin == designer)
                        lines += std::to_string(m.uin) + " " + m.name + "\n";
            for (const Member& m : members)
                lines += std::to_string(m.uin) + " " + m.name + "\n";
            controler->SendUserList(uin, lines);
            return 0;
        }
        case WM_CHAT_VOICE_LEVELS:
            loudestMicrophone = std::max(loudestMicrophone, static_cast<int>(wParam));
            loudestSpeaker = std::max(loudestSpeaker, static_cast<int>(lParam));
            return 0;
        case WM_CHAT_RIGHT_REQUEST: Out("EV rightrequest " + std::to_string(uin)); return 0;
        case WM_CHAT_RIGHT_REFUSED: Out("EV rightrefused " + std::to_string(uin)); return 0;
        case WM_CHAT_DESIGNER_CHANGED: Out("EV designer " + std::to_string(uin)); return 0;
        case WM_CHAT_STATUS_TEXT:
            if (wParam == kProgressTextId)
                Out("EV progress " + std::to_string(lParam));
            return 0;
        default: return 0;
        }
    }
};

SessionWindow* g_window = nullptr;
Platform::CAudioTestDevice* g_audio = nullptr;

// The chat windows' reactions to the session's chat messages (window thread).
class ChatWindows : public IImWindows {
public:
    void OnMessage(const ImMsg& message) override
    {
        const uint32_t from = message.contact.uin;
        const std::string head = std::to_string(from) + " " + message.text;
        switch (message.type) {
        case 6: Out("EV request " + head); break;
        case 7:
            // CSendMsgDlg::ShowIncomingMessage: the asker becomes host or guest.
            if (!InterActionManager::Instance()->OnRequestAccepted(from, message.text)) {
                Out("EV unasked " + head);
                break;
            }
            NetworkControler::Instance()->AddFlags(message.text == "invitedesign"
                                                       ? NetworkControler::kBecomingHost
                                                       : NetworkControler::kBecomingGuest);
            Out("EV accepted " + head);
            g_window->AddMember(from, std::to_string(from));
            break;
        case 8: Out("EV refused " + head); break;
        case 11: Out("EV cancelled " + std::to_string(from)); break;
        case 16: Out("EV gone " + std::to_string(from)); break;
        default: break;
        }
    }
    void OnUserList(const UserList&) override {}
    void OnPresence(uint32_t uin, int status) override
    {
        Out("EV presence " + std::to_string(uin) + " " + std::to_string(status));
    }
    void OnOwnStatus(int) override {}
};

// -- Commands ---------------------------------------------------------------------------

std::string Command(const std::string& line, bool& quit)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    NetworkControler& controler = *NetworkControler::Instance();
    InterActionManager& transport = *InterActionManager::Instance();
    uint32_t uin = 0;
    if (verb == "quit") {
        quit = true;
        return "OK";
    }
    if (verb == "invite" || verb == "apply") {
        in >> uin;
        transport.SendRequest(uin, verb == "invite" ? "invitedesign" : "appdesign");
        return "OK";
    }
    if (verb == "accept" || verb == "refuse") {
        std::string word;
        in >> uin >> word;
        if (verb == "refuse") {
            transport.RefuseRequest(uin, word);
            return "OK";
        }
        const unsigned flags = controler.GetFlags();
        const bool inSession = flags & NetworkControler::kInSession;
        if (word == "invitedesign" ? inSession
                                   : inSession && !(flags & NetworkControler::kHost))
            return "ERR busy";
        if (word == "invitedesign")
            controler.SetFlags(NetworkControler::kBecomingGuest);
        else
            controler.AddFlags(NetworkControler::kBecomingHost);
        // The session window is named before the acceptance leaves, as the chat window
        // does: the partner's first answer may come back before the member is added.
        if (!controler.sessionWindow.load())
            controler.sessionWindow = g_window->GetSafeHwnd();
        transport.AcceptRequest(uin, word);
        g_window->AddMember(uin, std::to_string(uin));
        return "OK";
    }
    if (verb == "cancel") {
        in >> uin;
        transport.CancelRequest(uin);
        return "OK";
    }
    if (verb == "state") {
        std::string list;
        for (uint32_t p : transport.Participants())
            list += (list.empty() ? "" : ",") + std::to_string(p);
        return "OK " + std::to_string(controler.GetFlags()) + " " +
               std::to_string(controler.designerUin.load()) + " " +
               std::to_string(controler.partnerUin.load()) + " " +
               std::to_string(HasDesignRight() ? 1 : 0) + " " + (list.empty() ? "-" : list);
    }
    if (verb == "design") {
        std::string digest;
        g_render.RunAndWait([&] { digest = DesignDigest(); });
        return "OK " + digest;
    }
    if (verb == "objects") {
        // The furniture in scene order, "name@x,y" each: what a failed comparison of two
        // designs shows.
        std::string list;
        g_render.RunAndWait([&] {
            for (unsigned i = 0; i < Furniture()->getNumChildren(); ++i) {
                ObjInfo info;
                if (RecordAt(static_cast<int>(i), info))
                    list += " " + info.name + "@" + std::to_string(std::lround(info.position.x())) +
                            "," + std::to_string(std::lround(info.position.y()));
            }
        });
        return "OK" + list;
    }
    if (verb == "saved")
        return "OK " + std::to_string(controler.SavedDesignString().size());
    if (verb == "applied")
        return "OK " + std::to_string(g_render.Applied());
    if (verb == "add" || verb == "remove" || verb == "move" || verb == "rename" ||
        verb == "edits") {
        // The tools refuse while a partner holds the design right.
        if (!HasDesignRight())
            return "ERR no design right";
        bool done = true;
        long long at = 0;
        g_render.RunAndWait([&] {
            at = SteadyNs();
            int a = 0;
            float x = 0, y = 0;
            std::string name;
            if (verb == "add") {
                in >> a >> x >> y;
                EditAdd(a, x, y);
            } else if (verb == "remove") {
                in >> a;
                done = EditRemove(a);
            } else if (verb == "move") {
                in >> a >> x >> y;
                done = EditMove(a, x, y);
            } else if (verb == "rename") {
                in >> a >> name;
                done = EditRename(a, name);
            } else {
                unsigned seed = 0;
                in >> a >> seed;
                RandomEdits(a, seed);
            }
        });
        return done ? "OK " + std::to_string(at) : "ERR no such object";
    }
    if (verb == "fill") {
        // A design made on this side alone, before any session.
        int count = 0;
        in >> count;
        g_render.RunAndWait([&] {
            for (int i = 0; i < count; ++i)
                ExecuteAddSceneObject(NewFurniture(i, static_cast<float>(i % 60) * 20.0f,
                                                   static_cast<float>(i / 60) * 20.0f));
            ROLL_BACK::CRollBackList::Instance()->Clear();
        });
        return "OK";
    }
    if (verb == "load") {
        // A new design loaded on this side (a design file opened): the partners get it.
        int count = 0;
        in >> count;
        g_render.RunAndWait([&] {
            for (int i = 0; i < count; ++i)
                ExecuteAddSceneObject(NewFurniture(500 + i, static_cast<float>(i) * 30.0f, 5.0f));
            SaveDesignToString();
            ExecuteLoadDesign();
        });
        return "OK";
    }
    if (verb == "request") {
        controler.SendControlRequest();
        return "OK";
    }
    if (verb == "give") {
        in >> uin;
        controler.GiveControl(uin);
        return "OK";
    }
    if (verb == "refuseright") {
        in >> uin;
        controler.SendMsg16(uin);
        return "OK";
    }
    if (verb == "takeback") {
        // CSendMsgDlg::OnReturnRight.
        const unsigned flags = controler.GetFlags();
        if (!(flags & NetworkControler::kHost) && (flags & NetworkControler::kDesigner)) {
            controler.SendTakeBack();
        } else if ((flags & NetworkControler::kHost) && !(flags & NetworkControler::kDesigner)) {
            controler.GiveControl(controler.ownUin.load());
            controler.AddFlags(NetworkControler::kDesigner);
            controler.UpdateEditingAllowed();
        }
        return "OK";
    }
    if (verb == "revoke") {
        in >> uin;
        controler.RevokeControl(uin);
        return "OK";
    }
    // Voice: "voice" answers running, open channels and voice peers; "speak <hz>" feeds
    // twelve buffers of a tone; "hear <hz> <other>" plays until eight buffers of voice
    // came (20 s at most) and answers the amplitudes of the two frequencies in them;
    // "levels" the loudest microphone and speaker levels shown.
    if (verb == "voice") {
        VoiceManager& voice = *VoiceManager::Instance();
        return "OK " + std::to_string(voice.IsRunning() ? 1 : 0) + " " +
               std::to_string(voice.Plugin() ? voice.Plugin()->OpenChannelCount() : 0) + " " +
               std::to_string(voice.Peers().size());
    }
    if (verb == "speak") {
        double hz = 0;
        in >> hz;
        const std::size_t frames = VoiceManager::kFramesPerBuffer;
        const std::vector<int16_t> tone = TestSupport::Tone(hz, 6000, 12 * frames);
        std::vector<int16_t> out(frames);
        for (std::size_t at = 0; at < tone.size(); at += frames)
            if (!g_audio || !g_audio->Pump(tone.data() + at, out.data()))
                return "ERR no audio";
        return "OK";
    }
    if (verb == "hear") {
        double hz = 0, other = 0;
        in >> hz >> other;
        const std::size_t frames = VoiceManager::kFramesPerBuffer;
        std::vector<int16_t> heard, silence(frames, 0), out(frames);
        bool first = true; // the decoder starts from silence: its first buffer is left out
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (heard.size() < 8 * frames && std::chrono::steady_clock::now() < deadline) {
            if (!g_audio || !g_audio->Pump(silence.data(), out.data()))
                return "ERR no audio";
            if (std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; })) {
                if (!first)
                    heard.insert(heard.end(), out.begin(), out.end());
                first = false;
            } else {
                Platform::ServingWait([] { return false; }, 1);
            }
        }
        if (heard.size() < 8 * frames)
            return "ERR silence";
        return "OK " + std::to_string(std::lround(TestSupport::ToneMagnitude(heard, hz))) + " " +
               std::to_string(std::lround(TestSupport::ToneMagnitude(heard, other)));
    }
    if (verb == "levels")
        return "OK " + std::to_string(g_window->loudestMicrophone) + " " +
               std::to_string(g_window->loudestSpeaker);
    if (verb == "end") {
        g_window->End();
        return "OK";
    }
    if (verb == "removeuser") {
        // The host's participant menu: remove one member.
        in >> uin;
        transport.RemoveParticipant(uin);
        controler.SendUserLeft(uin);
        for (auto it = g_window->members.begin(); it != g_window->members.end(); ++it)
            if (it->uin == uin) {
                g_window->members.erase(it);
                break;
            }
        if (g_window->members.empty())
            g_window->End();
        return "OK";
    }
    if (verb == "rawload") {
        // This side's scene as a design message, whatever this side's state.
        in >> uin;
        std::string text;
        g_render.RunAndWait([&] {
            SaveDesignToString();
            FormatLoadSceneMessage(g_designString, text);
        });
        transport.SendDesignData(uin, text.c_str(), text.size() + 1, false);
        return "OK";
    }
    if (verb == "rawpair") {
        // Two texts of `length` bytes ("a…", "b…") to `uin` at once, from two threads, as
        // the render thread and the receive thread of a host send.
        std::size_t length = 0;
        in >> uin >> length;
        const auto send = [&transport, uin, length](char fill) {
            const std::string text(length - 1, fill);
            transport.SendDesignData(uin, text.c_str(), length, false);
        };
        std::thread other(send, 'b');
        send('a');
        other.join();
        return "OK";
    }
    if (verb == "raw") {
        // A scene-sync text sent as it is, whatever this side's state.
        in >> uin;
        std::string text;
        std::getline(in, text);
        if (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        transport.SendDesignData(uin, text.c_str(), text.size() + 1, false);
        return "OK";
    }
    return "ERR unknown command";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: CoDesignPeer <chat port> <uin> <token> <nickname> [trace]\n");
        return 2;
    }
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
    g_trace = argc > 5 && std::string(argv[5]) == "trace";
    char folder[] = "/tmp/habiro_codesign_peer_XXXXXX";
    if (!::mkdtemp(folder))
        return 2;
    MessageStore::SetStoreFolder(std::string(folder) + "/");

    const char* sound = std::getenv("HABIRO_PEER_SOUND");
    std::optional<Platform::CAudioTestDevice> audio;
    if (!sound || std::string(sound) != "device")
        g_audio = &audio.emplace();
    NetworkSystemControl network;
    P2pSessionControl sessions;
    VoiceManager voice;
    UserInfoManager users;
    ChatMessageManager chats;
    InterActionManager transport;
    SystemMessageManager system;
    NetworkControler controler;
    RENDERENGINE::RegisterCoDesignLink(&controler);
    RENDERENGINE::InitRenderEngine();
    g_render.Start();

    SessionWindow window;
    window.Create("CoDesignPeerSession");
    window.ownName = argv[4];
    g_window = &window;

    FixedLogin source(argv[2], argv[3], argv[4]);
    ChatWindows windows;
    {
        QuietClient client(source);
        client.SetServer("127.0.0.1", port);
        client.SetWindowThread(Platform::GetCurrentThreadId());
        client.SetWindows(&windows);
        client.LoginChatServer(0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (client.Logins() == 0 && std::chrono::steady_clock::now() < deadline)
            Platform::ServingWait([] { return false; }, 10);
        Out(client.Logins() > 0 ? "READY" : "ERR login");

        std::string pending;
        bool quit = client.Logins() == 0;
        while (!quit) {
            pollfd fd{0, POLLIN, 0};
            if (::poll(&fd, 1, 2) > 0) {
                char buffer[4096];
                const ssize_t got = ::read(0, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                pending.append(buffer, static_cast<std::size_t>(got));
                std::size_t end;
                while (!quit && (end = pending.find('\n')) != std::string::npos) {
                    const std::string line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    Out(Command(line, quit));
                }
            }
            MSG msg;
            while (Platform::PeekMessage(&msg))
                Platform::DispatchMessage(&msg);
        }
        client.LogoutChat();
    }
    g_render.Stop();
    RENDERENGINE::RegisterCoDesignLink(nullptr);
    window.Destroy();
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return 0;
}
