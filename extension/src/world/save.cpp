#include "world/save.h"

#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <type_traits>

#include "world/world.h"

namespace quarn {

// ---------------------------------------------------------------------------------------------
// Items

void SaveWriter::write_u16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    bytes.insert(bytes.end(), b, b + 2);
}

void SaveWriter::write_u32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes.insert(bytes.end(), b, b + 4);
}

void SaveWriter::write_u64(uint64_t v) {
    write_u32(uint32_t(v));
    write_u32(uint32_t(v >> 32));
}

void SaveWriter::write_string(const std::string& s) {
    write_u32(uint32_t(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
}

namespace {

// 32-bit elements: copied as a block where the machine is little-endian already, item by item elsewhere.
template <class T>
void append_words(std::vector<uint8_t>& bytes, const std::vector<T>& list) {
    static_assert(sizeof(T) == 4);
    if constexpr (std::endian::native == std::endian::little) {
        const size_t at = bytes.size();
        bytes.resize(at + list.size() * 4);
        if (!list.empty()) std::memcpy(bytes.data() + at, list.data(), list.size() * 4);
    } else {
        for (T v : list) {
            const uint32_t w = std::bit_cast<uint32_t>(v);
            const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
            bytes.insert(bytes.end(), b, b + 4);
        }
    }
}

template <class T>
void take_words(ByteReader& in, std::vector<T>& list, uint32_t count) {
    static_assert(sizeof(T) == 4);
    const uint8_t* p = in.take(size_t(count) * 4);
    if (p == nullptr) return;
    list.resize(count);
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(list.data(), p, size_t(count) * 4);
    } else {
        for (uint32_t i = 0; i < count; ++i, p += 4) {
            list[i] = std::bit_cast<T>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                       (uint32_t(p[3]) << 24));
        }
    }
}

}  // namespace

void SaveWriter::write_ints(const std::vector<int32_t>& list) {
    write_u32(uint32_t(list.size()));
    append_words(bytes, list);
}

void SaveWriter::write_floats(const std::vector<float>& list) {
    write_u32(uint32_t(list.size()));
    append_words(bytes, list);
}

void SaveWriter::write_waypoints(const std::vector<Waypoint>& list) {
    write_u32(uint32_t(list.size()));
    for (const Waypoint& w : list) {
        write_u32(uint32_t(w.hex.col));
        write_u32(uint32_t(w.hex.row));
        write_u8(uint8_t(w.mode));
        write_u16(uint16_t(w.halt));
        write_u8(uint8_t(w.shape));
    }
}

uint32_t SaveReader::read_count(uint32_t cap, size_t min_bytes) {
    const uint32_t n = read_u32();
    if (!ok()) return 0;
    if (n > cap || uint64_t(n) * min_bytes > uint64_t(in.remaining)) {
        fail();
        return 0;
    }
    return n;
}

void SaveReader::read_string(std::string& s) {
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxString) {
        fail();
        return;
    }
    const uint8_t* p = in.take(n);
    if (p != nullptr) s.assign(reinterpret_cast<const char*>(p), n);
}

void SaveReader::read_ints(std::vector<int32_t>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxInts) {
        fail();
        return;
    }
    take_words(in, list, n);
}

void SaveReader::read_floats(std::vector<float>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok() || n > kSaveMaxFloats) return;  // an over-long list reads as empty, and reading goes on
    take_words(in, list, n);
    for (float v : list) non_finite |= !std::isfinite(v);
}

void SaveReader::read_waypoints(std::vector<Waypoint>& list) {
    list.clear();
    const uint32_t n = read_u32();
    if (!ok()) return;
    if (n > kSaveMaxWaypoints || uint64_t(n) * kSaveWaypointBytes > uint64_t(in.remaining)) {
        fail();
        return;
    }
    list.resize(n);
    for (Waypoint& w : list) {
        w.hex.col = int32_t(read_u32());
        w.hex.row = int32_t(read_u32());
        w.mode = MoveMode(read_u8());
        w.halt = int16_t(read_u16());
        w.shape = int8_t(read_u8());
    }
}

// ---------------------------------------------------------------------------------------------
// The reader's archive over the field lists, and the size count.

namespace {

struct Reading {
    SaveReader& r;
    template <ByteField T> void byte(T& v) {
        const uint8_t b = r.read_u8();
        if (!r.ok()) return;
        if constexpr (std::is_same_v<T, bool>) {
            v = b != 0;
        } else {
            v = T(b);
        }
    }
    void int8(std::same_as<int8_t> auto& v) { word(v, r.read_u8()); }
    void int32(std::same_as<int32_t> auto& v) { word(v, r.read_u32()); }
    void uint32(std::same_as<uint32_t> auto& v) { word(v, r.read_u32()); }
    void float32(std::same_as<float> auto& v) {
        const float f = std::bit_cast<float>(r.read_u32());
        if (!r.ok()) return;
        r.non_finite |= !std::isfinite(f);
        v = f;
    }
    void int64(std::same_as<int64_t> auto& v) {
        const int64_t m = int64_t(r.read_u64());
        if (!r.ok()) return;
        r.far_minute |= m < -kSaveFarMinutes || m > kSaveFarMinutes;
        v = m;
    }
    void uint64(std::same_as<uint64_t> auto& v) { word(v, r.read_u64()); }
    void float64(std::same_as<double> auto& v) {
        const double d = std::bit_cast<double>(r.read_u64());
        if (!r.ok()) return;
        r.non_finite |= !std::isfinite(d);
        v = d;
    }
    void hex(HexCoord& h) {
        const uint32_t col = r.read_u32();
        const uint32_t row = r.read_u32();
        if (!r.ok()) return;
        h = HexCoord{int32_t(col), int32_t(row)};
        r.far_hex |= h.col < -r.map_cols || h.col >= 2 * r.map_cols || h.row < -r.map_rows || h.row >= 2 * r.map_rows;
    }
    void str(std::string& s) { r.read_string(s); }
    void ints(std::vector<int32_t>& list) { r.read_ints(list); }
    void floats(std::vector<float>& list) { r.read_floats(list); }
    void waypoints(std::vector<Waypoint>& list) { r.read_waypoints(list); }
    template <class T> void table(std::vector<T>& records, uint32_t cap);

    template <class T, class W> void word(T& v, W raw) {
        if (r.ok()) v = T(raw);
    }
};

// Counts the bytes the writer would append. With `minimum` set every text and list counts as empty:
// that gives the smallest size a record can have in a file, whatever its defaults hold.
struct SaveSize {
    size_t bytes = 0;
    bool minimum = false;
    void byte(uint8_t) { bytes += 1; }
    void int8(int8_t) { bytes += 1; }
    void uint32(uint32_t) { bytes += 4; }
    void int32(int32_t) { bytes += 4; }
    void float32(float) { bytes += 4; }
    void int64(int64_t) { bytes += 8; }
    void uint64(uint64_t) { bytes += 8; }
    void float64(double) { bytes += 8; }
    void hex(HexCoord) { bytes += 8; }
    void count(size_t) { bytes += 4; }
    void str(const std::string& s) { bytes += 4 + (minimum ? 0 : s.size()); }
    void ints(const std::vector<int32_t>& list) { bytes += 4 + (minimum ? 0 : 4 * list.size()); }
    void floats(const std::vector<float>& list) { bytes += 4 + (minimum ? 0 : 4 * list.size()); }
    void waypoints(const std::vector<Waypoint>& list) {
        bytes += 4 + (minimum ? 0 : kSaveWaypointBytes * list.size());
    }
};

template <class T>
size_t minimum_record_bytes() {
    SaveSize size;
    size.minimum = true;
    SavedItems<SaveSize> items{size};
    const T record{};
    visit(items, record);
    return size.bytes;
}

template <class T>
void Reading::table(std::vector<T>& records, uint32_t cap) {
    const uint32_t n = r.read_count(cap, minimum_record_bytes<T>());
    // Every record starts from its defaults and then takes every field of the file.
    records.assign(n, T{});
    for (T& record : records) {
        if (!r.ok()) break;  // a failed read consumes nothing, so stopping early changes no outcome
        visit(*this, record);
    }
}

// The reader's temporaries of the world's saved scalars and tables, at the values they start from
// before the save overwrites every one of them.
struct LoadedGame {
    int64_t minute = 0;
    uint32_t seed = 0;
    int32_t home_settlement = -1;
    uint64_t rng = 0;
    CompanyStores stores;
    double diesel_issued = 0.0;
    double ammo_issued = 0.0;
    int32_t kills = 0;
    int32_t losses = 0;
    Outcome outcome = Outcome::Ongoing;
    std::string outcome_text;
    uint8_t default_standoff = 0;
    std::vector<Formation> formations;
    std::vector<Unit> units;
    std::vector<Group> groups;
    std::vector<Holding> holdings;
    std::vector<SupplyRoute> supply_routes;
    std::vector<Marking> markings;
    bool sandbox = false;
    bool hostile_ai = true;
    bool clock_started = false;
    bool civilians_on = true;
    uint64_t civ_rng = 0;
    int32_t next_civilian_id = 0;
    std::vector<Civilian> civilians;
    std::vector<int32_t> active_settlements;
    std::vector<DangerSpot> danger_spots;
    std::vector<EmergencyScene> emergency_scenes;
    ScenarioKind scenario = ScenarioKind::TwoSided;
};

}  // namespace

void SaveWriter::write_unit(const Unit& unit) {
    SavedItems<SaveWriter> items{*this};
    visit(items, unit);
}

void SaveWriter::float32(float v) { write_u32(std::bit_cast<uint32_t>(v)); }
void SaveWriter::float64(double v) { write_u64(std::bit_cast<uint64_t>(v)); }

void SaveReader::read_unit(Unit& unit) {
    Reading a{*this};
    visit(a, unit);
}

// ---------------------------------------------------------------------------------------------
// Writer

std::vector<uint8_t> save_world(const World& world) {
    SaveSize size;
    visit_saved_state(world, size);
    SaveWriter out;
    out.bytes.reserve(8 + size.bytes);  // the only allocation
    for (size_t i = 0; i < 8; ++i) out.write_u8(uint8_t(kSaveMagic[i]));
    visit_saved_state(world, out);
    return std::move(out.bytes);
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// A random state of 0 would stay 0 for ever.
constexpr uint64_t kZeroStateReplacement = 0x9E3779B97F4A7C15ULL;

bool refuse(std::string* message, const char* text) {
    if (message != nullptr) *message = text;
    return false;
}

// Below `count`, a negative value meaning none.
bool below(int64_t value, size_t count) { return value < int64_t(count); }
// An index into a table of `count`.
bool inside(int64_t value, size_t count) { return value >= 0 && value < int64_t(count); }

bool cells_inside(const std::vector<int32_t>& cells, size_t cell_count) {
    for (int32_t c : cells) {
        if (!inside(c, cell_count)) return false;
    }
    return true;
}

struct MapSizes {
    const Map& map;
    size_t settlements;
    size_t cells;
};

// The checks made while the save is still being read: a failure is reported like a short save.
bool first_checks_pass(const LoadedGame& g, const MapSizes& m) {
    for (int32_t s : g.active_settlements) {
        if (!inside(s, m.settlements)) return false;
    }
    for (const Civilian& c : g.civilians) {
        if (uint8_t(c.kind) > 6 || uint8_t(c.state) > 5 || !m.map.in_bounds(c.hex)) return false;
        if (!below(c.home, m.settlements) || !below(c.dest, m.settlements)) return false;
        if (c.path_pos < 0 || size_t(c.path_pos) > c.path.size()) return false;
        if (!cells_inside(c.path, m.cells)) return false;
    }
    return true;
}

// Stand-off setting bytes: 0 none, 1..20 hexes, 254 weapon range, and on a unit 255 the world default.
bool standoff_byte_valid(uint8_t v, bool unit) {
    return v <= 20 || v == kStandoffWeaponRange || (unit && v == kStandoffWorldDefault);
}

bool waypoints_valid(const std::vector<Waypoint>& route, const Map& map) {
    for (const Waypoint& w : route) {
        if (!map.in_bounds(w.hex) || uint8_t(w.mode) > 3 || w.halt < 0 || w.halt > 60 || w.shape > 3) return false;
    }
    return true;
}

bool unit_valid(const Unit& u, size_t i, const LoadedGame& g, const MapSizes& m) {
    const size_t units = g.units.size();
    if (u.id != int64_t(i) || !inside(u.formation, g.formations.size()) || !m.map.in_bounds(u.hex)) return false;
    if (uint8_t(u.side) > 2 || uint8_t(u.type) > 6) return false;
    if (u.path_index > u.path.size()) return false;
    if (u.elements_max < 1 || u.elements_max > kMaxElements || u.elements_active < 0 ||
        u.elements_active > u.elements_max)
        return false;
    if (u.carrier < -1 || !below(u.carrier, units) || u.team < -1 || !below(u.team, units)) return false;
    if (!below(u.holding, g.holdings.size()) || !below(u.convoy_route, g.supply_routes.size())) return false;
    if (!below(u.group, g.groups.size())) return false;
    if (!cells_inside(u.path, m.cells)) return false;
    if (u.wp_index < 0 || size_t(u.wp_index) > u.route.size()) return false;
    if (!waypoints_valid(u.route, m.map) || !waypoints_valid(u.pending_route, m.map)) return false;
    // What the simulation would otherwise take as an index or a table key unchecked.
    if (u.slot < 0 || !below(u.target, units) || !below(u.last_target, units)) return false;
    if (uint8_t(u.move_mode) > 3 || uint8_t(u.order) > 7 || uint8_t(u.pending_kind) > 7 ||
        uint8_t(u.pending_mode) > 3 || uint8_t(u.roe) > 2 || uint8_t(u.break_contact) > 2 || uint8_t(u.zone) > 2) {
        return false;
    }
    return standoff_byte_valid(u.standoff_setting, true) && standoff_byte_valid(u.pending_standoff, true);
}

// The checks of the complete save against itself and the map.
bool cross_checks_pass(const LoadedGame& g, const MapSizes& m, const SaveReader& r) {
    if (uint8_t(g.scenario) > 1 || r.non_finite || r.far_hex || r.far_minute || g.minute < 0 || g.minute > kSaveLatestClock ||
        !standoff_byte_valid(g.default_standoff, false)) {
        return false;
    }
    const size_t units = g.units.size();
    for (const Formation& f : g.formations) {
        if (uint8_t(f.side) > 2 || !below(f.settlement, m.settlements)) return false;
        for (int32_t id : f.members) {
            if (!inside(id, units)) return false;
        }
    }
    for (const Holding& h : g.holdings) {
        if (h.owner < -1 || h.owner > 2 || h.owner_seen < -1 || h.owner_seen > 2) return false;
        if (!inside(h.settlement, m.settlements) || !m.map.in_bounds(h.centre) || uint8_t(h.kind) > 3) return false;
        if (!below(h.militia_unit, units) || h.radius < 0 || h.radius > 5) return false;
    }
    for (const Marking& mk : g.markings) {
        if (!marking_valid(m.map.chunks_x, m.map.chunks_y, mk)) return false;
    }
    for (const SupplyRoute& r : g.supply_routes) {
        if (!below(r.source, g.holdings.size()) || !below(r.dest, g.holdings.size())) return false;
        if (!below(r.convoy, units) || (r.active && r.source < 0)) return false;
    }
    for (const Group& gr : g.groups) {
        if (gr.spacing < 1 || gr.spacing > 8 || !cells_inside(gr.trail, m.cells)) return false;
        if (!gr.active) continue;
        if (!inside(gr.leader, units)) return false;
        if (gr.members.size() != gr.dx.size() || gr.members.size() != gr.dy.size()) return false;
        for (int32_t id : gr.members) {
            if (!inside(id, units)) return false;
        }
    }
    for (size_t i = 0; i < units; ++i) {
        if (!unit_valid(g.units[i], i, g, m)) return false;
    }
    return true;
}

// Installs a checked save: the saved state replaces the world's, and what is derived from it is
// rebuilt. The old tables are released only after the new ones are in place.
void install(World& w, LoadedGame& g) {
    w.minute = g.minute;
    w.seed = g.seed;
    w.home_settlement = g.home_settlement;
    w.rng = g.rng == 0 ? kZeroStateReplacement : g.rng;
    w.stores = g.stores;
    w.outcome = g.outcome;
    w.kills = g.kills;
    w.losses = g.losses;
    w.outcome_text.swap(g.outcome_text);
    w.default_standoff = g.default_standoff;
    w.sandbox = g.sandbox;
    w.hostile_ai = g.hostile_ai;
    w.clock_started = g.clock_started;
    w.civilians_on = g.civilians_on;
    w.civ_rng = g.civ_rng == 0 ? kZeroStateReplacement : g.civ_rng;
    w.next_civilian_id = g.next_civilian_id;

    w.civilians.swap(g.civilians);
    w.active_settlements.swap(g.active_settlements);
    w.danger_spots.swap(g.danger_spots);
    w.emergency_scenes.swap(g.emergency_scenes);
    w.rebuild_civilian_counts();
    w.stats.civilian_count = uint32_t(w.civilians.size());

    w.scenario = g.scenario;
    w.diesel_issued = g.diesel_issued;
    w.ammo_issued = g.ammo_issued;

    w.formations.swap(g.formations);
    w.units.swap(g.units);
    w.groups.swap(g.groups);
    w.holdings.swap(g.holdings);
    w.supply_routes.swap(g.supply_routes);
    w.markings.swap(g.markings);

    w.events.clear();
    w.rebuild_buckets();
    const int32_t holder = w.acting_commander(0, w.minute - w.minute % 60);
    w.derived.trains_holder = holder >= 0 && w.units[size_t(holder)].type != UnitType::HQ ? holder : -1;
}

}  // namespace

bool load_world(World& world, const uint8_t* bytes, size_t length, std::string* message) {
    // Magic.
    if (bytes == nullptr || length < 8 || std::memcmp(bytes, kSaveMagic, kSaveFamilyBytes) != 0) {
        return refuse(message, kSaveNotQuarn);
    }
    if (bytes[7] != uint8_t(kSaveMagic[7])) return refuse(message, kSaveOlderVersion);

    // Map identity: the same name, byte for byte, and the same size.
    SaveReader reader(bytes + 8, length - 8);
    std::string name;
    reader.read_string(name);
    const uint32_t cols = reader.read_u32();
    const uint32_t rows = reader.read_u32();
    if (!reader.ok()) return refuse(message, kSaveTruncated);
    const Map& map = world.map;
    if (name != map.name || int64_t(cols) != int64_t(map.cols()) || int64_t(rows) != int64_t(map.rows())) {
        return refuse(message, kSaveOtherMap);
    }

    // The rest into temporaries, down to the trailer; a failure only clears ok.
    reader.map_cols = map.cols();
    reader.map_rows = map.rows();
    LoadedGame game;
    Reading reading{reader};
    visit_game(reading, game);
    const MapSizes sizes{map, map.settlements.size(), size_t(4096) * size_t(map.chunks_x) * size_t(map.chunks_y)};
    if (reader.ok() && !first_checks_pass(game, sizes)) reader.fail();
    if (!reader.ok()) return refuse(message, kSaveTruncatedOrCorrupt);
    if (!cross_checks_pass(game, sizes, reader)) return refuse(message, kSaveCorrupt);

    install(world, game);
    return true;
}

}  // namespace quarn
