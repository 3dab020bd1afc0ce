/*
 * Fetches queued model archives one at a time on a worker thread, unpacks each to its target path
 * and posts a record for the object that waits. AddRequest only queues; Resume starts the worker
 * or wakes it from its sleep on an empty queue. The worker copies the head, transfers without the
 * lock and removes the entry afterwards, so Pending still counts the one in progress. m_lock
 * guards the queue and m_resumed.
 */
#include "web/download/HttpClient.h"

#include <optional>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/furniture/ModelCache.h"
#include "scene/links/InViewLink.h"
#include "scene/records/ComPara.h"
#include "web/transfer/ArchiveExtract.h"
#include "web/transfer/TransferLimits.h"
#include "web/transfer/TransferThreads.h"

namespace {

constexpr int kDownloadChannel = 3; // the progress box's model-download activity

} // namespace

CHttpClient::CHttpClient() : m_download(std::make_unique<CHttpDownload>())
{
}

CHttpClient::~CHttpClient()
{
    // The flag falls before Stop and the wake, so the worker finds it at 0 whether it comes back
    // from a transfer or from the wait. Waiting for the thread comes last, because Run uses the
    // members until it ends.
    m_IsRuning = 0;
    m_download->Stop();
    {
        std::lock_guard lock(m_lock);
        m_resumed = true;
    }
    m_wake.notify_all();
    if (m_worker.IsRunning())
        m_worker.Wait();
}

void CHttpClient::AddRequest(DownloadInfo info)
{
    std::lock_guard lock(m_lock);
    m_requests.push_back(std::move(info));
}

void CHttpClient::Resume()
{
    if (m_worker.Start([this] { Run(); }))
        return;
    {
        std::lock_guard lock(m_lock);
        m_resumed = true;
    }
    m_wake.notify_all();
}

std::size_t CHttpClient::Pending() const
{
    std::lock_guard lock(m_lock);
    return m_requests.size();
}

void CHttpClient::Run()
{
    RENDERENGINE::IInViewLink& inView = RENDERENGINE::InViewLink();
    while (m_IsRuning) {
        std::optional<DownloadInfo> head;
        {
            std::lock_guard lock(m_lock);
            if (!m_requests.empty())
                head = m_requests.front();
        }
        if (!head) {
            Platform::Diag("下载队列为空；");
            inView.Stop(kDownloadChannel);
            m_busy = false;
            std::unique_lock lock(m_lock);
            // A Resume that came while the worker was busy has left m_resumed set, so the wait
            // ends at once and the queue is looked at again; an entry queued just after the empty
            // check is thus not missed.
            m_wake.wait(lock, [this] { return m_resumed; });
            m_resumed = false;
            continue;
        }
        // Start is called once per busy stretch: three entries in a row give one Start, and Stop
        // follows when the queue is found empty.
        if (!m_busy) {
            inView.SetText("开始下载");
            inView.Start(kDownloadChannel);
            m_busy = true;
        }
        if (head->url.empty() || head->localPath.empty()) {
            Platform::Diag("nothing to download!!");
        } else {
            const std::string archive = WebTransfer::ArchivePathOf(head->localPath);
            const int result = m_download->Download(head->url, archive, true);
            // On shutdown the archive is removed, and the entry is neither popped nor reported.
            if (!m_IsRuning) {
                ::unlink(Platform::ToFsPath(archive).c_str());
                break;
            }
            // A failure is logged but not retried: the entry still leaves the queue and is
            // reported, so it cannot hold up those behind it.
            if (result != CHttpDownload::kSuccess) {
                Platform::Diag("DOWNLOAD_RESULT_FAIL " + head->url);
            } else {
                Platform::Diag("DOWNLOAD_RESULT_SUCCESS " + head->url);
                ExtractArchiveToFile(archive, head->localPath, WebTransfer::kMaxUnpackedBytes);
                if (!RENDERENGINE::CacheFileExists(head->localPath))
                    Platform::Diag("download success but not unzip failed or something");
            }
            ::unlink(Platform::ToFsPath(archive).c_str());
        }
        {
            std::lock_guard lock(m_lock);
            // AddRequest appends at the back, so additions during the unlocked transfer leave the
            // finished entry at the front.
            if (!m_requests.empty())
                m_requests.pop_front();
        }
        ReportFinished(*head);
    }
}

// As the transfer threads hand a finished file to the render thread (command code 6);
// an object that went away meanwhile is only logged.
void CHttpClient::ReportFinished(const DownloadInfo& info)
{
    if (!info.waitingObject.valid()) {
        Platform::Diag("pvoid 0");
        return;
    }
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 6;
    record->fileId = info.modelId;
    record->waitingObject = info.waitingObject;
    record->text = info.designTime;
    PostCommand(record);
}
