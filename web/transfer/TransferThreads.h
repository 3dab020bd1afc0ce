#pragma once
// The bodies of the two transfer threads and the requests posted to the upload thread.
// Internal to CHttpRequest.
#include <memory>
#include <string>

#include "web/transfer/DownloadQueue.h"
#include "web/transfer/TransferLimits.h"

namespace WebTransfer {

// wParam of WM_APP_UPLOAD_FILE.
struct UploadRequest {
    std::string url;
    std::string path; // GBK
    bool deleteAfter = false;
};

// wParam of WM_APP_POST_FORM: the URL and the prepared body "name=escaped value".
struct FormPost {
    std::string url;
    std::string body;
};

// Download thread: serves WM_APP_DOWNLOAD_REQUEST until WM_QUIT, with one transfer
// handle for every download.
void RunDownloadThread(std::shared_ptr<DownloadQueue> queue, TransferLimits limits);
// Upload thread: serves WM_APP_UPLOAD_FILE and WM_APP_POST_FORM until WM_QUIT, with
// one handle for uploads and one for form posts.
void RunUploadThread(std::shared_ptr<DownloadQueue> queue, TransferLimits limits);

// The archive a download is written to while it arrives: the cache path plus ".7z".
std::string ArchivePathOf(const std::string& localPath);

} // namespace WebTransfer
