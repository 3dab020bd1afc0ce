#include "chat/NetworkControler.h"

// Each send builds its message text and hands it to the session transport once the
// co-design subsystem has them; without a session MaySend() is false and nothing leaves.

void NetworkControler::SendAddObject(int /*targetUser*/, const ObjInfo& /*record*/, bool /*last*/)
{
    if (!MaySend())
        return;
}

void NetworkControler::SendRemoveObject(int /*targetUser*/, int /*type*/, int /*id*/, bool /*last*/)
{
    if (!MaySend())
        return;
}

void NetworkControler::SendModifyObject(int /*targetUser*/, const ObjInfo& /*record*/,
                                        int /*subType*/, bool /*last*/)
{
    if (!MaySend())
        return;
}

void NetworkControler::SendLoadScene(int /*targetUser*/)
{
    if (!MaySend())
        return;
}
