#pragma once
// The web client's process-wide transfer state and the scene model's two calls into
// it. Both members exist from before the shell starts until the process ends.
//
// The render thread queues and detaches downloads and renews the design stamp; the
// download thread (once it exists) takes finished entries from the queue.
#include <optional>
#include <string>

#include "web/HttpRequest.h"

class DesignSystemFacade {
public:
    // The one download queue.
    static CHttpRequest s_httpRequest;
    // Stamp of the design now in the scene (GetTimeStampString of ""), renewed by the
    // scene model on the render thread whenever a design is loaded; empty at start.
    static std::string s_currentDesignTime;
};

// Requests the missing cache file of `modelId` (file type 0 model, 1 picture) for
// `waitingObject` (not owned; held weakly), stamped with the current design time.
// Render thread.
void QueueModelDownload(int modelId, int fileType, osg::Referenced* waitingObject);

// Detaches `object` from the first pending request that waits for it, so that a
// finished download no longer touches it; answers a copy of that request, or nothing.
// Render thread.
std::optional<DownloadInfo> DetachDownloadOwner(const osg::Referenced* object);
