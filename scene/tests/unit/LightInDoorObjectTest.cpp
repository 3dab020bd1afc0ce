// Lamps: the light read from the lamp's parameter string, with its defaults and the
// diagnostic for a string that is not complete, and the record they write back.
#include "scene/furniture/LightInDoorObject.h"

#include <gtest/gtest.h>

#include <osg/MatrixTransform>

#include "ModelCacheTestSupport.h"
#include "platform/Diagnostics.h"

using namespace RENDERENGINE;

namespace {

const int kLampModel = ModelCacheTest::TestId(20); // a small box in the cache
const int kMissing = ModelCacheTest::TestId(21);   // never written

// The parameter string travels in the record's name, which is where the lamp reads its light from.
// The part starts with reflection 7, not 0, so a later test can tell that the lamp clears it.
ObjInfo LampRecord(const char* parameters, int modelId = kLampModel)
{
    ObjInfo info;
    info.kind = 5;
    info.name = parameters;
    ObjPartInfo part;
    part.materialId = modelId;
    part.reflection = 7;
    part.unitPrice = 300.0f;
    info.parts.push_back(part);
    return info;
}

// Each test gets its own download queue and cache files. The files are declared last, so they go
// first, while the fake queue still exists.
class LightInDoorObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kLampModel, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

// The fourteen values are read in the order colour (3), direction (3), type, range, cut-off, inner
// angle, intensity, position (3). A string that ends early keeps what was read: with six values
// the colour and direction are set, and type 1, range 100 and the rest stay at their defaults.
TEST_F(LightInDoorObjectTest, TheParameterStringSetsTheLightAndMissingValuesKeepDefaults)
{
    // Angles are degrees in the string and radians in the lamp, so 60 is expected as about 1.047.
    const float deg = float(osg::PI) / 180.0f;
    struct Case {
        const char* name;
        const char* parameters;
        bool complete;
        osg::Vec3f color, direction;
        int type;
        float range, cutOff, inner, intensity;
        osg::Vec3f position;
        // These two are not in the string. The point row expects a constant of 2.5, the
        // directional row 0, and the rows left at type 1 expect 0.5 with a linear part of 0.04.
        float constant, linear;
    };
    const Case cases[] = {
        {"an orange point lamp",
         "1*0.5*0*0*0*-1*0*200*60*15*4*0*0*20",
         true,
         {1, 0.5f, 0},
         {0, 0, -1},
         0,
         200,
         60 * deg,
         15 * deg,
         4,
         {0, 0, 20},
         2.5f,
         0},
        {"a directional lamp",
         "0.2*0.4*0.6*1*0*0*2*50*30*10*2*1*2*3",
         true,
         {0.2f, 0.4f, 0.6f},
         {1, 0, 0},
         2,
         50,
         30 * deg,
         10 * deg,
         2,
         {1, 2, 3},
         0,
         0},
        {"six values only",
         "0.5*0.5*1*0*1*0",
         false,
         {0.5f, 0.5f, 1},
         {0, 1, 0},
         1,
         100,
         60 * deg,
         15 * deg,
         8,
         {0, 0, 0},
         0.5f,
         0.04f},
        {"a name and no parameters",
         "吸顶灯",
         false,
         {1, 1, 1},
         {0, 0, -1},
         1,
         100,
         60 * deg,
         15 * deg,
         8,
         {0, 0, 0},
         0.5f,
         0.04f},
        {"an empty name",
         "",
         false,
         {1, 1, 1},
         {0, 0, -1},
         1,
         100,
         60 * deg,
         15 * deg,
         8,
         {0, 0, 0},
         0.5f,
         0.04f},
    };
    for (const Case& c : cases) {
        // The capture has to exist before the lamp, because the constructor parses the string. A
        // new one for each row keeps the message of one row out of the next.
        Platform::DiagCapture diag;
        osg::ref_ptr<CLightInDoorObject> lamp = new CLightInDoorObject(LampRecord(c.parameters));
        EXPECT_EQ(diag.Lines(), c.complete ? std::vector<std::string>{}
                                           : std::vector<std::string>{"sscanf 灯的参数转化失败！"})
            << c.name;
        // An incomplete string costs a diagnostic but not the lamp: it stays valid and lit.
        EXPECT_TRUE(lamp->valid) << c.name;
        EXPECT_EQ(lamp->color, c.color) << c.name;
        EXPECT_EQ(lamp->direction, c.direction) << c.name;
        EXPECT_EQ(lamp->lightType, c.type) << c.name;
        EXPECT_EQ(lamp->range, c.range) << c.name;
        EXPECT_FLOAT_EQ(lamp->cutOffAngle, c.cutOff) << c.name;
        EXPECT_FLOAT_EQ(lamp->innerAngle, c.inner) << c.name;
        EXPECT_EQ(lamp->intensity, c.intensity) << c.name;
        EXPECT_EQ(lamp->position, c.position) << c.name;
        EXPECT_FLOAT_EQ(lamp->constantAttenuation, c.constant) << c.name;
        EXPECT_FLOAT_EQ(lamp->linearAttenuation, c.linear) << c.name;
        EXPECT_EQ(lamp->quadraticAttenuation, 0.0f) << c.name;
        EXPECT_EQ(lamp->spotExponent, 1.0f) << c.name;
        // No room is known after construction; -1 stays until the lamp is placed among the floors.
        EXPECT_EQ(lamp->roomIndex, -1) << c.name;
        EXPECT_TRUE(lamp->IsLightOn()) << c.name;
        EXPECT_EQ(lamp->GetName(), c.parameters) << c.name; // kept as it came
    }
}

// The record takes its position from the transform above the lamp, not from the position in the
// string: the string says 0, 0, 0 and the record 0, 0, 120.
TEST_F(LightInDoorObjectTest, ALampIsAFurnitureObjectOfTypeOneWithoutReflection)
{
    const char* parameters = "1*1*1*0*0*-1*1*100*60*15*8*0*0*0";
    osg::ref_ptr<osg::Group> lamps = new osg::Group;
    osg::ref_ptr<CLightInDoorObject> lamp = new CLightInDoorObject(LampRecord(parameters));
    osg::ref_ptr<osg::MatrixTransform> transform =
        new osg::MatrixTransform(osg::Matrix::translate(0, 0, 120));
    transform->addChild(lamp.get());
    lamps->addChild(transform.get());

    ASSERT_EQ(lamp->partRecords.size(), 1u);
    EXPECT_EQ(lamp->partRecords[0].reflection, 0);
    lamp->SetLightOn(false); // off: still in the scene and in the record
    EXPECT_FALSE(lamp->IsLightOn());
    ObjInfo info;
    ASSERT_TRUE(lamp->GetObjInfo(info));
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(lamp->GetType(), 1);
    EXPECT_EQ(info.kind, 5);
    EXPECT_EQ(info.name, parameters);
    EXPECT_EQ(info.position, osg::Vec3f(0, 0, 120));
    ASSERT_EQ(info.parts.size(), 1u);
    EXPECT_EQ(info.parts[0].materialId, kLampModel);
    EXPECT_EQ(info.parts[0].unitPrice, 300.0f);

    // The lamp outlives the removal through its own reference, but without a parent transform
    // there is no position to write, so the call reports failure.
    transform->removeChild(lamp.get()); // detached from its transform
    EXPECT_FALSE(lamp->GetObjInfo(info));
}

// The constructor itself asks for the absent model: one entry with file type 0, and the lamp is
// noted as the object waiting for it. It counts as valid in the meantime.
TEST_F(LightInDoorObjectTest, AMissingLampModelIsRequestedOnce)
{
    osg::ref_ptr<CLightInDoorObject> lamp =
        new CLightInDoorObject(LampRecord("1*1*1*0*0*-1*1*100*60*15*8*0*0*0", kMissing));
    EXPECT_TRUE(lamp->valid);
    ASSERT_EQ(downloads.queue.size(), 1u);
    EXPECT_EQ(downloads.queue[0].modelId, kMissing);
    EXPECT_EQ(downloads.queue[0].fileType, 0);
    EXPECT_EQ(downloads.WaitingAt(0), lamp.get());
}

} // namespace
