#pragma once
// What the scene model calls of the co-design controller (NetworkControler): its state
// and the sends that carry editing steps and whole designs to the session's partners.
// The chat subsystem implements ICoDesignLink and the shell registers it at start-up;
// until then, and in tests of the scene model, the default answers "no session" and
// sends nothing.
//
// Threads: the undo records and the design loader call it on the render thread; an
// implementation guards its connection itself. Register before the render thread starts.
#include "scene/records/ObjInfo.h"

namespace RENDERENGINE {

// Bits of the controller's flags word.
constexpr unsigned kCoDesignSession = 1u << 0;   // a co-design session runs
constexpr unsigned kCoDesignRightHeld = 1u << 2; // this side holds the design right

class ICoDesignLink {
public:
    virtual ~ICoDesignLink() = default;

    // The flags word (kCoDesignSession, kCoDesignRightHeld).
    virtual unsigned GetFlags() { return 0; }
    // Each send goes to all session members when `targetUser` is 0; `last` marks the
    // last message of one editing step (the receiver redraws once per step).
    virtual void SendAddObject(int /*targetUser*/, const ObjInfo& /*record*/, bool /*last*/) {}
    virtual void SendRemoveObject(int /*targetUser*/, int /*type*/, int /*id*/, bool /*last*/) {}
    virtual void SendModifyObject(int /*targetUser*/, const ObjInfo& /*record*/, int /*subType*/,
                                  bool /*last*/)
    {
    }
    virtual void SendLoadScene(int /*targetUser*/) {}
};

// Both bits set: a session runs and this side may edit, so its steps go to the partners.
inline bool SendsToPartners(unsigned flags)
{
    return (flags & (kCoDesignSession | kCoDesignRightHeld)) ==
           (kCoDesignSession | kCoDesignRightHeld);
}

// Makes `link` (not owned; it must outlive its registration) the one CoDesignLink()
// answers; null restores the default.
void RegisterCoDesignLink(ICoDesignLink* link);
ICoDesignLink& CoDesignLink();

} // namespace RENDERENGINE
