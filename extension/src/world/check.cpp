// Invariants and the state hash.

#include "world/check.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "world/events.h"
#include "world/save.h"

namespace quarn {

namespace {

// Index in a table of `size` records, or negative for none.
bool index_or_none(int64_t id, size_t size) { return id < 0 || uint64_t(id) < size; }

// Without an early exit the loop vectorises: a load runs it over every stored path.
bool cells_in_map(const std::vector<int32_t>& cells, size_t size) {
    // An int64 whose sign bit is set once a cell lies outside. Each cell ORs in both c and last −
    // c, and either is negative when c is out of range. With 100 cells, 120 gives 99 − 120 = −21.
    // An empty list passes, and on a map with no cells any cell fails.
    const int64_t last = int64_t(size) - 1;
    int64_t outside = 0;  // negative once a cell lies below 0 or beyond the last
    for (int32_t c : cells) outside |= int64_t(c) | (last - c);
    return outside >= 0;
}

// Builds an error message naming the table and record, such as "unit 7: alive and removed".
std::string at(const char* table, size_t index, const char* what) {
    return format("%s %zu: %s", table, index, what);
}

// Walks the units in order and returns the first broken rule as a message, or an empty string when
// all hold. Negative indices pass as "none". The path test runs only when paths is
// UnitPaths::Check.
std::string check_units(const World& w, UnitPaths paths) {
    const size_t units = w.units.size();
    const size_t cells = w.map.cells.size();
    for (size_t i = 0; i < units; ++i) {
        const Unit& u = w.units[i];
        // Tested first because the checks below, and the rest of the world, look units up by id as
        // an index.
        if (u.id != int32_t(i)) return at("unit", i, "id is not its index");
        if (!index_or_none(u.formation, w.formations.size())) return at("unit", i, "formation out of range");
        if (!index_or_none(u.group, w.groups.size())) return at("unit", i, "group out of range");
        if (!index_or_none(u.target, units) || !index_or_none(u.last_target, units)) {
            return at("unit", i, "target out of range");
        }
        if (!index_or_none(u.holding, w.holdings.size())) return at("unit", i, "holding out of range");
        if (!index_or_none(u.convoy_route, w.supply_routes.size())) return at("unit", i, "convoy route out of range");
        if (!index_or_none(u.carrier, units) || !index_or_none(u.team, units)) {
            return at("unit", i, "carrier or team out of range");
        }
        // Team and carrier must name each other both ways. Their ranges were checked just above,
        // so the lookups stay inside the table.
        if (u.team >= 0 && w.units[size_t(u.team)].carrier != u.id) return at("unit", i, "its team has another carrier");
        if (u.carrier >= 0 && w.units[size_t(u.carrier)].team != u.id) return at("unit", i, "its carrier has another team");
        if (paths == UnitPaths::Check && !cells_in_map(u.path, cells)) return at("unit", i, "path cell off the map");
        if (u.route.size() > size_t(kMaxWaypoints) || u.pending_route.size() > size_t(kMaxWaypoints)) {
            return at("unit", i, "route longer than the waypoint limit");
        }
        // wp_index may equal the route's size, which is a finished route, but may not exceed it.
        if (u.wp_index < 0 || size_t(u.wp_index) > u.route.size()) return at("unit", i, "waypoint index out of range");
        // Only live units must stand in bounds on land; a dead unit's hex is not checked.
        if (u.alive && (!w.map.in_bounds(u.hex) || !w.map.cell(u.hex).is_land())) {
            return at("unit", i, "alive off the map or on water");
        }
        if (u.alive && u.removed) return at("unit", i, "alive and removed");
        // A unit in a group must be that group's leader or one of its members, and the group must
        // be active.
        if (u.group >= 0) {
            const Group& g = w.groups[size_t(u.group)];
            bool listed = g.leader == u.id;
            for (int32_t m : g.members) listed = listed || m == u.id;
            if (!g.active || !listed) return at("unit", i, "its group does not list it");
        }
    }
    return {};
}

// Counts how often each unit appears in any formation's member list, then compares the count with
// what each unit's flags require.
std::string check_formations(const World& w) {
    // Each unit of a force is listed exactly once by that force.
    std::vector<int32_t> listed(w.units.size(), 0);
    for (size_t f = 0; f < w.formations.size(); ++f) {
        const Formation& force = w.formations[f];
        if (!index_or_none(force.settlement, w.map.settlements.size())) return at("formation", f, "settlement out of range");
        for (int32_t id : force.members) {
            if (id < 0 || size_t(id) >= w.units.size()) return at("formation", f, "member out of range");
            if (w.units[size_t(id)].formation != int32_t(f)) return at("formation", f, "member of another formation");
            ++listed[size_t(id)];
        }
    }
    // A unit taken off the map in the sandbox has left its force's list.
    for (size_t i = 0; i < w.units.size(); ++i) {
        // A removed unit must be listed 0 times and any other unit exactly once. A unit listed
        // twice gives 2 and fails. Units with no formation are skipped.
        const int32_t expected = w.units[i].removed ? 0 : 1;
        if (w.units[i].formation >= 0 && listed[i] != expected) {
            return at("unit", i, w.units[i].removed ? "removed but still listed by its formation"
                                                    : "not listed once by its formation");
        }
    }
    return {};
}

// Trails are checked on every record, but leader and members only on active ones.
std::string check_groups(const World& w) {
    const size_t cells = w.map.cells.size();
    for (size_t g = 0; g < w.groups.size(); ++g) {
        const Group& group = w.groups[g];
        if (!index_or_none(group.formation, w.formations.size())) return at("group", g, "formation out of range");
        if (group.trail.size() > kTrailLength || !cells_in_map(group.trail, cells)) return at("group", g, "trail off the map");
        // A free record's leader and members are never read: a save may hold anything there.
        if (!group.active) continue;
        if (!index_or_none(group.leader, w.units.size())) return at("group", g, "leader out of range");
        // dx and dy run parallel to members, one offset pair per member.
        if (group.dx.size() != group.members.size() || group.dy.size() != group.members.size()) {
            return at("group", g, "offsets do not match the members");
        }
        // A negative leader is allowed. A leader given must belong to this group.
        if (group.leader >= 0 && w.units[size_t(group.leader)].group != int32_t(g)) {
            return at("group", g, "leader is not in the group");
        }
        for (int32_t id : group.members) {
            if (id < 0 || size_t(id) >= w.units.size()) return at("group", g, "member out of range");
            if (w.units[size_t(id)].group != int32_t(g)) return at("group", g, "member is not in the group");
        }
    }
    return {};
}

std::string check_holdings_and_routes(const World& w) {
    for (size_t h = 0; h < w.holdings.size(); ++h) {
        const Holding& holding = w.holdings[h];
        if (!index_or_none(holding.settlement, w.map.settlements.size())) return at("holding", h, "settlement out of range");
        if (!index_or_none(holding.militia_unit, w.units.size())) return at("holding", h, "militia unit out of range");
        // The owner must be -1 or a side index below kSides.
        if (holding.owner < -1 || holding.owner >= kSides) return at("holding", h, "owner is no side");
    }
    for (size_t r = 0; r < w.supply_routes.size(); ++r) {
        const SupplyRoute& route = w.supply_routes[r];
        if (!index_or_none(route.source, w.holdings.size()) || !index_or_none(route.dest, w.holdings.size())) {
            return at("supply route", r, "holding out of range");
        }
        if (!index_or_none(route.convoy, w.units.size())) return at("supply route", r, "convoy out of range");
    }
    return {};
}

// Every stored marking is one that adding or a save could have stored on this map.
std::string check_markings(const World& w) {
    for (size_t m = 0; m < w.markings.size(); ++m) {
        if (!marking_valid(w.map.chunks_x, w.map.chunks_y, w.markings[m])) return at("marking", m, "not valid on this map");
    }
    return {};
}

// A unit taken off the map in the sandbox is tied to nothing any more (a route's convoy works that
// route, check_logistics, so no route keeps a removed convoy either).
std::string check_removed_units(const World& w) {
    // Marks removed units so the holdings pass below can test militia by index.
    std::vector<uint8_t> removed(w.units.size(), 0);
    for (size_t i = 0; i < w.units.size(); ++i) {
        const Unit& u = w.units[i];
        if (!u.removed) continue;
        removed[i] = 1;
        if (u.aboard || u.carrier >= 0 || u.team >= 0) return at("unit", i, "removed but still mounted");
        if (u.group >= 0 || u.convoy_route >= 0) return at("unit", i, "removed but still in a team or on a route");
    }
    for (size_t h = 0; h < w.holdings.size(); ++h) {
        const int32_t m = w.holdings[h].militia_unit;
        // The size test keeps the lookup inside the table even when this check runs without the
        // holdings range check.
        if (m >= 0 && size_t(m) < removed.size() && removed[size_t(m)]) return at("holding", h, "militia removed");
    }
    return {};
}

// What the holding, trains and convoy rules keep: values in their ranges, training only where it
// can run, and routes worked by supply columns only.
std::string check_logistics(const World& w) {
    for (size_t h = 0; h < w.holdings.size(); ++h) {
        const Holding& holding = w.holdings[h];
        // Written as a negated range test so that a NaN loyalty also fails.
        if (!(holding.loyalty >= 0.0f && holding.loyalty <= 100.0f)) return at("holding", h, "loyalty outside 0 to 100");
        // Progress runs from 0 up to but not including 1, so exactly 1.0 fails.
        if (!(holding.training_progress >= 0.0f && holding.training_progress < 1.0f)) {
            return at("holding", h, "training progress outside 0 to 1");
        }
        // Training may run only in a town the company holds.
        if (holding.training && (!holding.company_holds() || holding.kind != HoldingKind::Town)) {
            return at("holding", h, "training where the company holds no town");
        }
        if (holding.manpower < 0) return at("holding", h, "negative manpower");
    }
    for (size_t i = 0; i < w.units.size(); ++i) {
        const Unit& u = w.units[i];
        if (u.convoy_route >= 0 && u.type != UnitType::SupplyCol) return at("unit", i, "works a route but is no column");
        if (u.cargo_l < 0.0 || u.cargo_t < 0.0 || u.cargo_kg < 0.0) return at("unit", i, "negative cargo");
    }
    return {};
}

// Markings must fit the table and hold coordinate pairs. Civilian ids must rise strictly and stay
// below next_civilian_id: ids 3, 5, 9 with next 10 pass, while a repeated 3 or an id of 10 fails.
std::string check_markings_and_civilians(const World& w) {
    if (w.markings.size() > kMaxMarkings) return "markings: more than the table holds";
    for (size_t m = 0; m < w.markings.size(); ++m) {
        if (w.markings[m].points.size() % 2 != 0) return at("marking", m, "odd number of coordinates");
    }
    const size_t settlements = w.map.settlements.size();
    const size_t cells = w.map.cells.size();
    int64_t previous_id = -1;
    for (size_t c = 0; c < w.civilians.size(); ++c) {
        const Civilian& v = w.civilians[c];
        if (v.id <= previous_id || v.id >= w.next_civilian_id) return at("civilian", c, "id out of creation order");
        previous_id = v.id;
        if (!index_or_none(v.home, settlements) || !index_or_none(v.dest, settlements)) {
            return at("civilian", c, "settlement out of range");
        }
        // Every civilian's path is checked, but only a live civilian's hex must be in bounds.
        if (!cells_in_map(v.path, cells)) return at("civilian", c, "path cell off the map");
        if (v.alive && !w.map.in_bounds(v.hex)) return at("civilian", c, "off the map");
    }
    for (size_t i = 0; i < w.active_settlements.size(); ++i) {
        if (w.active_settlements[i] < 0 || size_t(w.active_settlements[i]) >= settlements) {
            return at("active settlement", i, "out of range");
        }
    }
    for (size_t i = 0; i < w.danger_spots.size(); ++i) {
        if (!w.map.in_bounds(w.danger_spots[i].hex)) return at("danger spot", i, "off the map");
    }
    if (w.emergency_scenes.size() > kMaxEmergencyScenes) return "emergency scenes: more than the table holds";
    for (size_t i = 0; i < w.emergency_scenes.size(); ++i) {
        if (!w.map.in_bounds(w.emergency_scenes[i].hex)) return at("emergency scene", i, "off the map");
    }
    return {};
}

// The traffic's own rules: kinds and states in range, a path position within its path.
std::string check_civilian_traffic(const World& w) {
    for (size_t c = 0; c < w.civilians.size(); ++c) {
        const Civilian& v = w.civilians[c];
        if (uint8_t(v.kind) >= kCivilianTypes || uint8_t(v.state) >= kCivilianStates) {
            return at("civilian", c, "kind or state out of range");
        }
        // path_pos may equal the path's size, which means the path is done.
        if (v.path_pos < 0 || size_t(v.path_pos) > v.path.size()) {
            return at("civilian", c, "path position out of range");
        }
    }
    return {};
}

// The traffic's caches: the per-cell counts as the last civilian phase left them, the border cache
// sized to the map.
std::string check_civilian_caches(const World& w) {
    // Recounts moving civilians per cell and compares the whole map with the cache. Map equality
    // needs the same keys, so a cell left at zero in the cache makes them differ.
    std::unordered_map<int32_t, int32_t> moving;
    for (const Civilian& v : w.civilians) {
        if (v.alive && !v.path_done() && moves_along_path(v.state) && w.map.in_bounds(v.hex)) {
            ++moving[w.map.cell_index(v.hex)];
        }
    }
    if (moving != w.derived.civilians_on_cell) return "civilians per cell do not match the moving vehicles";
    const std::vector<uint8_t>& east = w.derived.settlement_east;
    // The border cache may be empty, but if filled it holds one byte per settlement, each 0, 1 or
    // 255.
    if (!east.empty() && east.size() != w.map.settlements.size()) return "border sides do not match the settlements";
    for (uint8_t side : east) {
        if (side != 0 && side != 1 && side != 255) return "border side neither east, west nor unknown";
    }
    return {};
}

std::string check_scalars(const World& w) {
    if (!index_or_none(w.home_settlement, w.map.settlements.size())) return "home settlement out of range";
    // The default stand-off must be 20 or less unless it equals kStandoffWeaponRange.
    if (w.default_standoff > 20 && w.default_standoff != kStandoffWeaponRange) return "default stand-off out of range";
    if (w.kills < 0 || w.losses < 0 || size_t(w.losses) > w.units.size()) return "kills or losses out of range";
    return {};
}

// Checks state kept beside the saved game: one region per map cell, a bucket table matching cols ×
// rows with every id in range, zone counts, the event cap, and non-negative tick counters.
std::string check_derived_and_counters(const World& w) {
    if (w.derived.regions.size() != w.map.cells.size()) return "regions do not match the map";
    if (w.derived.buckets.size() != size_t(int64_t(w.derived.bucket_cols) * w.derived.bucket_rows)) {
        return "bucket grid does not match its size";
    }
    for (size_t b = 0; b < w.derived.buckets.size(); ++b) {
        for (int32_t id : w.derived.buckets[b]) {
            if (id < 0 || size_t(id) >= w.units.size()) return at("bucket", b, "unit out of range");
        }
    }
    if (!index_or_none(w.derived.trains_holder, w.units.size())) return "trains holder out of range";
    const WorldStats& s = w.stats;
    // The zone counts must add up to the live count, as in 5 hot + 3 warm + 2 cold = 10 alive.
    if (s.alive < 0 || size_t(s.alive) > w.units.size() || s.hot + s.warm + s.cold != s.alive) {
        return "zone counts do not add up to the live units";
    }
    if (w.events.size() > kMaxEvents) return "more events than the queue holds";
    if (w.scratch.path_plans < 0 || w.scratch.los_tests < 0) return "tick counters negative";
    return {};
}

// Feeds every item as its little-endian bytes, the way the file holds it.
struct Fnv1a {
    // Starts from the 64-bit FNV-1a offset basis. Each byte is XORed in and then multiplied by the
    // FNV prime.
    uint64_t h = 0xCBF29CE484222325ULL;
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001B3ULL;
        }
    }
    // Feeds the n lowest bytes, least significant first, so the hash is the same on any host byte
    // order. le(0x0102, 2) feeds 0x02 and then 0x01.
    void le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            const unsigned char b = static_cast<unsigned char>(v >> (8 * i));
            bytes(&b, 1);
        }
    }
    void byte(uint8_t v) { le(v, 1); }
    void byte(bool v) { le(v ? 1 : 0, 1); }
    // Feeds the bit pattern, so -1 hashes as the byte 0xFF.
    void int8(int8_t v) { le(uint8_t(v), 1); }
    void uint32(uint32_t v) { le(v, 4); }
    void int32(int32_t v) { le(uint32_t(v), 4); }
    void int64(int64_t v) { le(uint64_t(v), 8); }
    void uint64(uint64_t v) { le(v, 8); }
    // Hashes the exact bits, so 0.0f and -0.0f give different hashes.
    void float32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        le(bits, 4);
    }
    void float64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        le(bits, 8);
    }
    void hex(HexCoord h) {
        int32(h.col);
        int32(h.row);
    }
    void count(size_t n) { uint32(uint32_t(n)); }
    // The length goes first, so "ab" followed by "c" hashes differently from "a" followed by "bc".
    void str(const std::string& s) {
        count(s.size());
        bytes(s.data(), s.size());
    }
    void ints(const std::vector<int32_t>& v) {
        count(v.size());
        for (int32_t x : v) int32(x);
    }
    void floats(const std::vector<float>& v) {
        count(v.size());
        for (float x : v) float32(x);
    }
    // Each waypoint feeds 12 bytes: column and row as 4 bytes each, mode as 1, halt as 2, and
    // shape as 1.
    void waypoints(const std::vector<Waypoint>& v) {
        count(v.size());
        for (const Waypoint& p : v) {
            hex(p.hex);
            byte(uint8_t(p.mode));
            le(uint16_t(p.halt), 2);
            int8(p.shape);
        }
    }
};

}  // namespace

// Runs check_units first with the path option, then the other checks in the order listed. Returns
// the first failure message, or empty when all pass.
std::string check_game(const World& world, UnitPaths paths) {
    if (std::string broken = check_units(world, paths); !broken.empty()) return broken;
    for (auto check : {check_formations, check_groups, check_holdings_and_routes, check_logistics,
                       check_markings_and_civilians, check_civilian_traffic, check_markings, check_removed_units,
                       check_scalars}) {
        std::string broken = check(world);
        if (!broken.empty()) return broken;
    }
    return {};
}

// Adds the cache and derived-state checks, which run only after every game check passes.
std::string check_world(const World& world) {
    std::string broken = check_game(world);
    if (broken.empty()) broken = check_civilian_caches(world);
    if (broken.empty()) broken = check_derived_and_counters(world);
    return broken;
}

// Hashes the save magic and then whatever visit_saved_state feeds to the sink, in the order it
// feeds it.
uint64_t hash_world(const World& world) {
    Fnv1a out;
    out.bytes(kSaveMagic, 8);
    visit_saved_state(world, out);
    return out.h;
}

}  // namespace quarn
