#include "scene/view/InsetPicture.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <osg/FrameBufferObject>
#include <osg/FrameStamp>
#include <osg/GL>
#include <osg/GLExtensions>
#include <osg/Geometry>
#include <osg/PrimitiveSet>
#include <osg/State>
#include <osg/StateSet>
#include <osg/Texture>
#include <osg/Uniform>
#include <osgUtil/CullVisitor>
#include <osgUtil/PositionalStateContainer>
#include <osgUtil/RenderBin>
#include <osgUtil/RenderLeaf>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/objects/SceneChanges.h"
#include "scene/view/SceneWords.h"

namespace RENDERENGINE {

namespace {

std::atomic<bool> s_enabled{true};

// GL names the headers do not all carry.
constexpr GLenum kSampleBuffers = 0x80A8;
constexpr GLenum kDepthComponent16 = 0x81A5;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kDepthComponent32 = 0x81A7;
constexpr GLenum kDepthStencilAttachment = 0x821A;

using SceneWords::Bits;

// The entry for `key`, and whether this comparison has looked at it already.
template <typename Map>
std::pair<typename Map::mapped_type*, bool> Look(Map& map, typename Map::key_type key,
                                                 unsigned frame)
{
    auto& seen = map[key];
    const bool looked = seen.frame == frame && seen.version;
    seen.frame = frame;
    return {&seen, looked};
}

// A state set or attribute as last seen (the set as words, the attribute as a copy to
// compare the live one with) and a version that changes whenever the comparison fails.
// Keys are compared addresses; a new object at an old address is compared by content
// like any other.
struct StateSetSeen {
    std::vector<std::uint64_t> words;
    std::uint64_t version = 0;
    unsigned frame = 0;
};

struct AttributeSeen {
    osg::ref_ptr<osg::StateAttribute> copy;
    std::uint64_t version = 0;
    unsigned frame = 0;
};

} // namespace

struct CInsetPicture::State : osg::Referenced {
    unsigned culledFrame = ~0u; // the frame whose cull last met the hook
    unsigned draws = 0, reuses = 0;

    // What the stage held when the kept picture was taken, and this frame's.
    std::vector<std::uint64_t> kept, now;
    bool keptValid = false;
    bool comparable = true;

    std::unordered_map<const osg::StateSet*, StateSetSeen> stateSets;
    std::unordered_map<const osg::StateAttribute*, AttributeSeen> attributes;
    std::vector<std::uint64_t> setWords; // StateSetVersion's buffer
    std::uint64_t versions = 0;
    unsigned frame = 0; // counts the comparisons; what a comparison met carries it

    // The kept picture: colour, depth and stencil of the inset's rectangle.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    int width = 0, height = 0;
    GLbitfield copyMask = 0;
    bool broken = false; // the copies failed once: draw every frame from then on

    void Put(std::uint64_t word) { now.push_back(word); }
    void Put(const void* pointer) { now.push_back(Bits(pointer)); }
    // By value: the cull makes its matrices anew each frame.
    void PutMatrix(const osg::RefMatrix* matrix)
    {
        Put(matrix ? 1u : 0u);
        if (matrix)
            for (int i = 0; i < 16; ++i)
                Put(Bits(matrix->ptr()[i]));
    }
    void PutArray(const osg::Array* array)
    {
        Put(array);
        if (!array)
            return;
        Put(array->getModifiedCount());
        Put(array->getNumElements());
        Put(static_cast<std::uint64_t>(array->getBinding()));
        Put(array->getNormalize() ? 1u : 0u);
    }

    std::uint64_t StateSetVersion(const osg::StateSet* set);
    std::uint64_t AttributeVersion(const osg::StateAttribute* attribute);
    void Chain(const osgUtil::StateGraph* graph);
    void Drawable(const osg::Drawable* drawable);
    void Leaf(const osgUtil::RenderLeaf* leaf);
    void Bin(const osgUtil::RenderBin& bin, bool stage);
    void Fingerprint(const osgUtil::RenderStage& stage);
    void Forget();

    bool Prepare(osg::State& state, int w, int h);
    bool Copy(osg::State& state, const osg::Viewport& viewport, bool keep);
};

std::uint64_t CInsetPicture::State::StateSetVersion(const osg::StateSet* set)
{
    if (!set)
        return 0;
    auto [found, looked] = Look(stateSets, set, frame);
    StateSetSeen& seen = *found;
    if (looked)
        return seen.version;
    // The set's contents as words: modes, attributes (by version, so by value), texture
    // modes and attributes with their pictures' counts, uniforms by count, the bin. The
    // buffer is kept from set to set: this runs for every set of every frame.
    std::vector<std::uint64_t>& words = setWords;
    words.clear();
    const auto attributes = [&](const osg::StateSet::AttributeList& list) {
        words.push_back(list.size());
        for (const auto& [key, entry] : list) {
            // A shader program may read the frame's time: what it draws is never kept.
            if (key.first == osg::StateAttribute::PROGRAM)
                comparable = false;
            words.push_back(static_cast<std::uint64_t>(key.first));
            words.push_back(key.second);
            words.push_back(AttributeVersion(entry.first.get()));
            words.push_back(entry.second);
            if (const auto* texture = dynamic_cast<const osg::Texture*>(entry.first.get()))
                for (unsigned i = 0; i < texture->getNumImages(); ++i) {
                    const osg::Image* picture = texture->getImage(i);
                    words.push_back(Bits(picture));
                    words.push_back(picture ? picture->getModifiedCount() : 0);
                }
        }
    };
    const auto modes = [&](const osg::StateSet::ModeList& list) {
        words.push_back(list.size());
        for (const auto& [mode, value] : list) {
            words.push_back(mode);
            words.push_back(value);
        }
    };
    modes(set->getModeList());
    attributes(set->getAttributeList());
    words.push_back(set->getTextureModeList().size());
    for (const osg::StateSet::ModeList& unit : set->getTextureModeList())
        modes(unit);
    words.push_back(set->getTextureAttributeList().size());
    for (const osg::StateSet::AttributeList& unit : set->getTextureAttributeList())
        attributes(unit);
    // The frame's own uniforms, which the viewer sets on its cameras every frame, change
    // nothing a kept picture could show: the view is compared through the leaves'
    // matrices, and only a shader program could read the times.
    static const char* const frameUniforms[] = {
        "osg_FrameNumber",  "osg_FrameTime",          "osg_DeltaFrameTime", "osg_SimulationTime",
        "osg_DeltaSimulationTime", "osg_ViewMatrix", "osg_ViewMatrixInverse"};
    for (const auto& [name, entry] : set->getUniformList()) {
        if (std::find(std::begin(frameUniforms), std::end(frameUniforms), name) !=
            std::end(frameUniforms))
            continue;
        words.push_back(Bits(entry.first.get()));
        words.push_back(entry.first.valid() ? entry.first->getModifiedCount() : 0);
        words.push_back(entry.second);
    }
    words.push_back(set->getDefineList().size());
    words.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(set->getBinNumber())));
    words.push_back(std::hash<std::string>{}(set->getBinName()));
    words.push_back(static_cast<std::uint64_t>(set->getRenderBinMode()));
    words.push_back(set->getNestRenderBins() ? 1u : 0u);
    if (!seen.version || seen.words != words) {
        seen.words = words;
        seen.version = ++versions;
    }
    return seen.version;
}

std::uint64_t CInsetPicture::State::AttributeVersion(const osg::StateAttribute* attribute)
{
    if (!attribute)
        return 0;
    auto [found, looked] = Look(attributes, attribute, frame);
    AttributeSeen& seen = *found;
    if (looked)
        return seen.version;
    if (!seen.copy || seen.copy->compare(*attribute) != 0) {
        // A shallow copy: a texture's copy shares its pictures, whose counts the state
        // set's words hold.
        seen.copy = osg::clone(attribute, osg::CopyOp::SHALLOW_COPY);
        seen.version = ++versions;
    }
    return seen.version;
}

void CInsetPicture::State::Chain(const osgUtil::StateGraph* graph)
{
    for (; graph; graph = graph->_parent) {
        Put(graph->_stateset);
        Put(StateSetVersion(graph->_stateset));
    }
    Put(std::uint64_t{0});
}

void CInsetPicture::State::Drawable(const osg::Drawable* drawable)
{
    Put(drawable);
    const osg::Geometry* geometry = drawable ? drawable->asGeometry() : nullptr;
    if (!geometry || drawable->getDrawCallback()) {
        comparable = false; // drawn by code of its own: nothing here tells its changes
        return;
    }
    Put(geometry->getUseDisplayList() ? 1u : 0u);
    Put(geometry->getUseVertexBufferObjects() ? 1u : 0u);
    PutArray(geometry->getVertexArray());
    PutArray(geometry->getNormalArray());
    PutArray(geometry->getColorArray());
    PutArray(geometry->getSecondaryColorArray());
    PutArray(geometry->getFogCoordArray());
    Put(geometry->getNumTexCoordArrays());
    for (unsigned i = 0; i < geometry->getNumTexCoordArrays(); ++i)
        PutArray(geometry->getTexCoordArray(i));
    Put(geometry->getNumVertexAttribArrays());
    for (unsigned i = 0; i < geometry->getNumVertexAttribArrays(); ++i)
        PutArray(geometry->getVertexAttribArray(i));
    Put(geometry->getNumPrimitiveSets());
    for (unsigned i = 0; i < geometry->getNumPrimitiveSets(); ++i) {
        const osg::PrimitiveSet* primitives = geometry->getPrimitiveSet(i);
        Put(primitives);
        if (!primitives)
            continue;
        Put(primitives->getModifiedCount());
        Put(primitives->getMode());
        Put(primitives->getNumIndices());
        Put(static_cast<std::uint64_t>(primitives->getNumInstances()));
        if (const auto* arrays = dynamic_cast<const osg::DrawArrays*>(primitives)) {
            Put(static_cast<std::uint64_t>(arrays->getFirst()));
            Put(static_cast<std::uint64_t>(arrays->getCount()));
        } else if (const auto* lengths = dynamic_cast<const osg::DrawArrayLengths*>(primitives)) {
            Put(static_cast<std::uint64_t>(lengths->getFirst()));
            for (const GLsizei length : *lengths)
                Put(static_cast<std::uint64_t>(length));
        }
    }
    const osg::BoundingBox& box = geometry->getBoundingBox();
    for (int i = 0; i < 3; ++i) {
        Put(Bits(static_cast<double>(box._min[i])));
        Put(Bits(static_cast<double>(box._max[i])));
    }
}

void CInsetPicture::State::Leaf(const osgUtil::RenderLeaf* leaf)
{
    Drawable(leaf->getDrawable());
    PutMatrix(leaf->_projection.get());
    PutMatrix(leaf->_modelview.get());
    Chain(leaf->_parent);
}

void CInsetPicture::State::Bin(const osgUtil::RenderBin& bin, bool stage)
{
    Put(static_cast<std::uint64_t>(bin.getSortMode()));
    for (const osgUtil::RenderLeaf* leaf : bin.getRenderLeafList())
        Leaf(leaf);
    Put(std::uint64_t{1});
    for (const osgUtil::StateGraph* graph : bin.getStateGraphList())
        for (const osg::ref_ptr<osgUtil::RenderLeaf>& leaf : graph->_leaves)
            Leaf(leaf.get());
    Put(std::uint64_t{2});
    for (const auto& [number, child] : bin.getRenderBinList()) {
        if (stage && number == kFanBin)
            continue;
        Put(static_cast<std::uint64_t>(static_cast<std::int64_t>(number)));
        if (child)
            Bin(*child, false);
    }
    Put(std::uint64_t{3});
}

void CInsetPicture::State::Fingerprint(const osgUtil::RenderStage& stage)
{
    now.clear();
    comparable = stage.getPreRenderList().empty() && stage.getPostRenderList().empty();
    Put(SceneChangeCount());
    if (const osg::Viewport* viewport = stage.getViewport())
        for (const double value : {viewport->x(), viewport->y(), viewport->width(), viewport->height()})
            Put(Bits(value));
    const osg::Vec4& clear = stage.getClearColor();
    for (int i = 0; i < 4; ++i)
        Put(Bits(static_cast<double>(clear[i])));
    Put(stage.getClearMask());
    Put(Bits(stage.getClearDepth()));
    Put(static_cast<std::uint64_t>(stage.getClearStencil()));
    if (const osgUtil::PositionalStateContainer* positions = stage.getPositionalStateContainer()) {
        auto* container = const_cast<osgUtil::PositionalStateContainer*>(positions);
        for (const auto& [attribute, matrix] : container->getAttrMatrixList()) {
            Put(attribute.get());
            Put(AttributeVersion(attribute.get()));
            PutMatrix(matrix.get());
        }
        for (const auto& [unit, list] : container->getTexUnitAttrMatrixListMap()) {
            Put(unit);
            for (const auto& [attribute, matrix] : list) {
                Put(attribute.get());
                Put(AttributeVersion(attribute.get()));
                PutMatrix(matrix.get());
            }
        }
    }
    Bin(stage, true);
    // What was not met this frame is forgotten.
    for (auto it = stateSets.begin(); it != stateSets.end();)
        it = it->second.frame == frame ? std::next(it) : stateSets.erase(it);
    for (auto it = attributes.begin(); it != attributes.end();)
        it = it->second.frame == frame ? std::next(it) : attributes.erase(it);
}

void CInsetPicture::State::Forget()
{
    keptValid = false;
    kept.clear();
}

// The frame buffer of the kept picture at `w` x `h`, made or remade as needed; its
// depth and stencil take the window's own format, which the copies require.
bool CInsetPicture::State::Prepare(osg::State& state, int w, int h)
{
    if (broken || w <= 0 || h <= 0)
        return false;
    if (framebuffer && w == width && h == height)
        return true;
    osg::GLExtensions* gl = state.get<osg::GLExtensions>();
    if (!gl || !gl->isFrameBufferObjectSupported || !gl->glBlitFramebuffer) {
        broken = true;
        return false;
    }
    GLint samples = 0, depthBits = 0, stencilBits = 0;
    glGetIntegerv(kSampleBuffers, &samples);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    GLenum depthFormat = 0;
    GLenum depthAttachment = GL_DEPTH_ATTACHMENT_EXT;
    if (depthBits == 24 && stencilBits == 8) {
        depthFormat = GL_DEPTH24_STENCIL8_EXT;
        depthAttachment = kDepthStencilAttachment;
    } else if (stencilBits == 0) {
        depthFormat = depthBits == 16   ? kDepthComponent16
                      : depthBits == 24 ? kDepthComponent24
                      : depthBits == 32 ? kDepthComponent32
                                        : 0;
    }
    if (samples > 0 || (depthBits > 0 && !depthFormat)) {
        Platform::Diag("CInsetPicture: 窗口的缓冲格式无法复制，小地图每帧重画");
        broken = true;
        return false;
    }
    if (!framebuffer) {
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glGenRenderbuffers(1, &colour);
        if (depthFormat)
            gl->glGenRenderbuffers(1, &depth);
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, colour);
    gl->glRenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
    if (depth) {
        gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, depth);
        gl->glRenderbufferStorage(GL_RENDERBUFFER_EXT, depthFormat, w, h);
    }
    gl->glBindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                  colour);
    if (depth)
        gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, depthAttachment, GL_RENDERBUFFER_EXT,
                                      depth);
    const GLenum status = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER_EXT);
    gl->glBindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        Platform::Diag("CInsetPicture: 帧缓冲不完整，小地图每帧重画");
        broken = true;
        return false;
    }
    width = w;
    height = h;
    copyMask = GL_COLOR_BUFFER_BIT | (depthBits ? GL_DEPTH_BUFFER_BIT : 0) |
               (stencilBits ? GL_STENCIL_BUFFER_BIT : 0);
    return true;
}

// Copies the inset's rectangle of the window into the kept picture (`keep`) or back.
// Scissor and write masks are set for the copy and put back as they were, as are the
// frame buffer bindings, so the scene graph's record of the GL state stays true.
bool CInsetPicture::State::Copy(osg::State& state, const osg::Viewport& viewport, bool keep)
{
    const int x = static_cast<int>(viewport.x()), y = static_cast<int>(viewport.y());
    const int w = static_cast<int>(viewport.width()), h = static_cast<int>(viewport.height());
    if (!Prepare(state, w, h))
        return false;
    osg::GLExtensions* gl = state.get<osg::GLExtensions>();
    // Errors left by others are not this copy's (a bounded drain: a lost context may
    // report one on every call).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint read = 0, draw = 0, readBuffer = 0, drawBuffer = 0, stencilMask = 0;
    GLboolean colourMask[4], depthMask = GL_TRUE;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);

    // The window's side is the buffer the frame draws into.
    const GLuint window = static_cast<GLuint>(draw);
    if (keep) {
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, window);
        glReadBuffer(static_cast<GLenum>(drawBuffer));
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
        gl->glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, copyMask, GL_NEAREST);
    } else {
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, framebuffer);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, window);
        gl->glBlitFramebuffer(0, 0, w, h, x, y, x + w, y + h, copyMask, GL_NEAREST);
    }
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(read));
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, window);
    glReadBuffer(static_cast<GLenum>(readBuffer));

    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        Platform::Diag(Platform::FormatC("CInsetPicture: 复制小地图失败 (GL 0x%04x)，小地图每帧重画",
                                         static_cast<unsigned>(error)));
        broken = true;
        return false;
    }
    return true;
}

namespace {

using InsetState = CInsetPicture::State;

// Draws the inset's stage: the design and its picture kept, or the kept picture copied
// back; the fan after either.
class StageDraw : public osgUtil::RenderBin::DrawCallback {
public:
    explicit StageDraw(InsetState* state) : m_state(state) {}

    void drawImplementation(osgUtil::RenderBin* bin, osg::RenderInfo& info,
                            osgUtil::RenderLeaf*& previous) override
    {
        auto* stage = dynamic_cast<osgUtil::RenderStage*>(bin);
        InsetState& s = *m_state;
        const osg::FrameStamp* stamp = info.getState() ? info.getState()->getFrameStamp() : nullptr;
        const unsigned frame = stamp ? stamp->getFrameNumber() : ~0u;
        const osg::Viewport* viewport = stage ? stage->getViewport() : nullptr;
        if (!stage || !viewport || !stamp || frame != s.culledFrame || s.broken ||
            !CInsetPicture::IsEnabled()) {
            s.Forget();
            bin->drawImplementation(info, previous);
            return;
        }
        ++s.frame; // what was compared before is compared again
        s.Fingerprint(*stage);
        osg::State& state = *info.getState();
        if (s.comparable && s.keptValid && s.now == s.kept && s.Copy(state, *viewport, false)) {
            DrawFanOnly(*stage, info, previous);
            ++s.reuses;
            return;
        }
        s.Forget();
        DrawWithoutFan(*stage, info, previous);
        if (s.comparable && s.Copy(state, *viewport, true)) {
            s.kept.swap(s.now);
            s.keptValid = true;
        }
        DrawFanOnly(*stage, info, previous);
        ++s.draws;
    }

private:
    static void DrawWithoutFan(osgUtil::RenderStage& stage, osg::RenderInfo& info,
                               osgUtil::RenderLeaf*& previous)
    {
        osgUtil::RenderBin::RenderBinList& bins = stage.getRenderBinList();
        osg::ref_ptr<osgUtil::RenderBin> fan;
        if (auto it = bins.find(CInsetPicture::kFanBin); it != bins.end()) {
            fan = it->second;
            bins.erase(it);
        }
        stage.drawImplementation(info, previous);
        if (fan)
            bins[CInsetPicture::kFanBin] = fan;
    }

    // The stage with nothing but the fan's bin, without clearing: the viewport and the
    // positioned state are applied as for any drawing of the stage.
    static void DrawFanOnly(osgUtil::RenderStage& stage, osg::RenderInfo& info,
                            osgUtil::RenderLeaf*& previous)
    {
        osgUtil::RenderBin::RenderBinList bins;
        bins.swap(stage.getRenderBinList());
        auto fan = bins.find(CInsetPicture::kFanBin);
        if (fan == bins.end()) {
            bins.swap(stage.getRenderBinList());
            return;
        }
        stage.getRenderBinList()[CInsetPicture::kFanBin] = fan->second;
        osgUtil::RenderBin::StateGraphList graphs;
        graphs.swap(stage.getStateGraphList());
        osgUtil::RenderBin::RenderLeafList leaves;
        leaves.swap(stage.getRenderLeafList());
        const GLbitfield clearMask = stage.getClearMask();
        stage.setClearMask(0);
        stage.drawImplementation(info, previous);
        stage.setClearMask(clearMask);
        stage.getRenderBinList().swap(bins);
        stage.getStateGraphList().swap(graphs);
        stage.getRenderLeafList().swap(leaves);
    }

    osg::ref_ptr<InsetState> m_state;
};

// Met by the inset camera's cull: notes the frame and hooks the drawing into the stage.
class StageHook : public osg::NodeCallback {
public:
    explicit StageHook(InsetState* state) : m_state(state), m_draw(new StageDraw(state)) {}

    void operator()(osg::Node* node, osg::NodeVisitor* visitor) override
    {
        if (auto* cull = visitor ? visitor->asCullVisitor() : nullptr) {
            if (osgUtil::RenderStage* stage = cull->getCurrentRenderStage()) {
                if (stage->getDrawCallback() != m_draw.get())
                    stage->setDrawCallback(m_draw.get());
                if (const osg::FrameStamp* stamp = cull->getFrameStamp())
                    m_state->culledFrame = stamp->getFrameNumber();
            }
        }
        traverse(node, visitor);
    }

private:
    osg::ref_ptr<InsetState> m_state;
    osg::ref_ptr<StageDraw> m_draw;
};

// The hook's node. Its GL objects go with the context, which frees them itself; a node
// released from its context keeps no picture.
class HookNode : public osg::Group {
public:
    explicit HookNode(InsetState* state) : m_state(state)
    {
        setName("inset picture");
        setCullCallback(new StageHook(state));
    }

    void releaseGLObjects(osg::State* state) const override
    {
        osg::Group::releaseGLObjects(state);
        m_state->Forget();
        m_state->framebuffer = m_state->colour = m_state->depth = 0;
        m_state->width = m_state->height = 0;
    }

private:
    osg::ref_ptr<InsetState> m_state;
};

} // namespace

CInsetPicture::CInsetPicture() : m_state(new State), m_node(new HookNode(m_state.get())) {}

CInsetPicture::~CInsetPicture() = default;

void CInsetPicture::SetEnabled(bool enabled)
{
    s_enabled = enabled;
}

bool CInsetPicture::IsEnabled()
{
    return s_enabled;
}

unsigned CInsetPicture::GetDrawCount() const
{
    return m_state->draws;
}

unsigned CInsetPicture::GetReuseCount() const
{
    return m_state->reuses;
}

} // namespace RENDERENGINE
