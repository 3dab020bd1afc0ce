// Catalogue items dragged onto the frame's 3D view against the local service: the
// catalogue page's drag text places the item where it is dropped, in its room, and the
// model comes down from the service; a drop without an item places nothing.
#include "hud/boxes/DesignFile.h"
#include "scene/furniture/ModelCache.h"
#include <filesystem>

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include "app/tests/gui/FrameTestSupport.h"
#include "hud/manager/Compass.h"
#include "platform/AppDir.h"
#include "platform/CLocale.h"
#include "platform/Text.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/objects/ComputeAABBVisitor.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSurface.h"
#include "scene/view/SceneGraph.h"
#include "tools/framework/DesignOperationManager.h"
#include "tools/selection/SelectObject.h"
#include "web/LoginValues.h"
#include "web/ServiceSettings.h"
#include "web/tests/support/ServiceProcess.h"
#include "web/tests/support/TempFolder.h"

namespace {

using namespace FrameTest;
namespace fs = std::filesystem;

constexpr int kGroup = 834; // a cache folder of these cases alone
constexpr int kModel = (kGroup - 1) << 10;
constexpr const char* kModelName = "dropped model";

constexpr int kDoorModel = kModel + 1;   // 40 wide, 4 deep, 100 high
constexpr int kWindowModel = kModel + 2; // 60 wide, 4 deep, 60 high

// A box standing on its origin: `width` along x, `depth` along y, `height` up (the
// default is a cube of 20).
std::string ModelBytes(float width = 20, float depth = 20, float height = 20)
{
    return BoxModelBytes(kModelName, width, depth, height);
}

// Render thread: a room of 200 x 200 units centred on `centre`, with walls along its
// south and north sides (the plan view fits the walls).
void AddRoom(const osg::Vec3f& centre)
{
    const float x0 = centre.x() - 100, y0 = centre.y() - 100;
    for (float y : {y0, y0 + 200}) {
        ObjInfo wall;
        wall.type = 2;
        wall.kind = 13;
        wall.name = "墙##";
        wall.position.set(centre.x(), y, 65);
        ObjPartInfo face;
        face.centre.set(0, -5, 0);
        face.size.set(200, 130);
        wall.parts = {face};
        ExecuteAddSceneObject(wall);
    }

    ObjInfo floor;
    floor.type = 3;
    floor.kind = 14;
    for (auto [x, y] : {std::pair{x0, y0}, {x0 + 200, y0}, {x0 + 200, y0 + 200}, {x0, y0 + 200}})
        floor.name += Platform::FormatC("%f@%f@", x, y);
    floor.name = "客厅#" + floor.name;
    floor.parts.resize(5);
    floor.parts[0].centre.set(centre.x(), centre.y(), 0);
    floor.parts[0].code = 10;
    ExecuteAddSceneObject(floor);
}

// Render thread: a room like AddRoom's, walled on all four sides with walls built as the
// wall tool builds them (both faces, 10 thick, 130 high).
void AddWalledRoom(const osg::Vec3f& centre)
{
    AddRoom(centre);
    osg::Group* walls = RENDERENGINE::CSceneGraph::Instance()->wallGroup.get();
    walls->removeChildren(0, walls->getNumChildren());
    const float x0 = centre.x() - 100, y0 = centre.y() - 100, x1 = x0 + 200, y1 = y0 + 200;
    const std::pair<osg::Vec3f, osg::Vec3f> sides[] = {
        {{x0, y0, 0}, {x1, y0, 0}}, {{x1, y0, 0}, {x1, y1, 0}},
        {{x1, y1, 0}, {x0, y1, 0}}, {{x0, y1, 0}, {x0, y0, 0}}};
    for (const auto& [start, end] : sides) {
        osg::ref_ptr<RENDERENGINE::CWall> wall = new RENDERENGINE::CWall;
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        const osg::Vec3f d = end - start;
        transform->setMatrix(osg::Matrix::rotate(std::atan2(d.y(), d.x()), osg::Vec3d(0, 0, 1)) *
                             osg::Matrix::translate((start + end) / 2.0f + osg::Vec3f(0, 0, 65)));
        transform->addChild(wall.get());
        walls->addChild(transform.get());
        wall->BuildWallGeometry(start, end, 10, 130);
    }
}

struct Placed {
    int count = 0;
    osg::Vec3f position;
    bool modelShown = false; // the downloaded model replaced the placeholder
};

Placed ReadPlaced()
{
    return ReadOnRenderThread<Placed>([] {
        Placed placed;
        osg::Group* furniture = RENDERENGINE::CSceneGraph::Instance()->furnitureGroup.get();
        placed.count = static_cast<int>(furniture->getNumChildren());
        if (placed.count == 0)
            return placed;
        auto* object = dynamic_cast<RENDERENGINE::CInDoorObject*>(
            furniture->getChild(0)->asGroup()->getChild(0));
        if (!object)
            return placed;
        placed.position = osg::Vec3f(
            static_cast<const osg::MatrixTransform*>(object->getParent(0))->getMatrix().getTrans());
        for (unsigned i = 0; i < object->getNumDrawables(); ++i)
            placed.modelShown = placed.modelShown || object->getDrawable(i)->getName() == kModelName;
        return placed;
    });
}

class DropTargetGuiTest : public FrameFixture {
protected:
    void SetUp() override
    {
        fs::remove_all(CacheGroupFolder(kGroup));
        service.PutArchive(kModel, WebTest::Make7z({{std::to_string(kModel) + ".x3d", ModelBytes(), ""}}));
        service.PutArchive(kDoorModel, WebTest::Make7z({{std::to_string(kDoorModel) + ".x3d",
                                                         ModelBytes(40, 4, 100), ""}}));
        service.PutArchive(kWindowModel, WebTest::Make7z({{std::to_string(kWindowModel) + ".x3d",
                                                           ModelBytes(60, 4, 60), ""}}));
        ASSERT_TRUE(service.Start());
        WebTest::UseService(service);
        FrameFixture::SetUp();
        // The plan view looks at the room from above.
        dropGround.set(100, 100, 0);
        ASSERT_TRUE(OnRenderThread([this] {
            AddRoom(dropGround);
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(2, true);
        }));
        ASSERT_TRUE(grab->Take());
        const osg::Vec3f window = ReadOnRenderThread<osg::Vec3f>([this] { return WindowPointOf(dropGround); });
        dropPoint = QPoint(qRound(window.x()), frame->View()->height() - qRound(window.y()));
        ASSERT_TRUE(QRect(QPoint(0, 0), frame->View()->size()).contains(dropPoint))
            << "the room is in view: " << dropPoint.x() << ", " << dropPoint.y();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        WebTest::UseNoService();
        UserId = -1; // the anonymous page's visitor id
        fs::remove_all(CacheGroupFolder(kGroup));
        fs::remove(Platform::ToFsPath(USERINTERFACE::AutosaveFilePath()));
    }
    // Enter, move and drop at `point`, as a drag from a page does; whether each was
    // accepted, and the drop's action.
    struct Answer {
        bool entered = false, moved = false, dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    Answer DragAndDrop(const QMimeData& data, const QPoint& point)
    {
        QWidget* host = frame->centralWidget();
        Answer answer;
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &enter);
        answer.entered = enter.isAccepted();
        QDragMoveEvent move(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &move);
        answer.moved = move.isAccepted();
        QDropEvent drop(QPointF(point), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(host, &drop);
        answer.dropped = drop.isAccepted();
        answer.action = drop.dropAction();
        return answer;
    }
    bool SelectionToolCurrent()
    {
        return ReadOnRenderThread<bool>([] {
            return DWELLIX::DesignOperationManager::Instance()->GetCurrentOperation() ==
                   DWELLIX::SelectObject::Instance();
        });
    }

    WebTest::ServiceProcess service;
    osg::Vec3f dropGround; // the room's centre
    QPoint dropPoint;      // where it is drawn in the view, top-left origin
};

TEST_F(DropTargetGuiTest, ACatalogueItemDroppedOnTheViewIsPlacedInItsRoomAndDownloaded)
{
    // The catalogue page's drag text (its own form), as the page's drag carries it.
    QMimeData data;
    data.setText(QString("modelInfo={modelId:%1,productPrice:88.00,modelType:0,modelGlisten:0,}")
                     .arg(kModel));
    // The keyboard was elsewhere in the frame while the item was dragged.
    QLineEdit elsewhere(frame);
    elsewhere.show();
    elsewhere.setFocus();
    ASSERT_EQ(frame->focusWidget(), &elsewhere);
    const Answer answer = DragAndDrop(data, dropPoint);
    EXPECT_TRUE(answer.entered && answer.moved && answer.dropped);
    EXPECT_EQ(answer.action, Qt::CopyAction);
    EXPECT_EQ(frame->focusWidget(), frame->centralWidget()) << "the view has the keys after a drop";

    ASSERT_TRUE(WaitUntil([] { return ReadPlaced().modelShown; }, 60s));
    const Placed placed = ReadPlaced();
    EXPECT_EQ(placed.count, 1);
    EXPECT_NEAR(placed.position.x(), dropGround.x(), 2) << "where it was dropped";
    EXPECT_NEAR(placed.position.y(), dropGround.y(), 2);
    EXPECT_TRUE(SelectionToolCurrent()) << "one placement, then back to selection";
    EXPECT_TRUE(NoBox());
}

TEST_F(DropTargetGuiTest, ADropWithoutACatalogueItemPlacesNothing)
{
    struct Case {
        const char* name;
        const char* text; // null: a file, no text at all
    };
    const Case cases[] = {
        {"plain text", "一张桌子"},
        {"a block without its end", "modelInfo={modelId:5,productPrice:1.00,modelType:0,"},
        {"a kind out of range", "modelInfo={modelId:5,productPrice:1.00,modelType:17,modelGlisten:0,}"},
        {"a file", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (c.text)
            data.setText(Platform::ToQString(c.text));
        else
            data.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
        const Answer answer = DragAndDrop(data, dropPoint);
        EXPECT_TRUE(answer.dropped);
        // The record and the release have gone through the render thread's frames.
        ASSERT_TRUE(grab->Take());
        ASSERT_TRUE(grab->Take());
        EXPECT_EQ(ReadPlaced().count, 0);
        EXPECT_TRUE(SelectionToolCurrent());
        EXPECT_TRUE(NoBox());
    }
}

// A colour swatch of the catalogue page paints the wall face it is dropped on in its own
// colour, without asking.
TEST_F(DropTargetGuiTest, AColourSwatchDroppedOnAWallPaintsItInTheSwatchsColour)
{
    ASSERT_TRUE(OnRenderThread([&] {
        RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
        graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
        graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
        AddWalledRoom(dropGround);
        RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(0, true);
    }));
    ASSERT_TRUE(grab->Take());
    // The north wall's inner face.
    const osg::Vec3f window = ReadOnRenderThread<osg::Vec3f>([] { return WindowPointOf({100, 195, 60}); });
    const QPoint point(qRound(window.x()), frame->View()->height() - qRound(window.y()));
    ASSERT_TRUE(QRect(QPoint(0, 0), frame->View()->size()).contains(point));
    constexpr int kSkyBlue = 0xE6CEB0; // 0x00BBGGRR
    QMimeData data;
    data.setText(QString("modelInfo={modelId:2504,productPrice:20.00,modelType:16,modelGlisten:0,"
                         "textureType:%1,}")
                     .arg(kSkyBlue + 10));
    EXPECT_TRUE(DragAndDrop(data, point).dropped);
    auto painted = [] {
        return ReadOnRenderThread<int>([] {
            int faces = 0;
            osg::Group* walls = RENDERENGINE::CSceneGraph::Instance()->wallGroup.get();
            for (unsigned i = 0; i < walls->getNumChildren(); ++i)
                if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(walls->getChild(i)->asGroup()->getChild(0)))
                    for (const auto& entry : wall->faceMap)
                        faces += entry.part.code == kSkyBlue + 10;
            return faces;
        });
    };
    EXPECT_TRUE(WaitUntil([&] { return painted() == 1; }, 30s)) << "the face under the drop, in sky blue";
    EXPECT_TRUE(SelectionToolCurrent());
    EXPECT_TRUE(NoBox()) << "no colour dialog, no message";
}

// Doors and windows from the catalogue end inside the wall they were dropped on: in the
// wall's middle plane, within its length, with their opening cut, in the plan view and in
// the 3D view, also when the model comes down only after the drop.
TEST_F(DropTargetGuiTest, ADroppedDoorOrWindowSitsInItsWallWithItsOpeningCut)
{
    struct Case {
        const char* name;
        int viewMode; // 2 plan, 0 perspective
        int model, type;
        osg::Vec3f at; // the world point under the pointer at the drop
    };
    // The south wall runs from (0, 0) to (200, 0), the north wall from (0, 200) to
    // (200, 200), each 10 thick and 130 high.
    const Case cases[] = {
        {"a door on the wall's middle in the plan view", 2, kDoorModel, 7, {100, 0, 130}},
        {"a window dropped near the wall's end in the plan view", 2, kWindowModel, 8, {12, 0, 130}},
        {"a door on the north wall's inner face in the 3D view", 0, kDoorModel, 7, {100, 195, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OnRenderThread([&] {
            RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
            graph->furnitureGroup->removeChildren(0, graph->furnitureGroup->getNumChildren());
            graph->wallGroup->removeChildren(0, graph->wallGroup->getNumChildren());
            graph->floorGroup->removeChildren(0, graph->floorGroup->getNumChildren());
            AddWalledRoom(dropGround);
            RENDERENGINE::CSceneRenderer::Instance()->SetViewMode(c.viewMode, true);
        }));
        ASSERT_TRUE(grab->Take());
        const osg::Vec3f at = c.at;
        const float wallY = at.y() > 100 ? 200.0f : 0.0f; // the wall's middle line
        const osg::Vec3f window = ReadOnRenderThread<osg::Vec3f>([&] { return WindowPointOf(at); });
        const QPoint point(qRound(window.x()), frame->View()->height() - qRound(window.y()));
        ASSERT_TRUE(QRect(QPoint(0, 0), frame->View()->size()).contains(point))
            << point.x() << ", " << point.y() << " of " << at.x() << ", " << at.y() << ", " << at.z();
        QMimeData data;
        data.setText(QString("modelInfo={modelId:%1,productPrice:10.00,modelType:%2,modelGlisten:0,}")
                         .arg(c.model)
                         .arg(c.type));
        EXPECT_TRUE(DragAndDrop(data, point).dropped);

        struct Fit {
            int objects = 0, openings = 0;
            osg::BoundingBox box; // the object's, in the world
        };
        auto read = [] {
            return ReadOnRenderThread<Fit>([] {
                Fit fit;
                RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
                fit.objects = static_cast<int>(graph->furnitureGroup->getNumChildren());
                for (unsigned i = 0; i < graph->wallGroup->getNumChildren(); ++i)
                    if (auto* wall = dynamic_cast<RENDERENGINE::CWall*>(
                            graph->wallGroup->getChild(i)->asGroup()->getChild(0)))
                        for (const auto& entry : wall->faceMap)
                            fit.openings += entry.face && entry.face->kind == 2;
                if (fit.objects == 1) {
                    RENDERENGINE::ComputeAABBVisitor visitor;
                    graph->furnitureGroup->getChild(0)->accept(visitor);
                    fit.box = visitor.getBoundingBox();
                }
                return fit;
            });
        };
        EXPECT_TRUE(WaitUntil([&] { return read().openings >= 2; }, 60s))
            << "an opening through the wall, one on each side";
        const Fit fit = read();
        ASSERT_EQ(fit.objects, 1);
        ASSERT_TRUE(fit.box.valid());
        EXPECT_NEAR(fit.box.center().y(), wallY, 1) << "in the wall's middle plane";
        EXPECT_GE(fit.box.xMin(), 0) << "within the wall's length";
        EXPECT_LE(fit.box.xMax(), 200);
        if (c.at.x() == 100) {
            EXPECT_NEAR(fit.box.center().x(), 100, 2) << "where it was dropped";
        }
        EXPECT_TRUE(SelectionToolCurrent());
        EXPECT_TRUE(NoBox());
    }
}

} // namespace
