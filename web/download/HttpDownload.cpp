/*
 * Fetches one http file at a time over its own TCP socket and writes it to disk, continuing a
 * partial file where the server agrees. Download repeats Attempt according to the retry setting.
 * Attempt connects, directly or through a proxy, sends the request, reads the reply header,
 * follows redirects and passes its reader to ReceiveBody. The steps share results in members:
 * m_url moves along with redirects, and m_contentLength, m_totalSize and m_resumed must be set
 * before ReceiveBody runs. Of the result codes, kNetworkFailure alone can lead to another try.
 */
#include "web/download/HttpDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/Text.h"
#include "platform/Window.h"
#include "scene/links/InViewLink.h"
#include "web/download/SocketLayer.h"

using namespace SocketLayer;

namespace {

constexpr std::size_t kReaderSize = 10240;
constexpr std::size_t kHeaderLineSize = 1024;
// A reply header longer than this is no answer the downloader can use.
constexpr std::size_t kHeaderMaxSize = 64 * 1024;
// Redirects followed for one transfer before it counts as failed (a loop would
// otherwise never end).
constexpr int kMaxRedirects = 20;
// A request whose sending ran out of time is sent again on a new connection this many
// times; after that the attempt has failed (and the retry setting decides).
constexpr int kMaxSendRestarts = 2;

// A missing path, a folder or any other non-regular file counts as 0 bytes, which makes Attempt
// ask for the whole file instead of a range.
std::int64_t FileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(Platform::ToFsPath(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return info.st_size;
}

} // namespace

CHttpDownload::CHttpDownload() = default;

CHttpDownload::~CHttpDownload()
{
    CloseSocket();
}

void CHttpDownload::SetUserAgent(const std::string& agent)
{
    m_userAgent = agent.empty() ? "HttpDownload/2.0" : agent;
}

void CHttpDownload::SetTimeouts(int connectMs, int receiveMs, int sendMs)
{
    if (connectMs)
        m_connectTimeout = connectMs;
    if (receiveMs)
        m_receiveTimeout = receiveMs;
    if (sendMs)
        m_sendTimeout = sendMs;
}

void CHttpDownload::SetRetry(int mode, int count, int pauseMs)
{
    m_retryMode = mode;
    m_retryCount = mode == kRetryCount && count == 0 ? 10 : count;
    m_retryPause = pauseMs;
}

// `remaining` runs on the thread inside Download, after each block written, so it has to be quick
// and fit to be called there. A null `hwnd` turns the progress text off.
void CHttpDownload::SetNotifyWindow(HWND hwnd, UINT message, std::function<int()> remaining)
{
    m_notifyWindow = hwnd;
    m_notifyMessage = message;
    m_remaining = std::move(remaining);
}

void CHttpDownload::SetServerAuth(const std::string& user, const std::string& password)
{
    m_serverAuth = true;
    m_serverUser = user;
    m_serverPassword = password;
}

void CHttpDownload::SetProxy(int type, const std::string& host, std::uint16_t port,
                             const std::string& user, const std::string& password)
{
    m_proxyType = type;
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

int CHttpDownload::Download(const std::string& url, const std::string& localPath, bool noResume)
{
    m_url = url;
    m_localPath = localPath;
    m_stop = 0;
    int retries = 0;
    for (;;) {
        // Each try measures the local file afresh, so bytes left by a broken transfer count
        // towards the next Range request. After a redirect the retry goes straight to the new
        // address, because Attempt has changed m_url.
        const int result = Attempt(false, noResume || m_noResume);
        if (m_stop)
            return kStopped;
        if (result != kNetworkFailure)
            return result;
        // With a count of 3 there are up to four tries: the first and three retries.
        if (m_retryMode == kRetryCount) {
            if (retries >= m_retryCount)
                return result;
            ++retries;
        } else if (m_retryMode != kRetryForever) {
            return result;
        }
        // The pause ends early when the transfer is stopped.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_retryPause);
        while (!m_stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_stop)
            return kStopped;
    }
}

bool CHttpDownload::GetInfo(const std::string& url, std::int64_t* size,
                            HttpText::HttpDate* lastModified)
{
    m_url = url;
    m_stop = 0;
    if (Attempt(true, true) != kSuccess)
        return false;
    *size = m_infoSize;
    *lastModified = m_lastModified;
    return true;
}

// The number is forgotten at once because closing is repeated on the next pass and in the
// destructor, when the system may have given that number to another file.
void CHttpDownload::CloseSocket()
{
    CloseHard(m_socket);
    m_socket = -1;
}

int CHttpDownload::SendAll(const std::string& bytes)
{
    return Send(m_socket, bytes.data(), static_cast<int>(bytes.size()), m_sendTimeout) ==
                   static_cast<int>(bytes.size())
               ? 0
               : -1;
}

// TCP may deliver an 8-byte reply as 3 and 5 bytes, hence the loop. No byte beyond `size` is
// taken, since what follows a proxy's reply belongs to the next step.
int CHttpDownload::ReceiveExact(unsigned char* data, int size)
{
    for (int done = 0; done < size;) {
        const int got =
            Receive(m_socket, reinterpret_cast<char*>(data) + done, size - done, m_receiveTimeout);
        if (got <= 0)
            return -1;
        done += got;
    }
    return 0;
}

// On failure the socket may still be open in m_socket; Attempt closes it. An unknown proxy type is
// final, while a failed lookup or connection can be retried.
int CHttpDownload::OpenConnection(const HttpText::HttpUrl& url)
{
    if (m_proxyType != kNoProxy && m_proxyType != kHttpProxy && m_proxyType != kSocks4 &&
        m_proxyType != kSocks4a && m_proxyType != kSocks5)
        return kFailure;
    const bool viaProxy = m_proxyType != kNoProxy;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(viaProxy ? m_proxyPort : url.port);
    if (Resolve(viaProxy ? m_proxyHost : url.host, &address.sin_addr) != 0)
        return kNetworkFailure;
    m_socket = CreateTcpSocket();
    if (m_socket < 0 || Connect(m_socket, address, m_connectTimeout) != 0)
        return kNetworkFailure;
    // An HTTP proxy needs no handshake: it learns the target from the full address that
    // RequestText puts into the request line.
    return m_proxyType == kNoProxy || m_proxyType == kHttpProxy ? kSuccess : Socks(url);
}

// Asks the connected proxy to reach the server; after that the socket carries HTTP as if connected
// directly. The server's name is looked up here first. If that fails, SOCKS4a and SOCKS5 pass the
// name to the proxy, while plain SOCKS4 needs an address and gives up.
int CHttpDownload::Socks(const HttpText::HttpUrl& url)
{
    in_addr target{};
    const bool resolved = Resolve(url.host, &target) == 0;
    if (m_proxyType == kSocks4 || m_proxyType == kSocks4a) {
        if (!resolved && m_proxyType == kSocks4)
            return kNetworkFailure;
        const std::string request = resolved ? Socks4Request(url.port, target, m_proxyUser)
                                             : Socks4aRequest(url.port, url.host, m_proxyUser);
        unsigned char reply[8];
        if (SendAll(request) != 0 || ReceiveExact(reply, 8) != 0 || !Socks4Granted(reply))
            return kNetworkFailure;
        return kSuccess;
    }
    unsigned char reply[4];
    int method = -1;
    if (SendAll(Socks5Methods(!m_proxyUser.empty())) != 0 || ReceiveExact(reply, 2) != 0)
        return kNetworkFailure;
    if (!Socks5MethodAccepted(reply, &method))
        return kFailure;
    if (method == 2) {
        // Chosen without a user to offer: nothing can be sent.
        if (m_proxyUser.empty())
            return kFailure;
        if (SendAll(Socks5UserPassword(m_proxyUser, m_proxyPassword)) != 0 ||
            ReceiveExact(reply, 2) != 0)
            return kNetworkFailure;
        if (!Socks5AuthSucceeded(reply))
            return kFailure;
    } else if (method != 0) {
        return kFailure;
    }
    const std::string request =
        resolved ? Socks5ConnectAddress(target, url.port) : Socks5ConnectName(url.host, url.port);
    if (SendAll(request) != 0 || ReceiveExact(reply, 4) != 0 || !Socks5ConnectSucceeded(reply))
        return kNetworkFailure;
    // The bound address that follows, by its type.
    unsigned char rest[262];
    // These bytes must be read although nothing uses them, or the header reader would take them
    // for the start of the HTTP answer. Type 1 is an IPv4 address and a 2-byte port, type 4 the
    // same with IPv6. Type 3 sends a length byte first: 11 means 11 + 2 = 13 more bytes, and the
    // largest, 255 + 2 = 257, fits into `rest`.
    int restSize = 0;
    if (reply[3] == 1)
        restSize = 4 + 2;
    else if (reply[3] == 4)
        restSize = 16 + 2;
    else if (reply[3] == 3 && ReceiveExact(rest, 1) == 0)
        restSize = rest[0] + 2;
    else
        return kNetworkFailure;
    return ReceiveExact(rest, restSize) == 0 ? kSuccess : kNetworkFailure;
}

std::string CHttpDownload::RequestText(bool head, const HttpText::HttpUrl& url,
                                       std::int64_t rangeFrom) const
{
    std::string text = head ? "HEAD " : "GET ";
    text += (m_proxyType == kHttpProxy ? m_url : url.path) + " HTTP/1.1\r\n";
    if (m_proxyType == kHttpProxy && !m_proxyUser.empty())
        text += "Proxy-Authorization: Basic " +
                HttpText::Base64(m_proxyUser + ":" + m_proxyPassword) + "\r\n";
    if (m_serverAuth)
        text += "Authorization: Basic " + HttpText::Base64(m_serverUser + ":" + m_serverPassword) +
                "\r\n";
    text += "Host: " + url.host + (url.port == 80 ? "" : ":" + std::to_string(url.port)) + "\r\n";
    text += "Accept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n";
    text += "User-Agent: " + m_userAgent + "\r\n";
    if (!m_referer.empty())
        text += "Referer: " + m_referer + "\r\n";
    text += "Connection: close\r\n";
    // With 5000 bytes on disk this asks for "bytes=5000-", from offset 5000 to the end. With 0 the
    // header is left out and the whole file is requested.
    if (rangeFrom > 0)
        text += "Range: bytes=" + std::to_string(rangeFrom) + "-\r\n";
    return text + "\r\n";
}

// Each pass of the loop is one request on a new connection. The two counters live across passes,
// so they bound the whole attempt.
int CHttpDownload::Attempt(bool head, bool noResume)
{
    int redirects = 0;
    int sendRestarts = 0;
    for (;;) {
        CloseSocket();
        m_header.clear();
        m_resumed = false;
        m_lastModified = {};
        if (m_stop)
            return kStopped;
        HttpText::HttpUrl url;
        if (!HttpText::ParseHttpUrl(m_url, url))
            return kFailure;
        m_serverPort = url.port;
        if (const int opened = OpenConnection(url); opened != kSuccess) {
            CloseSocket();
            return opened;
        }
        const std::int64_t existing = head || noResume ? 0 : FileSize(m_localPath);
        m_resumeOffset = existing;
        // LastError refers to the send just made, so it is asked before CloseSocket. The first and
        // second time-outs start over, the third fails.
        if (SendAll(RequestText(head, url, existing)) != 0) {
            // A send that ran out of time starts the attempt again, a few times.
            if (LastError() == ETIMEDOUT && ++sendRestarts <= kMaxSendRestarts)
                continue;
            CloseSocket();
            return kNetworkFailure;
        }

        // ReceiveBody gets this same reader, because the start of the body may already be in its
        // buffer when the header ends.
        CBufferedReader reader(m_socket, kReaderSize, m_receiveTimeout);
        // A line longer than one read is taken in pieces: only a line that is empty
        // from its start ends the header, and the CR of a CR LF split between two
        // pieces is still dropped.
        std::string line;
        std::string piece;
        for (;;) {
            bool ended = false;
            if (reader.ReadLine(piece, kHeaderLineSize, &ended) < 0) {
                CloseSocket();
                return kNetworkFailure;
            }
            line += piece;
            // Counting the unfinished line too keeps an endless line from growing without limit.
            if (line.size() + m_header.size() > kHeaderMaxSize) {
                CloseSocket();
                return kFailure;
            }
            if (!ended)
                continue;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                break;
            m_header += line + "\r\n";
            line.clear();
        }
        HttpText::HttpReply reply;
        if (!HttpText::ParseReplyHeader(m_header, reply)) {
            CloseSocket();
            return kFailure;
        }
        // The old address becomes the referer before m_url is replaced; the next pass parses and
        // checks the new one.
        if (reply.status >= 300 && reply.status <= 399) {
            const std::string target = HttpText::ResolveRedirect(m_url, reply.location);
            if (target.empty() || ++redirects > kMaxRedirects) {
                CloseSocket();
                return kFailure;
            }
            m_referer = m_url;
            m_url = target;
            continue;
        }
        // A server error counts as a network failure and so can be retried; a 4xx answer is final.
        if (reply.status >= 500) {
            CloseSocket();
            return kNetworkFailure;
        }
        if (reply.status >= 400) {
            CloseSocket();
            // The range starts at the end of the file: it is whole already, when the
            // server's size of it says so.
            if (reply.status == 416 && existing > 0 && reply.rangeTotal == existing) {
                m_totalSize = existing;
                return kSuccess;
            }
            return kFailure;
        }
        // ReceiveBody knows the end of the body by its length, so an answer without one, such as a
        // chunked one, is refused.
        if (!reply.hasContentLength) {
            CloseSocket();
            return kFailure;
        }
        m_contentLength = reply.contentLength;
        if (reply.hasLastModified)
            m_lastModified = reply.lastModified;
        if (head) {
            m_infoSize = reply.contentLength;
            CloseSocket();
            return kSuccess;
        }
        // A part must start where the request asked; anything else is no part of this
        // file.
        if (reply.status == 206 && reply.rangeStart != existing) {
            CloseSocket();
            return kFailure;
        }
        // A server may ignore the range and answer 200 with the whole file; then writing starts at
        // offset 0. With 5000 bytes on disk, a 206 carrying 3000 bytes gives a total of 8000.
        m_resumed = existing > 0 && reply.status == 206;
        m_totalSize = m_resumed ? existing + reply.contentLength : reply.contentLength;
        const int result = ReceiveBody(reader);
        CloseSocket();
        return result;
    }
}

int CHttpDownload::ReceiveBody(CBufferedReader& reader)
{
    // There is no O_TRUNC because the file is opened before the lock is held: cutting it here
    // would destroy what another writer or a resumed transfer has in it.
    const int fd =
        ::open(Platform::ToFsPath(m_localPath).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return kFailure;
    // One writer at a time.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::lseek(fd, 0, m_resumed ? SEEK_END : SEEK_SET) < 0) {
        ::close(fd);
        return kFailure;
    }
    const std::int64_t start = m_resumed ? m_resumeOffset : 0;
    std::int64_t received = 0;
    char block[kReaderSize];
    int result = kSuccess;
    while (received < m_contentLength) {
        if (m_stop) {
            result = kStopped;
            break;
        }
        // A body of 25000 bytes is read in blocks of at most 10240, so nothing past its end is
        // asked for.
        const auto want =
            static_cast<int>(std::min<std::int64_t>(sizeof block, m_contentLength - received));
        const int got = reader.Read(block, want);
        if (got <= 0) {
            // The peer closed or went quiet before the whole body came.
            result = kNetworkFailure;
            break;
        }
        for (int written = 0; written < got;) {
            const ssize_t n = ::write(fd, block + written, got - written);
            if (n <= 0) {
                ::close(fd);
                return kFailure;
            }
            written += static_cast<int>(n);
        }
        received += got;
        ShowProgress(start + received);
    }
    // A file fetched from the start ends where the new body ends.
    if (result == kSuccess && !m_resumed && ::ftruncate(fd, m_totalSize) != 0)
        result = kFailure;
    ::close(fd);
    return result;
}

// The percentage is of the whole file: a transfer resumed at 5000 of 8000 starts at about 62. The
// window is a condition for showing progress; the text itself goes to the in-view box. The size
// check keeps the division from a zero.
void CHttpDownload::ShowProgress(std::int64_t received) const
{
    if (!m_notifyWindow || !Platform::IsWindow(m_notifyWindow) || m_totalSize <= 0)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "当前下载%d%% 剩%d个",
                  static_cast<int>(received * 100 / m_totalSize), m_remaining ? m_remaining() : 0);
    RENDERENGINE::InViewLink().SetText(text);
}
