#pragma once
// The co-design controller: the state of a co-design session and the sends that carry
// this side's editing steps and designs to the partners.
//
// One instance, made by the shell at start-up and kept to the end (Instance() finds it);
// registered as the scene model's co-design link. The flags word is read on the render
// thread and written by the session's network thread, so it is atomic. Until the session
// transport exists no session can start: the flags stay 0 and the sends leave nothing on
// the wire, but they are called exactly where editing steps are made.
#include <atomic>

#include "platform/Singleton.h"
#include "scene/CoDesignLink.h"

class NetworkControler : public Platform::Singleton<NetworkControler>,
                         public RENDERENGINE::ICoDesignLink {
public:
    NetworkControler() = default;

    unsigned GetFlags() override { return m_flags.load(); }
    void SetFlags(unsigned flags) { m_flags = flags; }

    // Message 12, 13, 14 to `targetUser` (0: all session members), only while a session
    // runs and this side holds the design right.
    void SendAddObject(int targetUser, const ObjInfo& record, bool last) override;
    void SendRemoveObject(int targetUser, int type, int id, bool last) override;
    void SendModifyObject(int targetUser, const ObjInfo& record, int subType, bool last) override;
    void SendLoadScene(int targetUser) override;

private:
    bool MaySend() const { return RENDERENGINE::SendsToPartners(m_flags.load()); }

    std::atomic<unsigned> m_flags{0};
};
