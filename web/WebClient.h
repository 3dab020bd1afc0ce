#pragma once
// The web client as the scene model reaches it (scene/links/WebClientLink.h): the
// download queue of DesignSystemFacade::s_httpRequest, the stamp of the loaded design
// and the usage log's text records.
//
// The shell calls RegisterWebClient once at start-up, before the render thread runs
// and before DesignSystemFacade::s_httpRequest.StartThreads.
#include "scene/links/WebClientLink.h"

// TakeFrontDownload and IsDownloadQueueEmpty on the download thread, the rest on the
// render thread; the queue guards itself, the design stamp is the render thread's.
class CWebClient : public RENDERENGINE::IWebClientLink {
public:
    std::optional<RENDERENGINE::DownloadRequest> TakeFrontDownload() override;
    bool IsDownloadQueueEmpty() override;
    void ClearDownloads() override;
    void QueueModelDownload(int modelId, int fileType, osg::Referenced* waitingObject) override;
    std::optional<RENDERENGINE::DownloadRequest>
    DetachDownloadOwner(const osg::Referenced* object) override;
    void AddTextRecord(const std::string& action, const std::string& detail, int code,
                       const std::string& result) override;
    void AddUsageRecord(int region, int group, int operation) override;
    void AddUsageObjectRecord(int region, int group, int operation, int id,
                              const std::string& type) override;
    int GetMenuDeleteFlag() override;
    std::string GetCurrentDesignTime() override;
    void SetCurrentDesignTime(const std::string& designTime) override;
};

// Registers the program's one CWebClient (it lives until the process ends) as the
// scene model's web-client link.
void RegisterWebClient();
