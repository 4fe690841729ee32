#pragma once
// The fixed rule tables that turn terrain into movement times and hit chances.
// Times are minutes per hex, all 32-bit. Mobility: 0 tracked, 1 wheeled, 2 on foot.
//
// A map file may carry a terrain class above 5 and a caller may pass any mobility: such a class reads as open
// ground and a mobility outside 0..2 as tracked, so no table is ever read outside its entries.

#include <cstdint>

#include "map/map.h"

namespace quarn {

enum Mobility : int { kTracked = 0, kWheeled = 1, kOnFoot = 2 };

// [mobility][terrain class]; -1 impassable.
inline constexpr float kTerrainCost[3][6] = {
    {-1.0f, 2.5f, 3.0f, 6.0f, 14.0f, 3.0f},
    {-1.0f, 4.0f, 5.0f, 10.0f, 30.0f, 2.0f},
    {-1.0f, 7.0f, 8.0f, 10.0f, 16.0f, 7.0f},
};
inline constexpr float kRoadCost[3] = {1.2f, 0.9f, 6.0f};
inline constexpr float kRiverPenalty[3] = {25.0f, 60.0f, 20.0f};

inline int table_mobility(int mobility) { return mobility >= 0 && mobility <= 2 ? mobility : 0; }
inline int table_terrain(uint8_t terrain_class) { return terrain_class <= 5 ? terrain_class : 1; }

// Off-road minutes per hex; negative where the class cannot be entered.
inline float terrain_cost(int mobility, uint8_t terrain_class) {
    return kTerrainCost[table_mobility(mobility)][table_terrain(terrain_class)];
}

inline float road_cost(int mobility) { return kRoadCost[table_mobility(mobility)]; }

// A step along a main road at both ends takes this share of the road time.
inline constexpr float kMainRoadFactor = 0.8f;

// Extra minutes for stepping into a river cell off road without a bridge.
inline float river_penalty(int mobility) { return kRiverPenalty[table_mobility(mobility)]; }

// A road climbs at this share of the ground's grade: roads are graded.
inline constexpr float kRoadGradeFactor = 0.7f;
// Vehicles go down a grade as slowly as they climb this share of it.
inline constexpr float kDescentGradeFactor = 0.6f;

// Time multiplier of a step at a grade (rise over run, positive uphill).
float slope_factor(int mobility, bool on_road, float grade);

// The least value slope_factor gives for a mobility: below 1 only on foot, on a gentle downhill.
float min_slope_factor(int mobility);

// Hit-chance factor of a target standing in a terrain class: what the fight multiplies by and what
// the plan key and the hex view show. Infantry is every target of a type that is not armoured.
inline float cover_hit_factor(uint8_t terrain_class, bool infantry) {
    switch (TerrainClass(terrain_class)) {
        case TerrainClass::Marsh: return 0.9f;
        case TerrainClass::BuiltUp: return infantry ? 0.4f : 0.6f;
        case TerrainClass::Forest: return infantry ? 0.5f : 0.7f;
        default: return 1.0f;
    }
}

// A unit hidden in woods or a town is always found within these hexes of an observer that can see
// it (the second for recon); beyond them only by chance.
inline constexpr int32_t kHiddenFoundWithin = 2;
inline constexpr int32_t kHiddenFoundWithinRecon = 4;

}  // namespace quarn
