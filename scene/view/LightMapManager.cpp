#include "scene/view/LightMapManager.h"

namespace RENDERENGINE {

CLightMapManager* CLightMapManager::Instance()
{
    static CLightMapManager s_manager;
    return &s_manager;
}

} // namespace RENDERENGINE
