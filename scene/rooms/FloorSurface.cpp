/*
 * Turns a room outline into one horizontal polygon and gives it a colour or a repeating picture.
 * Texture coordinates are computed from the vertices present when ModifyTexture runs, so the
 * outline has to be set first for the pattern to fit it. A change of look first ends the wait for
 * an earlier picture. A picture missing from the cache is requested, and a placeholder takes its
 * place until ModifyTexture runs again.
 */
#include "scene/rooms/FloorSurface.h"

#include <algorithm>
#include <osg/Image>
#include <osg/Matrix>
#include <osgDB/ReadFile>

#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/furniture/ModelCache.h"
#include "scene/objects/UnitManager.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

namespace {

constexpr int kPictureFile = 1; // file type of a download request for a ".png"
constexpr int kPixelUnit = 2;   // CUnitManager: one picture pixel

} // namespace

// Edits the array in place; dirty() tells OSG that the data changed, without which a buffer
// already on the graphics card could keep the old height.
void CFloorSurface::SetHeight(osg::Vec3Array* vertices, float z)
{
    if (!vertices)
        return;
    for (osg::Vec3f& vertex : *vertices)
        vertex.z() = z;
    vertices->dirty();
}

void CFloorSurface::SetOutline(osg::Vec3Array* outline, float z)
{
    if (!outline)
        return;
    SetHeight(outline, z);
    SetVertices(outline, GL_POLYGON);
}

void CFloorSurface::StopWaitingForDownload()
{
    // A face waits for at most one picture: every request is made after this.
    WebClientLink().DetachDownloadOwner(this);
}

void CFloorSurface::ModifyTexture(int materialId, int code)
{
    StopWaitingForDownload();
    if (materialId == 0) {
        ClearTexture();
        CSurface::SetColor(osg::Vec4(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f));
        return;
    }

    // Pictures are read once and shared by every face that shows them.
    bool cached = false;
    osg::ref_ptr<osg::Image> image =
        CLoadedFileCache::Picture(ModelCacheFile(materialId, "png"), cached);
    if (!cached) {
        // Queued before the placeholder is loaded: if that load fails, the face keeps its old look
        // but still waits for the file.
        WebClientLink().QueueModelDownload(materialId, kPictureFile, this);
        image = CLoadedFileCache::Picture(DownloadPlaceholderFile());
    }
    if (!image) {
        Platform::Diag("读入位图错误！");
        return;
    }
    SetImage(image.get());

    // The bounding box fixes where the pattern starts and how often it repeats. A face 60 units
    // wide under a picture covering 20 gets repeatsX = 3, so u runs from 0 at the left edge to 3
    // at the right. Without vertices the picture is set but no coordinates are.
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (vertices && !vertices->empty()) {
        osg::Vec3f min = vertices->front(), max = vertices->front();
        for (const osg::Vec3f& vertex : *vertices) {
            for (int axis = 0; axis < 3; ++axis) {
                min[axis] = std::min(min[axis], vertex[axis]);
                max[axis] = std::max(max[axis], vertex[axis]);
            }
        }
        const float worldWidth = CUnitManager::GetWorldValue(float(image->s()), kPixelUnit);
        const float worldHeight = CUnitManager::GetWorldValue(float(image->t()), kPixelUnit);
        const float repeatsX = (max.x() - min.x()) / worldWidth;
        const float repeatsY = (max.y() - min.y()) / worldHeight;
        osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
        for (const osg::Vec3f& vertex : *vertices)
            coords->push_back(ComputeTexCoord(vertex, min, max, repeatsX, repeatsY));
        SetTexCoords(coords.get());
    }

    if (code > 0) {
        // Scaled into pixel proportions before the turn and back after it, so a picture
        // that is not square turns without being stretched.
        const double s = image->s(), t = image->t();
        // OSG applies these factors from left to right. For a 200 x 100 picture and code 2, (1, 0)
        // becomes (200, 0), then (0, 200), then (0, 2): one picture width equals two heights.
        SetTexMatrix(osg::Matrix::scale(s, t, 1.0) *
                     osg::Matrix::rotate(osg::DegreesToRadians(code * 45.0), 0.0, 0.0, 1.0) *
                     osg::Matrix::scale(1.0 / s, 1.0 / t, 1.0));
    } else if (code == 0) {
        SetTexMatrix(osg::Matrix::identity());
    }
}

void CFloorSurface::SetColor(int packed)
{
    StopWaitingForDownload();
    CSurface::SetColor(IntToColor(packed));
}

osg::Vec2f CFloorSurface::ComputeTexCoord(const osg::Vec3f& vertex, const osg::Vec3f& min,
                                          const osg::Vec3f& max, float repeatsX, float repeatsY)
{
    return osg::Vec2f((vertex.x() - min.x()) * repeatsX / (max.x() - min.x()),
                      (vertex.y() - min.y()) * repeatsY / (max.y() - min.y()));
}

bool CFloorSurface::GetAreaInSquareMeters(float& area) const
{
    const float planArea = GetArea(0);
    if (planArea > 1.0f) {
        area = planArea * 0.0004f;
        return true;
    }
    area = 0.0f;
    return false;
}

} // namespace RENDERENGINE
