#pragma once
// The save: the whole game state of a world as one byte string, and its reader.
//
// Items are packed little-endian one after another, never a record copied as memory, so the bytes
// do not depend on the layout of the records. Each record has one field list (`visit` below) that the
// writer, the reader, the size count and hash_world all walk, so they cannot drift apart.
//
// The reader trusts nothing: every count is checked against its cap and against the bytes that are
// left before anything is allocated, every ranged item as it is read, and the whole game, staged
// apart from the world, is then held to check_game, what every game between ticks keeps (world/
// check.h). Only then is it installed, by a swap. A refused save leaves the world as it was.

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

// Largest table counts the reader accepts. Where a rule caps a table the save takes the rule's cap,
// so a save that holds more than the rules let a game hold is refused; the others are the format's own.
inline constexpr uint32_t kSaveMaxFormations = 4096;
inline constexpr uint32_t kSaveMaxUnits = 1048576;  // the sandbox places no more
inline constexpr uint32_t kSaveMaxGroups = uint32_t(kMaxGroups);
inline constexpr uint32_t kSaveMaxHoldings = 65536;
inline constexpr uint32_t kSaveMaxSupplyRoutes = uint32_t(kMaxSupplyRoutes);
inline constexpr uint32_t kSaveMaxMarkings = uint32_t(kMaxMarkings);
inline constexpr uint32_t kSaveMaxCivilians = uint32_t(kMaxCivilians);
inline constexpr uint32_t kSaveMaxDangerSpots = 1048576;
inline constexpr uint32_t kSaveMaxEmergencyScenes = uint32_t(kMaxEmergencyScenes);
// Largest lengths of the text and list items.
inline constexpr uint32_t kSaveMaxString = 65536;
inline constexpr uint32_t kSaveMaxInts = 67108864;
inline constexpr uint32_t kSaveMaxFloats = 65536;  // a longer float list reads as empty, not as a failure
inline constexpr uint32_t kSaveMaxWaypoints = uint32_t(kMaxWaypoints);
// Every signed 64-bit item of a save is a minute, and the rules add and subtract minutes; one further
// than this (two million years) from the start of the clock marks the save corrupt.
inline constexpr int64_t kSaveFarMinutes = int64_t(1) << 40;
// The clock itself must lie well inside that bound: the rules store minutes ahead of it (sightings,
// danger spots, arrivals), and a game loaded near the bound would write, a tick later, a save it
// could no longer load.
inline constexpr int64_t kSaveLatestClock = kSaveFarMinutes / 2;
// Bytes of one waypoint in the file: hex (8), mode (1), halt (2), shape (1).
inline constexpr size_t kSaveWaypointBytes = 12;

// Sizes of the enumerations a save stores as bytes: a byte at or above its table's size is corrupt
// (kMoveModes and kGroupShapes sit beside their enumerations).
inline constexpr int64_t kOrderKinds = int64_t(OrderKind::RejoinTeam) + 1;
inline constexpr int64_t kRoes = int64_t(Roe::HoldFire) + 1;
inline constexpr int64_t kBreakContacts = int64_t(BreakContact::Never) + 1;
inline constexpr int64_t kZones = int64_t(Zone::Hot) + 1;
inline constexpr int64_t kHoldingKinds = int64_t(HoldingKind::AmmoDump) + 1;
inline constexpr int64_t kScenarioKinds = int64_t(ScenarioKind::ThreeWay) + 1;
inline constexpr int64_t kConvoyStates = int64_t(ConvoyState::ReturningToTrains) + 1;
inline constexpr int64_t kOutcomes = int64_t(Outcome::Defeat) + 1;

template <class T>
concept ByteField = sizeof(T) == 1 && (std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> ||
                                       (std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, uint8_t>));

template <class R, class T>
concept RecordOf = std::same_as<std::remove_const_t<R>, T>;

// The values a field may hold, bounds included. The reader checks a ranged item as it reads it; the
// writer, the size count and the hash pass the range by.
struct Range {
    int64_t lo = 0;
    int64_t hi = 0;
    bool holds(int64_t v) const { return v >= lo && v <= hi; }
    static constexpr Range between(int64_t lo, int64_t hi) { return {lo, hi}; }
    // An index into a table of `count` records, or an enum byte below its table's size.
    static constexpr Range index(int64_t count) { return {0, count - 1}; }
    // The same, or a negative value for none.
    static constexpr Range index_or_none(int64_t count) { return {INT64_MIN, count - 1}; }
    // -1 for none, or an index.
    static constexpr Range index_or_minus_one(int64_t count) { return {-1, count - 1}; }
};

// Stand-off setting bytes: 0 none, 1..20 hexes, 254 weapon range; a unit may also hold 255, the
// world's default (in `pending_standoff`: nothing pending).
inline bool world_standoff_valid(uint8_t v) { return v <= 20 || v == kStandoffWeaponRange; }
inline bool unit_standoff_valid(uint8_t v) { return world_standoff_valid(v) || v == kStandoffWorldDefault; }

// ---------------------------------------------------------------------------------------------
// Field lists, one per record, in file order. An archive `A` takes one call per item, named after
// the item's kind in the file: byte, int8, int32, uint32, float32, int64, uint64, float64, hex, str,
// ints, floats, waypoints, and table (a count, then each record). Each kind accepts only fields of
// its own width and signedness, so a field whose type changes cannot silently change the format.
// An item may carry its range: a Range, a test of a byte, the map for a hex or waypoint that must
// lie on it, for a list the range of each element and its longest length. `R` is a const record
// when saving or hashing and a record to fill when reading; `g` is the game the record belongs to,
// whose map and earlier tables (already read, in file order) the ranges refer to. A range that
// needs a table read later, or more than one record, is left to check_game (world/check.h), which
// the reader runs on the whole game before installing it.

template <class A, RecordOf<CompanyStores> S, class G>
void visit(A& a, S& s, const G&) {
    a.float64(s.diesel_l);
    a.float64(s.ammo_t);
    a.float64(s.food_kg);
    a.int32(s.personnel);
    a.float64(s.cash);
    a.int32(s.replacements);
    a.float64(s.diesel_lph);
    a.float64(s.ammo_tph);
}

template <class A, RecordOf<Formation> F, class G>
void visit(A& a, F& f, const G& g) {
    a.str(f.name);
    a.byte(f.side, Range::index(kSides));
    a.int32(f.settlement, Range::index_or_none(int64_t(g.map.settlements.size())));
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
template <class A, RecordOf<Unit> U, class G>
void visit(A& a, U& u, const G& g) {
    const int64_t units = int64_t(g.units.size());
    const int64_t cells = int64_t(g.map.cells.size());
    a.int32(u.id);
    a.byte(u.side, Range::index(kSides));
    a.byte(u.type, Range::index(kUnitTypes));
    a.str(u.name);
    a.str(u.equipment);
    a.int32(u.formation, Range::index(int64_t(g.formations.size())));
    a.int32(u.slot, Range::between(0, INT32_MAX));
    a.hex(u.hex, g.map);
    a.hex(u.prev_hex);
    a.hex(u.destination);
    a.ints(u.path, Range::index(cells));
    a.uint64(u.path_index, Range::between(0, int64_t(u.path.size())));
    a.float32(u.step_progress);
    a.float32(u.step_cost);
    a.byte(u.order, Range::index(kOrderKinds));
    a.byte(u.pending);
    a.byte(u.pending_kind, Range::index(kOrderKinds));
    a.hex(u.pending_target);
    a.int64(u.issued_at);
    a.int64(u.due_at);
    a.byte(u.pending_mode, Range::index(kMoveModes));
    a.waypoints(u.pending_route, g.map);
    a.byte(u.pending_adjust);
    a.waypoints(u.route, g.map);
    a.int32(u.wp_index, Range::between(0, int64_t(u.route.size())));
    a.int64(u.halt_until);
    a.byte(u.halted_at_waypoint);
    a.byte(u.route_paused);
    a.hex(u.blocking_hex);
    a.int64(u.recheck_at);
    a.int64(u.last_adjust);
    a.int32(u.adjust_count);
    a.byte(u.move_mode, Range::index(kMoveModes));
    a.byte(u.roe, Range::index(kRoes));
    a.byte(u.break_contact, Range::index(kBreakContacts));
    a.byte(u.stance_pending);
    a.byte(u.pending_roe, Range::index(kRoes));
    a.byte(u.pending_break_contact, Range::index(kBreakContacts));
    a.int64(u.stance_due);
    a.byte(u.pending_standoff, unit_standoff_valid);
    a.byte(u.resting);
    a.int64(u.last_fired_upon);
    a.int32(u.elements_max, Range::between(1, kMaxElements));
    a.int32(u.elements_active, Range::between(0, u.elements_max));
    a.int32(u.target, Range::index_or_none(units));
    a.int32(u.group);
    a.byte(u.in_formation);
    a.byte(u.standoff_setting, unit_standoff_valid);
    a.int64(u.standoff_check_at);
    a.float32(u.strength);
    a.float32(u.morale);
    a.float32(u.fuel);
    a.float32(u.ammo);
    a.float32(u.readiness);
    a.byte(u.zone, Range::index(kZones));
    a.int64(u.hot_until);
    a.int32(u.fire_cooldown);
    a.int64(u.last_fired);
    a.int64(u.last_hit);
    a.int32(u.last_target, Range::index_or_none(units));
    a.int64(u.firing_since);
    a.int32(u.displace_after);
    a.byte(u.alive);
    a.byte(u.out_of_fuel_reported);
    a.int32(u.carrier, Range::index_or_minus_one(units));
    a.int32(u.team, Range::index_or_minus_one(units));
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
    a.byte(u.convoy_state, Range::index(kConvoyStates));
    a.int32(u.convoy_route);
    a.float64(u.cargo_l);
    a.float64(u.cargo_t);
    a.float64(u.cargo_kg);
    a.int64(u.convoy_timer);
    a.int64(u.loaded_at);
    a.byte(u.removed);
}

template <class A, RecordOf<Group> R, class G>
void visit(A& a, R& r, const G& g) {
    const int64_t units = int64_t(g.units.size());
    a.byte(r.active);
    a.str(r.name);
    // A free record keeps the side and shape of a fresh one: in range like every other record's.
    a.byte(r.side, Range::index(kSides));
    a.int32(r.formation, Range::index_or_none(int64_t(g.formations.size())));
    // The leader and members of a free record are never read.
    a.int32(r.leader, r.active ? Range::index(units) : Range::between(INT32_MIN, INT32_MAX));
    a.ints(r.members, r.active ? Range::index(units) : Range::between(INT32_MIN, INT32_MAX), kMaxGroupMembers);
    a.floats(r.dx);
    a.floats(r.dy);
    a.byte(r.shape, Range::index(kGroupShapes));
    a.int32(r.spacing, Range::between(1, kMaxGroupSpacing));
    a.byte(r.color);
    a.byte(r.target_known);
    a.hex(r.target);
    a.float32(r.heading);
    a.ints(r.trail, Range::index(int64_t(g.map.cells.size())), kTrailLength);
}

template <class A, RecordOf<Holding> H, class G>
void visit(A& a, H& h, const G& g) {
    a.int32(h.settlement, Range::index(int64_t(g.map.settlements.size())));
    a.str(h.name);
    a.hex(h.centre, g.map);
    // A holding takes its settlement's radius class, and 1 where that is 0.
    a.int32(h.radius, Range::between(1, kMaxSettlementRadius));
    a.byte(h.kind, Range::index(kHoldingKinds));
    a.int8(h.owner, Range::index_or_minus_one(kSides));
    a.int8(h.owner_seen, Range::index_or_minus_one(kSides));
    a.float32(h.loyalty);
    a.int32(h.population);
    a.float64(h.diesel_l);
    a.float64(h.ammo_t);
    a.float64(h.food_kg);
    a.float64(h.cash);
    a.int32(h.manpower, Range::between(0, INT32_MAX));
    a.int32(h.militia_unit, Range::index_or_none(int64_t(g.units.size())));
    a.byte(h.training);
    a.float32(h.training_progress);
    a.int64(h.contested_since);
    a.int64(h.captured_at);
    a.int64(h.last_fighting);
    for (auto& v : h.next_levy) a.int64(v);  // in Resource order
}

template <class A, RecordOf<SupplyRoute> R, class G>
void visit(A& a, R& r, const G& g) {
    const int64_t holdings = int64_t(g.holdings.size());
    a.byte(r.active);
    a.byte(r.deleted);
    // A route in service runs from a holding.
    a.int32(r.source, r.active ? Range::index(holdings) : Range::index_or_none(holdings));
    a.int32(r.dest, Range::index_or_none(holdings));
    a.int32(r.convoy, Range::index_or_none(int64_t(g.units.size())));
    a.int32(r.trips);
    a.float64(r.delivered_l);
    a.float64(r.delivered_t);
    a.float64(r.delivered_kg);
    a.int32(r.round_trip_min);
    a.int64(r.suspended_at);
}

template <class A, RecordOf<Marking> M, class G>
void visit(A& a, M& m, const G&) {
    a.byte(m.kind);
    a.str(m.name);
    a.ints(m.points);
}

template <class A, RecordOf<Civilian> C, class G>
void visit(A& a, C& c, const G& g) {
    const int64_t settlements = int64_t(g.map.settlements.size());
    a.int32(c.id);
    a.byte(c.kind, Range::index(kCivilianTypes));
    a.byte(c.state, Range::index(kCivilianStates));
    a.byte(c.east);
    a.byte(c.alive);
    a.byte(c.seen);
    a.byte(c.fleeing);
    a.hex(c.hex, g.map);
    a.hex(c.prev_hex);
    a.int32(c.home, Range::index_or_none(settlements));
    a.int32(c.dest, Range::index_or_none(settlements));
    a.hex(c.path_target);
    a.ints(c.path, Range::index(int64_t(g.map.cells.size())));
    a.int32(c.path_pos, Range::between(0, int64_t(c.path.size())));
    a.float32(c.progress);
    a.float32(c.step_cost);
    a.int64(c.wait_until);
}

template <class A, RecordOf<DangerSpot> D, class G>
void visit(A& a, D& d, const G& g) {
    a.hex(d.hex, g.map);
    a.int64(d.expires);
}

template <class A, RecordOf<EmergencyScene> E, class G>
void visit(A& a, E& e, const G& g) {
    a.hex(e.hex, g.map);
    a.int64(e.minute);
    a.byte(e.dispatched);
}

// Everything after the map identity, sections in file order down to the trailer. `G` is the world
// when writing and the reader's staged game when reading.
template <class A, class G>
void visit_game(A& a, G& g) {
    // Clock and seeds.
    a.int64(g.minute, Range::between(0, kSaveLatestClock));
    a.uint32(g.seed);
    a.int32(g.home_settlement, Range::index_or_none(int64_t(g.map.settlements.size())));
    a.uint64(g.rng);
    // Company stores.
    visit(a, g.stores, g);
    // Hour and score.
    a.float64(g.diesel_issued);
    a.float64(g.ammo_issued);
    a.int32(g.kills, Range::between(0, INT32_MAX));
    a.int32(g.losses, Range::between(0, INT32_MAX));
    a.byte(g.outcome, Range::index(kOutcomes));
    a.str(g.outcome_text);
    a.byte(g.default_standoff, world_standoff_valid);
    // The game tables.
    a.table(g.formations, kSaveMaxFormations, g);
    a.table(g.units, kSaveMaxUnits, g);
    a.table(g.groups, kSaveMaxGroups, g);
    a.table(g.holdings, kSaveMaxHoldings, g);
    a.table(g.supply_routes, kSaveMaxSupplyRoutes, g);
    a.table(g.markings, kSaveMaxMarkings, g);
    // Switches.
    a.byte(g.sandbox);
    a.byte(g.hostile_ai);
    a.byte(g.clock_started);
    a.byte(g.civilians_on);
    a.uint64(g.civ_rng);
    a.int32(g.next_civilian_id);
    // The civilian world, whose ranges are checked as it is read: a breach reads like a short save.
    a.early_checks(true);
    a.table(g.civilians, kSaveMaxCivilians, g);
    a.ints(g.active_settlements, Range::index(int64_t(g.map.settlements.size())));
    a.early_checks(false);
    a.table(g.danger_spots, kSaveMaxDangerSpots, g);
    a.table(g.emergency_scenes, kSaveMaxEmergencyScenes, g);
    // Trailer.
    a.byte(g.scenario, Range::index(kScenarioKinds));
}


// ---------------------------------------------------------------------------------------------
// The saved state handed item by item, as values, to a sink `Out` with one call per item kind:
// byte (uint8_t), int8, uint32, int32, float32, int64, uint64, float64, hex, count, str, ints,
// floats and waypoints. The writer is such a sink, and so is hash_world's hash (world/check.h).

template <class Out>
struct SavedItems {
    Out& out;
    // Ranges are the reader's business.
    template <ByteField T, class... Limit> void byte(const T& v, const Limit&...) { out.byte(uint8_t(v)); }
    template <class... Limit> void int8(const std::same_as<int8_t> auto& v, const Limit&...) { out.int8(v); }
    template <class... Limit> void int32(const std::same_as<int32_t> auto& v, const Limit&...) { out.int32(v); }
    void uint32(const std::same_as<uint32_t> auto& v) { out.uint32(v); }
    void float32(const std::same_as<float> auto& v) { out.float32(v); }
    template <class... Limit> void int64(const std::same_as<int64_t> auto& v, const Limit&...) { out.int64(v); }
    template <class... Limit> void uint64(const std::same_as<uint64_t> auto& v, const Limit&...) { out.uint64(v); }
    void float64(const std::same_as<double> auto& v) { out.float64(v); }
    template <class... Limit> void hex(const HexCoord& h, const Limit&...) { out.hex(h); }
    void str(const std::string& s) { out.str(s); }
    template <class... Limit> void ints(const std::vector<int32_t>& list, const Limit&...) { out.ints(list); }
    void floats(const std::vector<float>& list) { out.floats(list); }
    template <class... Limit> void waypoints(const std::vector<Waypoint>& list, const Limit&...) { out.waypoints(list); }
    void early_checks(bool) {}
    template <class T, class G> void table(const std::vector<T>& records, uint32_t /*cap*/, const G& game) {
        out.count(records.size());
        for (const T& record : records) visit(*this, record, game);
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
    // A ranged item outside its range was read.
    bool out_of_range = false;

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
