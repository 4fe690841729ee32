#pragma once
// The minutes of one step between adjacent cells, by mobility and mode. World::step_cost prices every step
// with it, and a path search builds one before it starts and prices each relaxation inline: what cannot
// change during a search (the slope rows, the road time, the terrain row, the river penalty, the mode
// factors) is looked up once instead of on each of its hundreds of thousands of steps.

#include <cstdint>

#include "map/map.h"
#include "map/terrain_rules.h"
#include "world/waypoint.h"

namespace quarn {

// Rises between two cells, in metres, that the slope rows cover; neighbours seldom differ by more.
inline constexpr int32_t kSlopeTableReach = 1023;

// slope_factor of a mobility (0..2) on or off the road by whole metres of rise, filled by slope_factor itself;
// the pointer is at rise 0, valid from -kSlopeTableReach to +kSlopeTableReach.
const float* slope_row(int32_t mobility, bool on_road);

struct StepPricing {
    int32_t mobility;             // as given: rises beyond the rows are computed with it
    const float* slope_on_road;   // slope_row of the mobility
    const float* slope_off_road;
    const float* terrain;         // off-road minutes by terrain class 0..5
    float road;                   // road minutes a hex
    float river;                  // extra minutes into a river cell off road
    float on_road_mode;           // the mode's factor on a road edge
    float off_road_mode;          // the mode's factor off road, road march's penalty only when planning

    StepPricing(int32_t mobility, MoveMode mode, bool planning);

    float slope(bool on_road, int32_t rise) const {
        if (rise < -kSlopeTableReach || rise > kSlopeTableReach) {
            return slope_factor(mobility, on_road, float(rise) / float(kHexWidth));
        }
        return (on_road ? slope_on_road : slope_off_road)[rise];
    }

    // Minutes from a to b, adjacent, b land; on_road is road_between for the pair. The operations and their
    // order are the rule's: a reordered product would round differently.
    float price(const MapCell& a, const MapCell& b, bool on_road) const {
        const int32_t rise = int32_t(b.elevation) - int32_t(a.elevation);
        if (on_road) {
            float base = road;
            if (a.has(kFlagMajorRoad) && b.has(kFlagMajorRoad)) base *= kMainRoadFactor;
            const float cost = slope(true, rise) * base;
            return cost * on_road_mode;
        }
        float cost = slope(false, rise) * terrain[table_terrain(b.terrain)];
        // A bridge carries the road, not a unit going cross-country.
        if (b.has(kFlagRiver)) cost += river;
        return cost * off_road_mode;
    }
};

// The unit search, shared by unit path plans and route estimates: its expansion budget, and the weight
// that inflates its estimate.
inline constexpr int32_t kUnitSearchMaxExpansions = 400000;
inline constexpr float kUnitSearchWeight = 1.3f;

// The unit search's estimate per hex: 0.8 of the mobility's road time, and 0.85 of that in road march.
float unit_search_estimate(int32_t mobility, MoveMode mode);

struct Unit;
// A unit's own estimate; a type byte above 6 starts from 0.72 in place of the wheeled road time's share
// (which rounds a shade lower in single precision).
float unit_search_estimate(const Unit& unit);

struct World;
// World::road_between, for the rare step between two road cells.
bool road_edge(const World& world, int32_t from_cell, int32_t to_cell);

// A planning unit's step (World::start_path_cost) in the form a search calls on every relaxation: -1 into a
// barred cell or water, else the planning price. Only for adjacent cells on the map, as a search gives them.
struct UnitPlanStep {
    const World* world;
    const MapCell* cells;
    const uint64_t* barred;  // a bit per cell, by cell index
    StepPricing pricing;     // the unit's mobility and mode, planning

    float operator()(int32_t from, int32_t to) const {
        if ((barred[size_t(to) >> 6] >> (size_t(to) & 63)) & 1u) return -1.0f;
        const MapCell& a = cells[size_t(from)];
        const MapCell& b = cells[size_t(to)];
        if (!b.is_land()) return -1.0f;
        const bool on_road = a.has(kFlagRoad) && b.has(kFlagRoad) && road_edge(*world, from, to);
        return pricing.price(a, b, on_road);
    }
};

}  // namespace quarn
