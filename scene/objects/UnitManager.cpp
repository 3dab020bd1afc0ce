#include "scene/objects/UnitManager.h"

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"

namespace {

// Scene units per unit of the type; false for a type that is not convertible. Double
// factors keep the quotients exact where they should be (10 / 0.05 is 200).
bool FactorOf(int unitType, double& factor)
{
    switch (unitType) {
    case 0:
    case 1: factor = 1.0; return true;
    case 2: factor = 0.2; return true;
    case 4: factor = 50.0; return true;
    case 5: factor = 0.05; return true;
    case 6: factor = 2500.0; return true;
    default: return false;
    }
}

} // namespace

float CUnitManager::GetWorldValue(float value, int unitType)
{
    double factor = 0.0;
    if (!FactorOf(unitType, factor)) {
        Platform::Diag(
            Platform::FormatC("CUnitManager::GetWorldValue()无法转换%d类型的单位！", unitType));
        return 0.0f;
    }
    return static_cast<float>(value * factor);
}

float CUnitManager::GetUnitValue(float sceneValue, int unitType)
{
    double factor = 0.0;
    if (!FactorOf(unitType, factor)) {
        Platform::Diag(
            Platform::FormatC("CUnitManager::GetUnitValue()无法转换%d类型的单位！", unitType));
        return 0.0f;
    }
    return static_cast<float>(sceneValue / factor);
}
