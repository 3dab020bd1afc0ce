#pragma once
// What the scene model calls of the web client: the download queue (the web client's
// DesignSystemFacade::s_httpRequest) and the stamp of the loaded design
// (DesignSystemFacade::s_currentDesignTime). The web client implements IWebClientLink
// and the shell registers that implementation at start-up; until then, and in tests of
// the scene model without it, the do-nothing default answers (an empty queue, an empty
// stamp).
//
// Threads: TakeFrontDownload and IsDownloadQueueEmpty are called by the download
// threads, everything else on the render thread; an implementation guards its queue
// itself. RegisterWebClientLink before those threads start, or after they stopped.
#include <optional>
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <string>

namespace RENDERENGINE {

// One queued download as the scene model sees it: the web client's DownloadInfo.
struct DownloadRequest {
    int modelId = 0;  // catalogue id of the model or material
    int fileType = 0; // 0 the model (".x3d"), 1 the picture (".png")
    // The design stamp the request was made under.
    std::string designTime;
    // The object, face or strip that waits for the file, held weakly: null once it is
    // freed or was detached.
    osg::observer_ptr<osg::Referenced> waitingObject;
};

class IWebClientLink {
public:
    virtual ~IWebClientLink() = default;

    // Removes the front request of the download queue and answers it; nothing when the
    // queue is empty.
    virtual std::optional<DownloadRequest> TakeFrontDownload() { return std::nullopt; }
    // Whether no request is queued.
    virtual bool IsDownloadQueueEmpty() { return true; }
    // Empties the download queue (a design is being loaded).
    virtual void ClearDownloads() {}
    // QueueModelDownload: requests the missing cache file of `modelId` for
    // `waitingObject` (held weakly), stamped with the current design time.
    virtual void QueueModelDownload(int /*modelId*/, int /*fileType*/,
                                    osg::Referenced* /*waitingObject*/)
    {
    }
    // DetachDownloadOwner: the first pending request that waits for `object` stops
    // waiting for it; answers a copy of that request, nothing when there is none.
    virtual std::optional<DownloadRequest> DetachDownloadOwner(const osg::Referenced* /*object*/)
    {
        return std::nullopt;
    }

    // CUserLog::AddTextRecord: a usage-log text entry (action, detail, code, result).
    virtual void AddTextRecord(const std::string& /*action*/, const std::string& /*detail*/,
                               int /*code*/, const std::string& /*result*/)
    {
    }

    // CUserLog::AddRecord with an empty objects value (region, operate group, operate
    // type), and with the objects value {"id": id, "type": type} (GBK text).
    virtual void AddUsageRecord(int /*region*/, int /*group*/, int /*operation*/) {}
    virtual void AddUsageObjectRecord(int /*region*/, int /*group*/, int /*operation*/,
                                      int /*id*/, const std::string& /*type*/)
    {
    }
    // CUserLog::m_menuDeleteFlag: 1 while the frame's menu delete command has written
    // the delete record itself.
    virtual int GetMenuDeleteFlag() { return 0; }

    // DesignSystemFacade::s_currentDesignTime: the stamp of the design in the scene.
    virtual std::string GetCurrentDesignTime() { return std::string(); }
    // Renews it (a design was loaded).
    virtual void SetCurrentDesignTime(const std::string& /*designTime*/) {}
};

// Makes `link` (not owned; it must outlive its registration) the one WebClientLink()
// answers; null restores the do-nothing default.
void RegisterWebClientLink(IWebClientLink* link);
// The registered web client, or the do-nothing default.
IWebClientLink& WebClientLink();

} // namespace RENDERENGINE
