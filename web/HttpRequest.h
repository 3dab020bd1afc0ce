#pragma once
// The web client's transfer service: the queue of model-cache files to download.
//
// The queue is first in, first out; its head is the entry in transfer. It is filled on
// the render thread and, once the download thread exists, consumed there: every access
// goes through the one lock, which is never held during a transfer.
//
// The one instance is DesignSystemFacade::s_httpRequest.
#include <list>
#include <mutex>
#include <optional>
#include <utility>

#include "web/DownloadInfo.h"

class CHttpRequest {
public:
    CHttpRequest() = default;
    CHttpRequest(const CHttpRequest&) = delete;
    CHttpRequest& operator=(const CHttpRequest&) = delete;

    // Appends `info` to the queue. A file type other than 0 and 1 is not queued and
    // writes "ileType!0 fileType1" to the diagnostic output.
    void AddDownload(DownloadInfo info);

    // Clears the waiting object of the first queued entry that waits for `object` and
    // answers a copy of that entry (its waiting object already null); nothing when no
    // entry waits for it, or when `object` is null. Later entries for the same object
    // keep it.
    std::optional<DownloadInfo> DetachDownloadOwner(const osg::Referenced* object);

    // Runs `work` on the queue under its lock and answers what it answers: the way the
    // download completion takes the head, a newly loaded design empties the queue and
    // the progress report counts it.
    template <typename Work> auto WithDownloadInfos(Work&& work)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::forward<Work>(work)(m_DownloadInfos);
    }

private:
    std::list<DownloadInfo> m_DownloadInfos;
    std::mutex m_lock; // guards m_DownloadInfos
};
