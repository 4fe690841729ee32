// Movement costs: the minutes a unit needs from one hex to the next, the minutes left on its
// path, the route estimate of the map view and the planning of one leg without moving anyone.
//
// The planning flag separates pricing a search from pricing a move. A search in road march
// pays 1.8 times off road so that it keeps to the roads; the time of a move or a report does not,
// and only a move meets the civilian traffic on the road.

#include <cmath>

#include "map/terrain_rules.h"
#include "world/step_pricing.h"
#include "world/world.h"

namespace quarn {

namespace {

// Road march's factor on a road edge.
constexpr float kRoadMarchOnRoad = 0.85f;

float mode_factor_on_road(MoveMode mode) {
    switch (mode) {
        case MoveMode::Deliberate: return 1.5f;
        case MoveMode::Assault: return 1.15f;
        case MoveMode::RoadMarch: return kRoadMarchOnRoad;
        default: return 1.0f;
    }
}

float mode_factor_off_road(MoveMode mode, bool planning) {
    switch (mode) {
        case MoveMode::Deliberate: return 1.5f;
        case MoveMode::Assault: return 1.15f;
        case MoveMode::RoadMarch: return planning ? 1.8f : 1.0f;
        default: return 1.0f;
    }
}

// A type byte above 6 moves as a wheeled vehicle.
int32_t unit_mobility(const Unit& u) { return uint8_t(u.type) > 6 ? int32_t(kWheeled) : u.info().mobility; }

// The unit search expects this share of a mobility's road time a hex; road march keeps to the roads and
// expects their quicker steps.
constexpr float kEstimateRoadShare = 0.8f;
// A type byte above 6 has an estimate of its own.
constexpr float kOtherTypeEstimate = 0.72f;

float for_mode(float estimate, MoveMode mode) {
    return mode == MoveMode::RoadMarch ? estimate * kRoadMarchOnRoad : estimate;
}

// The barred cells must have one bit per cell of the map.
UnitPlanStep sized_plan_step(const World& w, const Unit& unit) {
    return UnitPlanStep{&w, w.map.cells.data(), w.scratch.excluded_bits.data(),
                        StepPricing(unit_mobility(unit), unit.move_mode, true)};
}

}  // namespace

float unit_search_estimate(int32_t mobility, MoveMode mode) {
    return for_mode(kEstimateRoadShare * road_cost(mobility), mode);
}

float unit_search_estimate(const Unit& unit) {
    const float base = uint8_t(unit.type) > 6 ? kOtherTypeEstimate : kEstimateRoadShare * road_cost(unit.info().mobility);
    return for_mode(base, unit.move_mode);
}

const float* slope_row(int32_t mobility, bool on_road) {
    struct SlopeTable {
        float factor[3][2][2 * kSlopeTableReach + 1];
    };
    static const SlopeTable table = [] {
        SlopeTable t;
        for (int m = 0; m < 3; ++m) {
            for (int road = 0; road < 2; ++road) {
                for (int32_t rise = -kSlopeTableReach; rise <= kSlopeTableReach; ++rise) {
                    t.factor[m][road][rise + kSlopeTableReach] = slope_factor(m, road != 0, float(rise) / float(kHexWidth));
                }
            }
        }
        return t;
    }();
    return table.factor[table_mobility(mobility)][on_road ? 1 : 0] + kSlopeTableReach;
}

StepPricing::StepPricing(int32_t mobility_, MoveMode mode, bool planning)
    : mobility(mobility_),
      // slope_factor gives every mobility outside 0..2 the tracked curve, the row slope_row answers for it.
      slope_on_road(slope_row(mobility_, true)),
      slope_off_road(slope_row(mobility_, false)),
      terrain(kTerrainCost[table_mobility(mobility_)]),
      road(road_cost(mobility_)),
      river(river_penalty(mobility_)),
      on_road_mode(mode_factor_on_road(mode)),
      off_road_mode(mode_factor_off_road(mode, planning)) {}

bool World::road_between(int32_t from_cell, int32_t to_cell) const {
    const size_t n = map.cells.size();
    if (from_cell < 0 || to_cell < 0 || size_t(from_cell) >= n || size_t(to_cell) >= n) return false;
    const MapCell& a = map.cells[size_t(from_cell)];
    const MapCell& b = map.cells[size_t(to_cell)];
    if (!a.has(kFlagRoad) || !b.has(kFlagRoad)) return false;
    const HexCoord from = map.index_to_hex(from_cell);
    const HexCoord to = map.index_to_hex(to_cell);
    for (int d = 0; d < 6; ++d) {
        if (hex_neighbour(from, d) != to) continue;
        // Links towards east, north-east and north-west are stored on the cell itself; the other
        // three on the neighbour, as its link back.
        if (d < 3) return a.has(link_bit(kLinkRoad, d));
        return b.has(link_bit(kLinkRoad, d - 3));
    }
    return false;
}

float World::step_cost(int32_t mobility, MoveMode mode, int32_t from_cell, int32_t to_cell, bool on_road,
                       bool planning) const {
    const size_t n = map.cells.size();
    if (from_cell < 0 || to_cell < 0 || size_t(from_cell) >= n || size_t(to_cell) >= n) return -1.0f;
    const MapCell& a = map.cells[size_t(from_cell)];
    const MapCell& b = map.cells[size_t(to_cell)];
    if (!b.is_land()) return -1.0f;
    return StepPricing(mobility, mode, planning).price(a, b, on_road);
}

float World::unit_step_cost(const Unit& unit, int32_t from_cell, int32_t to_cell, bool planning) const {
    if (to_cell < 0 || size_t(to_cell) >= map.cells.size() || !map.cells[size_t(to_cell)].is_land()) return -1.0f;
    const bool on_road = road_between(from_cell, to_cell);
    float cost = step_cost(unit_mobility(unit), unit.move_mode, from_cell, to_cell, on_road, planning);
    if (!planning && on_road && cost > 0.0f) {
        const int32_t vehicles = civilians_at(to_cell);
        if (vehicles > 0) cost *= std::min(1.0f + 0.25f * float(vehicles), 2.0f);
    }
    return cost;
}

float World::remaining_path_minutes(const Unit& unit) const {
    if (unit.halted() || !map.in_bounds(unit.hex)) return 0.0f;
    float total = 0.0f;
    int32_t previous = map.cell_index(unit.hex);
    for (size_t i = size_t(unit.path_index); i < unit.path.size(); ++i) {
        const int32_t cell = unit.path[i];
        total += std::max(0.0f, unit_step_cost(unit, previous, cell, false));
        previous = cell;
    }
    return total;
}

float World::route_estimate_cost(int32_t mobility, MoveMode mode, int32_t from_cell, int32_t to_cell) const {
    return step_cost(mobility, mode, from_cell, to_cell, road_between(from_cell, to_cell), true);
}

bool road_edge(const World& world, int32_t from_cell, int32_t to_cell) {
    return world.road_between(from_cell, to_cell);
}

void World::size_barred_cells() {
    const size_t words = (map.cells.size() + 63) / 64;
    if (scratch.excluded_bits.size() != words) {
        scratch.excluded_bits.assign(words, 0);
        scratch.excluded_cells.clear();
    }
}

UnitPlanStep World::plan_step(const Unit& unit) {
    size_barred_cells();
    return sized_plan_step(*this, unit);
}

float World::start_path_cost(const Unit& unit, int32_t from_cell, int32_t to_cell) const {
    const size_t n = map.cells.size();
    if (from_cell < 0 || to_cell < 0 || size_t(from_cell) >= n || size_t(to_cell) >= n) return -1.0f;
    if (scratch.excluded_bits.size() != (n + 63) / 64) {
        // No plan has sized the barred cells for this map: none is barred.
        return unit_step_cost(unit, from_cell, to_cell, true);
    }
    return sized_plan_step(*this, unit)(from_cell, to_cell);
}

RouteEstimate World::route_estimate(HexCoord start, HexCoord goal, int32_t mobility, MoveMode mode) {
    RouteEstimate r;
    if (!map.in_bounds(start) || !map.in_bounds(goal) || mobility < 0 || mobility > 2) return r;
    if (start == goal) {
        r.found = true;
        return r;
    }
    if (!map.cell(goal).is_land() || !same_region(start, goal)) return r;
    ensure_pathfinder_bound();
    const PathResult found = derived.pathfinder.find(
        start, goal, [&](int32_t from, int32_t to) { return route_estimate_cost(mobility, mode, from, to); }, r.path,
        kUnitSearchMaxExpansions, unit_search_estimate(mobility, mode), kUnitSearchWeight);
    if (!found.found() || r.path.empty()) {
        r.path.clear();
        return r;
    }
    r.found = true;
    int32_t previous = map.cell_index(start);
    for (int32_t cell : r.path) {
        const bool on_road = road_between(previous, cell);
        r.minutes += step_cost(mobility, mode, previous, cell, on_road, false);
        const Point2 a = hex_center(map.index_to_hex(previous));
        const Point2 b = hex_center(map.index_to_hex(cell));
        const float km = float(std::hypot(b.x - a.x, b.y - a.y) / 1000.0);
        r.km += km;
        if (on_road) r.road_km += km;
        previous = cell;
    }
    return r;
}

float World::plan_leg(int32_t unit, HexCoord start, HexCoord goal, MoveMode mode, std::vector<int32_t>& path_out) {
    path_out.clear();
    const Unit* u = find_unit(unit);
    if (u == nullptr || !u->alive) return -1.0f;
    if (!map.in_bounds(start) || !map.in_bounds(goal) || !map.cell(goal).is_land()) return -1.0f;
    if (start == goal) return 0.0f;
    Unit copy = *u;
    copy.hex = start;
    copy.move_mode = mode;
    copy.clear_route();
    // A query must not use up the tick's plans, nor tell the player of a deployment that never was.
    const int32_t plans = scratch.path_plans;
    start_path(copy, goal, OrderKind::Move, false, false);
    scratch.path_plans = plans;
    if (copy.halted()) return -1.0f;
    path_out = copy.path;
    return remaining_path_minutes(copy);
}

}  // namespace quarn
