#pragma once
// The material quantities of the design, room by room, formatted as the `items=` records
// the price list is posted and the design upload carries: four totals (floor area, wall
// area, waterproof wall and floor areas), then per room its floor, ceiling and strip
// materials, its wall materials with their areas and the count of each piece of
// furniture and each lamp.
//
// Render thread (the passes read the scene graph). Made on the stack for one
// computation: Compute, Format, FreeItems.
#include <map>
#include <string>
#include <vector>

namespace RENDERENGINE {
class CSceneObject;
}

struct QuantityItem {
    int id = 0;   // material id, -1 for a floor without material
    int kind = 0; // 0 count ("个"), 2 area ("平米")
    std::string name; // the room's name (GBK)
    float value = 0.0f;
};

class CQuantityList {
public:
    using ItemList = std::vector<QuantityItem*>;

    CQuantityList() = default;
    // Frees the lists, not the items: the owner calls FreeItems first.
    ~CQuantityList();
    CQuantityList(const CQuantityList&) = delete;
    CQuantityList& operator=(const CQuantityList&) = delete;

    // The floor, wall, furniture and lamp passes, in this order; once per object.
    void Compute();
    // The record text (GBK): the totals above 0, then every item of every room.
    void Format(std::string& text) const;
    void FreeItems();

    float FloorArea() const { return floorArea; }

    // One list per floor object, in the floor group's order.
    std::vector<ItemList*> rooms;
    // Room name to the index of the first floor object of that name.
    std::map<std::string, int> roomIndex;
    // Wall materials on faces that look into no room (the outside of the flat), with an
    // empty room name: they are priced like every other face.
    ItemList outside;
    float floorArea = 0.0f; // square metres
    float wallArea = 0.0f;
    float waterproofFloorArea = 0.0f;
    float waterproofWallArea = 0.0f;

private:
    void ComputeFloors();
    void ComputeWalls();
    void ComputeObjects(bool lamps);
    // The list of the room named `name`; null for a name no floor has.
    ItemList* RoomList(const std::string& name);
    void AddToRoom(const std::string& room, int id, int kind, float value);
    static void AddToList(ItemList& list, const std::string& room, int id, int kind, float value);
};
