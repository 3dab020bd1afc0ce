#include "scene/records/DesignString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <osg/MatrixTransform>
#include <osgGA/KeySwitchMatrixManipulator>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "scene/links/CoDesignLink.h"
#include "scene/records/ComPara.h"
#include "scene/records/DesignState.h"
#include "scene/codecs/DesignStringCodec.h"
#include "scene/links/DesignToolsLink.h"
#include "scene/surroundings/OutdoorGround.h"
#include "scene/view/FPSManipulator.h"
#include "scene/rooms/Floor.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/links/InViewLink.h"
#include "scene/furniture/LightInDoorObject.h"
#include "scene/records/RollBackList.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/records/SceneUpdater.h"
#include "scene/links/ShellLink.h"
#include "scene/view/TrackBallManipulator_Modify.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"
#include "scene/objects/SceneChanges.h"

std::string g_designString;
int g_designHeaderValue = 1;
bool g_saveNoticePending = false;

using namespace RENDERENGINE;

namespace {

std::mutex g_designStringLock;

SkippedObjectsHandler g_skippedObjectsHandler; // render thread

// The progress box's activity of a design load (the box keeps channels 0 to 4 for the
// others; this one only makes it busy).
constexpr int kLoadActivity = 7;

// The main view's three manipulators (null before the view link is initialised).
struct MainManipulators {
    TrackBallManipulator_Modify* trackball = nullptr;
    FPSManipulator* walk = nullptr;
    osgGA::CameraManipulator* plan = nullptr;
};

MainManipulators GetMainManipulators()
{
    MainManipulators m;
    CSceneRenderer* renderer = CSceneRenderer::Instance();
    osgGA::KeySwitchMatrixManipulator* keySwitch =
        renderer ? renderer->GetViewLink().GetMainManipulator() : nullptr;
    if (!keySwitch)
        return m;
    m.trackball =
        dynamic_cast<TrackBallManipulator_Modify*>(keySwitch->getMatrixManipulatorWithIndex(0));
    m.walk = dynamic_cast<FPSManipulator*>(keySwitch->getMatrixManipulatorWithIndex(1));
    m.plan = keySwitch->getMatrixManipulatorWithIndex(2);
    return m;
}

std::string DesignHeader()
{
    const MainManipulators m = GetMainManipulators();
    if (!m.walk || !m.trackball)
        return std::string();
    CSceneGraph* graph = CSceneGraph::Instance();
    const unsigned count =
        graph ? graph->wallGroup->getNumChildren() + graph->floorGroup->getNumChildren() +
                    graph->furnitureGroup->getNumChildren() + graph->lightGroup->getNumChildren()
              : 0;
    const osg::Quat rotation = m.trackball->getRotation();
    const osg::Vec3d centre = m.trackball->getCenter();
    const osg::Vec3d eye = m.walk->GetEyePosition();
    return Platform::FormatC(
        "%d %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %d %d %d",
        CSceneRenderer::Instance()->GetViewMode(), rotation.x(), rotation.y(), rotation.z(),
        rotation.w(), m.trackball->getDistance(), centre.x(), centre.y(), centre.z(), eye.x(),
        eye.y(), eye.z(), m.walk->GetHeading(), m.walk->GetPitch(), g_designHeaderValue,
        static_cast<int>(g_wallHeight), static_cast<int>(count));
}

// Every child of `group` that is a transform over an object of class T: its token and ':'.
template <class T> void AppendObjects(const osg::Group& group, std::string& text)
{
    std::string token;
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        const auto* transform = dynamic_cast<const osg::MatrixTransform*>(group.getChild(i));
        if (!transform || transform->getNumChildren() == 0)
            continue;
        const auto* object = dynamic_cast<const T*>(transform->getChild(0));
        ObjInfo info;
        if (!object || !object->GetObjInfo(info))
            continue;
        ObjInfoToString(info, token);
        text += token;
        text += ':';
    }
}

std::string DesignText()
{
    std::string text = DesignHeader();
    text += ':';
    if (CSceneGraph* graph = CSceneGraph::Instance()) {
        AppendObjects<CWall>(*graph->wallGroup, text);
        AppendObjects<CFloor>(*graph->floorGroup, text);
        AppendObjects<CInDoorObject>(*graph->furnitureGroup, text);
        AppendObjects<CLightInDoorObject>(*graph->lightGroup, text);
    }
    return text;
}

// Downloads still in flight for an earlier design carry its stamp and are dropped when
// they finish, so every load needs a stamp of its own: the clock's stamp alone repeats
// (1 12 and 11 2 read alike, two loads in one second read the same), the count does not.
std::string NewDesignTime()
{
    static std::uint64_t loads = 0; // render thread
    return ShellLink().GetTimeStampString(
        Platform::FormatC("#%llu", static_cast<unsigned long long>(++loads)));
}

void HomeManipulators()
{
    const MainManipulators m = GetMainManipulators();
    if (m.trackball)
        m.trackball->home(0.0);
    if (m.walk)
        m.walk->home(0.0);
    if (m.plan)
        m.plan->home(0.0);
}

void RemoveAllObjects(CSceneGraph& graph)
{
    RENDERENGINE::NoteSceneChange();
    // Walls leave the middle-line registry with their transforms, so the wall tool never
    // snaps to a wall of the old design that something still holds.
    std::vector<CWall*> walls;
    for (unsigned i = 0; i < graph.wallGroup->getNumChildren(); ++i) {
        auto* transform = dynamic_cast<osg::MatrixTransform*>(graph.wallGroup->getChild(i));
        if (transform && transform->getNumChildren() > 0)
            if (auto* wall = dynamic_cast<CWall*>(transform->getChild(0)))
                walls.push_back(wall);
    }
    UnregisterWallMiddleLines(walls);
    for (osg::Group* group : {graph.furnitureGroup.get(), graph.lightGroup.get(),
                              graph.wallGroup.get(), graph.floorGroup.get()})
        group->removeChildren(0, group->getNumChildren());
}

// A coordinate or size a design may hold: finite and inside the working area.
bool IsPlanCoordinate(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kWorkingAreaExtent;
}

// Whether a room's name string gives an outline it can be built from: at most the
// floor's corners, each inside the working area, and no more crossings than corners.
bool IsUsableRoomOutline(const std::string& name)
{
    // Every room the program writes has its '#' and an outline that encloses something;
    // a record without would make a room without area that is written back with parts it
    // never had.
    const std::size_t hash = name.find('#');
    if (hash == std::string::npos)
        return false;
    osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array;
    if (!CFloor::ReadOutline(std::string_view(name).substr(hash + 1), *outline) ||
        outline->size() < 3)
        return false;
    for (const osg::Vec3f& corner : *outline)
        if (!IsPlanCoordinate(corner.x()) || !IsPlanCoordinate(corner.y()))
            return false;
    return CFloor::IsBuildableOutline(*outline);
}

// Whether a wall's name string holds at most the wall's cuts, each inside the working
// area.
bool IsUsableCutList(const std::string& name)
{
    // The program writes every wall with its '#': a record without is another object's.
    const std::size_t hash = name.find('#');
    if (hash == std::string::npos)
        return false;
    std::vector<float> cuts;
    if (!CWall::ReadCutList(std::string_view(name).substr(hash + 1), cuts))
        return false;
    return std::all_of(cuts.begin(), cuts.end(), [](float x) { return IsPlanCoordinate(x); });
}

// Whether every number a lamp reads from its parameter text (its name) is finite: one that
// is not would light the whole scene with it and be saved back. Fields the lamp cannot
// read keep its defaults.
bool IsUsableLampParameters(const std::string& text)
{
    float v[13] = {};
    int lightType = 0;
    const int read = Platform::ScanC(text.c_str(), "%f*%f*%f*%f*%f*%f*%d*%f*%f*%f*%f*%f*%f*%f",
                                     &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &lightType, &v[6],
                                     &v[7], &v[8], &v[9], &v[10], &v[11], &v[12]);
    for (int field = 0; field < read; ++field)
        if (field != 6 && !std::isfinite(v[field < 6 ? field : field - 1]))
            return false;
    return true;
}

// Whether the record's numbers can build an object: every number finite, turns within ten
// turns of 0, every coordinate and size (position, scale, part centres and sizes, a room's
// outline, a wall's cuts) inside the working area; a room's outline and a wall's cut list
// no longer than their objects take, and an outline that crosses itself no more often
// than it has corners.
bool IsUsableRecord(const ObjInfo& info)
{
    const auto finite = [](std::initializer_list<float> values) {
        for (float value : values)
            if (!std::isfinite(value))
                return false;
        return true;
    };
    const auto coordinates = [](std::initializer_list<float> values) {
        for (float value : values)
            if (!IsPlanCoordinate(value))
                return false;
        return true;
    };
    // Turns as the program writes them lie within a turn or two of 0.
    constexpr float kMostDegrees = 3600.0f;
    if (!finite({info.rotation.x(), info.rotation.y()}) ||
        std::fabs(info.rotation.x()) > kMostDegrees || std::fabs(info.rotation.y()) > kMostDegrees ||
        !coordinates({info.position.x(), info.position.y(), info.position.z(), info.scale.x(),
                      info.scale.y(), info.scale.z()}))
        return false;
    for (const ObjPartInfo& part : info.parts)
        if (!finite({part.unitPrice}) ||
            !coordinates({part.centre.x(), part.centre.y(), part.centre.z(), part.size.x(),
                          part.size.y()}))
            return false;
    if (info.type == 1 && !IsUsableLampParameters(info.name))
        return false;
    if (info.type == 3)
        return IsUsableRoomOutline(info.name);
    if (info.type == 2)
        return IsUsableCutList(info.name);
    return true;
}

void ReadHeader(const std::string& header)
{
    int viewMode = 0, headerValue = 0, wallHeight = 0, count = 0;
    float v[13] = {};
    int read =
        Platform::ScanC(header.c_str(), "%d %f %f %f %f %f %f %f %f %f %f %f %f %f %d %d %d",
                        &viewMode, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                        &v[9], &v[10], &v[11], &v[12], &headerValue, &wallHeight, &count);
    // Fields that cannot be read keep the settings they would have set; a camera with a
    // number that is not finite keeps its home position, while the fields after it still
    // count.
    int cameraRead = read;
    for (float value : v)
        if (!std::isfinite(value))
            cameraRead = std::min(cameraRead, 1);
    if (read >= 15)
        g_designHeaderValue = headerValue;
    // A height the wall settings would refuse, or one beyond the working area (outside
    // input), gives the default walls.
    if (read >= 16)
        g_wallHeight = wallHeight < kLowestWallHeight || wallHeight > kWorkingAreaExtent
                           ? kDefaultWallHeight
                           : static_cast<float>(wallHeight);
    // The saved view mode is not used: a design always comes up in the design view.
    if (CSceneRenderer* renderer = CSceneRenderer::Instance())
        renderer->SetViewMode(0, true);
    const MainManipulators m = GetMainManipulators();
    if (m.trackball) {
        m.trackball->home(0.0);
        if (cameraRead >= 9) {
            m.trackball->setRotation(osg::Quat(v[0], v[1], v[2], v[3]));
            m.trackball->setDistance(v[4]);
            m.trackball->setCenter(osg::Vec3d(v[5], v[6], v[7]));
        }
    }
    if (m.walk && cameraRead >= 14) {
        m.walk->SetEyePosition(osg::Vec3d(v[8], v[9], v[10]));
        m.walk->SetHeading(v[11]);
        m.walk->SetPitch(v[12]);
    } else if (m.walk) {
        // The eye stands where the last design left it, which means nothing here.
        m.walk->ForgetPlace();
    }
}

// A design string read whole, before anything of the scene changes: the header text and
// every object record in order.
struct ParsedDesign {
    bool empty = false; // the empty design ("")
    std::string header;
    std::vector<ObjInfo> objects;
    int unusable = 0; // records refused before the rebuild
};

// Reads `stored` whole. False, with a diagnostic line, for what is no design: "-1", a
// string the decoder refuses, a text without ':' (no header), and a text whose header is
// no design header and that has no object either.
bool ParseDesign(const std::string& stored, ParsedDesign& design)
{
    design = ParsedDesign();
    if (stored.empty()) {
        design.empty = true;
        return true;
    }
    if (stored == "-1") {
        Platform::Diag("ExecuteLoadDesign() 没有户型可以加载");
        return false;
    }
    std::string plain;
    if (!DecodeDesignString(stored, plain))
        return false;
    const std::size_t headerEnd = plain.find(':');
    if (headerEnd == std::string::npos) {
        Platform::Diag("ExecuteLoadDesign() 解码后的文本不是户型");
        return false;
    }
    design.header = plain.substr(0, headerEnd);

    // Tokens between ':' separators; what follows the last one is not a token. One record
    // serves every token, as the token reader expects.
    ObjInfo info;
    std::size_t begin = headerEnd + 1;
    for (std::size_t end; (end = plain.find(':', begin)) != std::string::npos; begin = end + 1) {
        const std::string token = plain.substr(begin, end - begin);
        // A token without ';' would leave the record as the last object left it, and
        // that object would be added a second time.
        if (token.find(';') == std::string::npos)
            continue;
        ObjInfoFromString(token, info);
        info.id = -1;
        // Outside input: an object placed or sized by a number that is not finite would
        // poison every search of the scene (bounds, snapping, room detection), and a
        // corner beyond the 32-bit range has no plan point for the ground's regions.
        if (!IsUsableRecord(info)) {
            Platform::Diag("ExecuteLoadDesign() 物体数据无效，已跳过：" + token.substr(0, 64));
            ++design.unusable;
            continue;
        }
        design.objects.push_back(info);
    }
    // The program writes an empty header only while it has no view; any other header
    // starts with the view mode.
    int viewMode = 0;
    if (!design.header.empty() && design.objects.empty() &&
        Platform::ScanC(design.header.c_str(), "%d", &viewMode) != 1) {
        Platform::Diag("ExecuteLoadDesign() 解码后的文本不是户型");
        return false;
    }
    return true;
}

// Builds `design` into the emptied scene.
bool RebuildScene(const ParsedDesign& design)
{
    RENDERENGINE::NoteSceneChange();
    IInViewLink& inView = InViewLink();
    struct EndActivity {
        IInViewLink& inView;
        ~EndActivity() { inView.Stop(kLoadActivity); }
    } endActivity{inView};

    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph)
        return false;
    // Steps recorded after the load began refer to objects that go now.
    if (auto* undo = ROLL_BACK::CRollBackList::Instance())
        undo->Clear();
    RemoveAllObjects(*graph);
    // The ground closes the old floors' holes now: a design without floors (an empty one)
    // adds none that would rebuild it.
    RENDERENGINE::UpdateOutdoorGround();
    DesignToolsLink().ResetSelection();
    g_totalPrice = 0.0f;
    inView.UpdatePriceLabel();

    if (design.empty) {
        HomeManipulators();
        if (SendsToPartners(CoDesignLink().GetFlags()))
            CoDesignLink().SendLoadScene(0);
        ShellLink().ShowArrowCursor();
        DesignToolsLink().SetSelectionToolCurrent();
        ShellLink().NotifySceneChanged(3);
        DesignToolsLink().RebuildPlanViewSymbols();
        return true;
    }

    ReadHeader(design.header);
    // An object its class refuses (a room whose outline gives no floor) is left out like
    // an unusable record: the scene then holds one child fewer than the records.
    const auto objectCount = [graph] {
        return graph->wallGroup->getNumChildren() + graph->floorGroup->getNumChildren() +
               graph->furnitureGroup->getNumChildren() + graph->lightGroup->getNumChildren();
    };
    int skipped = design.unusable;
    for (const ObjInfo& info : design.objects) {
        const unsigned before = objectCount();
        ExecuteAddSceneObject(info);
        if (objectCount() == before) {
            Platform::Diag("ExecuteLoadDesign() 物体无法建立，已跳过：" + info.name.substr(0, 64));
            ++skipped;
        }
    }
    // The floors' records put the ground off: one build for all of them, before anyone
    // after the load looks at it.
    RENDERENGINE::UpdateOutdoorGround();

    Platform::Diag("建立物体完毕");
    DesignToolsLink().CancelCurrentOperation();
    if (CSceneRenderer* renderer = CSceneRenderer::Instance()) {
        renderer->SetViewMode(0, true);
        renderer->GetViewLink().FitAuxCamera();
    }
    ShellLink().NotifySceneChanged(3);
    DesignToolsLink().RebuildPlanViewSymbols();
    if (SendsToPartners(CoDesignLink().GetFlags()))
        CoDesignLink().SendLoadScene(0);
    g_designModified = true;
    Platform::Diag("After ExecuteLoadDesign");
    // The user sees the design without what was left out, and is told so.
    if (skipped > 0 && g_skippedObjectsHandler)
        g_skippedObjectsHandler(skipped);
    return true;
}

// A load put off to the next frame (render thread): the design it decoded, and the
// ticket of the command record that continues it. A later load takes a new ticket, so
// the record of an overtaken load finds no match.
struct PendingLoad {
    std::uint64_t ticket = 0;
    bool active = false;
    ParsedDesign design;
    LoadDone done; // told the outcome once the rebuild ran or was overtaken
};

bool Tell(const LoadDone& done, bool result)
{
    if (done)
        done(result);
    return result;
}
PendingLoad g_pendingLoad;
std::uint64_t g_lastTicket = 0;

class CLoadDesignStep : public CComPara {
public:
    explicit CLoadDesignStep(std::uint64_t loadTicket) : ticket(loadTicket) { code = 4; }
    const std::uint64_t ticket;

protected:
    ~CLoadDesignStep() override = default;
};

} // namespace

void SetSkippedObjectsHandler(SkippedObjectsHandler handler)
{
    g_skippedObjectsHandler = std::move(handler);
}

std::string GetDesignString()
{
    std::lock_guard<std::mutex> lock(g_designStringLock);
    return g_designString;
}

void SetDesignString(std::string text)
{
    std::lock_guard<std::mutex> lock(g_designStringLock);
    g_designString = std::move(text);
}

bool SaveDesignToString()
{
    std::string stored;
    if (!EncodeDesignString(DesignText(), stored))
        return false;
    SetDesignString(std::move(stored));
    return true;
}

bool ExecuteSaveDesign()
{
    if (SaveDesignToString() && g_saveNoticePending) {
        ShellLink().ShowNotice(2);
        g_saveNoticePending = false;
    }
    return true;
}

bool IsDesignString(const std::string& stored)
{
    ParsedDesign design;
    return ParseDesign(stored, design);
}

namespace {

// Posts command code 4, with the text it loads or (none) for the current design string.
void PostLoad(std::optional<std::string> text, LoadDone done)
{
    osg::ref_ptr<CComPara> record = new CComPara;
    record->code = 4;
    record->loadDone = done;
    record->loadText = std::move(text);
    if (!PostCommand(record))
        Tell(done, false);
}

} // namespace

bool PostLoadDesign(LoadDone done)
{
    PostLoad(std::nullopt, std::move(done));
    return true;
}

void SetDesignStringAndLoad(const std::string& text, LoadDone done)
{
    SetDesignString(text);
    PostLoad(text, std::move(done));
}

bool ExecuteLoadDesign(LoadDone done)
{
    // Outside input, read whole first: a string that is no design changes nothing, not
    // even the undo list or the downloads the current design still waits for.
    ParsedDesign design;
    if (!ParseDesign(GetDesignString(), design))
        return Tell(done, false);

    WebClientLink().SetCurrentDesignTime(NewDesignTime());
    if (auto* undo = ROLL_BACK::CRollBackList::Instance())
        undo->Clear();
    WebClientLink().ClearDownloads();
    if (!CSceneGraph::Instance())
        return Tell(done, false);

    InViewLink().SetText("正在加载户型, 请稍候");
    InViewLink().Start(kLoadActivity);
    if (CSceneRenderer::Instance()) {
        // The viewer cannot draw a frame from inside its own event traversal: the frame
        // now being drawn shows the text, and the next one does the work.
        ShellLink().RefreshStatusLabels();
        // A load still waiting for its frame is overtaken by this one.
        if (g_pendingLoad.active)
            Tell(g_pendingLoad.done, false);
        g_pendingLoad.done = std::move(done);
        g_pendingLoad.ticket = ++g_lastTicket;
        g_pendingLoad.active = true;
        g_pendingLoad.design = std::move(design);
        if (PostCommand(new CLoadDesignStep(g_pendingLoad.ticket)))
            return true;
        // No view to post to (the renderer is not initialised): nothing would continue.
        g_pendingLoad.active = false;
        design = std::move(g_pendingLoad.design);
        done = std::move(g_pendingLoad.done);
    }
    return Tell(done, RebuildScene(design));
}

bool ExecuteLoadDesignCommand(const CComPara& record)
{
    const auto* step = dynamic_cast<const CLoadDesignStep*>(&record);
    if (!step) {
        if (record.loadText)
            SetDesignString(*record.loadText);
        return ExecuteLoadDesign(record.loadDone);
    }
    if (!g_pendingLoad.active || step->ticket != g_pendingLoad.ticket)
        return false; // overtaken by a later load
    PendingLoad load = std::move(g_pendingLoad);
    g_pendingLoad = PendingLoad();
    return Tell(load.done, RebuildScene(load.design));
}
