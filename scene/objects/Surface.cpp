#include "scene/objects/Surface.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include <osg/BlendColor>
#include <osg/BlendFunc>
#include <osg/CullFace>
#include <osg/Material>
#include <osg/TexEnvCombine>
#include <osg/TexMat>
#include <osg/Texture2D>
#include <osg/observer_ptr>
#include <osgUtil/Tessellator>

#include "platform/Diagnostics.h"
#include "scene/objects/GeometryMath.h"
#include "scene/objects/SceneChanges.h"

namespace RENDERENGINE {

namespace {

const osg::Vec4 kSurfaceWhite(1.0f, 1.0f, 1.0f, 1.0f);
const osg::Vec4 kNoEmission(0.0f, 0.0f, 0.0f, 1.0f); // osg::Material's own default

// Everything a face's render state is made of.
struct SurfaceLook {
    osg::Vec4 colour = kSurfaceWhite;
    osg::Vec4 emission = kNoEmission;
    osg::Matrixd texMatrix; // identity
    osg::Image* image = nullptr; // held by the look's texture
    GLenum cullMode = GL_BACK;
    bool cullOn = false;
    bool materialOn = false;
    bool textureOn = false;
    bool texMatOn = false;
    bool linearFilter = false;
    // The light map on unit 1 (held by the look's state set), added to the face's colour.
    osg::Texture2D* lightMap = nullptr;
    bool lightMapOn = false;
    bool lightingOn = false;
    // Blending over what was drawn before (the floor's mirror image): shown colour =
    // face x (1 - blendAlpha) + what lies behind x blendAlpha. blendSet puts the blend
    // colour and function in the state, on when blendOn and the face shows a picture.
    float blendAlpha = 0.0f;
    bool blendSet = false;
    bool blendOn = false;

    auto Tied() const
    {
        return std::tie(colour, emission, texMatrix, cullMode, cullOn, materialOn, textureOn,
                        texMatOn, linearFilter, lightMapOn, lightingOn, blendAlpha, blendSet,
                        blendOn);
    }
    bool operator==(const SurfaceLook& other) const
    {
        return image == other.image && lightMap == other.lightMap && Tied() == other.Tied();
    }
    bool operator<(const SurfaceLook& other) const
    {
        const auto a = reinterpret_cast<std::uintptr_t>(image);
        const auto b = reinterpret_cast<std::uintptr_t>(other.image);
        if (a != b)
            return a < b;
        const auto c = reinterpret_cast<std::uintptr_t>(lightMap);
        const auto d = reinterpret_cast<std::uintptr_t>(other.lightMap);
        return c != d ? c < d : Tied() < other.Tied();
    }
};

// The state set of one look, shown by every face of that look; it knows its look, so a
// setter can start from it.
class CSurfaceState : public osg::StateSet {
public:
    explicit CSurfaceState(const SurfaceLook& value) : look(value) {}
    const SurfaceLook look;

protected:
    ~CSurfaceState() override = default;
};

// Shared objects by value, held weakly: an entry lives as long as something shows it.
// Entries whose object has gone are swept once the map has doubled since the last sweep.
// `full` tells when a live object should serve no more holders: a fresh one then takes its
// entry, and the full one stays with those it serves.
template <class Key, class T> class WeakShares {
public:
    template <class Make, class Full = bool (*)(const T&)>
    osg::ref_ptr<T> Get(const Key& key, Make make, Full full = [](const T&) { return false; })
    {
        auto [entry, inserted] = m_entries.try_emplace(key);
        osg::ref_ptr<T> alive;
        if (!inserted && entry->second.lock(alive) && !full(*alive))
            return alive;
        alive = make();
        entry->second = alive.get();
        if (inserted && m_entries.size() > m_sweepAt) {
            for (auto it = m_entries.begin(); it != m_entries.end();) {
                osg::ref_ptr<T> held;
                it = it->second.lock(held) ? std::next(it) : m_entries.erase(it);
            }
            m_sweepAt = 2 * m_entries.size() + 64;
        }
        return alive;
    }

private:
    std::map<Key, osg::observer_ptr<T>> m_entries;
    std::size_t m_sweepAt = 64;
};

struct VecPair {
    osg::Vec4 first, second;
    bool operator<(const VecPair& o) const
    {
        return std::tie(first, second) < std::tie(o.first, o.second);
    }
};

// The shared looks and their parts. Faces live on the render thread; the lock only keeps
// a face made elsewhere (a model built before it enters the scene) from racing it.
struct LookShares {
    std::mutex lock;
    WeakShares<SurfaceLook, CSurfaceState> states;
    // The looks made last, held strongly: the looks a face passes through while it is set
    // up (Reset's, a colour before the next) would otherwise be freed with every face and
    // made again for the next.
    std::array<osg::ref_ptr<CSurfaceState>, 32> recent;
    std::size_t nextRecent = 0;
    WeakShares<VecPair, osg::Material> materials;
    WeakShares<std::pair<std::uintptr_t, bool>, osg::Texture2D> textures;
    WeakShares<osg::Matrixd, osg::TexMat> texMats;
    WeakShares<std::pair<GLenum, bool>, osg::CullFace> culls;
};

LookShares& Shares()
{
    static LookShares* shares = new LookShares; // outlives every face, also at exit
    return *shares;
}

osg::ref_ptr<CSurfaceState> MakeState(LookShares& shares, const SurfaceLook& look)
{
    osg::ref_ptr<CSurfaceState> state = new CSurfaceState(look);
    state->setDataVariance(osg::Object::DYNAMIC);

    osg::ref_ptr<osg::CullFace> cull =
        shares.culls.Get({look.cullMode, false}, [&] {
            return osg::ref_ptr<osg::CullFace>(
                new osg::CullFace(static_cast<osg::CullFace::Mode>(look.cullMode)));
        });
    state->setAttributeAndModes(cull.get(),
                                look.cullOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Material> material = shares.materials.Get({look.colour, look.emission}, [&] {
        osg::ref_ptr<osg::Material> made = new osg::Material;
        made->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
        made->setAmbient(osg::Material::FRONT_AND_BACK, look.colour);
        made->setDiffuse(osg::Material::FRONT_AND_BACK, look.colour);
        made->setEmission(osg::Material::FRONT_AND_BACK, look.emission);
        return made;
    });
    state->setAttribute(material.get(),
                        look.materialOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);

    const std::pair<std::uintptr_t, bool> textureKey{reinterpret_cast<std::uintptr_t>(look.image),
                                                     look.linearFilter};
    osg::ref_ptr<osg::Texture2D> texture = shares.textures.Get(textureKey, [&] {
        osg::ref_ptr<osg::Texture2D> made = new osg::Texture2D;
        made->setWrap(osg::Texture::WRAP_S, osg::Texture::REPEAT);
        made->setWrap(osg::Texture::WRAP_T, osg::Texture::REPEAT);
        if (look.linearFilter) {
            made->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
            made->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
        }
        made->setImage(look.image);
        return made;
    });
    state->setTextureAttribute(0, texture.get(), osg::StateAttribute::PROTECTED);
    state->setTextureMode(0, GL_TEXTURE_2D,
                          look.textureOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);

    osg::ref_ptr<osg::TexMat> texMat = shares.texMats.Get(look.texMatrix, [&] {
        return osg::ref_ptr<osg::TexMat>(new osg::TexMat(look.texMatrix));
    });
    state->setTextureAttribute(0, texMat.get(),
                               look.texMatOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);

    if (look.lightMap) {
        // Unit 1 adds the light map to what unit 0 made of the lit colour.
        static const osg::ref_ptr<osg::TexEnvCombine> addition = [] {
            osg::ref_ptr<osg::TexEnvCombine> made = new osg::TexEnvCombine;
            made->setCombine_RGB(osg::TexEnvCombine::ADD);
            made->setSource0_RGB(osg::TexEnvCombine::TEXTURE);
            made->setOperand0_RGB(osg::TexEnvCombine::SRC_COLOR);
            made->setSource1_RGB(osg::TexEnvCombine::PREVIOUS);
            made->setOperand1_RGB(osg::TexEnvCombine::SRC_COLOR);
            return made;
        }();
        state->setTextureAttribute(1, look.lightMap, osg::StateAttribute::ON);
        state->setTextureMode(1, GL_TEXTURE_2D,
                              look.lightMapOn ? osg::StateAttribute::ON : osg::StateAttribute::OFF);
        state->setTextureAttribute(1, addition.get(),
                                   osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    }
    if (look.lightingOn)
        state->setMode(GL_LIGHTING, osg::StateAttribute::ON);
    if (look.blendSet) {
        // Source weight 1 - alpha, destination weight alpha, for colour and opacity alike.
        static const osg::ref_ptr<osg::BlendFunc> mixing =
            new osg::BlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
        const bool on = look.blendOn && look.image && look.textureOn;
        const unsigned value = on ? osg::StateAttribute::ON : osg::StateAttribute::OFF;
        state->setAttribute(new osg::BlendColor(osg::Vec4(1.0f, 1.0f, 1.0f, look.blendAlpha)));
        state->setAttributeAndModes(mixing.get(), value);
    }
    return state;
}

// The look the face shows; false for a face that was never Reset (or was given a state
// set from elsewhere), which the setters leave as it is.
bool CurrentLook(const CSurface& face, SurfaceLook& look)
{
    const auto* state = dynamic_cast<const CSurfaceState*>(face.getStateSet());
    if (!state)
        return false;
    look = state->look;
    return true;
}

// The face shows the state set of `look` from now on. The one it showed before is not
// touched: other faces may still show it.
void ShowLook(CSurface& face, const SurfaceLook& look)
{
    // A state set keeps its faces in a list that each leaving face searches: thousands of
    // faces of one look share a few state sets rather than one, so that neither changing
    // looks nor freeing a design walks the whole list for every face.
    constexpr unsigned int kFacesPerState = 256;
    osg::ref_ptr<CSurfaceState> state;
    {
        LookShares& shares = Shares();
        std::lock_guard<std::mutex> guard(shares.lock);
        state = shares.states.Get(
            look,
            [&] {
                osg::ref_ptr<CSurfaceState> made = MakeState(shares, look);
                shares.recent[shares.nextRecent++ % shares.recent.size()] = made;
                return made;
            },
            [](const CSurfaceState& shared) { return shared.getNumParents() >= kFacesPerState; });
    }
    if (state.get() != face.getStateSet()) {
        face.setStateSet(state.get());
        NoteSceneChange();
    }
}

// Changes the face's look by `change`; a face without a look only gets an empty state set,
// as its setters always did.
template <class Change> void ChangeLook(CSurface& face, Change change)
{
    SurfaceLook look;
    if (!CurrentLook(face, look)) {
        if (!face.getStateSet())
            NoteSceneChange();
        face.getOrCreateStateSet();
        return;
    }
    const SurfaceLook before = look;
    change(look);
    if (!(look == before))
        ShowLook(face, look);
}

template <class T> T* StateAttribute(const osg::StateSet* state, osg::StateAttribute::Type type)
{
    return state ? dynamic_cast<T*>(const_cast<osg::StateAttribute*>(state->getAttribute(type)))
                 : nullptr;
}

template <class T>
T* TextureStateAttribute(const osg::StateSet* state, osg::StateAttribute::Type type)
{
    return state ? dynamic_cast<T*>(
                       const_cast<osg::StateAttribute*>(state->getTextureAttribute(0, type)))
                 : nullptr;
}

} // namespace

CSurface::CSurface()
{
    setDataVariance(osg::Object::DYNAMIC);
    // Faces change their vertices and looks at run time: draw from the arrays each frame
    // rather than from compiled display lists.
    setUseDisplayList(false);
}

void CSurface::Reset()
{
    setVertexArray(new osg::Vec3Array);
    removePrimitiveSet(0, getNumPrimitiveSets());
    addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 0));

    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(osg::Vec3f(0.0f, 0.0f, 1.0f));
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);

    osg::ref_ptr<osg::Vec2Array> coords = new osg::Vec2Array;
    coords->push_back(osg::Vec2f(0.0f, 0.0f));
    setTexCoordArray(0, coords.get(), osg::Array::BIND_PER_VERTEX);
    if (getNumTexCoordArrays() > 1) { // the light map's, made for the old vertices
        ArrayList coordLists = getTexCoordArrayList();
        coordLists.resize(1);
        setTexCoordArrayList(coordLists);
    }

    ShowLook(*this, SurfaceLook());
    dirtyBound();
    NoteSceneChange();
}

void CSurface::SetVertices(const osg::Vec3Array* source, GLenum mode)
{
    if (!source)
        return;
    auto* vertices = dynamic_cast<osg::Vec3Array*>(getVertexArray());
    if (!vertices) {
        vertices = new osg::Vec3Array;
        setVertexArray(vertices);
    }
    vertices->assign(source->begin(), source->end());
    vertices->dirty();
    const auto count = static_cast<GLsizei>(vertices->size());
    if (getNumPrimitiveSets() > 0)
        setPrimitiveSet(0, new osg::DrawArrays(mode, 0, count));
    else
        addPrimitiveSet(new osg::DrawArrays(mode, 0, count));

    auto* coords = dynamic_cast<osg::Vec2Array*>(getTexCoordArray(0));
    if (texCoordsPending || !coords) {
        setTexCoordArray(0, new osg::Vec2Array(vertices->size()), osg::Array::BIND_PER_VERTEX);
        texCoordsPending = false;
    } else if (coords->size() < vertices->size()) {
        // Per-vertex coordinates must cover every vertex, or GL reads past the array.
        coords->resize(vertices->size(), osg::Vec2f(0.0f, 0.0f));
        coords->dirty();
    }
    if (auto* lightCoords = dynamic_cast<osg::Vec2Array*>(getTexCoordArray(1));
        lightCoords && lightCoords->size() < vertices->size()) {
        lightCoords->resize(vertices->size(), osg::Vec2f(0.0f, 0.0f));
        lightCoords->dirty();
    }
    dirtyBound();
    NoteSceneChange();
}

void CSurface::SetNormal(const osg::Vec3f& normal)
{
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    normals->push_back(normal);
    setNormalArray(normals.get(), osg::Array::BIND_OVERALL);
    NoteSceneChange();
}

void CSurface::SetCullFaceMode(GLenum face)
{
    ChangeLook(*this, [face](SurfaceLook& look) {
        look.cullMode = face;
        look.cullOn = true;
    });
}

void CSurface::SetColor(const osg::Vec4& color)
{
    ChangeLook(*this, [&color](SurfaceLook& look) {
        look.image = nullptr;
        look.textureOn = false;
        look.colour = color;
        look.materialOn = true;
    });
}

void CSurface::ClearTexture()
{
    SurfaceLook look;
    if (!CurrentLook(*this, look))
        return;
    if (!look.image && !look.textureOn)
        return;
    look.image = nullptr;
    look.textureOn = false;
    ShowLook(*this, look);
}

void CSurface::SetImage(osg::Image* image)
{
    if (!image)
        return;
    // One change: white under the picture.
    ChangeLook(*this, [image](SurfaceLook& look) {
        look.colour = kSurfaceWhite;
        look.materialOn = true;
        look.image = image;
        look.textureOn = true;
    });
}

void CSurface::SetTexCoords(const osg::Vec2Array* coords)
{
    if (!coords)
        return;
    auto* own = dynamic_cast<osg::Vec2Array*>(getTexCoordArray(0));
    if (!own) {
        own = new osg::Vec2Array;
        setTexCoordArray(0, own, osg::Array::BIND_PER_VERTEX);
    }
    own->assign(coords->begin(), coords->end());
    own->dirty();
    NoteSceneChange();
}

void CSurface::SetTexMatrix(const osg::Matrix& matrix)
{
    ChangeLook(*this, [&matrix](SurfaceLook& look) {
        look.texMatrix = matrix;
        look.texMatOn = true;
    });
}

void CSurface::SetEmission(const osg::Vec4& emission)
{
    ChangeLook(*this, [&emission](SurfaceLook& look) { look.emission = emission; });
}

void CSurface::SetLinearFiltering()
{
    ChangeLook(*this, [](SurfaceLook& look) { look.linearFilter = true; });
}

void CSurface::SetLightMap(osg::Texture2D* texture, bool lighting)
{
    if (!texture)
        return;
    ChangeLook(*this, [texture, lighting](SurfaceLook& look) {
        look.lightMap = texture;
        look.lightMapOn = true;
        look.lightingOn = look.lightingOn || lighting;
    });
}

void CSurface::SetLightMapOn(bool on)
{
    ChangeLook(*this, [on](SurfaceLook& look) {
        if (look.lightMap)
            look.lightMapOn = on;
    });
}

void CSurface::SetBlend(float alpha, bool on)
{
    ChangeLook(*this, [alpha, on](SurfaceLook& look) {
        look.blendAlpha = alpha;
        look.blendSet = true;
        look.blendOn = on;
    });
}

osg::Texture2D* CSurface::GetLightMap() const
{
    const auto* state = dynamic_cast<const CSurfaceState*>(getStateSet());
    return state ? state->look.lightMap : nullptr;
}

bool CSurface::IsLightMapOn() const
{
    const auto* state = dynamic_cast<const CSurfaceState*>(getStateSet());
    return state && state->look.lightMap && state->look.lightMapOn;
}

osg::Vec3f CSurface::GetNormal() const
{
    const auto* normals = dynamic_cast<const osg::Vec3Array*>(getNormalArray());
    if (!normals || normals->empty())
        return osg::Vec3f(0.0f, 0.0f, 0.0f);
    return normals->front();
}

float CSurface::GetArea(int plane) const
{
    const auto* vertices = dynamic_cast<const osg::Vec3Array*>(getVertexArray());
    if (!vertices)
        return 0.0f;
    osg::ref_ptr<osg::Vec2Array> points = new osg::Vec2Array;
    if (plane < 0 || plane > 2) {
        Platform::Diag("CSurface::GetArea()出现异常！");
    } else {
        for (const osg::Vec3f& v : *vertices) {
            if (plane == 0)
                points->push_back(osg::Vec2f(v.x(), v.y()));
            else if (plane == 1)
                points->push_back(osg::Vec2f(v.y(), v.z()));
            else
                points->push_back(osg::Vec2f(v.x(), v.z()));
        }
    }
    float area = 0.0f;
    if (!GeometryMath::GetPolygonArea2D(*points, area))
        return 0.0f;
    return area;
}

void CSurface::Tessellate()
{
    osg::ref_ptr<osgUtil::Tessellator> tessellator = new osgUtil::Tessellator;
    tessellator->retessellatePolygons(*this);
    dirtyBound();
    NoteSceneChange();
}

osg::Texture2D* CSurface::GetTexture() const
{
    return TextureStateAttribute<osg::Texture2D>(getStateSet(), osg::StateAttribute::TEXTURE);
}

const osg::Material* CSurface::GetMaterial() const
{
    return StateAttribute<osg::Material>(getStateSet(), osg::StateAttribute::MATERIAL);
}

osg::Vec4 IntToColor(int packed)
{
    const auto bits = static_cast<unsigned>(packed);
    return osg::Vec4(static_cast<float>(bits & 0xFFu) / 255.0f,
                     static_cast<float>((bits >> 8) & 0xFFu) / 255.0f,
                     static_cast<float>((bits >> 16) & 0xFFu) / 255.0f, 1.0f);
}

} // namespace RENDERENGINE
