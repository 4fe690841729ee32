// Holdings: the towns and sites of a new scenario, and which holding a hex lies in.

#include <cstdlib>

#include "world/world.h"

namespace quarn {

const char* holding_kind_name(uint8_t kind) {
    static const char* const names[4] = {"Town", "Farm collective", "Fuel depot", "Ammo dump"};
    return kind <= 3 ? names[kind] : names[0];
}

const char* resource_name(uint8_t kind) {
    static const char* const names[4] = {"food", "fuel", "cash", "men"};
    return kind <= 3 ? names[kind] : names[0];
}

int32_t World::add_holding(std::vector<uint8_t>& taken, int32_t settlement, HoldingKind kind, int8_t owner,
                           float loyalty) {
    if (settlement < 0 || size_t(settlement) >= map.settlements.size()) return -1;
    const Settlement& s = map.settlements[size_t(settlement)];
    Holding h;
    h.settlement = settlement;
    h.name = s.name;
    h.centre = s.hex;
    h.radius = s.radius > 0 ? s.radius : 1;
    h.kind = kind;
    h.owner = owner;
    h.owner_seen = owner;
    h.loyalty = loyalty;
    h.population = s.population;
    h.manpower = int32_t(double(s.population) * (owner == 0 ? 0.005 : 0.002));
    switch (kind) {
        case HoldingKind::FuelDepot: h.diesel_l = 40000.0; break;
        case HoldingKind::AmmoDump: h.ammo_t = 60.0; break;
        case HoldingKind::FarmCollective: h.food_kg = 2000.0; break;
        case HoldingKind::Town: h.diesel_l = double(s.population); break;
    }
    if (size_t(settlement) < taken.size()) taken[size_t(settlement)] = 1;
    holdings.push_back(std::move(h));
    return int32_t(holdings.size() - 1);
}

int32_t World::pick_holding_site(const std::vector<uint8_t>& taken, HexCoord centre, int32_t min_distance,
                                 int32_t max_distance, bool need_rail, bool need_fields) const {
    const int32_t middle = (min_distance + max_distance) / 2;
    int32_t best = -1;
    int64_t best_gap = 0;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        if (i < taken.size() && taken[i] != 0) continue;
        if (s.population < 1000 || s.population > 4999) continue;
        const int32_t d = hex_distance(centre, s.hex);
        if (d < min_distance || d > max_distance) continue;
        if (!same_region(centre, s.hex)) continue;  // also keeps the cell reads below on the map
        const MapCell& cell = map.cell(s.hex);
        if (need_rail && !cell.has(kFlagRail)) continue;
        if (need_fields) {
            bool fields = cell.terrain == uint8_t(TerrainClass::Farmland);
            for (int dir = 0; dir < 6 && !fields; ++dir) {
                const HexCoord n = hex_neighbour(s.hex, dir);
                fields = map.in_bounds(n) && map.cell(n).terrain == uint8_t(TerrainClass::Farmland);
            }
            if (!fields) continue;
        }
        const int64_t gap = std::llabs(int64_t(d) - middle);
        if (best < 0 || gap < best_gap) {
            best = int32_t(i);
            best_gap = gap;
        }
    }
    return best;
}

void World::place_holdings() {
    holdings.clear();
    supply_routes.clear();
    if (map.settlements.empty() || home_settlement < 0 || size_t(home_settlement) >= map.settlements.size()) return;
    std::vector<uint8_t> taken(map.settlements.size(), 0);
    const HexCoord home = map.settlements[size_t(home_settlement)].hex;
    add_holding(taken, home_settlement, HoldingKind::Town, 0, 50.0f);

    for (size_t i = 0; i < map.settlements.size(); ++i) {
        const Settlement& s = map.settlements[i];
        if (int32_t(i) == home_settlement || s.population < 5000) continue;
        if (hex_distance(home, s.hex) > 240 || !same_region(s.hex, home)) continue;
        add_holding(taken, int32_t(i), HoldingKind::Town, -1, 30.0f);
    }

    // A railway site first, then any; the dump only beside a depot.
    const auto depot_site = [&] {
        const int32_t on_rail = pick_holding_site(taken, home, 30, 100, true, false);
        return on_rail >= 0 ? on_rail : pick_holding_site(taken, home, 30, 100, false, false);
    };
    const int32_t depot = depot_site();
    if (depot >= 0) {
        add_holding(taken, depot, HoldingKind::FuelDepot, -1, 30.0f);
        const int32_t dump = depot_site();
        if (dump >= 0) add_holding(taken, dump, HoldingKind::AmmoDump, -1, 30.0f);
    }

    for (int n = 0; n < 4; ++n) {
        const int32_t farm = pick_holding_site(taken, home, 8, 120, false, true);
        if (farm < 0) break;
        add_holding(taken, farm, HoldingKind::FarmCollective, -1, 30.0f);
    }
}

int32_t World::holding_at(HexCoord hex) const {
    int32_t best = -1;
    int32_t best_distance = 0;
    for (size_t i = 0; i < holdings.size(); ++i) {
        const int32_t d = hex_distance(holdings[i].centre, hex);
        if (d > holdings[i].radius) continue;
        if (best < 0 || d < best_distance) {
            best = int32_t(i);
            best_distance = d;
        }
    }
    return best;
}

}  // namespace quarn
