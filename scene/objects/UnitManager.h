#pragma once
// Conversion between scene units, in which all geometry is held (one unit is 20 mm),
// and the units users and catalogues speak.
//
// Stateless: any thread may call.

// Unit types of both conversions:
//   0, 1  scene unit         (1 scene unit per unit)
//   2     texture pixel      (0.2: one pixel of a catalogue picture covers 4 mm)
//   4     metre              (50)
//   5     millimetre         (0.05)
//   6     square metre       (2500)
// Every other type (3 included) is not convertible.
class CUnitManager {
public:
    // value x the type's factor: from that unit into scene units. A type that is not
    // convertible writes "CUnitManager::GetWorldValue()无法转换<type>类型的单位！" to the
    // diagnostic output and gives 0.
    static float GetWorldValue(float value, int unitType);
    // sceneValue / the type's factor: from scene units into that unit. A type that is
    // not convertible writes "CUnitManager::GetUnitValue()无法转换<type>类型的单位！" and
    // gives 0.
    static float GetUnitValue(float sceneValue, int unitType);
};
