#include "web/transfer/TransferThreads.h"

#include <cinttypes>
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

std::optional<DownloadInfo> CopyHead(DownloadQueue& queue)
{
    std::lock_guard<std::mutex> lock(queue.lock);
    if (queue.m_DownloadInfos.empty())
        return std::nullopt;
    return queue.m_DownloadInfos.front();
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

void WorkThroughQueue(CURL* handle, DownloadQueue& queue, const TransferLimits& limits)
{
    while (!queue.quitting) {
        const std::optional<DownloadInfo> head = CopyHead(queue);
        if (!head)
            return;
        // A second request for a file that arrived meanwhile only reports it.
        if (RENDERENGINE::CacheFileExists(head->localPath)) {
            FinishHead(queue, head->serial);
            continue;
        }
        const std::string archivePath = ArchivePathOf(head->localPath);
        std::string error;
        const bool fetched = Fetch(handle, queue, *head, archivePath, limits, error);
        if (queue.quitting) {
            ::unlink(Platform::ToFsPath(archivePath).c_str());
            return;
        }
        if (fetched) {
            const ExtractStatus status =
                ExtractArchiveToFile(archivePath, head->localPath, limits.maxUnpackedBytes);
            if (status != ExtractStatus::Written)
                Platform::Diag("ARCHIVE_UNPACK_FAIL " + head->url + ": " +
                               ExtractStatusText(status));
        } else {
            Platform::Diag("DOWNLOAD_RESULT_FAIL " + head->url + ": " + error);
        }
        ::unlink(Platform::ToFsPath(archivePath).c_str());
        // One attempt per request, whatever its outcome: a missing or broken archive
        // keeps its placeholder (the scene reports the absent file) and the rest of the
        // queue goes on. The next request for the file, when the scene asks again,
        // tries anew.
        FinishHead(queue, head->serial);
    }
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
    MSG msg;
    while (Platform::GetMessage(&msg)) {
        if (msg.message == WM_APP_DOWNLOAD_REQUEST)
            WorkThroughQueue(handle.get(), *queue, limits);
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
