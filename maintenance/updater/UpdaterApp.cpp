#include "maintenance/updater/UpdaterApp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "maintenance/common/PackageTool.h"
#include "maintenance/updater/PackageCheck.h"
#include "maintenance/updater/ProgressThread.h"
#include "maintenance/updater/VersionInfo.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Window.h"

using namespace Platform;

namespace {

// Set by the transfer's callbacks when the cancel arrived; read after the transfer.
std::atomic<bool> g_cancelled{false};

// The description is a few hundred bytes; anything beyond this is no description.
constexpr std::size_t kDescriptionLimit = 256 * 1024;
// Redirects followed for one transfer.
constexpr long kMaxRedirects = 5;

constexpr const char* kTitle = "自动更新";

// What the progress callback reports to, with the last values it posted: the
// callback runs far more often than bytes arrive.
struct ProgressTarget {
    DWORD threadId = 0;
    curl_off_t total = -1;
    curl_off_t received = -1;
};

// A text that stops at kDescriptionLimit: a longer answer fails the transfer.
struct TextSink {
    std::string* text;
    bool tooLong = false;
};

size_t WriteStringCallback(char* data, size_t size, size_t count, void* sink)
{
    auto& to = *static_cast<TextSink*>(sink);
    if (to.text->size() + size * count > kDescriptionLimit) {
        to.tooLong = true;
        return 0;
    }
    to.text->append(data, size * count);
    return size * count;
}

// Update thread: a pending cancel ends the transfer.
bool CancelArrived()
{
    MSG msg{};
    if (PeekMessage(&msg, nullptr, WM_UPDATER_CANCEL, WM_UPDATER_CANCEL, PM_REMOVE))
        g_cancelled = true;
    return g_cancelled;
}

// The package's file, which stops at the size limit: a longer answer fails the transfer.
struct FileSink {
    FILE* file;
    std::uint64_t limit;
    std::uint64_t written = 0;
    bool tooLarge = false;
};

// Update thread, between received chunks.
size_t WriteFileCallback(char* data, size_t size, size_t count, void* sink)
{
    if (CancelArrived())
        return 0;
    auto& to = *static_cast<FileSink*>(sink);
    const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
    if (bytes > to.limit - to.written) {
        to.tooLarge = true;
        return 0;
    }
    const std::size_t done = std::fwrite(data, 1, bytes, to.file);
    to.written += done;
    return done;
}

// A size as the messages give it: whole MiB from 1 MiB on, else KiB.
std::string SizeText(std::uint64_t bytes)
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    return bytes >= kMiB ? Platform::FormatC("%llu MiB", static_cast<unsigned long long>(bytes / kMiB))
                         : Platform::FormatC("%llu KiB", static_cast<unsigned long long>(bytes / 1024));
}

// Update thread. libcurl calls it about once a second while nothing arrives too, so a
// cancel also ends a transfer that has stalled.
int ProgressCallback(void* target, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    if (CancelArrived())
        return 1;
    auto& to = *static_cast<ProgressTarget*>(target);
    if (total != to.total || received != to.received) {
        to.total = total;
        to.received = received;
        PostThreadMessage(to.threadId, WM_UPDATER_PROGRESS, static_cast<WPARAM>(total),
                          static_cast<LPARAM>(received));
    }
    return 0;
}

// The description's signature lies beside it: its address with ".sig" after the path.
std::string SignatureUrl(const std::string& url)
{
    const std::size_t query = url.find_first_of("?#");
    if (query == std::string::npos)
        return url + ".sig";
    return url.substr(0, query) + ".sig" + url.substr(query);
}

// The package's file name: the last path element of its address without query and
// fragment, ending in ".deb" (apt-get takes no other file for a package); empty when
// the address has no file name.
std::string PackageFileName(const std::string& location)
{
    const std::string path = location.substr(0, location.find_first_of("?#"));
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::string ending = ".deb";
    if (name.size() <= ending.size() ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        name += ending;
    return name;
}

// A new folder only the user can enter, under the temporary folder; empty on failure.
std::string MakePrivateFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/habiro-update-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return FromFsPath(pattern) + "/";
}

} // namespace

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

CUpdaterApp::CUpdaterApp(UpdaterSettings settings) : m_settings(std::move(settings))
{
}

CUpdaterApp::~CUpdaterApp()
{
    m_progressThread.reset();
    if (m_curl)
        curl_easy_cleanup(m_curl);
    if (m_file)
        std::fclose(m_file);
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ToFsPath(m_folder), ignored);
    }
}

bool CUpdaterApp::InitInstance(const std::string& commandLine)
{
    const bool silent = commandLine == "/silent";
    try {
        Run(silent);
    } catch (const std::exception& error) {
        if (!silent)
            MessageBox(nullptr, error.what(), "异常", MB_OK | MB_ICONERROR);
    }
    return false;
}

bool CUpdaterApp::Fetch(const std::string& url, std::string* text)
{
    curl_easy_reset(m_curl);
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Plain addresses of the web only, also where a redirect points; an error status
    // is a failed transfer, never a body to keep.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that goes quiet ends the transfer; the user's cancel ends it sooner.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(m_settings.stallTimeLimit.count()));
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    ProgressTarget target;
    TextSink sink{text};
    FileSink file{m_file, m_settings.packageSizeLimit};
    if (text) {
        // Fetched at every start, silently: bounded in size and time.
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT,
                         static_cast<long>(m_settings.descriptionTimeLimit.count()));
        curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(kDescriptionLimit));
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &WriteStringCallback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    } else {
        // Asked for by the user, and bounded all the same: a declared length over the
        // limit is refused at once, a body that keeps coming at the limit, a drip by the
        // speed it must keep, and the whole download by its time.
        curl_easy_setopt(m_curl, CURLOPT_TIMEOUT,
                         static_cast<long>(m_settings.packageTimeLimit.count()));
        curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(m_settings.packageSizeLimit));
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, m_settings.packageLowSpeedLimit);
        target.threadId = m_progressThread->ThreadId();
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &WriteFileCallback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &file);
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &target);
    }
    const auto start = std::chrono::steady_clock::now();
    m_result = curl_easy_perform(m_curl);
    if (text && (m_result == CURLE_FILESIZE_EXCEEDED || sink.tooLong)) {
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "更新说明超过 %zu KiB",
                      kDescriptionLimit / 1024);
    } else if (!text && (m_result == CURLE_FILESIZE_EXCEEDED || file.tooLarge)) {
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "安装包超过 %s，下载已停止",
                      SizeText(m_settings.packageSizeLimit).c_str());
    } else if (!text && m_result == CURLE_OPERATION_TIMEDOUT) {
        // libcurl ends both a download that is too slow and one that is too long with
        // this code: the time it took tells them apart. A stall is only called after the
        // speed stayed low for its whole time, so a download that ended sooner was stopped
        // at its time limit. libcurl keeps its own clock, which may call either limit a
        // little before ours does: each is read with a margin.
        const auto took = std::chrono::steady_clock::now() - start;
        constexpr auto margin = std::chrono::milliseconds(500);
        const bool stalled = took + margin >= m_settings.stallTimeLimit &&
                             took + margin < m_settings.packageTimeLimit;
        if (!stalled)
            std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "下载超过 %lld 秒仍未完成",
                          static_cast<long long>(m_settings.packageTimeLimit.count()));
        else
            std::snprintf(m_errorBuffer, sizeof m_errorBuffer,
                          "下载太慢：%lld 秒内每秒收到不到 %ld 字节",
                          static_cast<long long>(m_settings.stallTimeLimit.count()),
                          m_settings.packageLowSpeedLimit);
    } else if (m_result != CURLE_OK && !m_errorBuffer[0])
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s", curl_easy_strerror(m_result));
    return m_result == CURLE_OK;
}

bool CUpdaterApp::Run(bool silent)
{
    const CVersionInfo local(m_settings.programFolder + "version.xml");
    m_curl = curl_easy_init();
    if (!m_curl)
        throw std::runtime_error("libcurl cannot be started.");

    // The description says what to install: only one signed with the maker's key is
    // read at all.
    std::string description;
    std::string signature;
    const char* failed = nullptr;
    if (!Fetch(local.InfoUrl, &description))
        failed = "无法取得更新说明：";
    else if (!Fetch(SignatureUrl(local.InfoUrl), &signature))
        failed = "无法取得更新说明的签名：";
    if (failed) {
        Diag(std::string("CUpdaterApp::InitInstance() ") + failed + m_errorBuffer);
        if (!silent)
            MessageBox(nullptr, std::string(failed) + m_errorBuffer, "网络错误",
                       MB_OK | MB_ICONERROR);
        return false;
    }
    if (!Maintenance::VerifySignature(description, signature,
                                      m_settings.programFolder + "update-key.pem")) {
        Diag("CUpdaterApp::InitInstance() 更新说明的签名无效：" + local.InfoUrl);
        if (!silent)
            MessageBox(nullptr, "更新说明的签名无效，已拒绝这次更新。", kTitle,
                       MB_OK | MB_ICONERROR);
        return false;
    }
    const CUpdateInfo update(description);

    // Texts that differ only in how they are written still count as an update; a lower
    // version is never offered.
    if (update.Version == local.Version || CompareVersions(update.Version, local.Version) < 0) {
        if (!silent)
            MessageBox(nullptr, "现在没有可用的更新。", kTitle, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (MessageBox(nullptr, "有可用的更新，是否继续？", kTitle, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return false;

    // The package goes into a new folder of the user's own, which goes again with all
    // it holds when this attempt ends (the destructor), whichever way it ends; without
    // a file to write, nothing is downloaded.
    const std::string name = PackageFileName(update.Location);
    m_folder = name.empty() ? std::string() : MakePrivateFolder();
    if (!m_folder.empty()) {
        m_packagePath = m_folder + name;
        const int fd =
            ::open(ToFsPath(m_packagePath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !m_file)
            ::close(fd);
    }
    if (!m_file) {
        Diag("CUpdaterApp::InitInstance() 无法创建安装包文件：" + m_folder + name);
        MessageBox(nullptr, "无法创建安装包文件，更新已停止。", kTitle, MB_OK | MB_ICONERROR);
        return false;
    }

    g_cancelled = false;
    m_progressThread = std::make_unique<CProgressThread>(GetCurrentThreadId());
    m_progressThread->Start();
    const bool downloaded = Fetch(update.Location, nullptr);
    const bool written = std::fflush(m_file) == 0;
    std::fclose(m_file);
    m_file = nullptr;
    PostThreadMessage(m_progressThread->ThreadId(), WM_QUIT, 0, 0);
    m_progressThread->Wait();
    // A cancel that came after the last chunk must not wait for a later transfer.
    MSG stale{};
    PeekMessage(&stale, nullptr, WM_UPDATER_CANCEL, WM_UPDATER_CANCEL, PM_REMOVE);
    if (!downloaded) {
        // Both messages also when silent: the user asked for this download.
        if (g_cancelled)
            MessageBox(nullptr, "更新被取消。", kTitle, MB_OK | MB_ICONWARNING);
        else
            MessageBox(nullptr, std::string("无法下载安装包：") + m_errorBuffer, "网络错误",
                       MB_OK | MB_ICONERROR);
        return false;
    }

    if (!written ||
        !Maintenance::SameDigest(update.Sha256, Maintenance::FileSha256(m_packagePath))) {
        Diag("CUpdaterApp::InitInstance() 安装包校验失败：" + update.Location);
        std::remove(ToFsPath(m_packagePath).c_str());
        MessageBox(nullptr, "下载的安装包未通过校验，已删除，不会安装。", kTitle,
                   MB_OK | MB_ICONERROR);
        return false;
    }

    if (!local.ClassName2Close.empty() && !ClosesRunningProgram(local.ClassName2Close)) {
        MessageBox(nullptr, "请先关闭正在运行的程序，然后再安装更新。", kTitle,
                   MB_OK | MB_ICONWARNING);
        return false;
    }
    // The package tool needs this program alive until it is done (pkexec refuses an
    // orphan), and only this program can tell the user how it went.
    const std::vector<std::string> command = Maintenance::InstallCommand(m_packagePath);
    const Maintenance::CommandResult result = Maintenance::RunCommand(command);
    if (!result.Succeeded()) {
        MessageBox(nullptr, "更新没有安装：" + Maintenance::FailureDetail(command, result), kTitle,
                   MB_OK | MB_ICONERROR);
        return false;
    }
    MessageBox(nullptr, "更新已安装完成。", kTitle, MB_OK | MB_ICONINFORMATION);
    return true;
}

// The program is asked once: it may answer with its save question, which the user
// must be given the time to answer. Asking again would only pile up such questions.
bool CUpdaterApp::ClosesRunningProgram(const std::string& className)
{
    HWND window = FindWindow(className);
    if (!window)
        return true;
    PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const auto deadline = std::chrono::steady_clock::now() + m_settings.closeTimeLimit;
    for (;;) {
        if (!FindWindow(className))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(128));
    }
}
