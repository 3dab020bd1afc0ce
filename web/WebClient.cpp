/*
 * Forwards the scene model's web requests to the shared download queue, the usage log and the
 * current design stamp, keeping no state of its own. Queue entries are translated from
 * DownloadInfo to the scene's DownloadRequest on the way out; log calls are dropped, and the
 * delete flag reads 0, while no CUserLog exists.
 */
#include "web/WebClient.h"

#include "web/DesignSystemFacade.h"
#include "web/UserLog.h"

namespace {

// An empty input stays empty, so the caller can tell a missing entry from a real one. The argument
// is taken by value, which lets the time text be moved out of it.
std::optional<RENDERENGINE::DownloadRequest> ToRequest(std::optional<DownloadInfo> info)
{
    if (!info)
        return std::nullopt;
    RENDERENGINE::DownloadRequest request;
    request.modelId = info->modelId;
    request.fileType = info->fileType;
    request.designTime = std::move(info->designTime);
    request.waitingObject = info->waitingObject;
    return request;
}

} // namespace

std::optional<RENDERENGINE::DownloadRequest> CWebClient::TakeFrontDownload()
{
    return ToRequest(DesignSystemFacade::s_httpRequest.TakeFinishedHead());
}

bool CWebClient::IsDownloadQueueEmpty()
{
    return DesignSystemFacade::s_httpRequest.WithDownloadInfos(
        [](const std::list<DownloadInfo>& infos) { return infos.empty(); });
}

void CWebClient::ClearDownloads()
{
    DesignSystemFacade::s_httpRequest.WithDownloadInfos(
        [](std::list<DownloadInfo>& infos) { infos.clear(); });
}

// The leading :: selects the free function of the same name; without it the method would call
// itself endlessly.
void CWebClient::QueueModelDownload(int modelId, int fileType, osg::Referenced* waitingObject)
{
    ::QueueModelDownload(modelId, fileType, waitingObject);
}

std::optional<RENDERENGINE::DownloadRequest>
CWebClient::DetachDownloadOwner(const osg::Referenced* object)
{
    return ToRequest(::DetachDownloadOwner(object));
}

void CWebClient::AddTextRecord(const std::string& action, const std::string& detail, int code,
                               const std::string& result)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddTextRecord(action, detail, code, result);
}

void CWebClient::AddUsageRecord(int region, int group, int operation)
{
    if (CUserLog* log = CUserLog::Instance())
        log->AddRecord(region, group, operation, Json::Value(""));
}

void CWebClient::AddUsageObjectRecord(int region, int group, int operation, int id,
                                      const std::string& type)
{
    CUserLog* log = CUserLog::Instance();
    if (!log)
        return;
    Json::Value objects(Json::objectValue);
    objects["id"] = id;
    objects["type"] = type;
    log->AddRecord(region, group, operation, objects);
}

int CWebClient::GetMenuDeleteFlag()
{
    CUserLog* log = CUserLog::Instance();
    return log ? log->m_menuDeleteFlag : 0;
}

std::string CWebClient::GetCurrentDesignTime()
{
    return DesignSystemFacade::s_currentDesignTime;
}

void CWebClient::SetCurrentDesignTime(const std::string& designTime)
{
    DesignSystemFacade::s_currentDesignTime = designTime;
}

void RegisterWebClient()
{
    // Built at the first call and kept at a fixed address, so the registered pointer stays valid
    // after this function returns; a repeated call registers the same object.
    static CWebClient s_webClient;
    RENDERENGINE::RegisterWebClientLink(&s_webClient);
}
