// The merged drawing of an object group against the objects drawn one by one: the same
// picture for walls with coloured and textured faces, a turned and scaled lit model part,
// hidden labels and outlines, and again after each kind of change a design makes between
// two frames (each change must show, merged as unmerged). A design's own changes (records,
// undo, a drag step) show in the very next frame although frames without a change skip
// the comparison with the objects.
#include "scene/view/BatchedDrawing.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <osg/GL>
#include <osg/MatrixTransform>
#include <osgViewer/Viewer>

#include "platform/GLSurface.h"
#include "scene/view/OsgToMFCLinker.h"
#include "platform/tests/support/TestSupport.h"
#include "scene/objects/IndexedIntersectionVisitor.h"
#include "scene/records/ComPara.h"
#include "scene/records/RollBackList.h"
#include "scene/records/SceneUpdater.h"
#include "scene/tests/gui/ViewerThread.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/PostedRecords.h"
#include "scene/tests/unit/WallTestSupport.h"
#include "scene/view/SceneGraph.h"

using namespace RENDERENGINE;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 200, kHeight = 150;
constexpr int kPictureId = 987102; // a picture no other test writes

using Image = std::vector<unsigned char>;

// Reads the colour buffer before the swap.
class ReadBack : public osg::Camera::DrawCallback {
public:
    explicit ReadBack(Image& image) : m_image(image) {}
    void operator()(osg::RenderInfo&) const override
    {
        m_image.assign(kWidth * kHeight * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_image.data());
    }

private:
    Image& m_image;
};

// Pixels whose colour differs by more than `tolerance` in a channel.
int DifferentPixels(const Image& a, const Image& b, int tolerance)
{
    int count = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

// Two boxes with a normal for each corner of each side (the model-cache boxes bring none,
// and a geometry without normals is lit by whatever normal the draw before it left).
osg::ref_ptr<osg::Geode> LitModel()
{
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    for (const auto& [min, max] : {std::pair{osg::Vec3(-20, -20, 0), osg::Vec3(20, 20, 40)},
                                   std::pair{osg::Vec3(-20, 16, 40), osg::Vec3(20, 20, 80)}}) {
        osg::ref_ptr<osg::Geometry> box = ModelCacheTest::BoxQuads(min, max);
        const auto& corners = static_cast<const osg::Vec3Array&>(*box->getVertexArray());
        osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
        for (std::size_t side = 0; side + 3 < corners.size(); side += 4) {
            osg::Vec3 n = (corners[side + 1] - corners[side]) ^ (corners[side + 2] - corners[side]);
            n.normalize();
            normals->insert(normals->end(), 4, n);
        }
        box->setNormalArray(normals.get(), osg::Array::BIND_PER_VERTEX);
        geode->addDrawable(box.get());
    }
    return geode;
}

struct Design {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    osg::ref_ptr<osg::Group> group = new osg::Group;
    osg::ref_ptr<CWall> left, right, back;
    osg::ref_ptr<osg::MatrixTransform> part;
};

struct Change {
    const char* name;
    std::function<void(Design&)> apply;
};

TEST(BatchedDrawingGuiTest, MergedDrawingShowsWhatTheObjectsShowThroughEveryChange)
{
    WallTest::RecordingDownloads downloads;
    WallTest::CachePictures pictures;
    pictures.Add(kPictureId, 4, 4);

    Design design;
    // As the scene graph's object root: normals are normalised.
    design.root->getOrCreateStateSet()->setMode(
        GL_NORMALIZE, osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
    design.root->addChild(design.group.get());
    CBatchedDrawing* batching = InstallBatchedDrawing(design.group.get());
    ASSERT_NE(batching, nullptr);
    design.left = WallTest::PlaceWall(design.group.get(), {-150, 0, 0}, {0, 0, 0});
    design.right = WallTest::PlaceWall(design.group.get(), {0, 0, 0}, {0, 150, 0});
    design.back = WallTest::PlaceWall(design.group.get(), {-150, 150, 0}, {0, 150, 0});
    for (CWall* wall : {design.left.get(), design.right.get(), design.back.get()})
        wall->CreateAuxDrawables();
    ObjPartInfo red;
    red.code = 10 + 0x0000FF;
    design.left->ModifySurface(WallTest::FacesOfKind(*design.left, 0)[1], &red);
    ObjPartInfo textured;
    textured.materialId = kPictureId;
    design.right->ModifySurface(WallTest::FacesOfKind(*design.right, 0)[0], &textured);
    ASSERT_TRUE(downloads.queued.empty());
    // Turned, then stretched unevenly: the sides lean, so their normals are not simply
    // turned with them.
    design.part = new osg::MatrixTransform(osg::Matrix::rotate(osg::PI / 4.0, osg::Z_AXIS) *
                                           osg::Matrix::scale(3.0, 0.5, 1.5) *
                                           osg::Matrix::translate(-70.0, 70.0, 0.0));
    design.part->addChild(LitModel().get());
    design.group->addChild(design.part.get());

    const std::vector<Change> changes = {
        {"a face changes colour",
         [](Design& d) {
             ObjPartInfo blue;
             blue.code = 10 + 0xFF0000;
             d.left->ModifySurface(WallTest::FacesOfKind(*d.left, 0)[1], &blue);
         }},
        {"a face changes shape",
         [](Design& d) {
             CWallSurface* face = WallTest::FacesOfKind(*d.back, 0)[1];
             osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array(
                 *static_cast<const osg::Vec3Array*>(face->getVertexArray()));
             for (osg::Vec3f& corner : *corners)
                 corner.z() = std::min(corner.z(), 0.0f);
             face->SetVertices(corners.get(), GL_POLYGON);
         }},
        {"a wall moves",
         [](Design& d) {
             auto* transform = static_cast<osg::MatrixTransform*>(d.right->getParent(0));
             transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(-40, 0, 0));
         }},
        {"a label shows", [](Design& d) { d.back->UpdateLabels(); }},
        {"an outline shows", [](Design& d) { d.left->ShowOutline(); }},
        {"a model part hides", [](Design& d) { d.part->setNodeMask(0); }},
        {"a wall leaves",
         [](Design& d) { d.group->removeChild(d.left->getParent(0)); }},
    };

    struct Outcome {
        std::string name;
        int different = 0;  // merged against unmerged
        int changed = 0;    // merged, against the merged frame before the change
    };
    std::vector<Outcome> outcomes;
    Image image; // read back by the camera's last draw, so it outlives the viewer
    const std::string error = SceneTest::DrawOnRenderThread(
        kWidth, kHeight, osg::Vec4(0.1f, 0.1f, 0.3f, 1.0f), 30s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsPerspective(50.0, double(kWidth) / kHeight, 10.0, 2000.0);
            camera->setViewMatrixAsLookAt(osg::Vec3d(150, -250, 260), osg::Vec3d(-60, 60, 40),
                                          osg::Vec3d(0, 0, 1));
            camera->setFinalDrawCallback(new ReadBack(image));
            viewer.setSceneData(design.root.get());
            const auto draw = [&](bool merged) {
                CBatchedDrawing::SetEnabled(merged);
                viewer.frame();
                return image;
            };
            Image before = draw(true);
            outcomes.push_back({"the design as built", DifferentPixels(before, draw(false), 8),
                                1});
            for (const Change& change : changes) {
                draw(true);
                change.apply(design);
                const Image merged = draw(true);
                outcomes.push_back({change.name, DifferentPixels(merged, draw(false), 8),
                                    DifferentPixels(merged, before, 8)});
                before = merged;
            }
            CBatchedDrawing::SetEnabled(true);
        });

    ASSERT_EQ(error, "");
    ASSERT_EQ(outcomes.size(), changes.size() + 1);
    // A few pixels may round differently where a face is split into other triangles.
    const int allowed = kWidth * kHeight / 500;
    for (const Outcome& outcome : outcomes) {
        EXPECT_LE(outcome.different, allowed) << outcome.name;
        EXPECT_GT(outcome.changed, 0) << outcome.name << " shows no change";
    }
    EXPECT_GT(batching->GetRebuildCount(), 0u);
}

// A wall record 100 long at (x, y) along x, its coloured side towards negative y.
ObjInfo RowWall(float x, float y, int colour)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    info.name = "墙##";
    info.position.set(x, y, 65);
    ObjPartInfo front, back;
    front.centre.set(0, -5, 0);
    front.size.set(100, 130);
    front.code = 10 + colour;
    back.centre.set(0, 5, 0);
    back.size.set(100, 130);
    back.code = 10 + 0xC0C0C0;
    info.parts = {front, back};
    return info;
}

struct RecordedChange {
    const char* name;
    std::function<void()> apply;
};

TEST(BatchedDrawingGuiTest, ADesignsChangesShowInTheNextFrameThoughIdleFramesSkipTheComparison)
{
    WallTest::RecordingDownloads downloads;
    InitRenderEngine();
    CSceneGraph* graph = CSceneGraph::Instance();
    ROLL_BACK::CRollBackList& undo = *ROLL_BACK::CRollBackList::Instance();
    undo.Clear();
    std::vector<osg::ref_ptr<CComPara>> posted;
    SetPostCommandHook([&posted](osg::ref_ptr<CComPara> record) {
        posted.push_back(record);
        return true;
    });
    // What the command handler does with the posted records in the next frame.
    const auto runPosted = [&posted] { SceneTest::RunPosted(posted); };
    // 40 walls in 5 rows: more than one chunk of the merged drawing.
    for (int k = 0; k < 40; ++k)
        ExecuteAddSceneObject(RowWall(120.0f * float(k % 8), 150.0f * float(k / 8), 0x808080));
    const auto record = [&](int id) {
        ObjInfo info = RowWall(120.0f * float(id % 8), 150.0f * float(id / 8), 0x808080);
        info.id = id;
        return info;
    };
    const auto wallTransform = [&](int id) {
        return static_cast<osg::MatrixTransform*>(graph->wallGroup->getChild(id));
    };

    ObjInfo moved = record(20);
    moved.position.x() += 60.0f;
    ObjInfo recoloured = record(30);
    recoloured.parts[0].code = 10 + 0x0000FF;
    const std::vector<RecordedChange> changes = {
        {"a wall is moved by its record", [&] { ExecuteModifySceneObject(moved, 2); }},
        {"undo puts it back",
         [&] {
             undo.Push(std::make_unique<ROLL_BACK::OperateObj>(std::vector<ObjInfo>{record(20)},
                                                               std::vector<ObjInfo>{moved},
                                                               std::vector<int>{4}));
             ASSERT_TRUE(undo.Undo());
             runPosted();
         }},
        {"a wall changes colour", [&] { ExecuteModifySceneObject(recoloured, 3); }},
        {"a wall is added", [&] { ExecuteAddSceneObject(RowWall(400.0f, -100.0f, 0x00FF00)); }},
        {"a wall is removed", [&] { ExecuteRemoveSceneObject(record(5)); }},
        {"a wall is dragged a step",
         [&] {
             osg::MatrixTransform* transform = wallTransform(12);
             CIndexedChildChange change(transform);
             transform->setMatrix(transform->getMatrix() * osg::Matrix::translate(0, 50, 0));
         }},
    };
    CBatchedDrawing* batching = dynamic_cast<CBatchedDrawing*>(graph->wallGroup->getCullCallback());
    ASSERT_NE(batching, nullptr);

    osg::ref_ptr<osg::Group> scene = new osg::Group;
    scene->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    scene->addChild(graph->objectRoot.get());

    struct Outcome {
        std::string name;
        int different = 0; // merged against unmerged
        int changed = 0;   // merged, against the merged frame before the change
        unsigned idleComparisons = 0; // comparisons in the idle frames before the change
    };
    std::vector<Outcome> outcomes;
    Image image; // read back by the camera's last draw, so it outlives the viewer
    const std::string error = SceneTest::DrawOnRenderThread(
        kWidth, kHeight, osg::Vec4(0.1f, 0.1f, 0.3f, 1.0f), 60s, [&](osgViewer::Viewer& viewer) {
            osg::Camera* camera = viewer.getCamera();
            camera->setProjectionMatrixAsPerspective(50.0, double(kWidth) / kHeight, 10.0, 4000.0);
            camera->setViewMatrixAsLookAt(osg::Vec3d(420, -700, 800), osg::Vec3d(420, 300, 0),
                                          osg::Vec3d(0, 0, 1));
            camera->setFinalDrawCallback(new ReadBack(image));
            viewer.setSceneData(scene.get());
            const auto draw = [&](bool merged) {
                CBatchedDrawing::SetEnabled(merged);
                viewer.frame();
                return image;
            };
            Image before = draw(true);
            for (const RecordedChange& change : changes) {
                // Two frames without a change: the second compares nothing.
                draw(true);
                const unsigned comparisons = batching->GetComparisonCount();
                draw(true);
                const unsigned idle = batching->GetComparisonCount() - comparisons;
                change.apply();
                const Image merged = draw(true);
                outcomes.push_back({change.name, DifferentPixels(merged, draw(false), 8),
                                    DifferentPixels(merged, before, 8), idle});
                before = merged;
            }
            CBatchedDrawing::SetEnabled(true);
        });
    scene = nullptr;
    SetPostCommandHook(nullptr);
    undo.Clear();
    ReleaseRenderEngine();

    ASSERT_EQ(error, "");
    ASSERT_EQ(outcomes.size(), changes.size());
    const int allowed = kWidth * kHeight / 500;
    for (const Outcome& outcome : outcomes) {
        EXPECT_LE(outcome.different, allowed) << outcome.name;
        EXPECT_GT(outcome.changed, 0) << outcome.name << " shows no change";
        EXPECT_EQ(outcome.idleComparisons, 0u) << outcome.name;
    }
}

} // namespace
