#pragma once
// The hand-over of a finished model or texture download from a download thread to the
// render thread, which swaps the file into the object that waits for it.
#include "scene/records/ComPara.h"

// Download thread, after each finished file: takes the front request of the web
// client's download queue and posts it to the render thread as command code 6 (file id,
// waiting object, design stamp). A request whose waiting object is gone (removed from
// the scene, or detached) is only logged ("pvoid 0"). When the queue is then empty the
// progress box reads "下载完成", the download activity (channel 3) stops and the box
// stays up briefly. An empty queue writes
// "DesignSystemFacade::s_httpRequest.m_DownloadInfos.size() 0" and does nothing else.
void PostDownloadFinished();

// Render thread: command code 6. Drops a record whose design stamp is not the current
// design's ("designTime != DesignSystemFacade::s_currentDesignTime") or whose waiting
// object is gone ("pvoid 0"); otherwise checks the cache file the object waits for
// ("%smodelfiles/%d/%d.x3d" for furniture and lamps, ".png" for faces and strips) and
// the object's place in the scene, writing a diagnostic line for each failure, and
// hands the file to the object.
void ExecuteDownloadFinished(const CComPara& record);
