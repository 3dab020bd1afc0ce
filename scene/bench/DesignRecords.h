#pragma once
// The records of the benchmarks' design: 500 walls (each with a door: cuts and an
// opening), 100 rooms, 2,000 pieces of furniture and 200 lamps, on a grid of 300 x 300
// rooms, and the model-cache files they name.
#include <utility>
#include <vector>

#include "platform/CLocale.h"
#include "scene/records/ObjInfo.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "scene/tests/unit/ModelCacheTestSupport.h"
#include "scene/tests/unit/RecordTestSupport.h"

namespace DesignRecords {

inline const int kChair = ModelCacheTest::TestId(910);
inline const int kLamp = ModelCacheTest::TestId(911);

using SceneTest::Part;

// Walls on a grid of 300 x 300 rooms, wall k a side of room k / 4, each with a door in
// the middle of its positive side.
inline ObjInfo Wall(int k)
{
    ObjInfo info;
    info.type = 2;
    info.kind = 13;
    info.name = "墙##";
    const int room = k / 4, side = k % 4;
    const float x = 300.0f * static_cast<float>(room % 10),
                y = 300.0f * static_cast<float>(room / 10);
    const float dx[] = {0, 150, 0, -150}, dy[] = {-150, 0, 150, 0};
    info.position.set(x + dx[side], y + dy[side], 65.0f);
    info.rotation.set(side % 2 ? 90.0f : 0.0f, 0.0f);
    info.parts = {
        Part({0, -5, 0}, {300, 130}, 0, 10 + 0x808080, 20.0f),
        Part({-85, 5, 0}, {130, 130}, 0, 10 + 0xC0C0C0, 20.0f),
        Part({0, 5, -15}, {40, 100}, -1, 0, 0.0f),
        Part({0, 5, 50}, {40, 30}, 0, 10 + 0xC0C0C0, 20.0f),
        Part({85, 5, 0}, {130, 130}, 0, 10 + 0xC0C0C0, 20.0f),
    };
    return info;
}

inline ObjInfo Room(int k)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    const float x = 300.0f * static_cast<float>(k % 10), y = 300.0f * static_cast<float>(k / 10);
    info.name = "房间#";
    for (const auto& [dx, dy] : {std::pair{-145, -145}, {145, -145}, {145, 145}, {-145, 145}})
        info.name += Platform::FormatC("%0.6f@%0.6f@", x + dx, y + dy);
    info.parts.resize(5);
    info.parts[0].centre.set(x, y, 0);
    info.parts[0].code = 10;
    info.parts[0].unitPrice = 80.0f;
    return info;
}

inline ObjInfo Item(int type, int model, int k)
{
    ObjInfo info;
    info.type = type;
    info.kind = type == 1 ? 5 : 0;
    info.name = type == 1 ? "1*1*1*0*0*-1*1*100*60*15*8*0*0*0" : "椅子";
    info.position.set(static_cast<float>(k % 60) * 50.0f, static_cast<float>(k / 60) * 50.0f,
                      type == 1 ? 120.0f : 0.0f);
    info.rotation.set(static_cast<float>(k % 8) * 45.0f, 0.0f);
    ObjPartInfo part;
    part.materialId = model;
    part.unitPrice = 150.0f;
    info.parts.push_back(part);
    return info;
}

// The cache files the records name and the download queue, for the whole run.
struct Cache {
    static void Ensure() { static Cache cache; }

    Cache()
    {
        ModelCacheTest::EnsureDownloadPicture();
        files.AddModel(kChair, *ModelCacheTest::ChairModel());
        files.AddModel(kLamp, *ModelCacheTest::BoxModel({-5, -5, 0}, {5, 5, 10}));
    }
    ModelCacheTest::FakeDownloads downloads;
    ModelCacheTest::ScopedCacheFiles files;
};

// The design's make-up at `objects` objects, in the proportions of the whole design (2,800
// objects: 500 walls, 100 rooms, 2,000 pieces of furniture, 200 lamps); larger designs go on
// over more rows of the same grids.
struct DesignSize {
    int walls, rooms, furniture, lamps;
};

inline DesignSize SizeOf(int objects)
{
    return {objects * 5 / 28, objects / 28, objects * 5 / 7, objects / 14};
}

// The records of a design of that size, walls first, then rooms, furniture and lamps.
inline std::vector<ObjInfo> RecordsOf(const DesignSize& size)
{
    std::vector<ObjInfo> records;
    for (int k = 0; k < size.walls; ++k)
        records.push_back(Wall(k));
    for (int k = 0; k < size.rooms; ++k)
        records.push_back(Room(k));
    for (int k = 0; k < size.furniture; ++k)
        records.push_back(Item(0, kChair, k));
    for (int k = 0; k < size.lamps; ++k)
        records.push_back(Item(1, kLamp, k));
    return records;
}

// A new scene graph holding a design of `objects` objects, added through add records.
inline void BuildDesign(int objects)
{
    Cache::Ensure();
    RENDERENGINE::InitRenderEngine();
    for (const ObjInfo& record : RecordsOf(SizeOf(objects)))
        ExecuteAddSceneObject(record);
}

// A new scene graph holding the whole design, added through add records.
inline void BuildWholeDesign()
{
    BuildDesign(2800);
}

} // namespace DesignRecords
