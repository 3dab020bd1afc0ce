#pragma once
// A cache of catalogue textures keyed by material id; key -1 holds the download
// picture, loaded when the cache is made.
//
// Render thread. The scene graph owns the one instance as a member (made and destroyed
// with it); CTextureManager::Instance finds it, null outside that lifetime. Textures are
// held by osg::ref_ptr; a caller that keeps one shares it with the cache.
#include <map>
#include <string>
#include <osg/Texture2D>
#include <osg/ref_ptr>

#include "platform/Singleton.h"

class CTextureManager : public Platform::Singleton<CTextureManager> {
public:
    // Registers the instance and loads the download picture (AddDefaultTexture).
    CTextureManager();
    ~CTextureManager();

    // Puts the download picture (AppDir() + "Data/download.png") under key -1. An
    // unreadable picture writes "CTextureManager::AddDefaultTexture()无法读入文件！" and
    // answers false.
    bool AddDefaultTexture();
    // Loads the picture of `materialId` from the model cache. False for ids below -1,
    // for ids already cached (the first texture stays) and for an unreadable picture
    // ("CTextureManager::AddTexture()无法读入文件！").
    bool AddTexture(int materialId);
    // False for ids below -1 and ids not cached.
    bool RemoveTexture(int materialId);
    // The cached texture of `materialId` (id -1 or above); otherwise null and false.
    bool GetTexture(int materialId, osg::ref_ptr<osg::Texture2D>& texture) const;

private:
    bool Insert(int materialId, const std::string& gbkPath, const char* failure);

    std::map<int, osg::ref_ptr<osg::Texture2D>> m_textures;
};
