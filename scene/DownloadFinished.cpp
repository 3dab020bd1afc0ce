#include "scene/DownloadFinished.h"

#include <cstdio>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <sys/stat.h>

#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/InViewLink.h"
#include "scene/SceneObject.h"
#include "scene/WebClientLink.h"

namespace {

constexpr int kDownloadChannel = 3; // the progress box's model-download activity

// The two checks before a cache file is read. An unreadable file is only logged; a file whose
// attributes cannot be read (it is not there) stops the hand-over.
bool CheckCacheFile(const std::string& fileName, const char* openFailure,
                    const char* attributesFailure)
{
    const std::string path = Platform::ToFsPath(fileName);
    if (FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        Platform::Diag(std::string(openFailure) + " " + fileName);
    struct stat attributes;
    if (::stat(path.c_str(), &attributes) != 0) {
        Platform::Diag(std::string(attributesFailure) + " " + fileName);
        return false;
    }
    return true;
}

std::string CacheFileName(int id, const char* extension)
{
    return Platform::FormatC("%smodelfiles\\%d\\%d.%s", Platform::AppDir().c_str(), (id >> 10) + 1,
                             id, extension);
}

void SwapInModel(RENDERENGINE::CSceneObject& object, int fileId)
{
    if (!CheckCacheFile(CacheFileName(fileId, "x3d"), "d-1==fopen(fileName)",
                        "d-1==GetFileAttributes(fileName)"))
        return;
    if (object.getNumParents() == 0 || !dynamic_cast<osg::MatrixTransform*>(object.getParent(0))) {
        Platform::Diag("mt==0");
        return;
    }
    // Here the furniture object reads the model (locale "chs" for the read), merges its drawables
    // (AttachModelToObject) with linear texture filtering, is pushed out of the walls it penetrates
    // (kinds 0, 2, 3, 5, 6), marks an opening ready (kinds 7 to 10), rebuilds the plan-view symbols
    // of its kind, and the selection tool is reset.
}

void SwapInTexture(osg::Referenced* object, int fileId)
{
    if (!CheckCacheFile(CacheFileName(fileId, "png"), "-1==fopen(fileName)",
                        "-1==GetFileAttributes(fileName)"))
        return;
    auto* geometry = dynamic_cast<osg::Geometry*>(object);
    if (!geometry || geometry->getNumParents() == 0) {
        Platform::Diag("geom==0 || geom->getNumParents() == 0");
        return;
    }
    // Here the face or strip is re-textured with the id: a floor or ceiling face and a wall face
    // with rotation code -1, a strip through CFloor::UpdateStrip; then the selection tool is reset.
}

} // namespace

void PostDownloadFinished()
{
    using namespace RENDERENGINE;
    std::optional<DownloadRequest> request = WebClientLink().TakeFrontDownload();
    if (!request) {
        Platform::Diag("DesignSystemFacade::s_httpRequest.m_DownloadInfos.size() 0");
        return;
    }
    osg::ref_ptr<osg::Referenced> waiting;
    if (request->waitingObject.lock(waiting)) {
        osg::ref_ptr<CComPara> record = new CComPara;
        record->code = 6;
        record->fileId = request->modelId;
        record->waitingObject = waiting.get();
        record->text = request->designTime;
        PostCommand(record);
    } else {
        Platform::Diag("pvoid 0");
    }
    // Also after a request whose object went away: the last download ends the activity either way,
    // or the box would stay busy with nothing left to fetch.
    if (WebClientLink().IsDownloadQueueEmpty()) {
        IInViewLink& inView = InViewLink();
        inView.SetText("下载完成");
        inView.Stop(kDownloadChannel);
        inView.ShowBriefly();
    }
}

void ExecuteDownloadFinished(const CComPara& record)
{
    using namespace RENDERENGINE;
    if (record.text != WebClientLink().GetCurrentDesignTime()) {
        Platform::Diag("designTime != DesignSystemFacade::s_currentDesignTime");
        return;
    }
    // The object may have left the scene and been freed after the record was posted.
    osg::ref_ptr<osg::Referenced> waiting;
    if (!record.waitingObject.lock(waiting)) {
        Platform::Diag("pvoid 0");
        return;
    }
    // Furniture and lamps (record types 0 and 1) wait for a model, faces and strips for a picture.
    auto* sceneObject = dynamic_cast<CSceneObject*>(waiting.get());
    if (sceneObject && (sceneObject->GetType() == 0 || sceneObject->GetType() == 1))
        SwapInModel(*sceneObject, record.fileId);
    else
        SwapInTexture(waiting.get(), record.fileId);
}
