#pragma once
// The co-design controller: the state of a co-design session, the sends that carry this
// side's editing steps and designs to the partners, and the entry for the scene-sync
// texts the partners send.
//
// One instance, made by the shell at start-up and kept to the end (Instance() finds it);
// registered as the scene model's co-design link. The flags word and the redraw flag are
// read on the render thread and written by the session's network thread, so they are
// atomic. Until the session transport exists no session can start: the flags stay 0 and
// the sends leave nothing on the wire, but they are called exactly where editing steps
// are made.
#include <atomic>
#include <string>

#include "platform/Singleton.h"
#include "scene/links/CoDesignLink.h"

class NetworkControler : public Platform::Singleton<NetworkControler>,
                         public RENDERENGINE::ICoDesignLink {
public:
    // The collaborative design window while one is open (not owned); null otherwise.
    // Login, logout and registration refuse while it is open.
    void* collaborationWindow = nullptr;
    NetworkControler() = default;

    unsigned GetFlags() override { return m_flags.load(); }
    void SetFlags(unsigned flags) { m_flags = flags; }

    // Message 12, 13, 14 to `targetUser` (0: all session members), only while a session
    // runs and this side holds the design right.
    void SendAddObject(int targetUser, const ObjInfo& record, bool last) override;
    void SendRemoveObject(int targetUser, int type, int id, bool last) override;
    void SendModifyObject(int targetUser, const ObjInfo& record, int subType, bool last) override;
    // Message 9, on the same condition, render thread: saves the scene into the design
    // string (ExecuteSaveDesign), writes "发送load场景：" with the text to the diagnostic
    // output and sends it.
    void SendLoadScene(int targetUser) override;

    // Receiving thread: one whole scene-sync text from a partner. Reads the message id,
    // removes it and the blank after it and hands the rest to the message's receiver: 9
    // OnLoadScene, 12 OnAddObjectMessage, 13 OnRemoveObjectMessage, 14
    // OnModifyObjectMessage; the last message of a batch sets the redraw flag. Answers
    // false for a text whose id cannot be read (with a diagnostic), an id this side does
    // not handle, or a payload its receiver refused.
    bool Dispatch(const std::string& text);

    // Message 9 received: the partner's design string becomes the current one and is
    // loaded on the render thread in a later frame (SetDesignStringAndLoad).
    void OnLoadScene(const std::string& designString);

    // Set when a received change was the last of its batch: the scene is refreshed once
    // per batch. The one who refreshes clears it.
    bool GetRedrawFlag() const { return m_redraw.load(); }
    void SetRedrawFlag(bool redraw) { m_redraw = redraw; }

protected:
    // Hand-over of one built message to the session transport, which sends it to
    // `targetUser` (0: all session members). The transport does not exist yet, so nothing
    // leaves; the texts are complete here.
    virtual void Send(const std::string& /*text*/, int /*targetUser*/) {}

private:
    bool MaySend() const { return RENDERENGINE::SendsToPartners(m_flags.load()); }

    std::atomic<unsigned> m_flags{0};
    std::atomic<bool> m_redraw{false};
};
