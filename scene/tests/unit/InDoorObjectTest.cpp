// Furniture objects: the model from the cache or the placeholder with exactly one
// download request, the hand-over when the model arrives, the record they write back and
// the distance labels to the objects around them.
#include "scene/furniture/InDoorObject.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>
#include <osg/Uniform>

#include "ModelCacheTestSupport.h"
#include "OffscreenQt.h"
#include "platform/Diagnostics.h"
#include "platform/GLSurface.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/view/SceneGraph.h"
#include "scene/view/SceneRenderer.h"
#include "scene/objects/Surface.h"

using namespace RENDERENGINE;

namespace {

// Cache ids of these tests (in the test process's own cache folder).
const int kBox = ModelCacheTest::TestId(0);     // a 60 x 40 x 30 box model
const int kChair = ModelCacheTest::TestId(1);   // the chair of six boxes
const int kBroken = ModelCacheTest::TestId(2);  // a cache file that is no model
const int kMissing = ModelCacheTest::TestId(3); // not in the cache until a test lets it arrive
const int kDoor = ModelCacheTest::TestId(4);    // a door model reaching from y -60 to 0

// Builds a record with a single part. Reflection 3 and price 1999.5 are distinctive values that
// the tests look for again in the object's part record and in the record it writes back.
ObjInfo Record(int kind, int modelId, const char* name = "沙发")
{
    ObjInfo info;
    info.kind = kind;
    info.name = name;
    ObjPartInfo part;
    part.materialId = modelId;
    part.reflection = 3;
    part.unitPrice = 1999.5f;
    part.code = 0;
    info.parts.push_back(part);
    return info;
}

// `object` under its own transform at `position`, appended to `group` (when given).
osg::ref_ptr<osg::MatrixTransform> Place(CInDoorObject* object, const osg::Matrix& matrix,
                                         osg::Group* group = nullptr)
{
    // The returned pointer is the only owner of the transform when no group is given, so the
    // caller must keep it. With a group, the group holds a reference too and the result may be
    // dropped.
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform(matrix);
    transform->addChild(object);
    if (group)
        group->addChild(transform.get());
    return transform;
}

// Counts the drawables that satisfy the given predicate; used with IsFace for the placeholder and
// IsModelGeometry for the loaded model.
unsigned CountOf(const osg::Geode& geode, bool (*is)(const osg::Drawable*))
{
    unsigned count = 0;
    for (unsigned i = 0; i < geode.getNumDrawables(); ++i)
        count += is(geode.getDrawable(i)) ? 1 : 0;
    return count;
}

// The placeholder is built from CSurface faces, six of them, while model geometry is not, so this
// tells which of the two an object is showing.
bool IsFace(const osg::Drawable* d)
{
    return dynamic_cast<const CSurface*>(d) != nullptr;
}

// Model geometry: not a face, an auxiliary line drawable, a label or the shadow.
bool IsModelGeometry(const osg::Drawable* d)
{
    // A box counts as one geometry of six quads with four vertices each, hence 24. That is why the
    // single box gives 1 and the chair gives 6.
    const auto* g = dynamic_cast<const osg::Geometry*>(d);
    return g && !IsFace(d) && !dynamic_cast<const CAuxDrawable*>(d) &&
           g->getNumPrimitiveSets() > 0 && g->getPrimitiveSet(0)->getMode() == GL_QUADS &&
           g->getVertexArray()->getNumElements() == 24;
}

// Each test starts with a readable box, a readable chair and an unreadable file in the cache.
// kMissing is left out on purpose, so an object built on it has to request a download.
class InDoorObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kBox, *ModelCacheTest::BoxModel({-30, -20, 0}, {30, 20, 30}));
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
        files.AddBroken(kBroken, "x3d");
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

// Three outcomes are told apart: a cached model is shown at once, a missing one gives a valid
// object with a placeholder and a request, and an unreadable one gives an invalid, empty object
// without a request.
TEST_F(InDoorObjectTest, ACachedModelIsShownAndAMissingOneWaitsAsThePlaceholder)
{
    struct Case {
        const char* name;
        int kind;
        int modelId;
        bool valid;
        unsigned modelGeometries; // drawables taken from the model
        unsigned placeholderFaces;
        // Needs both a kind that opens a wall and a loaded model: the cached door has it, while
        // the window still waiting for its file and the cached sofa do not.
        bool openingReady;
        bool requested;
    };
    const Case cases[] = {
        {"a sofa from the cache", 0, kBox, true, 1, 0, false, false},
        {"a chair of six boxes", 0, kChair, true, 6, 0, false, false},
        {"a cached door is ready for walls", 7, kBox, true, 1, 0, true, false},
        {"a missing window waits", 8, kMissing, true, 0, 6, false, true},
        {"a missing sofa waits", 0, kMissing, true, 0, 6, false, true},
        {"an unreadable model", 0, kBroken, false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // Two cases ask for the same missing id, so each starts with an empty queue and the count
        // of one below covers its own request only.
        downloads.queue.clear();
        osg::ref_ptr<CInDoorObject> object = new CInDoorObject(Record(c.kind, c.modelId));
        EXPECT_EQ(object->valid, c.valid) << c.name;
        EXPECT_EQ(object->GetKind(), c.kind) << c.name;
        EXPECT_EQ(object->GetName(), "沙发") << c.name;
        EXPECT_EQ(CountOf(*object, IsModelGeometry), c.modelGeometries) << c.name;
        EXPECT_EQ(CountOf(*object, IsFace), c.placeholderFaces) << c.name;
        EXPECT_EQ(object->openingReady, c.openingReady) << c.name;
        if (c.valid) {
            ASSERT_EQ(object->partRecords.size(), 1u) << c.name;
            EXPECT_EQ(object->partRecords[0].materialId, c.modelId) << c.name;
            EXPECT_EQ(object->partRecords[0].reflection, 3) << c.name;
            EXPECT_EQ(object->partRecords[0].unitPrice, 1999.5f) << c.name;
            EXPECT_TRUE(object->outline && object->labels[5]) << c.name; // the aux drawables
        } else {
            EXPECT_EQ(object->getNumDrawables(), 0u) << c.name;
            EXPECT_TRUE(object->partRecords.empty()) << c.name;
        }
        if (c.requested) {
            // The entries below are read by index, so the test must stop here if nothing was
            // queued.
            ASSERT_EQ(downloads.queue.size(), 1u) << c.name;
            EXPECT_EQ(downloads.queue[0].modelId, kMissing) << c.name;
            EXPECT_EQ(downloads.queue[0].fileType, 0) << c.name;
            // The request is tied to the object itself, which is how the arriving model later
            // finds its way back to it.
            EXPECT_EQ(downloads.WaitingAt(0), object.get()) << c.name;
        } else {
            EXPECT_TRUE(downloads.queue.empty()) << c.name;
        }
    }
}

TEST_F(InDoorObjectTest, ARecordWithoutAPartNamesNoModelAndGivesNoObject)
{
    // The record starts from a cached model, so the failure can only come from the missing part.
    // With no part there is no model id, and so nothing to request either.
    ObjInfo info = Record(0, kBox);
    info.parts.clear(); // a design string whose part could not be read
    osg::ref_ptr<CInDoorObject> object = new CInDoorObject(info);
    EXPECT_FALSE(object->valid);
    EXPECT_EQ(object->getNumDrawables(), 0u);
    EXPECT_TRUE(downloads.queue.empty());
}

// The object is built on a missing id, the file is put in the cache, and the finished request is
// then executed. The object must swap its drawables in place, so its parent and matrix stay as
// they were.
TEST_F(InDoorObjectTest, TheArrivedModelReplacesThePlaceholderInTheSameObject)
{
    struct Case {
        const char* name;
        int kind;
        bool openingReady; // after the hand-over
    };
    const Case cases[] = {{"a chair", 0, false}, {"a door", 7, true}, {"a balcony", 10, true}};
    for (const Case& c : cases) {
        osg::ref_ptr<osg::Group> furniture = new osg::Group;
        osg::ref_ptr<CInDoorObject> object = new CInDoorObject(Record(c.kind, kMissing));
        osg::ref_ptr<osg::MatrixTransform> transform =
            Place(object.get(), osg::Matrix::translate(100, 50, 0), furniture.get());
        ASSERT_EQ(downloads.queue.size(), 1u) << c.name;

        // The file has to be in the cache before the request is finished, because the hand-over
        // takes the geometry from it.
        files.AddModel(kMissing, *ModelCacheTest::ChairModel());
        Platform::DiagCapture diag;
        ExecuteDownloadFinished(*downloads.FinishFront());
        // A hand-over to a living owner writes no diagnostics, unlike the case where the owner has
        // gone.
        EXPECT_TRUE(diag.Lines().empty()) << c.name;
        EXPECT_EQ(CountOf(*object, IsFace), 0u) << c.name;
        EXPECT_EQ(CountOf(*object, IsModelGeometry), 6u) << c.name;
        // Kinds 7 and 10 become ready for walls only now; while the placeholder stands in, an
        // opening is not ready.
        EXPECT_EQ(object->openingReady, c.openingReady) << c.name;
        EXPECT_EQ(transform->getChild(0), object.get()) << c.name;
        EXPECT_TRUE(object->valid) << c.name;
        EXPECT_TRUE(downloads.queue.empty()) << c.name;
        ASSERT_EQ(object->outlineVertices->size(), 24u) << c.name;
        // The outline is the chair's box now, not the 30-unit cube's.
        EXPECT_FLOAT_EQ((*object->outlineVertices)[0].x(), -20.1f) << c.name;
        // Without this the next case would find the model cached, show it at once and queue no
        // request, and the check for one queued download would fail.
        std::filesystem::remove(Platform::ToFsPath(ModelCacheFile(kMissing, "x3d")));
    }
}

// Covers both ways a request can lose its owner: the object is still alive but detached, or it is
// destroyed while the download is pending. In both, the finish must do nothing beyond its one
// diagnostic line.
TEST_F(InDoorObjectTest, AnObjectThatLeftBeforeTheFileArrivedIgnoresIt)
{
    struct Case {
        const char* name;
        bool detach; // the remove executor detaches; otherwise the object is only freed
    };
    const Case cases[] = {{"detached on removal", true}, {"freed", false}};
    for (const Case& c : cases) {
        downloads.queue.clear();
        osg::ref_ptr<CInDoorObject> object = new CInDoorObject(Record(0, kMissing));
        osg::ref_ptr<osg::MatrixTransform> transform = Place(object.get(), osg::Matrix());
        // With the model really in the cache, a placeholder that survives shows that the detach
        // worked, not that the file could not be found.
        files.AddModel(kMissing, *ModelCacheTest::ChairModel()); // arrives after all
        if (c.detach) {
            // A true result confirms that the object was still registered as waiting at this
            // point.
            ASSERT_TRUE(downloads.DetachDownloadOwner(object.get())) << c.name;
        } else {
            // The transform holds a reference to its child, so both pointers must be released
            // before the object is actually destroyed.
            transform = nullptr;
            object = nullptr;
        }
        // The capture starts just before the finish, so the expected single line can only come
        // from that call.
        Platform::DiagCapture diag;
        PostDownloadFinished();
        EXPECT_EQ(diag.Lines(), std::vector<std::string>{"pvoid 0"}) << c.name;
        if (c.detach) {
            EXPECT_EQ(CountOf(*object, IsFace), 6u) << c.name; // still the placeholder
        }
        // The next case needs the id to be missing again, or its object would not wait for a
        // download.
        std::filesystem::remove(Platform::ToFsPath(ModelCacheFile(kMissing, "x3d")));
    }
}

// Position, rotation and id come from the object's place in the scene, the part data from its
// stored part record. Only the scale depends on the kind.
TEST_F(InDoorObjectTest, TheRecordComesFromTheTransformAndThePartRecord)
{
    osg::ref_ptr<osg::Group> furniture = new osg::Group;
    // This object takes index 0, so the cases below get ids 1 and 2 and an id left at zero would
    // not pass for a correct one.
    Place(new CInDoorObject(Record(0, kBox)), osg::Matrix(), furniture.get());
    struct Case {
        const char* name;
        int kind;
        osg::Vec3f modelScale;
        osg::Vec3f expectedScale;
    };
    const Case cases[] = {
        {"a sofa reports the transform's scale", 0, {1, 1, 1}, {2, 1, 0.5f}},
        {"a window reports its own model scale", 8, {1.5f, 1, 3}, {1.5f, 1, 3}},
    };
    for (const Case& c : cases) {
        osg::ref_ptr<CInDoorObject> object = new CInDoorObject(Record(c.kind, kBox, "窗户"));
        // The model scale differs from the transform's scale of (2, 1, 0.5) in both cases, so the
        // result shows which source was used.
        object->SetModelScale(c.modelScale);
        osg::Matrixf matrix;
        // Packs position, scale and rotation into one matrix. GetObjInfo has to recover them by
        // floating-point arithmetic, hence the small tolerances in the checks below.
        ComposeObjectMatrix(matrix, {10, 20, 5}, {2, 1, 0.5f}, {90, 0});
        Place(object.get(), matrix, furniture.get());
        ObjInfo info;
        ObjPartInfo stale;
        // Two leftover parts are put in beforehand: the call must replace the list with the
        // object's single part, not append to it or keep old entries.
        stale.materialId = 77;
        info.parts = {stale, stale};
        ASSERT_TRUE(object->GetObjInfo(info)) << c.name;
        EXPECT_EQ(info.type, 0) << c.name;
        // The id is the index of the object's transform in its group; the one just appended is the
        // last child.
        EXPECT_EQ(info.id, int(furniture->getNumChildren()) - 1) << c.name;
        EXPECT_EQ(info.kind, c.kind) << c.name;
        EXPECT_EQ(info.name, "窗户") << c.name;
        EXPECT_NEAR((info.position - osg::Vec3f(10, 20, 5)).length(), 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(info.rotation[0], 90.0f, 1e-3f) << c.name;
        EXPECT_NEAR((info.scale - c.expectedScale).length(), 0.0f, 1e-4f) << c.name;
        ASSERT_EQ(info.parts.size(), 1u) << c.name;
        EXPECT_EQ(info.parts[0].materialId, kBox) << c.name;
        EXPECT_EQ(info.parts[0].reflection, 3) << c.name;
        EXPECT_EQ(info.parts[0].unitPrice, 1999.5f) << c.name;
        EXPECT_EQ(info.parts[0].size, osg::Vec2f(0, 0)) << c.name;
    }

    // Outside a transform in a group the record is incomplete.
    osg::ref_ptr<CInDoorObject> loose = new CInDoorObject(Record(2, kBox, "吊灯"));
    // This transform has no parent group, so there is no index to report as an id.
    osg::ref_ptr<osg::MatrixTransform> lone = Place(loose.get(), osg::Matrix());
    // The order matters: the first pass tests the object under the parentless transform, the
    // second takes it out and tests it with no parent. The pointer in loose keeps it alive after
    // the removal.
    for (bool inTransform : {true, false}) {
        if (!inTransform)
            lone->removeChild(loose.get());
        ObjInfo info;
        info.parts.resize(2);
        // A false result still leaves the name and kind filled in and the parts cleared, so
        // callers must check the return value before using the rest of the record.
        EXPECT_FALSE(loose->GetObjInfo(info)) << inTransform;
        EXPECT_EQ(info.name, "吊灯") << inTransform;
        EXPECT_EQ(info.kind, 2) << inTransform;
        EXPECT_TRUE(info.parts.empty()) << inTransform;
    }
}

// The colour has to reach the state set twice: as a material and as the "objcolor" uniform that
// shaders can read.
TEST_F(InDoorObjectTest, SetObjectColorColoursTheWholeObject)
{
    osg::ref_ptr<CInDoorObject> object = new CInDoorObject(Record(0, kBox));
    const osg::Vec4 red(1, 0, 0, 1);
    EXPECT_TRUE(object->SetObjectColor(red));
    const osg::StateSet* state = object->getStateSet();
    const auto* material =
        dynamic_cast<const osg::Material*>(state->getAttribute(osg::StateAttribute::MATERIAL));
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getDiffuse(osg::Material::BACK), red);
    // With the colour mode off, OpenGL does not let vertex colours override the material's diffuse
    // colour.
    EXPECT_EQ(material->getColorMode(), osg::Material::OFF);
    osg::Vec4 uniform;
    // getUniform gives null for an unknown name, so this must hold before the value is read.
    ASSERT_TRUE(state->getUniform("objcolor"));
    state->getUniform("objcolor")->get(uniform);
    EXPECT_EQ(uniform, red);
}

// Distance labels need the design objects of a scene graph.
class InDoorObjectLabels : public InDoorObjectTest {
protected:
    // The base set-up comes first so that the cache files exist. The graph pointer is fetched
    // after the engine is initialised and is valid only until the engine is released.
    void SetUp() override
    {
        InDoorObjectTest::SetUp();
        InitRenderEngine();
        graph = CSceneGraph::Instance();
    }
    void TearDown() override { ReleaseRenderEngine(); }

    // A slab standing in the walls group from `min` to `max`.
    void AddWall(const osg::Vec3& min, const osg::Vec3& max)
    {
        // The slab is a closed box, so a ray passing through it meets a near and a far face.
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        transform->addChild(ModelCacheTest::BoxModel(min, max).get());
        graph->wallGroup->addChild(transform.get());
    }
    CSceneGraph* graph = nullptr;
};

// The measuring line starts one unit outside the sofa, at y -21, and ends at the wall, y -60. That
// is 39 units, and at 50 units to the metre 39 / 50 = 0.78. The height of 15 is half of the sofa's
// 30.
TEST_F(InDoorObjectLabels, ASofaFortyUnitsFromAWallShowsTheGapInMetres)
{
    // The sofa's box runs from y -20 to 20; the wall's face is 40 units beyond, at y -60.
    AddWall({-200, -70, 0}, {200, -60, 130});
    osg::ref_ptr<CInDoorObject> sofa = new CInDoorObject(Record(0, kBox));
    Place(sofa.get(), osg::Matrix::translate(0, 0, 0), graph->furnitureGroup.get());
    sofa->labels[1]->setText("old");
    sofa->UpdateLabels();

    EXPECT_EQ(sofa->labels[0]->getText().createUTF8EncodedString(), "0.78 M");
    EXPECT_EQ(sofa->labels[0]->getPosition(), osg::Vec3(0, -21 - 20, 15 + 10));
    // No hit above, beside or behind: those labels stay at the origin with their text.
    EXPECT_EQ(sofa->labels[1]->getText().createUTF8EncodedString(), "old");
    EXPECT_EQ(sofa->labels[1]->getPosition(), osg::Vec3(0, 0, 0));
    const auto* line = static_cast<const osg::Vec3Array*>(sofa->dimensionLines->getVertexArray());
    // A single pair of points means that only the direction with a hit got a line.
    ASSERT_EQ(line->size(), 2u);
    EXPECT_EQ((*line)[0], osg::Vec3(0, -21, 15));
    EXPECT_EQ((*line)[1], osg::Vec3(0, -60, 15));
}

// Only the label's height may change with the view: 10 above the measuring line at 15 in the
// design view, 10 above the wall's 130 in the plan view. The measured distance stays the same.
TEST_F(InDoorObjectLabels, InPlanViewFreeStandingLabelsFloatAtWallHeight)
{
    SceneTest::EnsureOffscreenQt();
    // Declared before the renderer so that it outlives it; locals are destroyed in reverse order.
    Platform::CGLSurface surface;
    surface.resize(200, 100);
    CSceneRenderer renderer;
    renderer.Init(&surface);
    CSceneRenderer::SetInstance(&renderer);
    AddWall({-200, -70, 0}, {200, -60, 130});
    osg::ref_ptr<CInDoorObject> sofa = new CInDoorObject(Record(0, kBox));
    Place(sofa.get(), osg::Matrix::translate(0, 0, 0), graph->furnitureGroup.get());
    struct Case {
        const char* name;
        int viewMode;
        float labelZ;
    };
    const Case cases[] = {{"design view", 0, 15 + 10}, {"plan view", 2, 130 + 10}};
    for (const Case& c : cases) {
        renderer.SetViewMode(c.viewMode, false);
        // The same sofa is updated in both modes, so a second call must recompute the position
        // instead of adding to the earlier one.
        sofa->UpdateLabels();
        EXPECT_EQ(sofa->labels[0]->getPosition(), osg::Vec3(0, -41, c.labelZ)) << c.name;
        EXPECT_EQ(sofa->labels[0]->getText().createUTF8EncodedString(), "0.78 M") << c.name;
    }
    // The renderer is a local variable, so the global pointer has to be cleared before it goes out
    // of scope; the engine is released only afterwards, in TearDown.
    CSceneRenderer::SetInstance(nullptr);
}

// In the second case the hits lie at y -60, -70 and -90. The first is the door itself, so the
// distance goes to -70: from -30.5 that is 39.5 units, and 39.5 / 50 = 0.79. The first case has
// only two hits, which is too few for the skip.
TEST_F(InDoorObjectLabels, AWallItemSkipsItsOwnModelOnlyWithAThirdHit)
{
    struct Case {
        const char* name;
        std::vector<float> faces; // y of wall faces in front of the door, one hit each
        const char* label0;
    };
    // The door's model reaches from y -60 to 0, so its -y ray starts inside it (at y -30.5)
    // and hits the model's own face at y -60 first.
    const Case cases[] = {{"own model and one face", {-70}, ""},
                          {"own model and two faces", {-70, -90}, "0.79 M"}};
    for (const Case& c : cases) {
        // Faces from the previous case would add hits and spoil the count. The graph pointer must
        // be fetched again because the old one belonged to the released engine.
        ReleaseRenderEngine(); // a fresh scene per case
        InitRenderEngine();
        graph = CSceneGraph::Instance();
        for (float y : c.faces) {
            // A single quad gives exactly one hit, where a slab from AddWall would give two and
            // upset the hit count the case is about.
            osg::ref_ptr<osg::Geometry> face = new osg::Geometry;
            const osg::Vec3 corners[4] = {{-100, y, 0}, {100, y, 0}, {100, y, 130}, {-100, y, 130}};
            face->setVertexArray(new osg::Vec3Array(4, corners));
            face->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
            osg::ref_ptr<osg::Geode> wall = new osg::Geode;
            wall->addDrawable(face.get());
            graph->wallGroup->addChild(wall.get());
        }
        // The model must be in the cache before the door is built, or the door would be a
        // placeholder. Raised by 50, its mid-height is 100, still within the faces' range of 0 to
        // 130.
        files.AddModel(kDoor, *ModelCacheTest::BoxModel({-10, -60, 0}, {10, 0, 100}));
        osg::ref_ptr<CInDoorObject> door = new CInDoorObject(Record(7, kDoor));
        Place(door.get(), osg::Matrix::translate(0, 0, 50), graph->furnitureGroup.get());
        door->UpdateLabels();
        EXPECT_EQ(door->labels[0]->getText().createUTF8EncodedString(), c.label0) << c.name;
    }
}

// The sofa starts as a direct child of the group, at index 1 between two transforms. UpdateLabels
// takes it out, wraps it in a new transform and appends that at the end, so the sibling after it
// moves from index 2 to 1.
TEST_F(InDoorObjectLabels, ALoneObjectIsPutUnderItsOwnTransformFirst)
{
    osg::ref_ptr<CInDoorObject> sofa = new CInDoorObject(Record(0, kBox));
    graph->furnitureGroup->addChild(new osg::MatrixTransform);
    graph->furnitureGroup->addChild(sofa.get());
    graph->furnitureGroup->addChild(new osg::MatrixTransform);
    sofa->UpdateLabels();
    // Exactly one parent shows that the sofa was moved and is not also still attached to the
    // group; it also makes getParent(0) valid.
    ASSERT_EQ(sofa->getNumParents(), 1u);
    auto* transform = dynamic_cast<osg::MatrixTransform*>(sofa->getParent(0));
    ASSERT_TRUE(transform);
    // Still three children: the new transform takes the sofa's place in the count instead of
    // adding to it.
    EXPECT_EQ(graph->furnitureGroup->getNumChildren(), 3u);
    EXPECT_EQ(graph->furnitureGroup->getChildIndex(transform), 2u); // now the last
}

} // namespace
