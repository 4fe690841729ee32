// Civilian traffic: vehicles that appear in the towns near the units, drive to another town and
// vanish on arrival, the per-cell counts that slow units on shared roads, and the civilian phase.
//
// Every draw here is on civ_rng. Traffic must never change a battle, so nothing in this file or in
// civilian_reactions.cpp may touch rng.

#include <algorithm>
#include <cmath>

#include "map/projection.h"
#include "map/random.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {

namespace {

constexpr const char* kTypeNames[kCivilianTypes] = {"car",        "bus",         "tractor",  "lorry",
                                                     "police car", "fire engine", "ambulance"};
constexpr const char* kStateNames[kCivilianStates] = {"driving",               "parked",     "pulled over",
                                                      "on its way to a scene", "at a scene", "going home"};

// A step's minutes are divided by the factor of the vehicle's kind.
constexpr float kSpeedFactor[kCivilianTypes] = {1.2f, 0.9f, 0.45f, 0.85f, 1.2f, 1.0f, 1.1f};

// Kinds outside the table get a factor of 1.0, so their step costs are left unscaled.
float speed_factor(CivilianType kind) {
    const uint8_t k = uint8_t(kind);
    return k < kCivilianTypes ? kSpeedFactor[k] : 1.0f;
}

// Search limits of one civilian path.
constexpr int32_t kCivPathSearchesPerTick = 3;
constexpr int32_t kCivPathMaxExpansions = 60000;
constexpr float kCivPathWeight = 1.6f;

// Towns within this many hexes of a unit generate traffic; normal vehicles this far from every unit leave.
constexpr int32_t kActiveTownReach = 60;
// This is 20 hexes more than the spawn reach, so a vehicle that sets out from an active town is
// not retired at once when the units move a little.
constexpr int32_t kTrafficKeepReach = 80;

// The border between the two police forces, north to south: latitude, longitude in degrees.
struct BorderPoint {
    double lat;
    double lon;
};
constexpr BorderPoint kBorder[6] = {{54.2, 14.2}, {53.4, 14.4}, {52.6, 14.6},
                                    {52.0, 14.7}, {51.4, 14.8}, {50.8, 15.0}};

// Interpolates linearly between the two border points whose latitudes bracket lat, and clamps to
// the end longitudes beyond them. Example: lat 53.0 lies between 53.4 and 52.6, so (53.4 − 53.0) /
// 0.8 = 0.5 of the way from 14.4 to 14.6, giving 14.5. A latitude equal to a shared point matches
// two segments, and both give the same value.
double border_longitude(double lat) {
    double b = 14.6;
    for (int i = 0; i < 5; ++i) {
        const BorderPoint& a = kBorder[i];
        const BorderPoint& z = kBorder[i + 1];
        if (lat <= a.lat && lat >= z.lat) b = (a.lat - lat) / (a.lat - z.lat) * (z.lon - a.lon) + a.lon;
    }
    if (lat < 50.8) b = 15.0;
    if (lat > 54.2) b = 14.2;
    return b;
}

// Any alive unit of any side within `reach` hexes of the hex.
bool unit_within(const World& w, HexCoord hex, int32_t reach) {
    for (const Unit& u : w.units) {
        if (u.alive && hex_distance(u.hex, hex) <= reach) return true;
    }
    return false;
}

// A normal vehicle's kind, from a unit draw; larger towns also send buses.
CivilianType spawn_kind(int32_t population, double f) {
    if (population >= 5000) {
        if (f < 0.15) return CivilianType::Bus;
        if (f < 0.32) return CivilianType::Lorry;
        if (f < 0.38) return CivilianType::Tractor;
        return CivilianType::Car;
    }
    if (f < 0.32) return CivilianType::Lorry;
    if (f < 0.55) return CivilianType::Tractor;
    return CivilianType::Car;
}

}  // namespace

// Both name lookups give "?" for a value outside their table instead of reading past it.
const char* civilian_type_name(int32_t kind) {
    return kind >= 0 && kind < kCivilianTypes ? kTypeNames[kind] : "?";
}

const char* civilian_state_name(int32_t state) {
    return state >= 0 && state < kCivilianStates ? kStateNames[state] : "?";
}

std::string civilian_display_name(const Civilian& c) {
    if (c.kind == CivilianType::PoliceCar) {
        return c.east ? "police car (Milicja Obywatelska)" : "police car (Volkspolizei)";
    }
    return civilian_type_name(int32_t(c.kind));
}

// Reads the counts left by the last rebuild_civilian_counts. A missing cell gives 0, and find is
// used so the lookup never inserts into the map.
int32_t World::civilians_at(int32_t cell) const {
    const auto it = derived.civilians_on_cell.find(cell);
    return it == derived.civilians_on_cell.end() ? 0 : it->second;
}

const Settlement* World::settlement_at(int32_t index) const {
    if (index < 0 || size_t(index) >= map.settlements.size()) return nullptr;
    return &map.settlements[size_t(index)];
}

const Civilian* World::find_civilian(int32_t id) const {
    for (const Civilian& c : civilians) {
        if (c.alive && c.id == id) return &c;
    }
    return nullptr;
}

// Counts only vehicles that are alive, still have path left and are in a moving state. Parked or
// waiting vehicles do not slow units. The counts go stale after any add, removal or move until
// this runs again.
void World::rebuild_civilian_counts() {
    derived.civilians_on_cell.clear();
    for (const Civilian& c : civilians) {
        if (!c.alive || c.path_done() || !moves_along_path(c.state) || !map.in_bounds(c.hex)) continue;
        ++derived.civilians_on_cell[map.cell_index(c.hex)];
    }
}

// A return of -1 marks a step as impassable: a cell index out of range, or a target that is not
// land. A road step costs the wheeled road cost, cut by 20% when both cells carry a major road.
// Off-road steps cost twice the terrain cost, plus 60 on a river. Dividing by the kind's factor
// makes a tractor (0.45) pay about 2.2 times what a factor-1.0 vehicle pays.
float World::civ_edge_cost(const Civilian& c, int32_t from_cell, int32_t to_cell) const {
    const size_t n = map.cells.size();
    if (from_cell < 0 || to_cell < 0 || size_t(from_cell) >= n || size_t(to_cell) >= n) return -1.0f;
    const MapCell& a = map.cells[size_t(from_cell)];
    const MapCell& b = map.cells[size_t(to_cell)];
    if (!b.is_land()) return -1.0f;
    float t;
    if (road_between(from_cell, to_cell)) {
        t = road_cost(kWheeled);
        if (a.has(kFlagMajorRoad) && b.has(kFlagMajorRoad)) t = t * 0.8f;
    } else {
        t = 2.0f * terrain_cost(kWheeled, b.terrain);
        // Off the road a bridge does not help.
        if (b.has(kFlagRiver)) t = t + 60.0f;
    }
    return t / speed_factor(c.kind);
}

// Standing on the target succeeds with an empty path. The search fails without running when this
// tick's three searches are used up, or when the target is off the map, not land, or in another
// region. Only an actual search spends the per-tick budget.
bool World::civ_path(Civilian& c, HexCoord target) {
    if (target == c.hex) {
        c.path.clear();
        c.path_pos = 0;
        c.progress = 0.0f;
        c.path_target = target;
        return true;
    }
    if (scratch.civ_path_searches >= kCivPathSearchesPerTick || !map.in_bounds(target) ||
        !map.cell(target).is_land() || !same_region(c.hex, target)) {
        return false;
    }
    ++scratch.civ_path_searches;
    // A car on a main road: the cheapest step there is.
    const float h = road_cost(kWheeled) * 0.8f / 1.2f;
    ensure_pathfinder_bound();
    std::vector<int32_t> found;
    const PathResult r = derived.pathfinder.find(
        c.hex, target, [this, &c](int32_t a, int32_t b) { return civ_edge_cost(c, a, b); }, found,
        kCivPathMaxExpansions, h, kCivPathWeight);
    if (!r.found() || found.empty()) return false;
    // The path holds only the cells after the start, so the first step's cost is computed here.
    // move_civilians needs it in step_cost before the vehicle can advance.
    const float first = civ_edge_cost(c, map.cell_index(c.hex), found[0]);
    if (first < 0.0f) return false;
    c.path.swap(found);
    c.path_pos = 0;
    c.progress = 0.0f;
    c.path_target = target;
    c.step_cost = first;
    return true;
}

// Skips the home town. Each other settlement within 50 hexes replaces the choice with probability
// 1/count: with three candidates, the third is kept with chance 1/3 and the first two survive to
// 1/3 each. Without any candidate, the nearest settlement within 100 hexes is returned, otherwise
// -1. One civ_rng draw is spent per candidate.
int32_t World::pick_destination(int32_t home, HexCoord hex) {
    int32_t best = -1;
    int64_t best_distance = int64_t(1) << 30;
    int32_t chosen = -1;
    uint64_t count = 0;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        if (int32_t(i) == home) continue;
        const int64_t d = hex_distance(hex, map.settlements[i].hex);
        if (d < best_distance) {
            best = int32_t(i);
            best_distance = d;
        }
        if (d <= 50) {
            // Reservoir choice: each settlement within 50 hexes ends up equally likely.
            ++count;
            if (next_random(civ_rng) % count == 0) chosen = int32_t(i);
        }
    }
    if (count > 0) return chosen;
    return best_distance <= 100 ? best : -1;
}

// An arriving ordinary driver is only marked dead here; tick_civilians erases it later. A vehicle
// reaching a scene waits 60 minutes. States not listed keep their state.
void World::arrive_civilian(Civilian& c) {
    c.progress = 0.0f;
    switch (c.state) {
        case CivilianState::ToScene:
            c.state = CivilianState::AtScene;
            c.wait_until = minute + 60;
            break;
        case CivilianState::GoingHome: c.state = CivilianState::Parked; break;
        case CivilianState::Driving: c.alive = false; break;
        default: break;
    }
}

// Each call adds one minute of progress, and every full step cost spent moves the vehicle one
// cell, with the remainder carried over. Example: a step cost of 2.5 is reached on the third call,
// leaving 0.5. Cheap steps can move a vehicle several cells in one call. A cut road clears the
// path, so arrive_civilian then runs where the vehicle stands: an ordinary driver vanishes there.
void World::move_civilians() {
    for (Civilian& c : civilians) {
        if (!c.alive || c.path_done() || !moves_along_path(c.state)) continue;
        c.progress = c.progress + 1.0f;
        while (!c.path_done() && c.progress >= c.step_cost) {
            c.prev_hex = c.hex;
            c.hex = map.index_to_hex(c.path[size_t(c.path_pos)]);
            ++c.path_pos;
            c.progress = c.progress - c.step_cost;
            if (!c.path_done()) {
                c.step_cost = civ_edge_cost(c, map.cell_index(c.hex), c.path[size_t(c.path_pos)]);
                if (c.step_cost < 0.0f) {
                    // The road ahead is cut.
                    c.path.clear();
                    c.path_pos = 0;
                }
            }
        }
        if (c.path_done()) arrive_civilian(c);
    }
}

// Returns the vector index, not the id. A later push_back may move the elements, so callers index
// again instead of keeping a reference. Fields not set here keep Civilian's defaults.
int32_t World::add_civilian(CivilianType kind, int32_t home, HexCoord hex) {
    Civilian c;
    c.id = next_civilian_id++;
    c.kind = kind;
    c.east = settlement_side(home);
    c.hex = hex;
    c.prev_hex = hex;
    c.home = home;
    c.path_target = hex;
    civilians.push_back(std::move(c));
    return int32_t(civilians.size() - 1);
}

// Allowed only in sandbox. This erases at once instead of marking the vehicle dead, so the cell
// counts and the total are refreshed immediately, and the indices of later vehicles shift down.
bool World::remove_civilian(int32_t id) {
    if (!sandbox) return false;
    const auto it = std::find_if(civilians.begin(), civilians.end(),
                                 [id](const Civilian& c) { return c.alive && c.id == id; });
    if (it == civilians.end()) return false;
    civilians.erase(it);
    rebuild_civilian_counts();
    stats.civilian_count = uint32_t(civilians.size());
    return true;
}

// Caches each town's side, with 255 meaning not yet computed. The cache is reset whenever the
// number of settlements changes. An unknown index answers west without caching. On EPSG:3035 (LAEA
// Europe) maps, the town's longitude is compared with the border. On other maps the town is east
// when col × 2 ≥ cols: with 101 columns, column 51 is east and column 50 west.
bool World::settlement_side(int32_t s) {
    std::vector<uint8_t>& sides = derived.settlement_east;
    if (sides.size() != map.settlements.size()) sides.assign(map.settlements.size(), 255);
    const Settlement* town = settlement_at(s);
    if (town == nullptr) return false;
    uint8_t& stored = sides[size_t(s)];
    if (stored != 255) return stored != 0;
    bool east;
    if (map.epsg == 3035) {
        const Point2 origin = map.grid_origin();
        const Point2 centre = hex_center(town->hex);
        double lon = 0.0, lat = 0.0;
        // Map y runs south, grid northings north.
        laea_to_lonlat(origin.x + centre.x, origin.y - centre.y, lon, lat);
        east = lon >= border_longitude(lat);
    } else {
        east = int64_t(town->hex.col) * 2 >= int64_t(map.cols());
    }
    stored = east ? 1 : 0;
    return east;
}

// Left empty while civilian traffic is off, which also stops spawning.
void World::update_active_settlements() {
    active_settlements.clear();
    if (!civilians_on) return;
    for (size_t i = 0; i < map.settlements.size(); ++i) {
        if (unit_within(*this, map.settlements[i].hex, kActiveTownReach)) active_settlements.push_back(int32_t(i));
    }
}

// Counts alive non-emergency vehicles in total and per home town, then gives each active town at
// most one spawn attempt per call. Example: 9000 people by day gives t = 4.5, so each call has a
// 50% chance while the town has fewer than five. At night 1000 people give t = 0.125, so a 6.25%
// chance only while it has none. With 30000 people (t = 15) the cap is 12.
void World::spawn_traffic() {
    std::vector<int32_t> own(map.settlements.size(), 0);
    int32_t n = 0;
    for (const Civilian& c : civilians) {
        if (!c.alive || is_emergency(c.kind)) continue;
        ++n;
        if (settlement_at(c.home) != nullptr) ++own[size_t(c.home)];
    }
    if (n >= kMaxNormalTraffic) return;
    const bool night = is_night();
    for (int32_t s : active_settlements) {
        const Settlement* town = settlement_at(s);
        if (town == nullptr) continue;
        int32_t& count = own[size_t(s)];
        // About one vehicle per 2000 inhabitants, a quarter of that at night, at most 12 a town.
        const double t = town->population / 2000.0 * (night ? 0.25 : 1.0);
        double p;
        if (t >= 12.0) {
            if (count > 11) continue;
            p = 0.5;
        } else if (count < t) {
            p = 0.5;
        } else if (t < 1.0 && count == 0) {
            p = t * 0.5;
        } else {
            continue;
        }
        if (!(random_unit(civ_rng) < p)) continue;
        const int32_t dest = pick_destination(s, town->hex);
        if (dest < 0) continue;
        const CivilianType kind = spawn_kind(town->population, random_unit(civ_rng));
        // This limit counts emergency vehicles too. It is checked after the draws, so those draws
        // are spent even when nothing is added.
        if (civilians.size() >= size_t(kMaxCivilians)) return;
        const HexCoord from = town->hex;
        const HexCoord to = map.settlements[size_t(dest)].hex;
        const int32_t index = add_civilian(kind, s, from);
        civilians[size_t(index)].dest = dest;
        if (civ_path(civilians[size_t(index)], to)) {
            ++count;
            if (++n >= kMaxNormalTraffic) return;
        } else {
            // No road there this tick: take the vehicle back without spending its id.
            civilians.pop_back();
            --next_civilian_id;
            // With the search budget gone, every later town would fail its path the same way, so
            // the loop stops.
            if (scratch.civ_path_searches >= kCivPathSearchesPerTick) return;
        }
    }
}

// Writes kCivilianSnapshotStride floats per listed vehicle: id, kind, x, y, heading x, heading y,
// state and side. The caller's buffer must hold that many for each civilian. Lists seen vehicles,
// or every alive one when reveal is set in sandbox, and returns the number of records.
size_t World::write_civilians_snapshot(bool reveal, float* out) const {
    size_t n = 0;
    for (const Civilian& c : civilians) {
        if (!c.alive || !(c.seen || (reveal && sandbox))) continue;
        const Point2 centre = hex_center(c.hex);
        Point2 pos = centre;
        double dx = 0.0, dy = 0.0;
        if (!c.path_done()) {
            // Drawn part of the way into the next cell, as far as its minutes have gathered.
            const Point2 next = hex_center(map.index_to_hex(c.path[size_t(c.path_pos)]));
            // Example: 1 minute gathered of a 4-minute step draws the vehicle a quarter of the way
            // to the next cell centre.
            const float f = c.step_cost <= 0.0f ? 0.0f : std::min(c.progress / c.step_cost, 1.0f);
            dx = next.x - centre.x;
            dy = next.y - centre.y;
            pos = Point2{centre.x + double(f) * dx, centre.y + double(f) * dy};
        } else if (c.prev_hex != c.hex) {
            // Standing: facing the way it came in.
            const Point2 prev = hex_center(c.prev_hex);
            dx = centre.x - prev.x;
            dy = centre.y - prev.y;
        }
        const double length = std::hypot(dx, dy);
        float* r = out + n * kCivilianSnapshotStride;
        r[0] = float(c.id);
        r[1] = float(uint8_t(c.kind));
        r[2] = float(pos.x);
        r[3] = float(pos.y);
        // A vehicle that has never moved has no direction and faces (1, 0).
        r[4] = length > 0.0 ? float(dx / length) : 1.0f;
        r[5] = length > 0.0 ? float(dy / length) : 0.0f;
        r[6] = float(uint8_t(c.state));
        r[7] = c.east ? 1.0f : 0.0f;
        ++n;
    }
    return n;
}

// Each call resets the path-search budget and drops expired danger spots, even with traffic off.
// Turned off, it clears all vehicles and counts. Otherwise it refreshes the active towns and
// emergency vehicles, and retires ordinary traffic more than 80 hexes from every unit. This
// happens hourly, or every 10 minutes while no town is active. Dead vehicles are erased only after
// every phase has run, and the cell counts are rebuilt afterwards, so they reflect the survivors.
void World::tick_civilians() {
    scratch.civ_path_searches = 0;
    const auto drop_expired_spots = [this] {
        std::erase_if(danger_spots, [this](const DangerSpot& d) { return d.expires < minute; });
    };
    if (!civilians_on) {
        civilians.clear();
        derived.civilians_on_cell.clear();
        stats.civilian_count = 0;
        drop_expired_spots();
        return;
    }
    drop_expired_spots();
    if (minute % 60 == 0 || (active_settlements.empty() && minute % 10 == 0)) {
        update_active_settlements();
        update_emergency_vehicles();
        for (Civilian& c : civilians) {
            if (c.alive && !is_emergency(c.kind) && !unit_within(*this, c.hex, kTrafficKeepReach)) c.alive = false;
        }
    }
    if (minute % 10 == 0) spawn_traffic();
    move_civilians();
    if (minute % 2 == 0) civilians_react();
    if (minute % 5 == 0) dispatch_emergency();
    update_civilian_visibility();
    std::erase_if(civilians, [](const Civilian& c) { return !c.alive; });
    rebuild_civilian_counts();
    stats.civilian_count = uint32_t(civilians.size());
}

}  // namespace quarn
