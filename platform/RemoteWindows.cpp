/*
 * Carries window messages between processes of one user over Unix sockets kept in one folder.
 * CWindowPublisher binds a socket whose file name holds the class, pid and window handle, and its
 * thread serves one connection at a time: request in, message to the window, 64-bit result back.
 * FindRemoteWindows reads that folder and probes the sockets by connecting; RemoteSend takes one
 * of the paths, writes a Request with any WM_COPYDATA bytes behind it, and waits for the result.
 */
#include "platform/RemoteWindows.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/NamedMutex.h"
#include "platform/Thread.h"
#include "platform/Window.h"

namespace Platform::Detail {

namespace {

constexpr std::uint32_t kMagic = 0x31574248; // "HBW1"
constexpr std::uint32_t kMaxData = 1u << 20; // a path or a short text, never more
constexpr int kSendTimeoutSeconds = 30;      // a handler that shows a box may take a while

#pragma pack(push, 1)
// Sent as raw memory, so both processes must agree on this layout. Packed, it takes 4+4+4+8+8+8+4
// = 40 bytes without padding; native byte order will do because both ends run on the same machine.
struct Request {
    std::uint32_t magic;
    std::uint32_t flags; // bit 0: posted
    std::uint32_t msg;
    std::uint64_t wParam;
    std::int64_t lParam;
    std::uint64_t copyDataTag; // WM_COPYDATA's dwData
    std::uint32_t dataLength;  // WM_COPYDATA's bytes follow
};
#pragma pack(pop)

std::string WindowFolder()
{
    // mkdir fails when the folder already exists, the usual case, so its result is not looked at.
    // A folder that could not be made shows up later, when bind fails.
    const std::string dir = RuntimeFolder() + "/windows";
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that at least one of the zeros set above remains
    // as its terminator.
    if (path.size() >= sizeof(address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that has
        // closed into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the peer closed before size bytes came, which counts as failure just like a
        // timeout. Serve drops the probes of FindRemoteWindows this way.
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void SetTimeouts(int fd, int seconds)
{
    // The limit holds for each single send or recv, not for a whole transfer.
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Returns a connected descriptor that the caller must close, or -1.
int Connect(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, &address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Serves one connection on the listening thread.
void Serve(int fd, HWND hwnd, const std::vector<UINT>& accepted)
{
    // Only the user's own processes may talk to the window.
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
        return;
    // Connections are served one after another, so a client that connects and stays silent must
    // not hold up the others for long.
    SetTimeouts(fd, 5);
    Request request{};
    // The length is checked before it sizes the buffer below. Each early return closes the
    // connection without a result, which RemoteSend reports as not delivered.
    if (!ReadAll(fd, &request, sizeof(request)) || request.magic != kMagic ||
        request.dataLength > kMaxData)
        return;
    std::string data(request.dataLength, '\0');
    if (!data.empty() && !ReadAll(fd, data.data(), data.size()))
        return;
    const bool posted = (request.flags & 1) != 0;
    std::int64_t result = 0;
    if (std::find(accepted.begin(), accepted.end(), request.msg) == accepted.end()) {
        Diag("PublishWindow: message " + std::to_string(request.msg) +
             " from another process refused");
    } else if (request.msg == WM_COPYDATA) {
        // The bytes only live for this call: a copy-data message is always sent.
        COPYDATASTRUCT copy;
        copy.dwData = static_cast<std::uintptr_t>(request.copyDataTag);
        copy.cbData = request.dataLength;
        copy.lpData = data.data();
        result = SendMessage(hwnd, WM_COPYDATA, static_cast<WPARAM>(request.wParam),
                             reinterpret_cast<LPARAM>(&copy));
    } else if (posted) {
        PostMessage(hwnd, request.msg, static_cast<WPARAM>(request.wParam),
                    static_cast<LPARAM>(request.lParam));
    } else {
        // Blocks the listening thread until the window has handled the message; further
        // connections wait in the listen queue meanwhile.
        result = SendMessage(hwnd, request.msg, static_cast<WPARAM>(request.wParam),
                             static_cast<LPARAM>(request.lParam));
    }
    // Posted and refused messages are answered too, with 0, so the sender does not sit waiting for
    // its timeout.
    WriteAll(fd, &result, sizeof(result));
}

} // namespace

// Lives on the heap, so the raw pointer the listening thread holds stays valid when the publisher
// takes the state over. stop is atomic because the owner sets it while that thread reads it.
struct CWindowPublisher::State {
    std::string path;
    int listenFd = -1;
    std::atomic<bool> stop{false};
    CThread thread;
};

std::unique_ptr<CWindowPublisher> CWindowPublisher::Start(HWND hwnd, const std::string& className,
                                                          std::vector<UINT> accepted)
{
    auto state = std::make_shared<State>();
    // Class "Plan", pid 1234 and handle 16 give "Plan.1234.16.sock", which FindRemoteWindows takes
    // apart again; the temporary name below swaps the 5 characters of ".sock" for ".new".
    state->path = WindowFolder() + "/" + className + "." + std::to_string(::getpid()) + "." +
                  std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)) + ".sock";
    // The socket is made under a name no scan looks at and gets its own name only once it
    // listens: another process's scan clears sockets that refuse connections, and one
    // bound but not yet listening refuses them too.
    const std::string making = state->path.substr(0, state->path.size() - 5) + ".new";
    sockaddr_un address;
    // Both names must fit; the socket is bound under the first.
    if (!FillAddress(state->path, &address) || !FillAddress(making, &address))
        return nullptr;
    ::unlink(making.c_str());
    state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The order matters: the rights are narrowed before the rename, so the socket never appears
    // under its final name with wider ones.
    if (state->listenFd < 0 ||
        ::bind(state->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(state->listenFd, 8) != 0 || ::chmod(making.c_str(), 0600) != 0 ||
        ::rename(making.c_str(), state->path.c_str()) != 0) {
        Diag("PublishWindow: cannot listen on " + state->path);
        if (state->listenFd >= 0)
            ::close(state->listenFd);
        ::unlink(making.c_str());
        return nullptr;
    }
    // The publisher's destructor waits for the listening thread before the state goes.
    state->thread.Start([raw = state.get(), hwnd, accepted = std::move(accepted)] {
        while (!raw->stop) {
            pollfd p{raw->listenFd, POLLIN, 0};
            // The timeout brings the loop back to the stop flag about every 50 ms when nobody
            // connects, which bounds the destructor's wait on an idle listener.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(raw->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            Serve(fd, hwnd, accepted);
            ::close(fd);
        }
    });
    std::unique_ptr<CWindowPublisher> publisher(new CWindowPublisher);
    publisher->m_state = std::move(state);
    return publisher;
}

CWindowPublisher::~CWindowPublisher()
{
    // Owner thread: the listener may be inside a SendMessage to this very thread; the
    // serving wait of CThread::Wait lets it finish.
    m_state->stop = true;
    // The descriptor may be closed only after this wait: the thread still polls it until then, and
    // a closed number could be reused for another file.
    m_state->thread.Wait();
    ::close(m_state->listenFd);
    ::unlink(m_state->path.c_str());
}

std::vector<std::string> FindRemoteWindows(const std::string& className)
{
    const std::string folder = WindowFolder();
    const std::string prefix = className + ".";
    struct Found {
        long pid, handle;
        std::string path;
    };
    std::vector<Found> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < 5 ||
                name.compare(name.size() - 5, 5, ".sock") != 0)
                continue;
            // <class>.<pid>.<handle>.sock
            const std::string numbers = name.substr(prefix.size(), name.size() - prefix.size() - 5);
            // The first dot parts pid from handle: "1234.16" gives 1234 and 16. Names whose parts
            // do not parse as numbers are skipped.
            const std::size_t dot = numbers.find('.');
            long pid = 0, handle = 0;
            if (dot == std::string::npos || !ParseInt(numbers.substr(0, dot), pid) ||
                !ParseInt(numbers.substr(dot + 1), handle) || pid <= 0)
                continue;
            if (pid == ::getpid())
                continue; // our own windows are found in-process
            found.push_back({pid, handle, folder + "/" + name});
        }
        ::closedir(dir);
    }
    // readdir has no fixed order; sorting by pid, then handle, gives callers a stable one.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.pid != b.pid ? a.pid < b.pid : a.handle < b.handle;
    });
    std::vector<std::string> live;
    for (const Found& f : found) {
        const int fd = Connect(f.path);
        if (fd < 0) {
            // Only these two errors remove the file. After another failure, such as running out of
            // descriptors, the window is just left out of this result and its socket stays.
            if (errno == ECONNREFUSED || errno == ENOENT)
                ::unlink(f.path.c_str()); // its process has ended
            continue;
        }
        ::close(fd); // the listener sees a connection without a request and drops it
        live.push_back(f.path);
    }
    // The list is a snapshot: a window may close before its path is used, and RemoteSend then
    // leaves *delivered false.
    return live;
}

LRESULT RemoteSend(const std::string& path, UINT msg, WPARAM wParam, LPARAM lParam, bool posted,
                   bool* delivered)
{
    *delivered = false;
    Request request{};
    request.magic = kMagic;
    request.flags = posted ? 1u : 0u;
    request.msg = msg;
    request.wParam = wParam;
    request.lParam = lParam;
    const char* data = nullptr;
    if (msg == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Refused before connecting, by the same size limit Serve applies. A null lpData is
        // accepted when cbData is 0.
        if (!copy || copy->cbData > kMaxData || (copy->cbData && !copy->lpData))
            return 0;
        // The pointer means nothing in another process; Serve builds its own COPYDATASTRUCT from
        // the tag, the length and the bytes that follow.
        request.lParam = 0;
        request.copyDataTag = copy->dwData;
        request.dataLength = copy->cbData;
        data = static_cast<const char*>(copy->lpData);
    }
    const int fd = Connect(path);
    if (fd < 0)
        return 0;
    SetTimeouts(fd, kSendTimeoutSeconds);
    std::int64_t result = 0;
    // The writes follow the order in which Serve reads, and the first failure skips the rest. For
    // a sent message the final read lasts until the window has handled it, so after a timeout
    // *delivered is false although the window may have received the message.
    const bool ok = WriteAll(fd, &request, sizeof(request)) &&
                    (request.dataLength == 0 || WriteAll(fd, data, request.dataLength)) &&
                    ReadAll(fd, &result, sizeof(result));
    ::close(fd);
    *delivered = ok;
    return ok ? static_cast<LRESULT>(result) : 0;
}

} // namespace Platform::Detail
