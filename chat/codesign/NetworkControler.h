#pragma once
// The co-design controller: the state of a co-design session (who takes part, who is the
// host, who holds the design right), the scene-sync texts 1 to 16 that carry it between
// the partners, and the sends that carry this side's editing steps and designs.
//
// The session is a star: the host and its guests. A guest's only participant is the
// host; the host applies what the designer changes and relays it to the other guests.
// Texts: the decimal id, a blank, the arguments ("8 12345", "13 1 2 42"); they travel
// through InterActionManager with their terminating zero ("7", the design-right request,
// goes as one byte).
//
// One instance, made by the shell at start-up and kept to the end (Instance() finds it);
// registered as the scene model's co-design link. Threads: received texts arrive on the
// network receive thread (OnText); the window thread starts and ends sessions and moves
// the design right; the undo records send 12 to 14 on the render thread. The numbers are
// atomic; the saved design string has its own lock. Scene work caused by a received text
// (loads, change records, emptying the undo lists, leaving the current tool) is posted to
// the render thread, so only the frame edits the live scene. The host's relays, the
// designs it sends to joining guests and the new designer leave from the render thread
// too, behind the scene work they follow, so every guest gets them in the scene's order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chat/codesign/InterActionManager.h"
#include "chat/im/CoDesignSessionLink.h"
#include "platform/CriticalSection.h"
#include "platform/Singleton.h"
#include "platform/WinTypes.h"
#include "scene/links/CoDesignLink.h"

class NetworkControler : public Platform::Singleton<NetworkControler>,
                         public RENDERENGINE::ICoDesignLink,
                         public ICoDesignReceiver,
                         public ICoDesignSessionLink {
public:
    // Flag bits.
    static constexpr unsigned kInSession = 1;
    static constexpr unsigned kHost = 2;
    static constexpr unsigned kDesigner = 4;
    static constexpr unsigned kBecomingHost = 8;   // this side accepted an application
    static constexpr unsigned kBecomingGuest = 16; // this side accepted an invitation

    // Send modes: bit 8 sends to every participant but the uin (uin 0: all).
    static constexpr int kToAll = 8;

    // Registers itself as the co-design transport's receiver and as the session the IM
    // core and voice ask after.
    NetworkControler();
    ~NetworkControler() override;

    // The session window while a session runs (not owned); the window messages of
    // SessionWindowMessages.h go to it. Login, logout and registration refuse while set.
    std::atomic<HWND> sessionWindow{nullptr};
    // The host's uin on a guest, the own uin on the host.
    std::atomic<uint32_t> partnerUin{0};
    // Who holds the design right (0 outside a session).
    std::atomic<uint32_t> designerUin{0};
    // The logged-in user's uin (set by the chat login).
    std::atomic<uint32_t> ownUin{0};

    unsigned GetFlags() override { return m_flags.load(); }

    // -- ICoDesignSessionLink (any thread) ----------------------------------------------
    void SetOwnUin(uint32_t uin) override { ownUin = uin; }
    bool IsHost() override { return (GetFlags() & kHost) != 0; }
    HWND SessionWindow() const override { return sessionWindow.load(); }
    void SetFlags(unsigned flags) { m_flags = flags; }
    void AddFlags(unsigned bits) { m_flags |= bits; }
    void ClearFlags(unsigned bits) { m_flags &= ~bits; }

    // The lock under which the editing-allowed flag is written (the renderer's); without
    // one the controller's own is used. Set at start-up, before any session.
    void SetDesignRightLock(Platform::CRITICAL_SECTION* lock) { m_designRightLock = lock; }

    // -- Session start and end, for the session window ------------------------------------
    // The session window's first participant arrived: a side that accepted an invitation
    // (kBecomingGuest) becomes a guest of the first participant (flags 1, the local design
    // set aside, the member list and the design asked for); one that accepted an
    // application (kBecomingHost) the host and designer (flags 7). Nothing otherwise.
    void BeginSession();
    // This side leaves or ends the session: a guest gets its own design back; flags 0,
    // no session window, the editing flag updated; type 16 to every participant.
    void EndSession();

    // -- Scene model link (render thread) --------------------------------------------------
    // Message 12, 13, 14 to every participant but `targetUser` (0: all), only in a
    // session while this side holds the design right.
    void SendAddObject(int targetUser, const ObjInfo& record, bool last) override;
    void SendRemoveObject(int targetUser, int type, int id, bool last) override;
    void SendModifyObject(int targetUser, const ObjInfo& record, int subType, bool last) override;
    // Message 9: the scene saved into the design string and sent ("发送load场景：" and
    // the text to the diagnostic output); to every participant for 0, else to that uin.
    // Render thread.
    void SendLoadScene(int targetUser) override;

    // -- Sends of the session (window thread unless noted) ---------------------------------
    void SendUserInfo(uint32_t uin, const std::string& name); // 3, host
    void SendUserLeft(uint32_t uin);                          // 4, host
    void SendSessionClosed();                                 // 5, host
    // 6 with the member lines ("%u %s\n" each, the designer first); a guest sends it
    // empty to ask the host for the list.
    void SendUserList(uint32_t uin, const std::string& lines);
    void SendControlRequest();   // 7, a guest without the right, to the host
    void SendMsg16(uint32_t uin); // 16, host holding the right: the request refused
    // 8 to all: `uin` holds the right. Host only. The own uin leaves bit 4 as it is (the
    // caller sets it); another uin clears it.
    void GiveControl(uint32_t uin);
    void SendTakeBack();            // 10, the designing guest gives the right back
    void RevokeControl(uint32_t uin); // 11 to the designer, then the right to the host
    void RequestScene(uint32_t uin);  // 2, a guest asks for the host's design

    // A guest's design set aside at the start (saved design string) and an empty design
    // loaded, editing off; ClearSceneString loads the set-aside design again.
    void ResetScene();
    void ClearSceneString();

    // allowed = not in a session, or holding the right; then WM_CHAT_SESSION_STATE.
    void UpdateEditingAllowed();
    // The flag written under its lock; the undo lists emptied (when not allowed) and the
    // current tool cancelled (always) in a later frame on the render thread.
    void SetEditingAllowed(bool allowed);

    // -- Receipt (network receive thread) --------------------------------------------------
    // A whole text from the participant `sender`; Dispatch reads its id and hands the
    // rest to the handler, then posts the scene-changed command when a change asked to
    // be redrawn. False for a text that is unreadable, unknown or not taken from this
    // sender in this state.
    void OnText(uint32_t sender, const std::string& text) override { Dispatch(sender, text); }
    // WM_CHAT_STATUS_TEXT (109, percent) and WM_CHAT_PEER_GONE posted to the session window;
    // on the host, a gone designer's right comes back to the host first.
    void OnTextProgress(int percent) override;
    // WM_CHAT_STATUS_TEXT (130, chunks left) posted to the session window.
    void OnTextSendProgress(int chunksLeft) override;
    void OnPartnerGone(uint32_t uin) override;
    uint32_t PartnerUin() const override { return partnerUin.load(); }
    // An accepted invitation makes this side host: not while it is a guest. An accepted
    // application makes it a guest: not while it is in a session.
    bool TakesAcceptance(const std::string& word) const override;
    bool Dispatch(uint32_t sender, const std::string& text);

    // Set when a received change asked for a redraw; Dispatch clears it after posting.
    bool GetRedrawFlag() const { return m_redraw.load(); }
    void SetRedrawFlag(bool redraw) { m_redraw = redraw; }

    std::string SavedDesignString() const;

protected:
    // Hand-over of one text to the transport: with its terminating zero to
    // InterActionManager::SendDesignData(uin, ..., mode & kToAll).
    virtual void Send(const std::string& text, int mode, uint32_t uin);

private:
    bool Has(unsigned bits) const { return (m_flags.load() & bits) == bits; }
    bool MaySend() const { return RENDERENGINE::SendsToPartners(m_flags.load()); }
    // Whether a text that only the host sends is taken from `sender`: on a guest only from
    // the host; the host takes none (a guest could otherwise end its session or move the
    // right).
    bool FromHost(uint32_t sender) const;
    // Whether a change (9, 12 to 14) is applied: on the host only from the guest holding
    // the right, on a guest only from the host; never on the designer.
    bool TakesChangeFrom(uint32_t sender) const;

    bool OnUserInfo(uint32_t sender, const std::string& args);
    bool OnUserLeft(uint32_t sender, const std::string& args);
    bool OnSessionClosed(uint32_t sender);
    bool OnUserList(uint32_t sender, const std::string& args);
    bool OnControlRequest(uint32_t sender);
    bool OnControlGiven(uint32_t sender, const std::string& args);
    bool OnLoadScene(uint32_t sender, const std::string& args);
    bool OnTakeBack(uint32_t sender);
    bool OnControlRevoked(uint32_t sender);
    bool OnSceneChange(uint32_t sender, int id, const std::string& args);
    bool OnMsg16(uint32_t sender);
    bool OnDesignerLeft(uint32_t sender);
    bool OnSceneRequest(uint32_t sender);

    void ToWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool send);
    void LoadDesignInFrame(const std::string& design);
    void LoadDesignLocked(const std::string& design);
    // Render thread, when a load is done: the changes held back meanwhile are applied.
    void ReleaseHeldChanges();
    void ReleaseHeldLocked();
    // The host's scene order (m_heldLock held): `step` posts its scene work or its send
    // to the render thread now, or after the loads on their way. What a guest gets (a
    // relayed change, its design, the new designer) then leaves in the order the host's
    // scene takes it.
    void InSceneOrder(std::function<void()> step);
    void SendInSceneOrder(const std::string& text, int mode, uint32_t uin);
    void PostSceneChangedCommand();

    std::atomic<unsigned> m_flags{0};
    std::atomic<bool> m_redraw{false};
    std::atomic<int> m_modifyCount{0};
    Platform::CRITICAL_SECTION* m_designRightLock = nullptr;
    Platform::CRITICAL_SECTION m_ownDesignRightLock;
    mutable std::mutex m_savedLock;
    std::string m_savedDesign;
    // The order lock: the designer, the loads on their way and what waits for them.
    std::mutex m_heldLock;
    int m_loadsPending = 0;                   // loads posted and not yet done
    // Scene steps received during them, in order; `change` marks a received change's
    // application, which a later design overtakes (see LoadDesignLocked).
    struct HeldStep {
        bool change = false;
        std::function<void()> run;
    };
    std::vector<HeldStep> m_held;
};
