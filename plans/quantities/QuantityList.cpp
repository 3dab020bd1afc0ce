#include "plans/quantities/QuantityList.h"

#include "platform/CLocale.h"
#include "scene/rooms/Floor.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/view/SceneGraph.h"

void CQuantityList::Compute()
{
    m_floorArea = 0.0f;
    RENDERENGINE::CSceneGraph* graph = RENDERENGINE::CSceneGraph::Instance();
    if (!graph || !graph->floorGroup)
        return;
    for (unsigned i = 0; i < graph->floorGroup->getNumChildren(); ++i) {
        osg::Group* transform = graph->floorGroup->getChild(i)->asGroup();
        auto* floor = transform && transform->getNumChildren()
                          ? dynamic_cast<RENDERENGINE::CFloor*>(transform->getChild(0))
                          : nullptr;
        float area = 0.0f;
        if (floor && floor->GetFloorSurface() && floor->GetFloorSurface()->GetAreaInSquareMeters(area))
            m_floorArea += area;
    }
}

void CQuantityList::Format(std::string& text) const
{
    text.clear();
    if (m_floorArea != 0.0f)
        text += Platform::FormatC("items=1|1|%.2f|平米|地板总面积&", m_floorArea);
    for (const std::string& item : m_items)
        text += item + "&";
}
