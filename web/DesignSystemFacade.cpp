#include "web/DesignSystemFacade.h"

// The stamp is defined first: objects of one file are built in this order.
std::string DesignSystemFacade::s_currentDesignTime;
CHttpRequest DesignSystemFacade::s_httpRequest;

void QueueModelDownload(int modelId, int fileType, osg::Referenced* waitingObject)
{
    DownloadInfo info;
    info.modelId = modelId;
    info.fileType = fileType;
    info.designTime = DesignSystemFacade::s_currentDesignTime;
    info.waitingObject = waitingObject;
    // Here the progress box will show "开始下载" when it is idle, once the in-view
    // interface is reachable from the web client; the download thread that fetches the
    // entry comes with the transfer threads. Until then the request only waits queued.
    DesignSystemFacade::s_httpRequest.AddDownload(std::move(info));
}

std::optional<DownloadInfo> DetachDownloadOwner(const osg::Referenced* object)
{
    return DesignSystemFacade::s_httpRequest.DetachDownloadOwner(object);
}
