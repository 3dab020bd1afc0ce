#include "maintenance/updater/UpdaterApp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "maintenance/common/PackageTool.h"
#include "maintenance/updater/PackageCheck.h"
#include "maintenance/updater/ProgressThread.h"
#include "maintenance/updater/VersionInfo.h"
#include "platform/Diagnostics.h"
#include "platform/MessageQueue.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "platform/Window.h"

using namespace Platform;

namespace {

// Set by the write callback when the cancel arrived; read after the transfer.
std::atomic<bool> g_cancelled{false};

constexpr const char* kTitle = "自动更新";

// What the progress callback reports to, with the last values it posted: the
// callback runs far more often than bytes arrive.
struct ProgressTarget {
    DWORD threadId = 0;
    curl_off_t total = -1;
    curl_off_t received = -1;
};

size_t WriteStringCallback(char* data, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// Update thread, between received chunks: a pending cancel ends the transfer.
size_t WriteFileCallback(char* data, size_t size, size_t count, void* file)
{
    MSG msg{};
    if (PeekMessage(&msg, nullptr, WM_UPDATER_CANCEL, WM_UPDATER_CANCEL, PM_REMOVE)) {
        g_cancelled = true;
        return 0;
    }
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

int ProgressCallback(void* target, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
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

// The package's file name: the last path element of its address (query included).
std::string LastPathElement(const std::string& location)
{
    const std::size_t slash = location.find_last_of("/\\");
    return slash == std::string::npos ? location : location.substr(slash + 1);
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
    // Plain addresses of the web only, also where a redirect points; an error status
    // is a failed transfer, never a body to keep.
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    ProgressTarget target;
    if (text) {
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &WriteStringCallback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, text);
    } else {
        target.threadId = m_progressThread->ThreadId();
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &WriteFileCallback);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, m_file);
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &target);
    }
    m_result = curl_easy_perform(m_curl);
    if (m_result != CURLE_OK && !m_errorBuffer[0])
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
    if (!Fetch(local.InfoUrl, &description) || !Fetch(SignatureUrl(local.InfoUrl), &signature)) {
        if (!silent)
            MessageBox(nullptr, m_errorBuffer, "网络错误", MB_OK | MB_ICONERROR);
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

    // The package goes into a new folder of the user's own; without a file to write,
    // nothing is downloaded.
    const std::string name = LastPathElement(update.Location);
    const std::string folder = MakePrivateFolder();
    if (!folder.empty() && !name.empty() && name != "." && name != "..") {
        m_packagePath = folder + name;
        const int fd =
            ::open(ToFsPath(m_packagePath).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        m_file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (fd >= 0 && !m_file)
            ::close(fd);
    }
    if (!m_file) {
        Diag("CUpdaterApp::InitInstance() 无法创建安装包文件：" + folder + name);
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
    if (!downloaded) {
        // Both messages also when silent: the user asked for this download.
        if (g_cancelled)
            MessageBox(nullptr, "更新被取消。", kTitle, MB_OK | MB_ICONWARNING);
        else
            MessageBox(nullptr, m_errorBuffer, "网络错误", MB_OK | MB_ICONERROR);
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
    Maintenance::StartCommand(Maintenance::InstallCommand(m_packagePath));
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
