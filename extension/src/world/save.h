#pragma once
// The save: the whole game state of a world as one byte string, and its reader.
//
// Items are packed little-endian one after another, never a record copied as memory, so the bytes
// do not depend on the layout of the records. Each record has one field list (`visit` below) that the
// writer, the reader, the size count and hash_world all walk, so they cannot drift apart.
//
// The reader trusts nothing: every count is checked against its cap and against the bytes that are
// left before anything is allocated, the whole save is read into temporaries and checked against
// itself and the loaded map, and only then installed. A refused save leaves the world as it was.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "map/byte_reader.h"
#include "world/world.h"

namespace quarn {

// The 8 bytes a save starts with: the 7-byte family prefix "QUARNSV" and the version letter.
inline constexpr char kSaveMagic[9] = "QUARNSVC";
inline constexpr size_t kSaveFamilyBytes = 7;

// The six refusals of the reader.
inline constexpr const char* kSaveNotQuarn = "not a Quarn save";
inline constexpr const char* kSaveOlderVersion = "save is from an older version of the game";
inline constexpr const char* kSaveTruncated = "save is truncated";
inline constexpr const char* kSaveOtherMap = "save was made on a different map";
inline constexpr const char* kSaveTruncatedOrCorrupt = "save is truncated or corrupt";
inline constexpr const char* kSaveCorrupt = "save is corrupt";

// Largest table counts the reader accepts; whatever creates records of these tables stays within them.
inline constexpr uint32_t kSaveMaxFormations = 4096;
inline constexpr uint32_t kSaveMaxUnits = 1048576;
inline constexpr uint32_t kSaveMaxGroups = 4096;
inline constexpr uint32_t kSaveMaxHoldings = 65536;
inline constexpr uint32_t kSaveMaxSupplyRoutes = 4096;
inline constexpr uint32_t kSaveMaxMarkings = 500;
inline constexpr uint32_t kSaveMaxCivilians = 100000;
inline constexpr uint32_t kSaveMaxDangerSpots = 1048576;
inline constexpr uint32_t kSaveMaxEmergencyScenes = 1048576;
// Largest lengths of the text and list items.
inline constexpr uint32_t kSaveMaxString = 65536;
inline constexpr uint32_t kSaveMaxInts = 67108864;
inline constexpr uint32_t kSaveMaxFloats = 65536;  // a longer float list reads as empty, not as a failure
inline constexpr uint32_t kSaveMaxWaypoints = 16;
// Every signed 64-bit item of a save is a minute, and the rules add and subtract minutes; one further
// than this (two million years) from the start of the clock marks the save corrupt.
inline constexpr int64_t kSaveFarMinutes = int64_t(1) << 40;
// The clock itself must lie well inside that bound: the rules store minutes ahead of it (sightings,
// danger spots, arrivals), and a game loaded near the bound would write, a tick later, a save it
// could no longer load.
inline constexpr int64_t kSaveLatestClock = kSaveFarMinutes / 2;
// Bytes of one waypoint in the file: hex (8), mode (1), halt (2), shape (1).
inline constexpr size_t kSaveWaypointBytes = 12;

template <class T>
concept ByteField = sizeof(T) == 1 && (std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> ||
                                       (std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, uint8_t>));

template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// ---------------------------------------------------------------------------------------------
// Field lists, one per record, in file order. An archive `A` takes one call per item, named after
// the item's kind in the file: byte, int8, int32, uint32, float32, int64, uint64, float64, hex, str,
// ints, floats, waypoints, and table (a count, then each record). Each kind accepts only fields of
// its own width and signedness, so a field whose type changes cannot silently change the format.
// `R` is a const record when saving or hashing and a record to fill when reading.

template <class A, RecordOf<CompanyStores> S>
void visit(A& a, S& s) {
    a.float64(s.diesel_l);
    a.float64(s.ammo_t);
    a.float64(s.food_kg);
    a.int32(s.personnel);
    a.float64(s.cash);
    a.int32(s.replacements);
    a.float64(s.diesel_lph);
    a.float64(s.ammo_tph);
}

template <class A, RecordOf<Formation> F>
void visit(A& a, F& f) {
    a.str(f.name);
    a.byte(f.side);
    a.int32(f.settlement);
    a.byte(f.main);
    a.int64(f.dwell_until);
    a.ints(f.members);
    a.byte(f.has_objective);
    a.hex(f.objective);
    a.int64(f.objective_minute);
    a.int64(f.next_target_at);
    a.int32(f.start_effective);
    a.byte(f.broken_announced);
}

// The unit's file order is not its declaration order.
template <class A, RecordOf<Unit> U>
void visit(A& a, U& u) {
    a.int32(u.id);
    a.byte(u.side);
    a.byte(u.type);
    a.str(u.name);
    a.str(u.equipment);
    a.int32(u.formation);
    a.int32(u.slot);
    a.hex(u.hex);
    a.hex(u.prev_hex);
    a.hex(u.destination);
    a.ints(u.path);
    a.uint64(u.path_index);
    a.float32(u.step_progress);
    a.float32(u.step_cost);
    a.byte(u.order);
    a.byte(u.pending);
    a.byte(u.pending_kind);
    a.hex(u.pending_target);
    a.int64(u.issued_at);
    a.int64(u.due_at);
    a.byte(u.pending_mode);
    a.waypoints(u.pending_route);
    a.byte(u.pending_adjust);
    a.waypoints(u.route);
    a.int32(u.wp_index);
    a.int64(u.halt_until);
    a.byte(u.halted_at_waypoint);
    a.byte(u.route_paused);
    a.hex(u.blocking_hex);
    a.int64(u.recheck_at);
    a.int64(u.last_adjust);
    a.int32(u.adjust_count);
    a.byte(u.move_mode);
    a.byte(u.roe);
    a.byte(u.break_contact);
    a.byte(u.stance_pending);
    a.byte(u.pending_roe);
    a.byte(u.pending_break_contact);
    a.int64(u.stance_due);
    a.byte(u.pending_standoff);
    a.byte(u.resting);
    a.int64(u.last_fired_upon);
    a.int32(u.elements_max);
    a.int32(u.elements_active);
    a.int32(u.target);
    a.int32(u.group);
    a.byte(u.in_formation);
    a.byte(u.standoff_setting);
    a.int64(u.standoff_check_at);
    a.float32(u.strength);
    a.float32(u.morale);
    a.float32(u.fuel);
    a.float32(u.ammo);
    a.float32(u.readiness);
    a.byte(u.zone);
    a.int64(u.hot_until);
    a.int32(u.fire_cooldown);
    a.int64(u.last_fired);
    a.int64(u.last_hit);
    a.int32(u.last_target);
    a.int64(u.firing_since);
    a.int32(u.displace_after);
    a.byte(u.alive);
    a.byte(u.out_of_fuel_reported);
    a.int32(u.carrier);
    a.int32(u.team);
    a.byte(u.aboard);
    a.byte(u.mounting);
    a.int64(u.board_at);
    a.int32(u.squad_men);
    a.float32(u.suppression);
    a.int64(u.suppression_hold);
    a.byte(u.pinned);
    for (auto& v : u.visible_until) a.int64(v);
    for (auto& v : u.last_seen) a.int64(v);
    for (auto& v : u.last_known) a.hex(v);
    a.int64(u.ai_next);
    a.byte(u.militia);
    a.int32(u.holding);
    a.byte(u.convoy_state);
    a.int32(u.convoy_route);
    a.float64(u.cargo_l);
    a.float64(u.cargo_t);
    a.float64(u.cargo_kg);
    a.int64(u.convoy_timer);
    a.int64(u.loaded_at);
    a.byte(u.removed);
}

template <class A, RecordOf<Group> G>
void visit(A& a, G& g) {
    a.byte(g.active);
    a.str(g.name);
    a.byte(g.side);
    a.int32(g.formation);
    a.int32(g.leader);
    a.ints(g.members);
    a.floats(g.dx);
    a.floats(g.dy);
    a.byte(g.shape);
    a.int32(g.spacing);
    a.byte(g.color);
    a.byte(g.target_known);
    a.hex(g.target);
    a.float32(g.heading);
    a.ints(g.trail);
}

template <class A, RecordOf<Holding> H>
void visit(A& a, H& h) {
    a.int32(h.settlement);
    a.str(h.name);
    a.hex(h.centre);
    a.int32(h.radius);
    a.byte(h.kind);
    a.int8(h.owner);
    a.int8(h.owner_seen);
    a.float32(h.loyalty);
    a.int32(h.population);
    a.float64(h.diesel_l);
    a.float64(h.ammo_t);
    a.float64(h.food_kg);
    a.float64(h.cash);
    a.int32(h.manpower);
    a.int32(h.militia_unit);
    a.byte(h.training);
    a.float32(h.training_progress);
    a.int64(h.contested_since);
    a.int64(h.captured_at);
    a.int64(h.last_fighting);
    for (auto& v : h.next_levy) a.int64(v);  // in Resource order
}

template <class A, RecordOf<SupplyRoute> R>
void visit(A& a, R& r) {
    a.byte(r.active);
    a.byte(r.deleted);
    a.int32(r.source);
    a.int32(r.dest);
    a.int32(r.convoy);
    a.int32(r.trips);
    a.float64(r.delivered_l);
    a.float64(r.delivered_t);
    a.float64(r.delivered_kg);
    a.int32(r.round_trip_min);
    a.int64(r.suspended_at);
}

template <class A, RecordOf<Marking> M>
void visit(A& a, M& m) {
    a.byte(m.kind);
    a.str(m.name);
    a.ints(m.points);
}

template <class A, RecordOf<Civilian> C>
void visit(A& a, C& c) {
    a.int32(c.id);
    a.byte(c.kind);
    a.byte(c.state);
    a.byte(c.east);
    a.byte(c.alive);
    a.byte(c.seen);
    a.byte(c.fleeing);
    a.hex(c.hex);
    a.hex(c.prev_hex);
    a.int32(c.home);
    a.int32(c.dest);
    a.hex(c.path_target);
    a.ints(c.path);
    a.int32(c.path_pos);
    a.float32(c.progress);
    a.float32(c.step_cost);
    a.int64(c.wait_until);
}

template <class A, RecordOf<DangerSpot> D>
void visit(A& a, D& d) {
    a.hex(d.hex);
    a.int64(d.expires);
}

template <class A, RecordOf<EmergencyScene> E>
void visit(A& a, E& e) {
    a.hex(e.hex);
    a.int64(e.minute);
    a.byte(e.dispatched);
}

// Everything after the map identity, sections in file order down to the trailer. `G` is the world
// when writing and the reader's temporaries when reading; both name the fields alike.
template <class A, class G>
void visit_game(A& a, G& g) {
    // Clock and seeds.
    a.int64(g.minute);
    a.uint32(g.seed);
    a.int32(g.home_settlement);
    a.uint64(g.rng);
    // Company stores.
    visit(a, g.stores);
    // Hour and score.
    a.float64(g.diesel_issued);
    a.float64(g.ammo_issued);
    a.int32(g.kills);
    a.int32(g.losses);
    a.byte(g.outcome);
    a.str(g.outcome_text);
    a.byte(g.default_standoff);
    // The game tables.
    a.table(g.formations, kSaveMaxFormations);
    a.table(g.units, kSaveMaxUnits);
    a.table(g.groups, kSaveMaxGroups);
    a.table(g.holdings, kSaveMaxHoldings);
    a.table(g.supply_routes, kSaveMaxSupplyRoutes);
    a.table(g.markings, kSaveMaxMarkings);
    // Switches.
    a.byte(g.sandbox);
    a.byte(g.hostile_ai);
    a.byte(g.clock_started);
    a.byte(g.civilians_on);
    a.uint64(g.civ_rng);
    a.int32(g.next_civilian_id);
    // The civilian world.
    a.table(g.civilians, kSaveMaxCivilians);
    a.ints(g.active_settlements);
    a.table(g.danger_spots, kSaveMaxDangerSpots);
    a.table(g.emergency_scenes, kSaveMaxEmergencyScenes);
    // Trailer.
    a.byte(g.scenario);
}


// ---------------------------------------------------------------------------------------------
// The saved state handed item by item, as values, to a sink `Out` with one call per item kind:
// byte (uint8_t), int8, uint32, int32, float32, int64, uint64, float64, hex, count, str, ints,
// floats and waypoints. The writer is such a sink, and so is hash_world's hash (world/check.h).

template <class Out>
struct SavedItems {
    Out& out;
    template <ByteField T> void byte(const T& v) { out.byte(uint8_t(v)); }
    void int8(const std::same_as<int8_t> auto& v) { out.int8(v); }
    void int32(const std::same_as<int32_t> auto& v) { out.int32(v); }
    void uint32(const std::same_as<uint32_t> auto& v) { out.uint32(v); }
    void float32(const std::same_as<float> auto& v) { out.float32(v); }
    void int64(const std::same_as<int64_t> auto& v) { out.int64(v); }
    void uint64(const std::same_as<uint64_t> auto& v) { out.uint64(v); }
    void float64(const std::same_as<double> auto& v) { out.float64(v); }
    void hex(const HexCoord& h) { out.hex(h); }
    void str(const std::string& s) { out.str(s); }
    void ints(const std::vector<int32_t>& list) { out.ints(list); }
    void floats(const std::vector<float>& list) { out.floats(list); }
    void waypoints(const std::vector<Waypoint>& list) { out.waypoints(list); }
    template <class T> void table(const std::vector<T>& records, uint32_t /*cap*/) {
        out.count(records.size());
        for (const T& record : records) visit(*this, record);
    }
};

// Sections 2 to 17 of a save, in file order: the map identity, then the game.
template <class Out>
void visit_saved_state(const World& w, Out& out) {
    out.str(w.map.name);
    out.uint32(uint32_t(w.map.cols()));
    out.uint32(uint32_t(w.map.rows()));
    SavedItems<Out> items{out};
    visit_game(items, w);
}

// The output buffer, a sink of the saved items. Appending never fails.
struct SaveWriter {
    std::vector<uint8_t> bytes;
    bool ok = true;

    void write_u8(uint8_t v) { bytes.push_back(v); }
    void write_u16(uint16_t v);
    void write_u32(uint32_t v);
    void write_u64(uint64_t v);
    void write_string(const std::string& s);
    void write_ints(const std::vector<int32_t>& list);
    void write_floats(const std::vector<float>& list);
    void write_waypoints(const std::vector<Waypoint>& list);
    void write_unit(const Unit& unit);

    void byte(uint8_t v) { write_u8(v); }
    void int8(int8_t v) { write_u8(uint8_t(v)); }
    void uint32(uint32_t v) { write_u32(v); }
    void int32(int32_t v) { write_u32(uint32_t(v)); }
    void float32(float v);
    void int64(int64_t v) { write_u64(uint64_t(v)); }
    void uint64(uint64_t v) { write_u64(v); }
    void float64(double v);
    void hex(HexCoord h) {
        write_u32(uint32_t(h.col));
        write_u32(uint32_t(h.row));
    }
    void count(size_t n) { write_u32(uint32_t(n)); }
    void str(const std::string& s) { write_string(s); }
    void ints(const std::vector<int32_t>& list) { write_ints(list); }
    void floats(const std::vector<float>& list) { write_floats(list); }
    void waypoints(const std::vector<Waypoint>& list) { write_waypoints(list); }
};

// The bounded reader over the save bytes. Once it has failed every later read consumes nothing and
// gives no value: a single item keeps its previous value, a list is left empty. A save that ends
// early thus fails as a whole, and the reading code needs no test after each item.
struct SaveReader {
    ByteReader in;  // its ok is the reader's: false from the first failure on
    // A real that is not finite was read; a complete save with one is refused as corrupt.
    bool non_finite = false;
    // Every hex the game stores is a hex of its map or a few hexes off one, and the rules do sums on
    // them; a hex more than the map's own width or height off it marks the save corrupt.
    int64_t map_cols = 0;
    int64_t map_rows = 0;
    bool far_hex = false;
    // A minute beyond kSaveFarMinutes either way was read.
    bool far_minute = false;

    SaveReader(const uint8_t* bytes, size_t length) : in(bytes, length) {}

    bool ok() const { return in.ok; }
    // Used by the checks that run before the trailer.
    void fail() { in.ok = false; }

    uint8_t read_u8() { return in.u8(); }
    uint16_t read_u16() { return in.u16(); }
    uint32_t read_u32() { return in.u32(); }
    uint64_t read_u64() { return in.u64(); }
    // A count above `cap`, or one whose records (each `min_bytes` at the least) could not fit in what
    // is left, fails at once and gives 0: a table is only ever allocated for records that can exist.
    uint32_t read_count(uint32_t cap, size_t min_bytes);
    void read_string(std::string& s);
    void read_ints(std::vector<int32_t>& list);
    void read_floats(std::vector<float>& list);
    void read_waypoints(std::vector<Waypoint>& list);
    void read_unit(Unit& unit);
};

// The save of the world's current state; the world is not changed. Saving the same state twice gives
// identical bytes: nothing is drawn and no time stamp is written.
std::vector<uint8_t> save_world(const World& world);

// Reads, checks and installs a save made on the world's current map. True when it was installed;
// false when it was refused, with one of the six texts above written into `message` when one is
// given, and the world untouched.
bool load_world(World& world, const uint8_t* bytes, size_t length, std::string* message);

}  // namespace quarn
