/*
 * Turns service requests into work for two background threads. A download becomes an entry in a
 * locked queue followed by a wake-up message; a form post or file upload travels as a heap object
 * inside the message itself. Finished downloads leave through TakeFinishedHead, which compares
 * serials so that a refilled queue cannot be mistaken for the old one. The queue is held by shared
 * pointer because both threads use it too. StartThreads must run before posts and uploads are
 * accepted, while downloads may be queued earlier.
 */
#include "web/HttpRequest.h"

#include <cstdio>
#include <curl/curl.h>
#include <sys/stat.h>

#include "platform/AppDir.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "scene/furniture/ModelCache.h"
#include "web/ServiceSettings.h"
#include "web/transfer/TransferThreads.h"

namespace {

// Makes one level only, so the parent must exist: AddDownload makes "modelfiles" before the group
// folder inside it.
void MakeFolder(const std::string& gbkPath)
{
    // An existing folder is the usual case; any other failure shows when the archive
    // cannot be written.
    ::mkdir(Platform::ToFsPath(gbkPath).c_str(), 0755);
}

// Not thread-safe in every libcurl build: once, before the first handle of any thread.
void InitCurlOnce()
{
    static const bool done = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)done;
}

} // namespace

std::string ArchiveUrl(const std::string& host, const std::string& relativePath)
{
    const bool hasScheme = host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0;
    std::string url = hasScheme ? host : "http://" + host;
    if (url.empty() || url.back() != '/')
        url += '/';
    return url + relativePath;
}

CHttpRequest::CHttpRequest() : m_queue(std::make_shared<WebTransfer::DownloadQueue>())
{
}

CHttpRequest::~CHttpRequest()
{
    Shutdown();
}

bool CHttpRequest::StartThreads(const WebTransfer::TransferLimits& limits)
{
    // A thread id of 0 stands for "not started" throughout this class.
    if (m_downloadThread.ThreadId() != 0)
        return false;
    InitCurlOnce();
    // Each thread captures its own reference to the queue and a copy of the limits, so neither
    // depends on this object staying alive.
    m_downloadThread.Start(
        [queue = m_queue, limits] { WebTransfer::RunDownloadThread(queue, limits); });
    m_uploadThread.Start(
        [queue = m_queue, limits] { WebTransfer::RunUploadThread(queue, limits); });
    // Entries queued before the thread existed.
    NotifyDownloadThread();
    return true;
}

void CHttpRequest::Shutdown()
{
    // Set before the quit messages go out: from here on PostForm and UploadFile refuse new work.
    m_queue->quitting = true;
    if (const DWORD id = m_downloadThread.ThreadId())
        Platform::PostThreadMessage(id, WM_QUIT, 0, 0);
    if (const DWORD id = m_uploadThread.ThreadId())
        Platform::PostThreadMessage(id, WM_QUIT, 0, 0);
}

bool CHttpRequest::FinishUploads(DWORD timeoutMs)
{
    // The quit must be posted before the wait, since it is what ends the upload thread's work.
    Shutdown();
    return m_uploadThread.ThreadId() == 0 || m_uploadThread.Wait(timeoutMs);
}

bool CHttpRequest::AddDownload(DownloadInfo info)
{
    const std::string appDir = RENDERENGINE::ModelCacheFolder();
    MakeFolder(appDir + "modelfiles");
    // Groups hold 1024 ids each and count from 1: id 1023 falls in group 1, id 1024 in group 2.
    // Model 2500 gives (2500 >> 10) + 1 = 3, so "modelfiles/3/2500.x3d".
    const int group = (info.modelId >> 10) + 1;
    char relative[64];
    if (info.fileType == 0) {
        std::snprintf(relative, sizeof relative, "modelfiles/%d/%d.x3d", group, info.modelId);
    } else if (info.fileType == 1) {
        std::snprintf(relative, sizeof relative, "modelfiles/%d/%d.png", group, info.modelId);
    } else {
        Platform::Diag("ileType!0 fileType1");
        return false;
    }
    info.localPath = appDir + relative;
    // A file already there is fetched no more. Its waiting object is still answered: the
    // caller found the file missing a moment ago, so it has just arrived for another piece,
    // and the download thread only hands it over.
    if (RENDERENGINE::CacheFileExists(info.localPath) && !info.waitingObject.valid())
        return false;
    MakeFolder(info.localPath.substr(0, info.localPath.rfind('/')));
    const std::string relativePath(relative);
    // The extension is swapped for ".7z", so the model and the picture of one id name the same
    // archive: "modelfiles/3/2500.7z" for 2500.
    info.url = ArchiveUrl(DownloadHost, relativePath.substr(0, relativePath.rfind('.')) + ".7z");
    {
        // Numbering and appending share one lock, so serials rise in queue order. The entry is
        // complete by now, because the download thread may read it as soon as the lock is
        // released.
        std::lock_guard<std::mutex> lock(m_queue->lock);
        info.serial = m_queue->nextSerial++;
        m_queue->m_DownloadInfos.push_back(std::move(info));
    }
    NotifyDownloadThread();
    return true;
}

void CHttpRequest::NotifyDownloadThread()
{
    if (const DWORD id = m_downloadThread.ThreadId())
        Platform::PostThreadMessage(id, WM_APP_DOWNLOAD_REQUEST, 0, 0);
}

void CHttpRequest::PostForm(const std::string& name, const std::string& value,
                            const std::string& url)
{
    const DWORD id = m_uploadThread.ThreadId();
    if (id == 0 || m_queue->quitting)
        return;
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!escaped)
        return;
    // The escaped text belongs to libcurl, so it is copied into the request before curl_free. Only
    // the value is escaped; the name goes in as given.
    auto* post = new WebTransfer::FormPost{url, name + "=" + escaped};
    curl_free(escaped);
    // A successful post hands the request to the upload thread; after a failed one it is still
    // owned here and must be deleted.
    if (!Platform::PostThreadMessage(id, WM_APP_POST_FORM, reinterpret_cast<WPARAM>(post), 0))
        delete post;
}

void CHttpRequest::UploadFile(const std::string& url, const std::string& path, bool deleteAfter)
{
    const DWORD id = m_uploadThread.ThreadId();
    if (id == 0 || m_queue->quitting)
        return;
    // Only the path travels, so the file has to stay in place until the upload thread reads it.
    auto* request = new WebTransfer::UploadRequest{url, path, deleteAfter};
    if (!Platform::PostThreadMessage(id, WM_APP_UPLOAD_FILE, reinterpret_cast<WPARAM>(request), 0))
        delete request;
}

std::optional<DownloadInfo> CHttpRequest::DetachDownloadOwner(const osg::Referenced* object)
{
    if (!object)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_queue->lock);
    for (DownloadInfo& info : m_queue->m_DownloadInfos) {
        if (info.waitingObject.get() == object) {
            // The entry keeps its place and serial, so its file is still fetched.
            info.waitingObject = nullptr;
            return info;
        }
    }
    return std::nullopt;
}

std::optional<DownloadInfo> CHttpRequest::TakeFinishedHead()
{
    std::lock_guard<std::mutex> lock(m_queue->lock);
    std::list<DownloadInfo>& infos = m_queue->m_DownloadInfos;
    // If entry 7 was being fetched when the queue was emptied and refilled from 8, the head's 8
    // differs from 7 and stays queued.
    if (infos.empty() || m_queue->finishing == 0 || infos.front().serial != m_queue->finishing)
        return std::nullopt;
    DownloadInfo head = std::move(infos.front());
    infos.pop_front();
    // Back to "nothing handed over", so a second call cannot take the next entry.
    m_queue->finishing = 0;
    return head;
}
