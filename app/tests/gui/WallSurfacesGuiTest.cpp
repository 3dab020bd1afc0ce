// The surfaces of walls in the real frame, dressed as a user dresses them: colours
// dropped from the catalogue onto faces beside openings, and the strips a room style
// carries to another room.
#include <QDropEvent>
#include <QMimeData>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <osg/Camera>
#include <osg/Image>
#include <osg/MatrixTransform>
#include <osg/Viewport>
#include <osgDB/WriteFile>
#include <osgViewer/View>

#include "app/dialogs/StyleSelectDlg.h"
#include "app/tests/gui/FrameTestSupport.h"
#include "platform/ModalUi.h"
#include "platform/Text.h"
#include "scene/furniture/ModelCache.h"
#include "scene/links/ShellMessages.h"
#include "scene/records/DesignString.h"
#include "scene/rooms/Floor.h"
#include "scene/strips/StripItem.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "tools/walls/WallCutter.h"

namespace {

using namespace FrameTest;
using RENDERENGINE::CWall;
using RENDERENGINE::CWallSurface;
namespace fs = std::filesystem;

constexpr int kGroup = 836; // a cache folder of these cases alone
constexpr int kSkirting = ((kGroup - 1) << 10) + 1;
constexpr int kWaistLine = kSkirting + 1;
constexpr int kTopLine = kSkirting + 2;

// A strip picture of the model cache, `height` pixels high.
void WritePicture(int id, int height)
{
    osg::ref_ptr<osg::Image> image = new osg::Image;
    image->allocateImage(64, height, 1, GL_RGB, GL_UNSIGNED_BYTE);
    std::fill(image->data(), image->data() + image->getTotalSizeInBytes(), 180);
    fs::create_directories(CacheGroupFolder(kGroup));
    ASSERT_TRUE(osgDB::writeImageFile(*image, RENDERENGINE::ModelCacheFile(id, "png")));
}

RENDERENGINE::CFloor* RoomAt(unsigned index)
{
    osg::Group* floors = RENDERENGINE::CSceneGraph::Instance()->floorGroup.get();
    return index < floors->getNumChildren()
               ? dynamic_cast<RENDERENGINE::CFloor*>(floors->getChild(index)->asGroup()->getChild(0))
               : nullptr;
}

CWall* WallAt(unsigned index)
{
    osg::Group* walls = RENDERENGINE::CSceneGraph::Instance()->wallGroup.get();
    return index < walls->getNumChildren()
               ? dynamic_cast<CWall*>(walls->getChild(index)->asGroup()->getChild(0))
               : nullptr;
}

class WallSurfacesGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        fs::remove_all(CacheGroupFolder(kGroup));
        FrameFixture::SetUp();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        fs::remove_all(CacheGroupFolder(kGroup));
    }
    // Sample room 1: 客厅 between x 0 and 250, 卧室 between 250 and 450, y from 0 to 250
    // (wall centres); walls 0 south, 1 east, 2 north, 3 west, 4 the partition.
    void LoadSampleRoom()
    {
        ASSERT_TRUE(LoadSampleDesign("modelroom", 1, [] { return Floors() == 2; }));
    }
    // The window pixel, top-left origin, where world point `at` is drawn; inside the view.
    QPoint PixelOf(const osg::Vec3f& at)
    {
        const osg::Vec3f window = ReadOnRenderThread<osg::Vec3f>([at] { return WindowPointOf(at); });
        const QPoint point(qRound(window.x()), frame->View()->height() - qRound(window.y()));
        EXPECT_TRUE(QRect(QPoint(0, 0), frame->View()->size()).contains(point))
            << at.x() << ", " << at.y() << ", " << at.z();
        return point;
    }
    // A catalogue item dragged from the page and dropped at world point `at`.
    void Drop(const QString& item, const osg::Vec3f& at)
    {
        const QPoint point = PixelOf(at);
        QMimeData data;
        data.setText(item);
        QWidget* host = frame->centralWidget();
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &enter);
        QDragMoveEvent move(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &move);
        QDropEvent drop(QPointF(point), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
};

QString Colour(int packed)
{
    return QString("modelInfo={modelId:2503,productPrice:18.00,modelType:16,modelGlisten:0,"
                   "textureType:%1,}")
        .arg(packed + 10);
}

// The plain faces of one side of a wall: where they are (wall frame) and their look.
struct FaceLook {
    osg::Vec3f min, max;
    int materialId = 0, code = 0;
};

std::vector<FaceLook> PlainFaces(unsigned wallIndex, bool positiveSide)
{
    return ReadOnRenderThread<std::vector<FaceLook>>([=] {
        std::vector<FaceLook> faces;
        CWall* wall = WallAt(wallIndex);
        if (!wall)
            return faces;
        for (const auto& entry : wall->faceMap) {
            CWallSurface* face = entry.face;
            if (face->kind != 0 || (face->FirstVertex().y() > 0) != positiveSide)
                continue;
            FaceLook look;
            face->GetExtents(look.min, look.max);
            look.materialId = entry.part.materialId;
            look.code = entry.part.code;
            faces.push_back(look);
        }
        return faces;
    });
}

// A colour dropped beside an opening paints the whole face around it, not only the piece
// under the pointer; pieces that a split rectangle made stay faces of their own.
TEST_F(WallSurfacesGuiTest, AColourDroppedBesideAWindowPaintsTheWholeFace)
{
    constexpr int kLightGrey = 206 | (208 << 8) | (210 << 16);
    struct Case {
        const char* name;
        bool opening;      // a window through the wall, or a split rectangle on its face
        bool waistCut;     // the wall also cut across at the height of 60, as a waist line does
        osg::Vec3f dropAt; // on the north wall's inner face, in the living room or above
        int painted;       // inner pieces of the north wall in the colour afterwards
        int pieces;        // inner pieces of the north wall
    };
    const Case cases[] = {
        {"beside a window, in the other room", true, false, {100, 245, 60}, 4, 4},
        {"above the window", true, false, {360, 245, 122}, 4, 4},
        // Above the cut: the pieces beside and above the window, not those below.
        {"beside a window, above a waist line", true, true, {100, 245, 100}, 3, 6},
        {"beside a split rectangle", false, false, {100, 245, 60}, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadSampleRoom();
        ASSERT_TRUE(OnRenderThread([&] {
            // A window of 60 x 70 in the bedroom's part of the north wall.
            if (c.opening)
                CWallCutter::CutRectangleByWorldPoints(WallAt(2), {330, 250, 40}, {390, 250, 110});
            else
                CWallCutter::CutRectangleOnFaces(WallAt(2), {330, 245, 40}, {390, 245, 110}, 0);
            if (c.waistCut)
                CWallCutter::HorizontalCutWallByWorldPoint(WallAt(2), {225, 250, 60}, 0);
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
        }));
        ASSERT_TRUE(grab->Take());
        Drop(Colour(kLightGrey), c.dropAt);
        auto count = [](bool inner) {
            int painted = 0;
            std::vector<FaceLook> faces = PlainFaces(2, inner);
            for (const FaceLook& face : faces)
                painted += face.code == kLightGrey + 10;
            return std::pair{painted, int(faces.size())};
        };
        EXPECT_TRUE(WaitUntil([&] { return count(true).first >= c.painted; }, 30s));
        EXPECT_EQ(count(true), std::pair(c.painted, c.pieces));
        EXPECT_EQ(count(false).first, 0) << "the outer side keeps its paint";
    }
}

QString Strip(int id, int type)
{
    return QString("modelInfo={modelId:%1,productPrice:30.00,modelType:%2,modelGlisten:0,"
                   "textureType:0,}")
        .arg(id)
        .arg(type);
}

// Where the strips of one kind of a room run: the walls they lie along, and the stretch
// of the room's x they cover, in the world.
struct StripsOfKind {
    std::set<unsigned> walls;
    float xMin = 1e9f, xMax = -1e9f;
};

StripsOfKind Strips(unsigned room, const char* kind)
{
    return ReadOnRenderThread<StripsOfKind>([room, kind] {
        StripsOfKind strips;
        RENDERENGINE::CFloor* floor = RoomAt(room);
        for (unsigned i = 0; i < floor->getNumDrawables(); ++i) {
            auto* strip = dynamic_cast<RENDERENGINE::CStripItem*>(floor->getDrawable(i));
            if (!strip || std::string(strip->className()) != kind)
                continue;
            for (unsigned w = 0; CWall* wall = WallAt(w); ++w)
                if (static_cast<const osg::MatrixTransform*>(wall->getParent(0))->getMatrix() ==
                    strip->GetTransform())
                    strips.walls.insert(w);
            strips.xMin = std::min(strips.xMin, strip->getBoundingBox().xMin());
            strips.xMax = std::max(strips.xMax, strip->getBoundingBox().xMax());
        }
        return strips;
    });
}

// The style of the living room, with its three strips, copied onto the bedroom of the
// sample room: the bedroom gets every strip along each of its four walls, also along
// the outer walls that run on past the partition into the living room, and no strip of
// either room runs into the other.
TEST_F(WallSurfacesGuiTest, ACopiedRoomStyleCarriesEachStripAlongEveryWallOfTheRoom)
{
    WritePicture(kSkirting, 50);
    WritePicture(kWaistLine, 40);
    WritePicture(kTopLine, 12);
    LoadSampleRoom();
    ASSERT_TRUE(OnRenderThread([] { RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true); }));
    ASSERT_TRUE(grab->Take());
    // Each dropped on the living room's north wall; Esc ends the strip tool in between.
    for (const auto& [id, type] : {std::pair{kSkirting, 14}, {kWaistLine, 13}, {kTopLine, 12}}) {
        Drop(Strip(id, type), {100, 245, 100});
        ASSERT_TRUE(grab->Take());
        Press(Qt::Key_Escape);
    }
    auto open = [&](unsigned room, int button) {
        Platform::ScriptedModalAnswers answers{{button, ""}};
        auto* floor = ReadOnRenderThread<RENDERENGINE::CFloor*>([room] { return RoomAt(room); });
        Platform::PostMessage(frame->GetSafeHwnd(), WM_APP_SET_STYLE,
                              reinterpret_cast<WPARAM>(floor), 0);
        ASSERT_TRUE(WaitUntil([&] { return answers.Remaining() == 0; }));
    };
    open(0, StyleSelectDlg::kRecordStyle);
    open(1, StyleSelectDlg::kCopyStyle);
    ASSERT_TRUE(grab->Take());

    struct Room {
        const char* name;
        unsigned index;
        std::set<unsigned> walls;
        float x0, x1; // its walls' middle lines, with half a thickness beyond
    };
    const Room rooms[] = {{"the living room", 0, {0, 2, 3, 4}, -5, 255},
                          {"the bedroom", 1, {0, 1, 2, 4}, 245, 455}};
    for (const Room& room : rooms)
        for (const char* kind : {"CBottomLineItem", "CMiddleLineItem", "CTopLineItem"}) {
            SCOPED_TRACE(std::string(room.name) + ", " + kind);
            const StripsOfKind strips = Strips(room.index, kind);
            EXPECT_EQ(strips.walls, room.walls);
            EXPECT_GE(strips.xMin, room.x0 - 1);
            EXPECT_LE(strips.xMax, room.x1 + 1);
        }
}

} // namespace
