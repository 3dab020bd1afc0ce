#include "scene/furniture/DownloadFinished.h"

#include <cstdio>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <sys/stat.h>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/strips/RoomStrips.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/links/InViewLink.h"
#include "scene/furniture/ModelCache.h"
#include "scene/walls/WallSurface.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/SceneChanges.h"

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

// Kinds that stand in the room and must not stay inside a wall once their real size is known.
bool IsFreeStandingKind(int kind)
{
    return kind == 0 || kind == 2 || kind == 3 || kind == 5 || kind == 6;
}

void SwapInModel(RENDERENGINE::CInDoorObject& object, int fileId)
{
    RENDERENGINE::NoteSceneChange();
    using namespace RENDERENGINE;
    if (!CheckCacheFile(ModelCacheFile(fileId, "x3d"), "d-1==fopen(fileName)",
                        "d-1==GetFileAttributes(fileName)"))
        return;
    if (object.getNumParents() == 0 || !dynamic_cast<osg::MatrixTransform*>(object.getParent(0))) {
        Platform::Diag("mt==0");
        return;
    }
    // A file that has just arrived is read, never answered from memory.
    CLoadedFileCache::Forget(ModelCacheFile(fileId, "x3d"));
    osg::ref_ptr<osg::Node> model = CInDoorObject::ReadModelFile(ModelCacheFile(fileId, "x3d"));
    if (model) {
        // The placeholder's faces go; the model's drawables take their place under the same
        // transform.
        CInDoorObject::AttachModelToObject(&object, model.get());
        CInDoorObject::ProcessObjectTextures(&object);
        // The model may be larger than the box was: out of the walls it now penetrates.
        if (IsFreeStandingKind(object.GetKind()))
            DesignToolsLink().PushObjectOutOfWalls(&object);
        if (object.GetKind() >= 7 && object.GetKind() <= 10)
            object.openingReady = true;
        DesignToolsLink().RebuildPlanViewSymbolsForObject(object.GetKind());
        DesignToolsLink().ModelAttached(&object);
    }
    // The selection's marks may still show the box.
    DesignToolsLink().ResetSelection();
}

void SwapInTexture(osg::Referenced* object, int fileId)
{
    RENDERENGINE::NoteSceneChange();
    using namespace RENDERENGINE;
    if (!CheckCacheFile(ModelCacheFile(fileId, "png"), "-1==fopen(fileName)",
                        "-1==GetFileAttributes(fileName)"))
        return;
    auto* geometry = dynamic_cast<osg::Geometry*>(object);
    if (!geometry || geometry->getNumParents() == 0) {
        Platform::Diag("geom==0 || geom->getNumParents() == 0");
        return;
    }
    CLoadedFileCache::Forget(ModelCacheFile(fileId, "png"));
    // Code -1: the face keeps its pattern's turn.
    if (auto* floorFace = dynamic_cast<CFloorSurface*>(geometry))
        floorFace->ModifyTexture(fileId, -1);
    else if (auto* wallFace = dynamic_cast<CWallSurface*>(geometry))
        wallFace->SetTexture(fileId, -1);
    else if (StripPartIndex(geometry) >= 0)
        CFloor::UpdateStrip(geometry, fileId); // the room rebuilds the strip's kind
    DesignToolsLink().ResetSelection();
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
    // Only whether the object is still there is asked here, not a reference to it: the
    // request may have come from an object the render thread is still building (its
    // count of references is still 0 then, and a reference taken now would fail or, worse,
    // free it). The render thread takes its reference when it runs the record.
    if (request->waitingObject.valid()) {
        osg::ref_ptr<CComPara> record = new CComPara;
        record->code = 6;
        record->fileId = request->modelId;
        record->waitingObject = request->waitingObject;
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
    RENDERENGINE::NoteSceneChange();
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
    // Furniture and lamps wait for a model, faces and strips for a picture.
    if (auto* object = dynamic_cast<CInDoorObject*>(waiting.get()))
        SwapInModel(*object, record.fileId);
    else
        SwapInTexture(waiting.get(), record.fileId);
}
