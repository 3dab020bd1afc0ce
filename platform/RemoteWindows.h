#pragma once
// Internal to the platform layer: windows of other processes of the same user. A
// published window listens on a local socket in the user's runtime folder, named after
// its class and process; FindWindow in another process finds the socket and
// SendMessage/PostMessage travel over it. Users go through Window.h.
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace Platform::Detail {

// Listens for one published window; the listening thread hands each message to the
// window's own thread with SendMessage (or PostMessage). Created and destroyed on the
// window's owner thread.
class CWindowPublisher {
public:
    static std::unique_ptr<CWindowPublisher> Start(HWND hwnd, const std::string& className,
                                                   std::vector<UINT> accepted);
    ~CWindowPublisher();
    CWindowPublisher(const CWindowPublisher&) = delete;
    CWindowPublisher& operator=(const CWindowPublisher&) = delete;

private:
    CWindowPublisher() = default;
    struct State;
    std::shared_ptr<State> m_state;
};

// Socket paths of live published windows of `className` in other processes, oldest
// first. Sockets left behind by processes that ended are removed on the way.
std::vector<std::string> FindRemoteWindows(const std::string& className);

// Delivers one message to the published window at `path`. For WM_COPYDATA, lParam
// points to this process's COPYDATASTRUCT and its bytes are copied over. `posted`
// returns as soon as the receiver has queued the message. False in *delivered when the
// window could not be reached.
LRESULT RemoteSend(const std::string& path, UINT msg, WPARAM wParam, LPARAM lParam, bool posted,
                   bool* delivered);

} // namespace Platform::Detail
