// Builds the sample rooms and floor plans the local web service offers, with the
// program's own scene model, and prints them as a JSON list of
// {"kind", "id", "name", "design"} (kind "modelroom" or "house"; UTF-8 names; the design
// string exactly as the program saves it). Run by scripts/make-sample-designs, which
// writes service/content/designs.json.
//
// The catalogue ids used here are the fixed ids of the service's catalogue.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <osg/MatrixTransform>

#include "platform/CLocale.h"
#include "platform/Text.h"
#include "scene/records/DesignString.h"
#include "scene/records/ObjInfo.h"
#include "scene/records/SceneUpdater.h"
#include "scene/view/SceneGraph.h"
#include "scene/walls/Wall.h"
#include "scene/walls/WallSettings.h"
#include "scene/walls/WallSurface.h"

namespace {

using RENDERENGINE::CSceneGraph;
using RENDERENGINE::CWall;

// Catalogue ids.
enum : int {
    kBed = 1001,
    kSofa = 1002,
    kDiningTable = 1003,
    kDiningChair = 1004,
    kTeaTable = 1005,
    kWardrobe = 1006,
    kPicture = 1201,
    kFloorLamp = 1401,
    kCeilingLamp = 1601,
    kWoodFloor = 2001,
    kTiles = 2002,
    kWhitePaint = 2501,
    kCreamPaint = 2502,
};

// The catalogue's prices of the materials the designs lay, per square metre: a face is
// priced as the catalogue prices its material, so the price list and the price box agree.
float MaterialPrice(int id)
{
    switch (id) {
    case kWoodFloor: return 120.0f;
    case kTiles: return 95.0f;
    case kWhitePaint:
    case kCreamPaint: return 18.0f;
    default: return 0.0f;
    }
}

constexpr float kThickness = 10.0f; // 200 mm
constexpr float kHeight = 130.0f;   // 2.6 m
// The ceiling lamps' parameter text, in the form of the catalogue's light values (which
// a lamp placed from the catalogue keeps as its name): a warm white point light 4 units
// below the lamp's origin at intensity 6, reaching 220 units, so that it lights the floor
// 2.5 m below as well as the walls without washing out the design view's light maps.
constexpr const char* kLampParameters = "1*1*0.95*0*0*-1*0*220*60*15*6*0*0*-4";
// The floor lamp's, as the catalogue offers it with the item: a warm point light at the
// shade's height.
constexpr const char* kFloorLampParameters = "1*0.92*0.78*0*0*-1*0*150*60*15*6*0*0*75";

int Colour(int r, int g, int b)
{
    return 10 + (b << 16) + (g << 8) + r;
}

// A wall along the centre line from `a` to `b` (scene units), its ends run on by half
// the thickness so corners close; both sides painted.
void AddWall(osg::Vec2f a, osg::Vec2f b)
{
    CSceneGraph* graph = CSceneGraph::Instance();
    osg::Vec2f d = b - a;
    d.normalize();
    const osg::Vec3f start(a.x() - d.x() * kThickness / 2, a.y() - d.y() * kThickness / 2, 0);
    const osg::Vec3f end(b.x() + d.x() * kThickness / 2, b.y() + d.y() * kThickness / 2, 0);
    osg::ref_ptr<CWall> wall = new CWall;
    osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
    const osg::Vec3f along = end - start;
    transform->setMatrix(
        osg::Matrix::rotate(std::atan2(along.y(), along.x()), osg::Vec3d(0, 0, 1)) *
        osg::Matrix::translate((start + end) / 2.0f + osg::Vec3f(0, 0, kHeight / 2)));
    transform->addChild(wall.get());
    graph->wallGroup->addChild(transform.get());
    wall->BuildWallGeometry(start, end, kThickness, kHeight);
    ObjPartInfo paint;
    paint.materialId = kCreamPaint;
    paint.code = Colour(236, 228, 214);
    paint.unitPrice = MaterialPrice(kCreamPaint);
    for (unsigned i = 0; i < wall->getNumDrawables(); ++i)
        if (auto* face = dynamic_cast<RENDERENGINE::CWallSurface*>(wall->getDrawable(i));
            face && face->kind == 0)
            wall->ModifySurface(face, &paint);
}

// A room over the rectangle of wall centre lines (x0, y0)-(x1, y1). Its outline is what
// the room tool finds there: the walls' centre lines, counterclockwise from the lower end
// of the east wall. The drawings take the rooms' clear sizes from such outlines, moving
// each corner by half its walls' thickness onto their faces.
void AddRoom(const char* name, float x0, float y0, float x1, float y1, int floorMaterial)
{
    ObjInfo info;
    info.type = 3;
    info.kind = 14;
    info.name = std::string(name) + "#";
    for (const auto& [x, y] : {std::pair{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}})
        info.name += Platform::FormatC("%0.6f@%0.6f@", x, y);
    info.parts.resize(5);
    info.parts[0].centre.set((x0 + x1) / 2, (y0 + y1) / 2, 0);
    info.parts[0].materialId = floorMaterial;
    info.parts[0].code = 0;
    info.parts[0].unitPrice = MaterialPrice(floorMaterial);
    info.parts[1].materialId = kWhitePaint;
    info.parts[1].code = Colour(250, 250, 250);
    info.parts[1].unitPrice = MaterialPrice(kWhitePaint);
    ExecuteAddSceneObject(info);
}

void AddItem(int id, const char* name, float x, float y, float heading, float price)
{
    ObjInfo info;
    info.type = 0;
    info.kind = 0;
    info.name = name;
    info.position.set(x, y, 0);
    info.rotation.set(heading, 0);
    ObjPartInfo part;
    part.materialId = id;
    part.unitPrice = price;
    info.parts.push_back(part);
    ExecuteAddSceneObject(info);
}

void AddWallItem(int id, const char* name, float x, float y, float z, float heading, float price)
{
    ObjInfo info;
    info.type = 0;
    info.kind = 1;
    info.name = name;
    info.position.set(x, y, z);
    info.rotation.set(heading, 0);
    ObjPartInfo part;
    part.materialId = id;
    part.unitPrice = price;
    info.parts.push_back(part);
    ExecuteAddSceneObject(info);
}

void AddLamp(int id, int kind, float x, float y, float z, float price,
             const char* parameters = kLampParameters)
{
    ObjInfo info;
    info.type = 1;
    info.kind = kind;
    info.name = parameters;
    info.position.set(x, y, z);
    ObjPartInfo part;
    part.materialId = id;
    part.unitPrice = price;
    info.parts.push_back(part);
    ExecuteAddSceneObject(info);
}

// A rectangle of four walls, centre lines from (x0, y0) to (x1, y1).
void AddBox(float x0, float y0, float x1, float y1)
{
    AddWall({x0, y0}, {x1, y0});
    AddWall({x1, y0}, {x1, y1});
    AddWall({x1, y1}, {x0, y1});
    AddWall({x0, y1}, {x0, y0});
}

struct Design {
    const char* kind;
    int id;
    const char* name;
    std::function<void()> build;
};

// Sizes in scene units: 50 units are a metre.
const std::vector<Design>& Designs()
{
    static const std::vector<Design> designs = {
        {"modelroom", 1, "一室一厅样板间",
         [] {
             AddBox(0, 0, 450, 250);
             AddWall({250, 0}, {250, 250});
             AddRoom("客厅", 0, 0, 250, 250, kWoodFloor);
             AddRoom("卧室", 250, 0, 450, 250, kWoodFloor);
             AddItem(kSofa, "三人沙发", 125, 40, 0, 3200);
             AddItem(kTeaTable, "茶几", 125, 110, 0, 680);
             AddLamp(kFloorLamp, 3, 30, 30, 0, 420, kFloorLampParameters);
             AddWallItem(kPicture, "装饰画", 125, 8, 80, 0, 260);
             AddLamp(kCeilingLamp, 5, 125, 125, 128, 560);
             AddItem(kBed, "双人床", 350, 150, 180, 4800);
             AddItem(kWardrobe, "衣柜", 420, 60, 90, 3600);
             AddLamp(kCeilingLamp, 5, 350, 125, 128, 560);
         }},
        {"modelroom", 2, "餐厅样板间",
         [] {
             AddBox(0, 0, 200, 200);
             AddRoom("餐厅", 0, 0, 200, 200, kTiles);
             AddItem(kDiningTable, "餐桌", 100, 100, 0, 1800);
             AddItem(kDiningChair, "餐椅", 100, 65, 0, 380);
             AddItem(kDiningChair, "餐椅", 100, 135, 180, 380);
             AddItem(kDiningChair, "餐椅", 60, 100, 270, 380);
             AddItem(kDiningChair, "餐椅", 140, 100, 90, 380);
             AddLamp(kCeilingLamp, 5, 100, 100, 128, 560);
         }},
        {"modelroom", 10, "新手样板间",
         [] {
             AddBox(0, 0, 250, 200);
             AddRoom("客厅", 0, 0, 250, 200, kWoodFloor);
             AddItem(kSofa, "三人沙发", 125, 35, 0, 3200);
             AddItem(kTeaTable, "茶几", 125, 100, 0, 680);
             AddLamp(kCeilingLamp, 5, 125, 100, 128, 560);
         }},
        {"house", 1, "两室一厅户型",
         [] {
             AddBox(0, 0, 500, 300);
             AddWall({300, 0}, {300, 300});
             AddWall({300, 150}, {500, 150});
             AddRoom("客厅", 0, 0, 300, 300, kWoodFloor);
             AddRoom("主卧", 300, 150, 500, 300, kWoodFloor);
             AddRoom("次卧", 300, 0, 500, 150, kWoodFloor);
         }},
        {"house", 2, "单间户型",
         [] {
             AddBox(0, 0, 300, 250);
             AddRoom("房间", 0, 0, 300, 250, kWoodFloor);
         }},
    };
    return designs;
}

std::string JsonText(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

int main()
{
    std::printf("[\n");
    bool first = true;
    for (const Design& design : Designs()) {
        RENDERENGINE::InitRenderEngine();
        g_wallHeight = kHeight;
        design.build();
        if (!SaveDesignToString()) {
            std::fprintf(stderr, "make_sample_designs: %s cannot be saved\n",
                         Platform::ToUtf8(design.name).c_str());
            return 1;
        }
        std::printf("%s  {\"kind\": \"%s\", \"id\": %d, \"name\": %s,\n   \"design\": %s}",
                    first ? "" : ",\n", design.kind, design.id,
                    JsonText(Platform::ToUtf8(design.name)).c_str(),
                    JsonText(GetDesignString()).c_str());
        first = false;
        RENDERENGINE::ReleaseRenderEngine();
    }
    std::printf("\n]\n");
    return 0;
}
