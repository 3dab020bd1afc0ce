#include "web/HttpRequest.h"

#include "platform/Diagnostics.h"

void CHttpRequest::AddDownload(DownloadInfo info)
{
    if (info.fileType != 0 && info.fileType != 1) {
        Platform::Diag("ileType!0 fileType1");
        return;
    }
    // The cache path and archive address, the test for a file already in the cache and
    // waking the download thread come with that thread; until then the entry waits here.
    std::lock_guard<std::mutex> lock(m_lock);
    m_DownloadInfos.push_back(std::move(info));
}

std::optional<DownloadInfo> CHttpRequest::DetachDownloadOwner(const osg::Referenced* object)
{
    if (!object)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_lock);
    for (DownloadInfo& info : m_DownloadInfos) {
        if (info.waitingObject.get() == object) {
            info.waitingObject = nullptr;
            return info;
        }
    }
    return std::nullopt;
}
