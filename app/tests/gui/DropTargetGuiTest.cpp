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

// A cube in the cache's native model form.
std::string ModelBytes()
{
    osg::ref_ptr<osg::Geometry> cube = new osg::Geometry;
    cube->setName(kModelName);
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    for (float z : {0.0f, 20.0f})
        for (auto [x, y] : {std::pair{-10.0f, -10.0f}, {10.0f, -10.0f}, {10.0f, 10.0f}, {-10.0f, 10.0f}})
            corners->push_back({x, y, z});
    cube->setVertexArray(corners.get());
    const GLushort quads[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 3, 0, 4, 7};
    cube->addPrimitiveSet(new osg::DrawElementsUShort(GL_QUADS, 24, quads));
    osg::ref_ptr<osg::Geode> model = new osg::Geode;
    model->addDrawable(cube.get());
    WebTest::TempFolder folder;
    const fs::path file = folder.Path() / "model.ive";
    EXPECT_TRUE(osgDB::writeNodeFile(*model, file.string()));
    return WebTest::ReadFile(file);
}

fs::path CacheGroup()
{
    return Platform::ToFsPath(RENDERENGINE::ModelCacheFolder() + "modelfiles/" + std::to_string(kGroup));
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

// Render thread: the main view's window point (origin bottom left) where `world` is drawn.
osg::Vec3f WindowPointOf(const osg::Vec3f& world)
{
    const osg::Camera* camera =
        RENDERENGINE::CSceneRenderer::Instance()->GetViewLink().GetView(0)->getCamera();
    return world * (camera->getViewMatrix() * camera->getProjectionMatrix() *
                    camera->getViewport()->computeWindowMatrix());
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
        fs::remove_all(CacheGroup());
        service.PutArchive(kModel, WebTest::Make7z({{std::to_string(kModel) + ".x3d", ModelBytes(), ""}}));
        ASSERT_TRUE(service.Start());
        ServerHost = DownloadHost = service.Host();
        XmlRpcPort = service.Port();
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
        ServerHost.clear();
        DownloadHost.clear();
        UserId = -1; // the anonymous page's visitor id
        fs::remove_all(CacheGroup());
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

} // namespace
