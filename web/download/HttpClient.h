#pragma once
// A download queue of its own over CHttpDownload, beside the transfer threads that do
// the program's model downloads. The program builds it at start-up with its worker
// not started, and nothing puts a request into it or starts the worker: it exists so
// the downloader is part of the program without changing what the program does.
//
// Made and destroyed on the window thread (start-up and exit).
#include <list>
#include <memory>

#include "platform/Thread.h"
#include "web/DownloadInfo.h"
#include "web/download/HttpDownload.h"

class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    bool IsWorkerStarted() const { return m_worker.IsRunning(); }
    std::size_t Pending() const { return m_requests.size(); }
    int IsRunning() const { return m_IsRuning; }

private:
    std::list<DownloadInfo> m_requests;
    std::unique_ptr<CHttpDownload> m_download;
    // Made, never started (the design's suspended worker); it would end once m_IsRuning
    // is 0.
    Platform::CThread m_worker;
    int m_IsRuning = 1;
};
