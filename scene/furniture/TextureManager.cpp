/*
 * Keeps one repeating texture per material id, built from an image that the loaded-file cache
 * shares out. Both adding methods go through Insert, which touches the map only once the picture
 * has been read, so a failed read leaves the earlier entries as they were. GetTexture only looks
 * up and loads nothing, so an id has to be added before it can be found.
 */
#include "scene/furniture/TextureManager.h"

#include <osg/Image>

#include "platform/Diagnostics.h"
#include "scene/furniture/LoadedFileCache.h"
#include "scene/furniture/ModelCache.h"

CTextureManager::CTextureManager()
{
    AddDefaultTexture();
}

CTextureManager::~CTextureManager() = default;

bool CTextureManager::Insert(int materialId, const std::string& gbkPath, const char* failure)
{
    // The picture the faces showing it read too.
    osg::ref_ptr<osg::Image> image = RENDERENGINE::CLoadedFileCache::Picture(gbkPath);
    if (!image) {
        Platform::Diag(failure);
        return false;
    }
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D(image.get());
    texture->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
    texture->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
    // Replaces a texture already under the id: a repeated AddDefaultTexture swaps key -1, while
    // AddTexture turns known ids away beforehand.
    m_textures[materialId] = texture;
    return true;
}

bool CTextureManager::AddDefaultTexture()
{
    return Insert(-1, RENDERENGINE::DownloadPlaceholderFile(),
                  "CTextureManager::AddDefaultTexture()无法读入文件！");
}

bool CTextureManager::AddTexture(int materialId)
{
    if (materialId < -1 || m_textures.count(materialId) != 0)
        return false;
    return Insert(materialId, RENDERENGINE::ModelCacheFile(materialId, "png"),
                  "CTextureManager::AddTexture()无法读入文件！");
}

bool CTextureManager::RemoveTexture(int materialId)
{
    return materialId >= -1 && m_textures.erase(materialId) != 0;
}

bool CTextureManager::GetTexture(int materialId, osg::ref_ptr<osg::Texture2D>& texture) const
{
    const auto found = materialId >= -1 ? m_textures.find(materialId) : m_textures.end();
    if (found == m_textures.end()) {
        texture = nullptr;
        return false;
    }
    texture = found->second;
    return true;
}
