#pragma once
// The calls of the design service, each on a worker thread of its own for one request:
// log in, load a sample room, a floor plan, a stored design or a stored floor plan, check
// a design id before saving, save a design. A thread makes exactly one call, writes the
// login values, shows its progress in the in-view progress box and hands its outcome on:
// to the render thread as a command record, to the window thread as a message sent to
// the main frame. Nothing is retried or queued.
//
// Start* from any thread; the worker copies its request, so the caller's may go at
// once. Run* are the workers' bodies (the tests run them on their own thread).
#include <atomic>
#include <string>

namespace WebRpc {

// The service's XML-RPC path; "/xmlrpc".
extern std::string XmlRpcPath;
// The login panel's logged-in flag: set by a successful login, cleared when a login
// starts. Written by the login worker, read on the window thread.
extern std::atomic<bool> LoggedIn;

struct LoginRequest {
    std::string name; // GBK, as typed (trimmed by the login panel)
    std::string password;
};
struct HouseIdCheckRequest {
    int userId = 0;
    std::string password;
    int designId = -1;
};
struct SaveDesignRequest {
    float area = 0.0f;        // total floor area, square metres
    std::string quantityList; // UTF-8
};

// What a loading thread loads, and how the loaded design's id is kept.
enum class LoadKind { SampleRoom, FloorPlan, StoredRoom, StoredFloorPlan };

void StartLogin(const LoginRequest& request);
void StartLoad(LoadKind kind, int id);
void StartHouseIdCheck(const HouseIdCheckRequest& request);
void StartSaveDesignHouse(const SaveDesignRequest& request);

// The bodies; each answers whether its call succeeded ("SIGN" 1). Logins run one at a
// time: a login started while another runs waits for its end, so the flag, the login
// values and the progress texts are always those of one login.
bool RunLogin(const LoginRequest& request);
bool RunLoad(LoadKind kind, int id);
bool RunHouseIdCheck(const HouseIdCheckRequest& request);
bool RunSaveDesignHouse(const SaveDesignRequest& request);

// Where a save's automatic screenshot is written and read: the user's cache folder (the
// program folder is not the user's to write).
std::string DesignScreenshotPath();

// A fresh chat token from the service (SoftAPI.chatToken), for a chat login with no
// token from a web login left: for an account (`userId` above 0, with its password) the
// account's uin; otherwise the service makes a new guest identity. Any thread; blocks
// for the call. False when the service refuses or cannot be reached.
struct ChatToken {
    int userId = 0;       // the account's id, or the guest identity's (below 0)
    std::string token;
    std::string name;     // GBK
    std::string guestKey; // a guest identity's key, which names it again; else empty
};
// For a guest identity (userId below 0) the password is its key; a guest without one
// gets a new identity. For an account the password may also be a page login's chat pass.
bool RequestChatToken(int userId, const std::string& password, ChatToken& out,
                      double timeoutSeconds = 60.0);

// The Base64 text of the automatic screenshot at `path`, which is deleted afterwards; ""
// when it cannot be read.
std::string ReadScreenshotAsBase64(const std::string& path);

} // namespace WebRpc
