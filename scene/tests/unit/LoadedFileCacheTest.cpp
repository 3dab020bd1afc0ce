// Files of the model cache read once: furniture of one model shows the same drawables
// and keeps its own colour, an operation on a shared drawable copies it for the one
// object, faces of one picture show one texture, and a file that was replaced or has
// just been downloaded is read again.
#include "scene/furniture/LoadedFileCache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <osg/Material>
#include <osg/MatrixTransform>
#include <osg/Texture2D>
#include <osg/Uniform>

#include "ModelCacheTestSupport.h"
#include "WallTestSupport.h"
#include "scene/furniture/DefaultBox.h"
#include "scene/furniture/DownloadFinished.h"
#include "scene/furniture/InDoorObject.h"
#include "scene/objects/AuxDrawable.h"
#include "scene/objects/ProcessingTextureVisitor.h"
#include "scene/objects/ShadowSurface.h"
#include "scene/objects/Surface.h"
#include "scene/rooms/FloorSurface.h"

using namespace RENDERENGINE;

namespace {

// SetUp adds files for kBox and kChair. kModel and kPicture get theirs inside the tests that use
// them, and the placeholder test counts on kModel having none.
const int kBox = ModelCacheTest::TestId(40);
const int kChair = ModelCacheTest::TestId(41);
const int kModel = ModelCacheTest::TestId(42);   // replaced or downloaded by the tests
const int kPicture = ModelCacheTest::TestId(43); // 16 x 8, replaced by the tests

ObjInfo Record(int modelId)
{
    ObjInfo info;
    info.kind = 0;
    info.name = "椅子";
    ObjPartInfo part;
    // The model id travels as the materialId of a part, so two records made with the same id ask
    // for the same model file.
    part.materialId = modelId;
    info.parts.push_back(part);
    return info;
}

// The drawables the object shows from its model (not its shadow, outline or labels).
std::vector<const osg::Drawable*> ModelDrawables(const osg::Geode& object)
{
    // The pointers are borrowed from the object and keep its drawing order. Comparing two such
    // vectors with == therefore tells whether two objects hold the very same drawables, not merely
    // equal ones. The object must outlive the result.
    std::vector<const osg::Drawable*> drawables;
    for (unsigned i = 0; i < object.getNumDrawables(); ++i) {
        const osg::Drawable* d = object.getDrawable(i);
        if (d->asGeometry() && !dynamic_cast<const CAuxDrawable*>(d) &&
            !dynamic_cast<const CShadowSurface*>(d))
            drawables.push_back(d);
    }
    return drawables;
}

// Tells which model an object shows: the test box has 6 faces of 4 corners, so 24 vertices, and
// the chair has six drawables of 24, so 144.
unsigned VertexCount(const osg::Geode& object)
{
    unsigned count = 0;
    for (const osg::Drawable* d : ModelDrawables(object))
        count += d->asGeometry()->getVertexArray()->getNumElements();
    return count;
}

// GoogleTest builds a new fixture for each test, so downloads and cache files start afresh.
// Members are destroyed in reverse order: files goes first, while downloads still exists.
class LoadedFileCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kBox, *ModelCacheTest::BoxModel({-30, -20, 0}, {30, 20, 30}));
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
    }
    // A file that is already gone is no error here: std::filesystem::remove then just returns
    // false.
    void Remove(int id, const char* extension)
    {
        std::filesystem::remove(Platform::ToFsPath(ModelCacheFile(id, extension)));
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

TEST_F(LoadedFileCacheTest, FurnitureOfOneModelSharesItsDrawablesButNotItsColour)
{
    osg::ref_ptr<CInDoorObject> first = new CInDoorObject(Record(kChair));
    osg::ref_ptr<CInDoorObject> second = new CInDoorObject(Record(kChair));
    osg::ref_ptr<CInDoorObject> other = new CInDoorObject(Record(kBox));
    ASSERT_EQ(ModelDrawables(*first).size(), 6u);
    EXPECT_EQ(ModelDrawables(*first), ModelDrawables(*second));
    EXPECT_NE(ModelDrawables(*first)[0], ModelDrawables(*other)[0]);

    // Drawables and their state sets are noted before any colour is set, so that the checks below
    // can show that colouring replaced neither of them.
    const std::vector<const osg::Drawable*> shared = ModelDrawables(*first);
    std::vector<const osg::StateSet*> sharedStates;
    for (const osg::Drawable* d : shared)
        sharedStates.push_back(d->getStateSet());
    ASSERT_TRUE(first->SetObjectColor(osg::Vec4(1, 0, 0, 1)));
    ASSERT_TRUE(second->SetObjectColor(osg::Vec4(0, 0, 1, 1)));
    // The colour is read from the object's own state set. That is where it has to live, because a
    // value stored on a shared drawable would show on both chairs.
    const auto colourOf = [](const CInDoorObject& object) {
        osg::Vec4 colour;
        object.getStateSet()->getUniform("objcolor")->get(colour);
        return colour;
    };
    EXPECT_EQ(colourOf(*first), osg::Vec4(1, 0, 0, 1));
    EXPECT_EQ(colourOf(*second), osg::Vec4(0, 0, 1, 1));
    EXPECT_EQ(ModelDrawables(*first), shared);
    for (std::size_t i = 0; i < shared.size(); ++i) {
        EXPECT_EQ(shared[i]->getStateSet(), sharedStates[i]) << i;
        // A material on the shared state would tint the other chair as well, so there must be none
        // even after both were coloured. A drawable without a state set passes too.
        EXPECT_FALSE(shared[i]->getStateSet() &&
                     shared[i]->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL))
            << i;
    }
}

TEST_F(LoadedFileCacheTest, ManyPiecesOfOneModelShareItsArraysAndStateInGroups)
{
    // 600 pieces are enough to need more than one set of drawables. Pieces 0 and 255 must still
    // share one, while piece 599 must have moved on to another, which it shares with 598.
    std::vector<osg::ref_ptr<CInDoorObject>> pieces;
    for (int k = 0; k < 600; ++k)
        pieces.push_back(new CInDoorObject(Record(kChair)));
    const auto drawable = [&](int k) { return ModelDrawables(*pieces[k])[0]->asGeometry(); };
    EXPECT_EQ(drawable(0), drawable(255));
    EXPECT_NE(drawable(0), drawable(599));
    EXPECT_EQ(drawable(599), drawable(598));
    // The second set is made of new drawables around the same vertex array and state set, so a
    // further group does not repeat the vertex data.
    EXPECT_EQ(drawable(0)->getVertexArray(), drawable(599)->getVertexArray());
    EXPECT_EQ(drawable(0)->getStateSet(), drawable(599)->getStateSet());
    // The limit leaves room for 256 pieces and one more parent. It keeps the parent list of a
    // drawable short however many pieces are placed.
    for (const osg::ref_ptr<CInDoorObject>& piece : pieces)
        EXPECT_LE(ModelDrawables(*piece)[0]->getNumParents(), 257u);
}

TEST_F(LoadedFileCacheTest, AChangedOrDownloadedFileIsReadAgain)
{
    struct Case {
        const char* name;
        bool handOver; // the new file comes through the download hand-over
    };
    for (const Case& c : {Case{"replaced in place", false}, Case{"downloaded", true}}) {
        SCOPED_TRACE(c.name);
        files.AddModel(kModel, *ModelCacheTest::BoxModel({0, 0, 0}, {10, 10, 10}));
        osg::ref_ptr<CInDoorObject> before = new CInDoorObject(Record(kModel));
        ASSERT_EQ(VertexCount(*before), 24u);

        osg::ref_ptr<CInDoorObject> waiting;
        osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
        // With the file removed first, waiting is built while its model is missing. It has to
        // receive the model later through the hand-over, not from its constructor.
        if (c.handOver) {
            Remove(kModel, "x3d");
            waiting = new CInDoorObject(Record(kModel));
            transform->addChild(waiting.get());
        }
        // The chair takes the path that held the box. The vertex counts, 24 against 144, then show
        // whether a stale cached box was handed out.
        files.AddModel(kModel, *ModelCacheTest::ChairModel());
        if (c.handOver)
            ExecuteDownloadFinished(*downloads.FinishFront());
        osg::ref_ptr<CInDoorObject> after = new CInDoorObject(Record(kModel));

        EXPECT_EQ(VertexCount(*before), 24u); // what it showed stays
        EXPECT_EQ(VertexCount(*after), 6u * 24u);
        if (c.handOver) {
            // Pointer equality: the waiting object ends up with the shared drawables that a newly
            // built one gets, not with a private copy of the model.
            EXPECT_EQ(ModelDrawables(*waiting), ModelDrawables(*after));
        }
        Remove(kModel, "x3d");
    }
}

TEST(ProcessingTextureVisitor, AChangeOfADrawableSharedWithAnotherObjectCopiesItForOne)
{
    osg::ref_ptr<osg::Geometry> geometry = ModelCacheTest::BoxQuads({0, 0, 0}, {1, 1, 1});
    geometry->setTexCoordArray(0, new osg::Vec2Array(24));
    osg::ref_ptr<osg::Texture2D> texture = new osg::Texture2D;
    // NEAREST is set so that the change to LINEAR made by the texture processing can be seen, and
    // so that a texture left alone can be told from a processed one.
    texture->setFilter(osg::Texture::MIN_FILTER, osg::Texture::NEAREST);
    geometry->getOrCreateStateSet()->setTextureAttributeAndModes(0, texture.get());
    osg::ref_ptr<osg::Geode> model = new osg::Geode;
    model->addDrawable(geometry.get());
    osg::ref_ptr<CInDoorObject> first = new CInDoorObject;
    osg::ref_ptr<CInDoorObject> second = new CInDoorObject;
    CInDoorObject::AttachModelToObject(first.get(), model.get());
    CInDoorObject::AttachModelToObject(second.get(), model.get());

    // At this point the geometry is held by the model and both objects. Changing it in place would
    // also change the second object, so the first one must get a copy.
    CInDoorObject::ProcessObjectTextures(first.get());
    const osg::Drawable* own = ModelDrawables(*first).at(0);
    EXPECT_NE(own, geometry.get());
    EXPECT_EQ(ModelDrawables(*second).at(0), geometry.get());
    EXPECT_EQ(texture->getFilter(osg::Texture::MIN_FILTER), osg::Texture::NEAREST);
    // The texture has to be copied along with the state set. If the copied state still pointed to
    // the old texture, the new filter would reach the second object through it.
    const auto* copied = dynamic_cast<const osg::Texture2D*>(
        own->getStateSet()->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->getFilter(osg::Texture::MIN_FILTER), osg::Texture::LINEAR);
    // The arrays stay shared: only the state was changed.
    EXPECT_EQ(own->asGeometry()->getVertexArray(), geometry->getVertexArray());

    // Now held by the second object alone (and its model): changed in place.
    CInDoorObject::ProcessObjectTextures(second.get());
    EXPECT_EQ(ModelDrawables(*second).at(0), geometry.get());
    EXPECT_EQ(texture->getFilter(osg::Texture::MIN_FILTER), osg::Texture::LINEAR);
}

TEST_F(LoadedFileCacheTest, FacesOfOnePictureShowOneTextureUntilThePictureChanges)
{
    files.AddPicture(kPicture, 16, 8);
    osg::ref_ptr<CWall> wall = WallTest::PlaceWall(nullptr, {-150, 0, 0}, {150, 0, 0});
    std::vector<CWallSurface*> sides = WallTest::FacesOfKind(*wall, 0);
    ASSERT_EQ(sides.size(), 2u);
    osg::ref_ptr<CFloorSurface> floor = new CFloorSurface;
    floor->Reset();
    const osg::Vec3 corners[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
    osg::ref_ptr<osg::Vec3Array> outline = new osg::Vec3Array(std::begin(corners), std::end(corners));
    floor->SetOutline(outline.get(), 0.1f);

    // The two sides are given different second arguments, so their state sets must differ, yet the
    // texture inside them is one object, and the floor uses it too.
    sides[0]->SetTexture(kPicture, 0);
    sides[1]->SetTexture(kPicture, 2);
    floor->ModifyTexture(kPicture, 0);
    EXPECT_EQ(sides[0]->GetTexture(), sides[1]->GetTexture());
    EXPECT_EQ(sides[0]->GetTexture(), floor->GetTexture());
    EXPECT_NE(sides[0]->getStateSet(), sides[1]->getStateSet()); // turned differently

    // Another picture at the path (a download renamed into place): read again.
    const std::string part = ModelCacheFile(kPicture, "png") + ".part.png";
    // The picture is written under another name and then renamed over the old one, so the path
    // goes from the 16 wide picture to the 32 wide one in one step.
    ModelCacheTest::WritePicture(part, 32, 32);
    std::filesystem::rename(Platform::ToFsPath(part),
                            Platform::ToFsPath(ModelCacheFile(kPicture, "png")));
    // Only the floor asks for the picture again. The side keeps the texture it was given, so its
    // width stays 16 while the floor shows 32.
    floor->ModifyTexture(kPicture, 0);
    EXPECT_EQ(floor->GetTexture()->getImage()->s(), 32);
    EXPECT_EQ(sides[0]->GetTexture()->getImage()->s(), 16);
}

TEST_F(LoadedFileCacheTest, PlaceholderFacesShareOneLookThatNoOtherFaceTakesOn)
{
    osg::ref_ptr<CInDoorObject> first = new CInDoorObject(Record(kModel));  // missing
    osg::ref_ptr<CInDoorObject> second = new CInDoorObject(Record(kModel)); // missing
    osg::ref_ptr<CDefaultBox> box = new CDefaultBox; // not processed
    // Gives null when the first drawable is no CSurface; the assertion below stops the test before
    // such a pointer is used.
    const auto faceOf = [](const osg::Geode& geode) {
        return dynamic_cast<const CSurface*>(geode.getDrawable(0));
    };
    ASSERT_TRUE(faceOf(*first) && faceOf(*second) && faceOf(*box));
    EXPECT_EQ(faceOf(*first)->getStateSet(), faceOf(*second)->getStateSet());
    // The placeholders and the plain box share the image but not the texture object. The filter
    // belongs to the texture, so setting LINEAR for the placeholders must leave the box as it was.
    EXPECT_EQ(faceOf(*first)->GetTexture()->getImage(), faceOf(*box)->GetTexture()->getImage());
    EXPECT_EQ(faceOf(*first)->GetTexture()->getFilter(osg::Texture::MIN_FILTER),
              osg::Texture::LINEAR);
    EXPECT_NE(faceOf(*box)->GetTexture()->getFilter(osg::Texture::MIN_FILTER),
              osg::Texture::LINEAR);
}

} // namespace
