#include "web/DesignSystemFacade.h"

#include "hud/manager/Compass.h"
#include "scene/links/InViewLink.h"

namespace {
constexpr int kDownloadChannel = 3; // the progress box's model-download activity
} // namespace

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
    // The channel starts before the entry is queued: the download thread may finish it,
    // and stop the channel, before AddDownload returns.
    USERINTERFACE::CCompass* compass = USERINTERFACE::CCompass::Instance();
    const bool idle = !compass || !compass->GetProgressBox().IsBusy();
    RENDERENGINE::IInViewLink& inView = RENDERENGINE::InViewLink();
    if (idle) {
        inView.SetText("开始下载");
        inView.Start(kDownloadChannel);
    }
    CHttpRequest& request = DesignSystemFacade::s_httpRequest;
    // A file already in place is not queued: nothing will stop a channel started for it.
    if (!request.AddDownload(std::move(info)) && idle &&
        request.WithDownloadInfos(
            [](const std::list<DownloadInfo>& infos) { return infos.empty(); }))
        inView.Stop(kDownloadChannel);
}

std::optional<DownloadInfo> DetachDownloadOwner(const osg::Referenced* object)
{
    return DesignSystemFacade::s_httpRequest.DetachDownloadOwner(object);
}
