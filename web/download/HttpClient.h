#pragma once
// A download queue of its own over CHttpDownload, beside the transfer threads that do
// the program's model downloads. The program builds it at start-up with its worker
// not started, and nothing puts a request into it or starts the worker: it exists so
// the downloader is part of the program without changing what the program does.
//
// Made and destroyed on the window thread (start-up and exit). AddRequest and Resume
// from any thread; Run is the worker's procedure, on the worker thread only.
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

#include "platform/Thread.h"
#include "web/DownloadInfo.h"
#include "web/download/HttpDownload.h"

class CHttpClient {
public:
    CHttpClient();
    // Ends a worker that was resumed (after its transfer under way) and waits for it.
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // Appends a request whose archive address (`url`) and cache path (`localPath`) are
    // filled, as CHttpRequest::AddDownload fills them.
    void AddRequest(DownloadInfo info);
    // The suspended worker's resumption: starts it the first time, wakes it after it
    // suspended itself at an empty queue.
    void Resume();

    bool IsWorkerStarted() const { return m_worker.IsRunning(); }
    std::size_t Pending() const;
    int IsRunning() const { return m_IsRuning; }

    // The worker: while m_IsRuning, takes the head request, shows "开始下载" when the
    // progress box is idle (nothing of this queue under way), fetches the head's archive
    // (its cache path with ".7z") with CHttpDownload, unpacks it into the cache path,
    // deletes the archive and reports the file to the scene model as the transfer
    // threads do (command code 6). At an empty queue it writes "下载队列为空；", stops
    // the download activity (channel 3) and suspends itself until Resume.
    void Run();

private:
    void ReportFinished(const DownloadInfo& info);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_resumed = false;
    std::list<DownloadInfo> m_requests;
    std::unique_ptr<CHttpDownload> m_download;
    // Made, not started (the design's suspended worker); it ends once m_IsRuning is 0.
    Platform::CThread m_worker;
    std::atomic<int> m_IsRuning{1};
    bool m_busy = false; // worker thread: "开始下载" shown, channel 3 started
};
