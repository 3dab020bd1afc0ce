#include "scene/furniture/LoadedFileCache.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include <osg/Geode>
#include <osg/NodeVisitor>
#include <osg/observer_ptr>
#include <osgDB/FileNameUtils>
#include <osgDB/Options>
#include <osgDB/ReadFile>
#include <osgDB/Registry>

#include "platform/Text.h"
#include "scene/objects/ProcessingTextureVisitor.h"

namespace RENDERENGINE {

namespace {

// What tells one file at a path from another: a download is renamed into place (another
// inode), a file written over changes its size or its times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;

    bool operator==(const FileStamp& o) const
    {
        return std::tie(device, inode, size, modifiedSec, modifiedNsec, changedSec, changedNsec) ==
               std::tie(o.device, o.inode, o.size, o.modifiedSec, o.modifiedNsec, o.changedSec,
                        o.changedNsec);
    }
};

bool StampOf(const std::string& fsPath, FileStamp& stamp)
{
    struct stat attributes;
    if (::stat(fsPath.c_str(), &attributes) != 0)
        return false;
    stamp.device = attributes.st_dev;
    stamp.inode = attributes.st_ino;
    stamp.size = attributes.st_size;
    stamp.modifiedSec = attributes.st_mtim.tv_sec;
    stamp.modifiedNsec = attributes.st_mtim.tv_nsec;
    stamp.changedSec = attributes.st_ctim.tv_sec;
    stamp.changedNsec = attributes.st_ctim.tv_nsec;
    return true;
}

template <class T> struct Entry {
    FileStamp stamp;
    osg::observer_ptr<T> loaded;
};

// Loaded files by GBK path. Entries of files nobody holds any more are swept once the map
// has doubled since the last sweep.
// `renew` may hand out, in place of a loaded file, a new one made from it; it then takes
// the entry.
template <class T> class Loaded {
public:
    template <class Read, class Renew = osg::ref_ptr<T> (*)(T&)>
    osg::ref_ptr<T> Get(const std::string& gbkPath, bool& exists, Read read,
                        Renew renew = [](T&) { return osg::ref_ptr<T>(); })
    {
        const std::string fsPath = Platform::ToFsPath(gbkPath);
        FileStamp stamp;
        exists = StampOf(fsPath, stamp);
        std::lock_guard<std::mutex> guard(m_lock);
        if (!exists) {
            m_entries.erase(gbkPath);
            return nullptr;
        }
        auto found = m_entries.find(gbkPath);
        osg::ref_ptr<T> alive;
        if (found != m_entries.end() && found->second.stamp == stamp &&
            found->second.loaded.lock(alive)) {
            if (osg::ref_ptr<T> renewed = renew(*alive)) {
                found->second.loaded = renewed.get();
                return renewed;
            }
            return alive;
        }
        alive = read(fsPath);
        if (!alive) {
            if (found != m_entries.end())
                m_entries.erase(found);
            return nullptr;
        }
        Entry<T>& entry = m_entries[gbkPath];
        entry.stamp = stamp;
        entry.loaded = alive.get();
        if (m_entries.size() > m_sweepAt) {
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                osg::ref_ptr<T> held;
                it = it->second.loaded.lock(held) ? std::next(it) : m_entries.erase(it);
            }
            m_sweepAt = 2 * m_entries.size() + 64;
        }
        return alive;
    }

    void Forget(const std::string& gbkPath)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.erase(gbkPath);
    }

private:
    std::mutex m_lock;
    std::map<std::string, Entry<T>> m_entries;
    std::size_t m_sweepAt = 64;
};

// Made once and never destroyed: objects freed at exit may still let go of their files.
Loaded<osg::Node>& Models()
{
    static auto* models = new Loaded<osg::Node>;
    return *models;
}

Loaded<osg::Image>& Pictures()
{
    static auto* pictures = new Loaded<osg::Image>;
    return *pictures;
}

osg::ref_ptr<osg::Node> ReadModel(const std::string& fsPath)
{
    static std::once_flag aliasRegistered;
    std::call_once(aliasRegistered,
                   [] { osgDB::Registry::instance()->addFileExtensionAlias("x3d", "ive"); });
    // The alias finds the plug-in, but the plug-in itself refuses file names that do not
    // end in ".ive"; its stream reader takes the bytes whatever the name.
    osgDB::ReaderWriter* reader = osgDB::Registry::instance()->getReaderWriterForExtension("ive");
    if (!reader)
        return nullptr;
    std::ifstream in(fsPath, std::ios::binary);
    if (!in)
        return nullptr;
    // Pictures the model names beside itself are found from its folder.
    osg::ref_ptr<osgDB::Options> options = new osgDB::Options;
    options->setDatabasePath(osgDB::getFilePath(fsPath));
    osgDB::ReaderWriter::ReadResult result = reader->readNode(in, options.get());
    osg::ref_ptr<osg::Node> model = result.getNode();
    if (model) {
        // Done once here, so that the objects showing the model find nothing left to
        // change in its shared drawables.
        CProcessingTextureVisitor visitor;
        model->accept(visitor);
    }
    return model;
}

// A model's drawables keep the objects that show them in a list that each object leaving
// searches: after every 256 objects the next ones get drawables of their own, made from the
// loaded model and sharing its arrays and state, so that freeing a design of thousands of
// pieces of one model does not walk thousands of entries per piece.
osg::ref_ptr<osg::Node> RenewCrowdedModel(osg::Node& model)
{
    constexpr unsigned int kObjectsPerDrawable = 256;
    struct FirstDrawable : osg::NodeVisitor {
        FirstDrawable() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) { setNodeMaskOverride(~0u); }
        void apply(osg::Geode& geode) override
        {
            if (!found && geode.getNumDrawables() > 0)
                found = geode.getDrawable(0);
        }
        const osg::Drawable* found = nullptr;
    } first;
    model.accept(first);
    if (!first.found || first.found->getNumParents() <= kObjectsPerDrawable)
        return nullptr;
    return osg::clone(&model, osg::CopyOp::DEEP_COPY_NODES | osg::CopyOp::DEEP_COPY_DRAWABLES);
}

osg::ref_ptr<osg::Image> ReadPicture(const std::string& fsPath)
{
    return osgDB::readRefImageFile(fsPath);
}

} // namespace

osg::ref_ptr<osg::Node> CLoadedFileCache::Model(const std::string& gbkPath, bool& exists)
{
    return Models().Get(gbkPath, exists, ReadModel, RenewCrowdedModel);
}

osg::ref_ptr<osg::Image> CLoadedFileCache::Picture(const std::string& gbkPath, bool& exists)
{
    return Pictures().Get(gbkPath, exists, ReadPicture);
}

osg::ref_ptr<osg::Image> CLoadedFileCache::Picture(const std::string& gbkPath)
{
    bool exists = false;
    return Picture(gbkPath, exists);
}

void CLoadedFileCache::Forget(const std::string& gbkPath)
{
    Models().Forget(gbkPath);
    Pictures().Forget(gbkPath);
}

} // namespace RENDERENGINE
