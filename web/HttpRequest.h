#pragma once
// The web client's transfer service: the queue of model-cache files to download, the
// download thread that works through it and the upload thread that sends form posts
// and file uploads.
//
// The queue is first in, first out; its head is the entry in transfer. It is filled on
// the render thread and consumed on the download thread: every access goes through the
// queue's one lock, which is never held during a transfer. PostForm and UploadFile may
// be called from any thread; StartThreads and Shutdown from the thread that owns the
// object (the shell's window thread for DesignSystemFacade::s_httpRequest).
//
// Thread messages: WM_APP + 1 (32769) to the download thread, "work through the queue";
// WM_APP + 3 (32771) and WM_APP + 5 (32773) to the upload thread, one file upload or
// form post each, the request travelling in wParam (made by the sender, freed by the
// upload thread).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/Thread.h"
#include "platform/WinTypes.h"
#include "web/DownloadInfo.h"
#include "web/transfer/DownloadQueue.h"
#include "web/transfer/TransferLimits.h"

constexpr UINT WM_APP_DOWNLOAD_REQUEST = WM_APP + 1;
constexpr UINT WM_APP_UPLOAD_FILE = WM_APP + 3;
constexpr UINT WM_APP_POST_FORM = WM_APP + 5;

class CHttpRequest {
public:
    // An empty queue and no threads yet.
    CHttpRequest();
    // Shutdown: the threads are told to quit and are not waited for.
    ~CHttpRequest();
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // Starts the download and the upload thread (each makes its transfer handles first
    // and ends at once without them). Entries queued before are fetched then. False
    // when already started.
    bool StartThreads(const WebTransfer::TransferLimits& limits = {});
    // Posts WM_QUIT to both threads and returns at once. The download in progress
    // aborts at its next block of data or progress report and its partial archive is
    // deleted; form posts and uploads queued before are still sent (the upload thread
    // takes its quit after them). Nothing is fetched afterwards.
    void Shutdown();
    // At the program's end: Shutdown, then waits up to `timeoutMs` for the upload thread
    // to have sent what was queued before (the usage log posted at exit). False on the
    // deadline; true also when the threads never ran.
    bool FinishUploads(DWORD timeoutMs);

    // Fills the entry's cache path (RENDERENGINE::ModelCacheFolder() + "modelfiles/<group>/<id>.x3d"
    // or ".png", group (id >> 10) + 1, folders made when missing) and archive address
    // (ArchiveUrl of DownloadHost), appends it and wakes the download thread. Not
    // queued, answering false: a file type other than 0 and 1 (writing
    // "ileType!0 fileType1"), or a cache file already in place that nothing waits for
    // (one that an object waits for is queued, and handed over without a transfer).
    bool AddDownload(DownloadInfo info);
    // Posts 32769 to the download thread (nothing before StartThreads).
    void NotifyDownloadThread();

    // Posts the form field `name` = `value` (escaped for URLs here, on the caller's
    // thread) to `url` from the upload thread. Fire and forget: the result is not looked
    // at. Nothing happens before StartThreads or after Shutdown.
    void PostForm(const std::string& name, const std::string& value, const std::string& url);
    // The upload thread reads the file at the GBK `path` and posts its text as the form
    // field "data" to `url`, then deletes the file when `deleteAfter` is set. A file
    // that cannot be read sends nothing and is not deleted.
    void UploadFile(const std::string& url, const std::string& path, bool deleteAfter);

    // Clears the waiting object of the first queued entry that waits for `object` and
    // answers a copy of that entry (its waiting object already null); nothing when no
    // entry waits for it, or when `object` is null. Later entries for the same object
    // keep it.
    std::optional<DownloadInfo> DetachDownloadOwner(const osg::Referenced* object);

    // The download completion's take of the head: removes and answers the head only
    // while the download thread hands exactly that entry over as finished (so an entry
    // queued for a newly loaded design is never taken for an old design's file);
    // nothing otherwise.
    std::optional<DownloadInfo> TakeFinishedHead();

    // Runs `work` on the queue under its lock and answers what it answers: the way a
    // newly loaded design empties the queue and the progress report counts it.
    template <typename Work> auto WithDownloadInfos(Work&& work)
    {
        std::lock_guard<std::mutex> lock(m_queue->lock);
        return std::forward<Work>(work)(m_queue->m_DownloadInfos);
    }

private:
    std::shared_ptr<WebTransfer::DownloadQueue> m_queue;
    Platform::CThread m_downloadThread;
    Platform::CThread m_uploadThread;
};

// "http://<host>/<relative>" for the archive of a cache file; a host that already
// names its scheme ("http://" or "https://") is used as given, and a '/' it ends with
// is not doubled.
std::string ArchiveUrl(const std::string& host, const std::string& relativePath);
