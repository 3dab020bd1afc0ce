// The corner ticks of a selected strip follow the strip's own wall, also along a
// diagonal wall.
#include <gtest/gtest.h>

#include <cmath>

#include "SelectionHarness.h"
#include "scene/rooms/Floor.h"
#include "scene/strips/StripItem.h"
#include "scene/walls/Wall.h"

using namespace SelectionTest;

TEST(StripOutlineTest, ASkirtingAlongADiagonalWallGetsItsTicksAlongThatWall)
{
    Harness h;
    RENDERENGINE::BottomLineSize = 10.0f; // program-wide; other cases change it
    auto wall = WallTest::PlaceWall(h.Graph()->wallGroup.get(), {0, 0, 0}, {100, 100, 0});
    RENDERENGINE::CWallSurface* face = WallTest::FacesOfKind(*wall, 0)[0];
    osg::ref_ptr<osg::Image> picture = new osg::Image;
    picture->allocateImage(300, 50, 1, GL_RGB, GL_UNSIGNED_BYTE);
    osg::ref_ptr<RENDERENGINE::CFloor> room = new RENDERENGINE::CFloor;
    osg::ref_ptr<RENDERENGINE::CBottomLineItem> strip = new RENDERENGINE::CBottomLineItem;
    strip->GenerateDrawable(face);
    strip->ModifyTexture(picture.get());
    strip->TransformDrawable(face);
    room->addDrawable(strip.get());

    DWELLIX::SelectObject& select = h.Select();
    select.UpdateAuxOutterDrawable(strip.get());
    const auto* ticks =
        dynamic_cast<const osg::Vec3Array*>(select.GetFaceOutline()->getVertexArray());
    ASSERT_TRUE(ticks);
    ASSERT_EQ(ticks->size(), 32u);
    // Corner 0's first tick runs 5 along the wall, its second 5 straight up.
    const osg::Vec3f along = (*ticks)[1] - (*ticks)[0];
    EXPECT_NEAR(along.x(), 5.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(along.y(), 5.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(along.z(), 0.0f, 1e-3f);
    const osg::Vec3f up = (*ticks)[3] - (*ticks)[2];
    EXPECT_NEAR(up.length(), 5.0f, 1e-3f);
    EXPECT_NEAR(up.z(), 5.0f, 1e-3f);
    // All corners lie at the skirting's height, 10 high, inset by a tenth on each side.
    for (const osg::Vec3f& p : *ticks) {
        EXPECT_GE(p.z(), 0.99f - 1e-3f);
        EXPECT_LE(p.z(), 9.01f + 1e-3f);
    }
}
