// The developer's keys: the scene and the selection written to the program folder, the
// walls' drawing cycled through points, lines and faces.
#include "tools/framework/DebugTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <osg/PolygonMode>
#include <osgDB/Registry>
#include <fstream>

#include "platform/AppDir.h"
#include "platform/Text.h"
#include "scene/view/SceneGraph.h"

namespace {

class DebugToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        RENDERENGINE::InitRenderEngine();
        // A scene.x3d left by an aborted run would satisfy the exists check without the key having
        // written anything.
        std::filesystem::remove(ScenePath());
    }
    void TearDown() override
    {
        std::filesystem::remove(ScenePath());
        std::filesystem::remove(Platform::ToFsPath(Platform::AppDir() + "obj.x3d"));
        RENDERENGINE::ReleaseRenderEngine();
    }
    static std::filesystem::path ScenePath()
    {
        return Platform::ToFsPath(Platform::AppDir() + "scene.x3d");
    }
    // A wall group without a state set or polygon mode attribute counts as FILL, OpenGL's default,
    // so the step to faces passes whether the tool sets FILL or takes the attribute away.
    static osg::PolygonMode::Mode WallMode()
    {
        const osg::StateSet* state = RENDERENGINE::CSceneGraph::Instance()->wallGroup->getStateSet();
        const auto* mode = state ? dynamic_cast<const osg::PolygonMode*>(
                                       state->getAttribute(osg::StateAttribute::POLYGONMODE))
                                 : nullptr;
        return mode ? mode->getMode(osg::PolygonMode::FRONT) : osg::PolygonMode::FILL;
    }
};

TEST_F(DebugToolTest, PCyclesTheWallsThroughPointsLinesAndFaces)
{
    // The step is process-wide: start from wherever the cycle stands.
    std::vector<osg::PolygonMode::Mode> seen;
    for (int i = 0; i < 6; ++i) {
        // Each press uses a new CDebugTool, so the place in the cycle has to outlive the object.
        // Even i sends 'P' and odd i 'p': both must advance the same cycle.
        DWELLIX::CDebugTool().OnKey(i % 2 ? 'p' : 'P');
        seen.push_back(WallMode());
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], seen[i + 3]) << "a cycle of three";
    const std::vector<osg::PolygonMode::Mode> order = {osg::PolygonMode::POINT,
                                                       osg::PolygonMode::LINE,
                                                       osg::PolygonMode::FILL};
    // If the first press shows LINE, first is 1 and the expected modes are order[1], order[2],
    // order[0]. A mode missing from the list gives 3, which wraps to POINT and fails the
    // comparison instead of reading past the end.
    const auto first = std::find(order.begin(), order.end(), seen[0]) - order.begin();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], order[(first + i) % 3]);
}

TEST_F(DebugToolTest, JWritesTheObjectGroupThatReadsBackAndKWithoutSelectionNothing)
{
    DWELLIX::CDebugTool().OnKey('j');
    ASSERT_TRUE(std::filesystem::exists(ScenePath()));
    // The file is named x3d but holds OSG's binary ive format, so the reader is picked by name and
    // fed a binary stream.
    osgDB::ReaderWriter* reader = osgDB::Registry::instance()->getReaderWriterForExtension("ive");
    ASSERT_NE(reader, nullptr);
    std::ifstream in(ScenePath(), std::ios::binary);
    osg::ref_ptr<osg::Node> node = reader->readNode(in).getNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->asGroup(), nullptr);
    EXPECT_EQ(node->asGroup()->getNumChildren(), 7u)
        << "the four empty object groups and the scale ruler's handles and line";

    DWELLIX::CDebugTool().OnKey('K');
    EXPECT_FALSE(std::filesystem::exists(Platform::ToFsPath(Platform::AppDir() + "obj.x3d")));
    DWELLIX::CDebugTool().OnKey('x'); // other keys do nothing
}

} // namespace
