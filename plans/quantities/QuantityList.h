#pragma once
// The material quantities of the design: totals and item records, formatted as the text
// the price-list page is posted. Used on the stack in this order: Compute, Format,
// FreeItems.
//
// Render thread (the passes read the scene).
//
// So far in its least form: only the floor pass runs (the total floor area); the wall,
// furniture and lamp passes and the item records come with the quantity statistics.
#include <string>
#include <vector>

class CQuantityList {
public:
    CQuantityList() = default;
    ~CQuantityList() { FreeItems(); }
    CQuantityList(const CQuantityList&) = delete;
    CQuantityList& operator=(const CQuantityList&) = delete;

    void Compute();
    // The quantity text (GBK): the non-zero totals, then every item record, each
    // followed by "&".
    void Format(std::string& text) const;
    void FreeItems() { m_items.clear(); }

    float FloorArea() const { return m_floorArea; }

private:
    float m_floorArea = 0.0f; // square metres
    float m_wallArea = 0.0f;
    float m_furnitureCount = 0.0f;
    float m_lampCount = 0.0f;
    std::vector<std::string> m_items;
};
