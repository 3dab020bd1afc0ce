#include "web/transfer/TransferThreads.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>
#include <vector>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/furniture/ModelCache.h"
#include "scene/links/InViewLink.h"
#include "web/HttpRequest.h"
#include "web/transfer/ArchiveExtract.h"

namespace WebTransfer {
namespace {

constexpr int kDownloadChannel = 3; // the progress box's model-download activity

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

// The archive being written by one transfer; the file is opened with the first block,
// so a transfer that fails before any data leaves nothing behind.
struct WriteRecord {
    std::string fsArchivePath;
    FILE* file = nullptr;
    DownloadQueue* queue = nullptr;
    // Bytes received so far and their bound; a server that sends no length, or more
    // than it said, is cut off here.
    std::int64_t received = 0;
    std::int64_t maxBytes = 0;
    bool tooLarge = false;
};

size_t DownloadWriteCallback(char* data, size_t size, size_t count, void* user)
{
    auto* record = static_cast<WriteRecord*>(user);
    // Returning less than given makes the library abort the transfer.
    if (record->queue->quitting)
        return 0;
    record->received += static_cast<std::int64_t>(size * count);
    if (record->received > record->maxBytes) {
        record->tooLarge = true;
        return 0;
    }
    if (!record->file) {
        record->file = std::fopen(record->fsArchivePath.c_str(), "wb");
        if (!record->file)
            return 0;
    }
    return std::fwrite(data, size, count, record->file) * size;
}

int DownloadProgressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* queue = static_cast<DownloadQueue*>(user);
    std::size_t left;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        left = queue->m_DownloadInfos.size();
    }
    const int percent = static_cast<int>(total) == 0 ? 0 : static_cast<int>(now * 100 / total);
    char text[64];
    std::snprintf(text, sizeof text, "当前下载%d%% 剩%d个", percent, static_cast<int>(left));
    if (left != 0)
        RENDERENGINE::InViewLink().SetText(text);
    else
        RENDERENGINE::InViewLink().Stop(kDownloadChannel);
    // Also called while no data arrives, so a quit ends a stalled transfer too.
    return queue->quitting ? 1 : 0;
}

size_t DiscardReply(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void SetCommonOptions(CURL* handle, const TransferLimits& limits)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutS);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
}

// Hands the finished head to the scene model, which takes it off the queue through the
// web client's link and posts the file to the render thread. Nothing when the head is
// another entry by now (the queue was emptied for a new design meanwhile).
void FinishHead(DownloadQueue& queue, std::uint64_t serial)
{
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        if (queue.m_DownloadInfos.empty() || queue.m_DownloadInfos.front().serial != serial)
            return;
        queue.finishing = serial;
    }
    PostDownloadFinished();
    std::lock_guard<std::mutex> lock(queue.lock);
    queue.finishing = 0;
    // Without the web client's link registered nobody took it: the queue must still move.
    if (!queue.m_DownloadInfos.empty() && queue.m_DownloadInfos.front().serial == serial)
        queue.m_DownloadInfos.pop_front();
}

// One attempt; on failure the reason in `error`.
bool Fetch(CURL* handle, DownloadQueue& queue, const DownloadInfo& info,
           const std::string& archivePath, const TransferLimits& limits, std::string& error)
{
    WriteRecord record{Platform::ToFsPath(archivePath), nullptr, &queue};
    record.maxBytes = limits.maxArchiveBytes;
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_URL, info.url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DownloadWriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &record);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &queue);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    bool closed = true;
    if (record.file)
        closed = std::fclose(record.file) == 0;
    if (record.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        error = "the archive is larger than " + std::to_string(limits.maxArchiveBytes) + " bytes";
        return false;
    }
    if (result != CURLE_OK) {
        error = errorText[0] ? errorText : curl_easy_strerror(result);
        return false;
    }
    if (!closed) {
        error = "the archive could not be written";
        return false;
    }
    return true;
}

// A few threads that unpack fetched archives while the download thread fetches the next
// ones. Each task unpacks one archive and deletes it; the download thread takes the
// outcomes in the order of the queue, so the hand-over, its records to the render thread
// and the diagnostic lines keep that order. Owned by the download thread.
class UnpackPool {
public:
    explicit UnpackPool(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Serve(); });
    }
    ~UnpackPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread& thread : m_threads)
            thread.join(); // the tasks already queued are done first
    }
    UnpackPool(const UnpackPool&) = delete;
    UnpackPool& operator=(const UnpackPool&) = delete;

    std::future<ExtractStatus> Unpack(std::string archivePath, std::string outputPath,
                                      std::int64_t maxBytes)
    {
        std::packaged_task<ExtractStatus()> task(
            [archivePath = std::move(archivePath), outputPath = std::move(outputPath), maxBytes] {
                const ExtractStatus status =
                    ExtractArchiveToFile(archivePath, outputPath, maxBytes);
                ::unlink(Platform::ToFsPath(archivePath).c_str());
                return status;
            });
        std::future<ExtractStatus> outcome = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_changed.notify_one();
        return outcome;
    }

private:
    void Serve()
    {
        for (;;) {
            std::packaged_task<ExtractStatus()> task;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::packaged_task<ExtractStatus()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

unsigned UnpackThreadCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

// A queue entry taken by the download thread and not yet handed over.
struct Taken {
    DownloadInfo info;
    std::string failure;                // diagnostic line of a failed fetch or unpack
    std::future<ExtractStatus> unpacked; // valid while the archive is being unpacked
};

// The first entry queued after the one of `serial` (serials grow with every entry).
std::optional<DownloadInfo> EntryAfter(DownloadQueue& queue, std::uint64_t serial)
{
    std::lock_guard<std::mutex> lock(queue.lock);
    for (const DownloadInfo& info : queue.m_DownloadInfos)
        if (info.serial > serial)
            return info;
    return std::nullopt;
}

// Hands the oldest taken entry over once its archive is unpacked (waiting for that when
// `wait`), then every next one that is ready; false when the oldest was not ready.
bool HandOver(std::deque<Taken>& taken, DownloadQueue& queue, bool wait)
{
    bool any = false;
    while (!taken.empty()) {
        Taken& oldest = taken.front();
        if (oldest.unpacked.valid()) {
            if (!wait && oldest.unpacked.wait_for(std::chrono::seconds(0)) !=
                             std::future_status::ready)
                break;
            const ExtractStatus status = oldest.unpacked.get();
            if (status != ExtractStatus::Written)
                oldest.failure =
                    "ARCHIVE_UNPACK_FAIL " + oldest.info.url + ": " + ExtractStatusText(status);
        }
        if (!oldest.failure.empty())
            Platform::Diag(oldest.failure);
        // One attempt per request, whatever its outcome: a missing or broken archive
        // keeps its placeholder (the scene reports the absent file) and the rest of the
        // queue goes on. The next request for the file, when the scene asks again,
        // tries anew.
        FinishHead(queue, oldest.info.serial);
        taken.pop_front();
        any = true;
        wait = false;
    }
    return any;
}

// Fetches the queued archives one after the other and unpacks them on the pool, a few
// ahead of the entry being handed over. Two entries for the same cache file are never in
// work at once: the later one waits for the first, and then finds the file there.
void WorkThroughQueue(CURL* handle, DownloadQueue& queue, const TransferLimits& limits,
                      UnpackPool& pool)
{
    constexpr std::size_t kAhead = 8;
    std::deque<Taken> taken;
    std::uint64_t lastTaken = 0;
    while (!queue.quitting) {
        std::optional<DownloadInfo> next;
        if (taken.size() < kAhead)
            next = EntryAfter(queue, taken.empty() ? 0 : lastTaken);
        const bool clash = next && std::any_of(taken.begin(), taken.end(), [&](const Taken& t) {
                               return t.info.localPath == next->localPath;
                           });
        if (!next || clash) {
            if (taken.empty())
                return;
            HandOver(taken, queue, true);
            continue;
        }
        lastTaken = next->serial;
        Taken& entry = taken.emplace_back();
        entry.info = std::move(*next);
        // A second request for a file that arrived meanwhile only reports it.
        if (!RENDERENGINE::CacheFileExists(entry.info.localPath)) {
            const std::string archivePath = ArchivePathOf(entry.info.localPath);
            std::string error;
            const bool fetched = Fetch(handle, queue, entry.info, archivePath, limits, error);
            if (queue.quitting) {
                ::unlink(Platform::ToFsPath(archivePath).c_str());
                break;
            }
            if (fetched) {
                entry.unpacked =
                    pool.Unpack(archivePath, entry.info.localPath, limits.maxUnpackedBytes);
            } else {
                entry.failure = "DOWNLOAD_RESULT_FAIL " + entry.info.url + ": " + error;
                ::unlink(Platform::ToFsPath(archivePath).c_str());
            }
        }
        HandOver(taken, queue, false);
    }
    // Quitting: the unpacking under way ends (it deletes its archive), nothing is handed
    // over any more.
    for (Taken& entry : taken)
        if (entry.unpacked.valid())
            entry.unpacked.wait();
}

std::string EscapeForUrl(CURL* handle, const std::string& text)
{
    char* escaped = curl_easy_escape(handle, text.data(), static_cast<int>(text.size()));
    if (!escaped)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

void Post(CURL* handle, const std::string& url, const std::string& body,
          const TransferLimits& limits)
{
    HeaderList headers(curl_slist_append(nullptr, "Expect:"));
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardReply);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limits.postTimeoutS);
    curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
}

void UploadFile(CURL* handle, const UploadRequest& request, const TransferLimits& limits)
{
    const std::string fsPath = Platform::ToFsPath(request.path);
    std::ifstream file(fsPath, std::ios::binary);
    if (request.path.empty() || !file)
        return;
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    file.close();
    Post(handle, request.url, "data=" + EscapeForUrl(handle, text), limits);
    if (request.deleteAfter)
        ::unlink(fsPath.c_str());
}

void FreeRequest(const MSG& msg)
{
    if (msg.message == WM_APP_UPLOAD_FILE)
        delete reinterpret_cast<UploadRequest*>(msg.wParam);
    else if (msg.message == WM_APP_POST_FORM)
        delete reinterpret_cast<FormPost*>(msg.wParam);
}

} // namespace

std::string ArchivePathOf(const std::string& localPath)
{
    return localPath + ".7z";
}

void RunDownloadThread(std::shared_ptr<DownloadQueue> queue, TransferLimits limits)
{
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        Platform::Diag("HttpThreadDownload: no transfer handle");
        return;
    }
    // Set once: the handle keeps them, and its connection, for every download.
    SetCommonOptions(handle.get(), limits);
    curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerS);
    curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, limits.lowSpeedTimeS);
    curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, limits.downloadTimeoutS);
    // Refuses an announced length at once; the write callback counts the rest.
    curl_easy_setopt(handle.get(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.maxArchiveBytes));
    UnpackPool pool(UnpackThreadCount());
    MSG msg;
    while (Platform::GetMessage(&msg)) {
        if (msg.message == WM_APP_DOWNLOAD_REQUEST)
            WorkThroughQueue(handle.get(), *queue, limits, pool);
    }
}

void RunUploadThread(std::shared_ptr<DownloadQueue>, TransferLimits limits)
{
    CurlHandle fileHandle(curl_easy_init());
    CurlHandle postHandle(curl_easy_init());
    if (!fileHandle || !postHandle) {
        Platform::Diag("HttpThreadUpload: no transfer handles");
        return;
    }
    SetCommonOptions(fileHandle.get(), limits);
    SetCommonOptions(postHandle.get(), limits);
    MSG msg;
    while (Platform::GetMessage(&msg)) {
        if (msg.message == WM_APP_UPLOAD_FILE) {
            std::unique_ptr<UploadRequest> request(reinterpret_cast<UploadRequest*>(msg.wParam));
            UploadFile(fileHandle.get(), *request, limits);
        } else if (msg.message == WM_APP_POST_FORM) {
            std::unique_ptr<FormPost> post(reinterpret_cast<FormPost*>(msg.wParam));
            Post(postHandle.get(), post->url, post->body, limits);
        }
    }
    // Requests posted after the quit are freed unsent.
    while (Platform::PeekMessage(&msg))
        FreeRequest(msg);
}

} // namespace WebTransfer
