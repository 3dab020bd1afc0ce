#pragma once
// The program's own HTTP/1.1 downloader on the socket layer (SocketLayer.h): GET and
// HEAD, resumption of a partial file with a Range request, Basic authentication for the
// server and an HTTP proxy, SOCKS4, SOCKS4a and SOCKS5 proxies, redirects, retries and
// time-outs. The program's model downloads go through the libcurl transfer threads;
// this one is built beside them (CHttpClient) and not used.
//
// Used by one thread at a time; only Stop may be called from another thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/WinTypes.h"
#include "web/download/HttpReply.h"

namespace SocketLayer {
class CBufferedReader;
}

class CHttpDownload {
public:
    enum Result { kSuccess = 0, kNetworkFailure = 1, kStopped = 2, kFailure = 3 };
    enum ProxyType { kNoProxy = 0, kHttpProxy = 1, kSocks4 = 3, kSocks4a = 4, kSocks5 = 5 };
    enum RetryMode { kNoRetry = 0, kRetryCount = 1, kRetryForever = 2 };

    CHttpDownload();
    virtual ~CHttpDownload();

    // Fetches `url` into `localPath` (GBK). 0 success, 1 network failure, 2 stopped,
    // 3 other failure (bad address or answer, unsupported proxy, file error). An
    // existing file is resumed with a Range request unless `noResume` (or the
    // no-resume setting) is given.
    int Download(const std::string& url, const std::string& localPath, bool noResume = false);
    // A HEAD request: true with the size and the last-modified date (zero when the
    // answer has none).
    bool GetInfo(const std::string& url, std::int64_t* size, HttpText::HttpDate* lastModified);

    // Ends the running transfer (and its retries) with 2. Any thread.
    void Stop() { m_stop = 1; }

    void SetNoResume(bool noResume) { m_noResume = noResume; }
    // Empty restores "HttpDownload/2.0".
    void SetUserAgent(const std::string& agent);
    void SetReferer(const std::string& referer) { m_referer = referer; }
    // Milliseconds; a zero keeps the value set before.
    void SetTimeouts(int connectMs, int receiveMs, int sendMs);
    // Retries after network failures: mode 1 up to `count` times (10 when 0), mode 2
    // without end, with `pauseMs` between tries.
    void SetRetry(int mode, int count, int pauseMs);
    // While `hwnd` is a live window, the progress goes into the in-view progress box as
    // "当前下载%d%% 剩%d个", with `remaining` giving the requests waiting.
    void SetNotifyWindow(HWND hwnd, UINT message, std::function<int()> remaining = {});
    void SetServerAuth(const std::string& user, const std::string& password);
    // type 0 none, 1 HTTP proxy, 3 SOCKS4, 4 SOCKS4a, 5 SOCKS5; other types fail with 3.
    void SetProxy(int type, const std::string& host, std::uint16_t port,
                  const std::string& user = std::string(),
                  const std::string& password = std::string());

    // Of the last transfer: the reply's header text, the offset it resumed from, the
    // whole file's size and whether it was resumed.
    const std::string& ReplyHeader() const { return m_header; }
    std::int64_t ResumeOffset() const { return m_resumeOffset; }
    std::int64_t TotalSize() const { return m_totalSize; }
    bool Resumed() const { return m_resumed; }
    const HttpText::HttpDate& LastModified() const { return m_lastModified; }

private:
    int Attempt(bool head, bool noResume);
    int OpenConnection(const HttpText::HttpUrl& url);
    int Socks(const HttpText::HttpUrl& url);
    std::string RequestText(bool head, const HttpText::HttpUrl& url, std::int64_t rangeFrom) const;
    int ReceiveBody(SocketLayer::CBufferedReader& reader);
    int ReceiveExact(unsigned char* data, int size);
    int SendAll(const std::string& bytes);
    void ShowProgress(std::int64_t received) const;
    void CloseSocket();

    // Settings.
    std::string m_url;
    std::string m_localPath;
    std::atomic<int> m_stop{0};
    bool m_noResume = false;
    std::string m_userAgent = "HttpDownload/2.0";
    std::string m_referer;
    int m_connectTimeout = 10000;
    int m_receiveTimeout = 10000;
    int m_sendTimeout = 10000;
    int m_retryMode = kNoRetry;
    int m_retryCount = 0;
    int m_retryPause = 0;
    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = 0;
    std::function<int()> m_remaining;
    bool m_serverAuth = false;
    std::string m_serverUser, m_serverPassword;
    int m_proxyType = kNoProxy;
    std::string m_proxyHost;
    std::uint16_t m_proxyPort = 0;
    std::string m_proxyUser, m_proxyPassword;
    std::uint16_t m_serverPort = 80;

    // One transfer.
    int m_socket = -1;
    std::string m_header;
    std::int64_t m_resumeOffset = 0;
    std::int64_t m_contentLength = 0;
    std::int64_t m_totalSize = 0;
    bool m_resumed = false;
    HttpText::HttpDate m_lastModified;
    // HEAD answers.
    std::int64_t m_infoSize = 0;
};
