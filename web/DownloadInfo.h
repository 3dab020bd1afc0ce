#pragma once
// One requested model-cache file: what to fetch and who waits for it.
//
// A plain value; copies share nothing but the weak reference to the waiting object.
#include <cstdint>
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <string>

struct DownloadInfo {
    // Catalogue id of the model or material.
    int modelId = 0;
    // 0 the model file (".x3d"), 1 the texture or preview picture (".png"); no other
    // value is queued.
    int fileType = 0;
    // DesignSystemFacade::s_currentDesignTime when the request was made: the scene
    // drops a finished file whose stamp is no longer the current design's.
    std::string designTime;
    // The placeholder, face or strip that waits for the file, not owned. It reads as
    // null once that object is freed, and after DetachDownloadOwner.
    osg::observer_ptr<osg::Referenced> waitingObject;
    // Address of the archive and GBK path of the cache file, filled by
    // CHttpRequest::AddDownload.
    std::string url;
    std::string localPath;
    // Given by the queue when the entry is appended (never 0 in the queue): tells the
    // download thread whether the head is still the entry it fetched, also after the
    // queue was emptied and refilled meanwhile.
    std::uint64_t serial = 0;
};
