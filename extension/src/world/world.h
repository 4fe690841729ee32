#pragma once
// The whole state of one game, grouped by kind:
//   - the map;
//   - the game state a save holds (the tables, the clock, the stores, the random states, the
//     switches), declared in the order the save writes it;
//   - `derived`: what is rebuilt from the map or the saved state (pathfinder, regions, buckets,
//     per-settlement and per-cell caches) and never saved;
//   - `scratch`: the working state of the running tick, reset or reused each minute;
//   - `stats`: the counters the engine reports and nothing in the rules reads;
//   - `events`: the outbox of messages for the engine.
//
// Records live by value in vectors and an id is an index, so stored ids stay valid for as long as a
// table lives: only a new map, a scenario set-up or a loaded save replaces the tables. An id that
// comes from outside (a bound method, a stored reference) is looked up once with find_unit,
// find_formation, find_group or find_holding, which answer nullptr outside the table; the rules
// pass the record on from there. check_world (world/check.h) states what must always hold.
//
// Where each topic lives: the headings below name the file of their members. Terrain analysis
// that needs no world (plan overlays, viewsheds, terrain profiles, grid references) belongs in
// map/ (map/plan_overlay.{h,cpp}, map/viewshed.{h,cpp}), which never includes a world header.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "map/hex.h"
#include "map/generator.h"
#include "map/map.h"
#include "map/pathfinder.h"
#include "map/viewshed.h"
#include "world/civilian.h"
#include "world/events.h"
#include "world/formation.h"
#include "world/group.h"
#include "world/holding.h"
#include "world/marking.h"
#include "world/outcome.h"
#include "world/spotting.h"
#include "world/stores.h"
#include "world/supply_route.h"
#include "world/unit.h"
#include "world/unit_tiles.h"
#include "world/route_estimate.h"
#include "world/step_pricing.h"

namespace quarn {

// Date and time of a game minute: "%02d %s %d  %02d:%02d", minute 0 being 00:00 on 14 April 1989.
std::string format_game_time(int64_t minute);

// Side length of a unit bucket, in hexes.
inline constexpr int32_t kBucketSize = 32;
static_assert(std::has_single_bit(unsigned(kBucketSize)), "a bucket is found by a shift");
inline constexpr int kBucketShift = std::countr_zero(unsigned(kBucketSize));
// Bucket row or column of a hex row or column; rounds down, off the map too.
inline constexpr int32_t bucket_of(int32_t v) { return v >> kBucketShift; }
// Buckets a query window of radius r hexes reaches round its centre's bucket.
inline constexpr int64_t window_reach(int32_t r) { return (int64_t(r) + kBucketSize - 1) / kBucketSize; }

// Unit path plans a tick may start before the phases that can wait leave theirs to a later minute;
// the phases that must plan only add to the count.
inline constexpr int32_t kPathPlanBudget = 10;

// What the command links of a force's members read of the force: its first live HQ and its posts,
// each with its place in the member list, where ties go to the earlier. It is the same for every
// member, so a caller asking for many members (the unit snapshot) works it out once per force with
// World::force_links; valid until a unit of the force moves, dies or joins.
struct ForceLinks {
    struct Post {
        int32_t id = -1;
        int32_t order = 0;             // place in the force's member list; the earlier wins a tie
        int64_t q = 0;                 // axial coordinates of the post's hex, as hex_distance reckons
        int64_t r = 0;
        int32_t radio = 0;             // radio range, hexes
        bool battery = false;          // an artillery battery, else an HQ or a Recon Sect
        int32_t own_battery = -2;      // battery the post reaches on its own radio, -1 none, -2 not worked out
    };
    // Posts sorted by row, then q, then order, and the span of every row that holds one: a search for
    // the nearest post reads only the rows, and in a row only the posts, that can still beat the best.
    struct Rows {
        struct Row {
            int64_t r = 0;
            uint32_t begin = 0;  // span in posts
            uint32_t end = 0;
        };
        std::vector<Post> posts;
        std::vector<Row> rows;  // by r
    };
    int32_t hq = -1;                   // the first live HQ, -1 none
    Rows batteries;                    // live batteries
    Rows posts;                        // live HQs, Recon Sects and batteries: who may relay a call
};

// The longest command delay answered, in minutes: only readiness far outside 0..100 (from a crafted
// save) comes near it.
inline constexpr int32_t kMaxCommandDelay = 1000000000;

// Derived from the map or the saved state; rebuilt after a new map, a set-up or a load, never saved.
struct WorldDerived {
    HexPathfinder pathfinder;      // bound to the map by on_map_changed
    std::vector<int32_t> regions;  // land region id by cell index, -1 on water
    int32_t bucket_cols = 0;
    int32_t bucket_rows = 0;
    std::vector<std::vector<int32_t>> buckets;  // unit ids by 32 x 32-hex bucket, row-major
    std::vector<uint8_t> settlement_east;  // per settlement: 1 east of the border, 0 west, 255 not worked out
    std::unordered_map<int32_t, int32_t> civilians_on_cell;  // moving civilians by cell index
    int32_t trains_holder = -1;  // the unit that carries the company trains
};

// Working state of the running tick: counters reset at its start, buffers reused from tick to tick.
// A member of a force as the search for a battery's observer reads it.
struct ForceSeer {
    int32_t id = -1;
    HexCoord hex;
    int32_t sight = 0;      // whole hexes of its spot range
    bool observer = false;  // of a type that passes on fire missions
    bool on_foot = false;   // its radio reaches less far
};

struct TickScratch {
    // Line-of-sight tests in the running tick; the map view's sight queries add theirs without
    // changing anything else, hence mutable.
    mutable int32_t los_tests = 0;
    // The hex line of the running sight test, refilled by each, so that sight tests allocate nothing
    // once it has grown; mutable like los_tests. It lives here rather than per thread, since a
    // thread-local object with a destructor would keep the library mapped after it is unloaded.
    mutable std::vector<HexCoord> sight_line;
    int32_t path_plans = 0;         // unit path plans in the running tick, against kPathPlanBudget
    int32_t civ_path_searches = 0;  // civilian path searches in the running tick
    bool stop_requested = false;    // an event with its pause flag was posted
    // Cells barred to the running path plan: a bit per cell, set for the plan and cleared after it by
    // the list of cells set.
    std::vector<uint64_t> excluded_bits;
    std::vector<int32_t> excluded_cells;
    // The zone phase's live listed units by bucket and side (kSides gathers sides out of range):
    // entries zone_start[b * (kSides + 1) + s] up to the next start.
    std::vector<int32_t> zone_start;
    std::vector<HexCoord> zone_hex;
    std::vector<uint8_t> zone_side;
    // The units near each other, for spotting, fire and the hostile side (world/unit_tiles.h).
    UnitTiles tiles;
    bool tiles_held = false;  // see World::TilesHeld
    // Who each side sees alive through the fire phase, a bit per unit id in the side's row of
    // fire_seen_words words: set at the phase's start, set for a firer that gives itself away and
    // cleared for a unit destroyed, the only changes the phase makes to either.
    std::vector<uint64_t> fire_seen;
    size_t fire_seen_words = 0;
    // Whether side `side` sees the unit alive, while the fire phase keeps the bits.
    bool fire_sees(size_t side, int32_t unit) const {
        return (fire_seen[side * fire_seen_words + (size_t(unit) >> 6)] >> (unit & 63)) & 1;
    }
    // Each force's members as the observer search reads them: those that may see (alive, not
    // Cold), then those that may relay (alive observer types). Outside the fire phase they are
    // gathered for each search; through it, once a force, as nothing read changes there but who
    // is alive, which the search reads from the units.
    std::vector<ForceSeer> force_seers;
    std::vector<ForceSeer> force_seers_once;  // a search's own while none are kept
    std::vector<int32_t> force_seers_at;  // start, relays' start, end of each force's; -1 not gathered
    bool force_seers_kept = false;
    // The first danger spot of each hex, while indexed: only register_combat adds spots then.
    std::unordered_map<uint64_t, int32_t> spot_by_hex;
    bool spots_indexed = false;
    // Tests only: leave the tiles unbuilt, so that those phases walk whole bucket windows.
    bool plain_scan = false;
};

// What the engine reports; no rule reads these.
struct WorldStats {
    double avg_tick_us = 0.0;  // smoothed wall time of a tick
    double max_tick_us = 0.0;  // decaying maximum
    uint64_t ticks = 0;        // ticks run since the world was made
    int32_t los_checks = 0;       // line-of-sight tests of the last finished tick
    int32_t last_path_plans = 0;  // unit path plans of the last finished tick
    int32_t hot = 0;    // units in the Hot zone, as counted by the zone phase
    int32_t warm = 0;
    int32_t cold = 0;
    int32_t alive = 0;  // live units, as counted by the zone phase
    uint32_t civilian_count = 0;  // civilians in play after the last civilian phase
};

struct World {
    Map map = [] {
        Map m;
        m.name = "Procedural";  // no chunks until a map is generated or read
        return m;
    }();

    // --- Game state: exactly what a save holds, in the order it writes it ---
    int64_t minute = 0;  // game minutes since 00:00 on 14 April 1989; set-up sets 360
    uint32_t seed = 1989;  // map seed of the last generate; seeds rng at set-up
    int32_t home_settlement = -1;  // settlement index of the company's home town
    uint64_t rng = 0x1F15F14000468E48ULL;  // combat, hostile AI, scenario dice
    CompanyStores stores;
    double diesel_issued = 0.0;  // litres issued from the trains in the current hour
    double ammo_issued = 0.0;    // tonnes issued from the trains in the current hour
    int32_t kills = 0;   // enemy units destroyed by the company
    int32_t losses = 0;  // company units destroyed, militia not counted
    Outcome outcome = Outcome::Ongoing;
    std::string outcome_text;
    uint8_t default_standoff = 0;  // 0 none, 1..20 hexes, 254 the unit's weapon range
    std::vector<Formation> formations;
    std::vector<Unit> units;  // index is the unit's id
    std::vector<Group> groups;
    std::vector<Holding> holdings;
    std::vector<SupplyRoute> supply_routes;
    std::vector<Marking> markings;  // at most kMaxMarkings
    bool sandbox = false;
    bool hostile_ai = true;
    bool clock_started = false;  // the first tick has run; set-up clears it
    bool civilians_on = true;
    uint64_t civ_rng = 0x5830920757D41153ULL;  // civilian traffic only
    int32_t next_civilian_id = 0;
    std::vector<Civilian> civilians;  // index is not the civilian's id
    std::vector<int32_t> active_settlements;  // settlements where traffic is generated
    std::vector<DangerSpot> danger_spots;
    std::vector<EmergencyScene> emergency_scenes;
    ScenarioKind scenario = ScenarioKind::TwoSided;

    // --- Not saved ---
    WorldDerived derived;
    TickScratch scratch;
    WorldStats stats;
    std::vector<Event> events;  // for the engine, oldest first, at most kMaxEvents

    // Test hook: when set, the tick reports each phase by name just before running it.
    void (*phase_trace)(World& world, const char* phase) = nullptr;

    // --- Checked lookups: nullptr for an id outside the table ---
    Unit* find_unit(int32_t id) { return find_in(units, id); }
    const Unit* find_unit(int32_t id) const { return find_in(units, id); }
    Formation* find_formation(int32_t id) { return find_in(formations, id); }
    const Formation* find_formation(int32_t id) const { return find_in(formations, id); }
    Group* find_group(int32_t id) { return find_in(groups, id); }
    const Group* find_group(int32_t id) const { return find_in(groups, id); }
    Holding* find_holding(int32_t id) { return find_in(holdings, id); }
    const Holding* find_holding(int32_t id) const { return find_in(holdings, id); }
    template <class Table>
    static auto find_in(Table& table, int32_t id) -> decltype(&table[0]) {
        return id >= 0 && size_t(id) < table.size() ? &table[size_t(id)] : nullptr;
    }

    // --- Lifecycle and regions (world/world.cpp) ---
    // Both random states from the map seed and the simulation state, as scenario set-up does.
    void seed_random_states();
    void label_regions();
    // Both hexes on the map and in one connected land region.
    bool same_region(HexCoord a, HexCoord b) const;
    // Resets the world around a map that has just been generated or read.
    void on_map_changed();
    // Rebinds the pathfinder when the map has changed under it.
    void ensure_pathfinder_bound();
    // Empties every record table of a game, all of which refer to the map; events stay.
    void clear_game_tables();
    // Generates a new map (name "Procedural", EPSG 0, origin 0) and resets the world around it.
    GenStats generate(uint32_t new_seed, int32_t chunks_x, int32_t chunks_y);
    // A refused file leaves the map and the world exactly as they were.
    bool load_map_bytes(const uint8_t* bytes, size_t length);

    // --- Tick and clock (world/tick.cpp) ---
    void tick();
    // Runs up to `count` ticks; stops after a tick that asked to pause, and after every fourth tick
    // once more than budget_ms of wall time has passed. Returns the ticks run.
    int32_t advance(int32_t count, double budget_ms);
    bool is_night() const;
    // The running tick may still start a path plan that can wait for a later minute.
    bool path_plan_allowed() const { return scratch.path_plans < kPathPlanBudget; }

    // --- Events (world/events.cpp) ---
    void post_event(EventKind kind, int32_t unit, bool pause, std::string text);
    std::vector<Event> take_events();
    // Where the engine shows the event: its unit's hex, or for an enemy out of the player's sight
    // its last known hex (a destroyed one where it died); false for an event without a unit.
    bool event_hex(const Event& event, HexCoord& hex) const;
    std::string describe_place(HexCoord hex) const;

    // --- Units (world/unit.cpp) ---
    // Adds a unit to an existing formation on the first free land cell of rings 0 to 11 around `hex`
    // (the given hex, clamped into the map, when there is none), appends its cell to `taken` and draws
    // once from rng. Returns its id, or -1 for a formation that does not exist.
    int32_t add_unit(int32_t formation, Side side, UnitType type, std::string name, std::string equipment,
                     HexCoord hex, std::vector<int32_t>& taken);
    // At the current minute.
    EngageFactors engage_factors(const Unit& unit) const;

    // --- Buckets and proximity (world/buckets.cpp) ---
    void rebuild_buckets();
    // Puts a unit that comes into play between rebuilds into its bucket, once.
    void bucket_add(int32_t unit);
    // Bucket number of a hex, -1 off the map or without a grid.
    int32_t bucket_index(HexCoord hex) const;
    // Visits the units listed in the buckets whose row and column lie within `reach` buckets of the
    // centre's bucket, clipped to the grid: rows north to south, columns west to east, ids in stored
    // order, until `visit` answers true. Listed units may be dead or have moved since the rebuild.
    template <class Visit>
    void visit_buckets(HexCoord centre, int64_t reach, Visit&& visit) const {
        const int32_t bucket_cols = derived.bucket_cols;
        const int32_t bucket_rows = derived.bucket_rows;
        if (bucket_cols <= 0 || bucket_rows <= 0 || reach < 0) return;
        if (derived.buckets.size() != size_t(int64_t(bucket_cols) * bucket_rows)) return;
        const int64_t bc = bucket_of(centre.col);
        const int64_t br = bucket_of(centre.row);
        const int64_t row0 = br - reach > 0 ? br - reach : 0;
        const int64_t row1 = br + reach < bucket_rows - 1 ? br + reach : bucket_rows - 1;
        const int64_t col0 = bc - reach > 0 ? bc - reach : 0;
        const int64_t col1 = bc + reach < bucket_cols - 1 ? bc + reach : bucket_cols - 1;
        for (int64_t row = row0; row <= row1; ++row) {
            for (int64_t col = col0; col <= col1; ++col) {
                for (int32_t id : derived.buckets[size_t(row * bucket_cols + col)]) {
                    const Unit* u = find_unit(id);
                    if (u != nullptr && visit(*u)) return;
                }
            }
        }
    }
    // Scratch that a phase keeps for the life of this object when asked: `gather` (a member of the
    // world, or a function of it) readies it and sets `flag`, and the end of the life clears the
    // flag, whichever way the phase ends.
    template <auto gather, auto flag>
    class ScratchKept {
      public:
        ScratchKept(World& world, bool keep) : world_(world) {
            if (keep) std::invoke(gather, world);
        }
        ~ScratchKept() { world_.scratch.*flag = {}; }
        ScratchKept(const ScratchKept&) = delete;
        ScratchKept& operator=(const ScratchKept&) = delete;

      private:
        World& world_;
    };
    // The tiles (scratch.tiles) for one phase in which no unit moves, comes into play or is listed
    // anew: built from the buckets and the units' hexes when made, or at the first build() of a
    // phase that may not need them, and dropped when the phase ends. Nothing is built while
    // scratch.plain_scan. While the tick holds the tiles a build only restarts the unseen lists and
    // the drop leaves them standing.
    class TilesForPhase {
      public:
        explicit TilesForPhase(World& world, bool now = true) : world_(world) {
            if (now) build();
        }
        ~TilesForPhase() { world_.drop_unit_tiles(); }
        TilesForPhase(const TilesForPhase&) = delete;
        TilesForPhase& operator=(const TilesForPhase&) = delete;
        void build() {
            if (built_) return;
            world_.build_unit_tiles();
            built_ = true;
        }
        bool ready() const { return world_.scratch.tiles.ready; }

      private:
        World& world_;
        bool built_ = false;
    };
    // One build of the tiles held through a run of phases in which units only die, see, fire and
    // take orders; each phase's own TilesForPhase then leaves them standing.
    class TilesHeld {
      public:
        explicit TilesHeld(World& world) : world_(world) {
            world.build_unit_tiles();
            world.scratch.tiles_held = world.scratch.tiles.ready;
        }
        ~TilesHeld() {
            world_.scratch.tiles_held = false;
            world_.drop_unit_tiles();
        }
        TilesHeld(const TilesHeld&) = delete;
        TilesHeld& operator=(const TilesHeld&) = delete;

      private:
        World& world_;
    };

  private:
    void build_unit_tiles();
    void drop_unit_tiles() {
        if (!scratch.tiles_held) scratch.tiles.ready = false;
    }

  public:
    // Marks the entries that answer the query and gives the range of mark words they lie in; false
    // while the tiles are not built.
    bool mark_enemies_near(const NearQuery& query, size_t& first_word, size_t& end_word) const;
    // Readies the cursor for the query when its box holds few enough lists (Merge), else leaves
    // the query to the marks.
    NearOpen open_near(const NearQuery& query, NearCursor& cursor) const;
    // The next find of an open cursor in number order, with its distance; -1 after the last.
    int32_t next_near(NearCursor& cursor, int32_t& distance) const;
    // Visits the units of the entries that answer the query in the order of their numbers, the
    // order of visit_buckets, with their distance and number, until `visit` answers true. False,
    // visiting nothing, while the tiles are not built. Not reentrant.
    template <class Visit>
    bool visit_tiles_near(const NearQuery& query, Visit&& visit) const {
        const UnitTiles& tiles = scratch.tiles;
        NearCursor cursor;
        const NearOpen open = open_near(query, cursor);
        if (open == NearOpen::Unbuilt) return false;
        if (open == NearOpen::Merge) {
            int32_t d = 0;
            for (int32_t number = next_near(cursor, d); number >= 0; number = next_near(cursor, d)) {
                if (visit(units[size_t(tiles.unit[size_t(number)])], d, number)) break;
            }
            return true;
        }
        size_t word = 0;
        size_t end = 0;
        mark_enemies_near(query, word, end);
        bool stop = false;
        for (; word < end; ++word) {
            uint64_t bits = tiles.marks[word];
            tiles.marks[word] = 0;
            for (; bits != 0 && !stop; bits &= bits - 1) {
                const size_t number = word * 64 + size_t(std::countr_zero(bits));
                stop = visit(units[size_t(tiles.unit[number])], tiles.distance[number], int32_t(number));
            }
        }
        return true;
    }
    // Visits, in the order of visit_buckets(centre, reach), each listed live unit whose side byte is
    // not `own` and whose hex lies within `radius` hexes of the centre, with that distance, until
    // `visit` answers true: through the tiles while they are built, else by walking the window.
    // Through the tiles a unit that died after their build is still visited.
    template <class Visit>
    void visit_enemies_near(HexCoord centre, Side own, int32_t radius, int64_t reach, Visit&& visit) const {
        visit_enemies_near(NearQuery{.centre = centre, .own = own, .radius = radius, .reach = reach}, visit);
    }
    // The same for a query without `beyond` or `before`, which only the tiles can answer; without
    // the tiles an `unseen` list passes over nobody.
    template <class Visit>
    void visit_enemies_near(const NearQuery& query, Visit&& visit) const {
        const auto tile_visit = [&](const Unit& t, int32_t d, int32_t) { return visit(t, d); };
        if (visit_tiles_near(query, tile_visit)) return;
        visit_buckets(query.centre, query.reach, [&](const Unit& t) {
            if (t.side == query.own || !t.alive) return false;
            const int32_t d = hex_distance(query.centre, t.hex);
            return d <= query.radius && visit(t, d);
        });
    }
    // The accept test of a NearestQuery that takes every unit.
    struct AnyEnemy {
        int32_t operator()(int32_t, HexCoord) const { return 0; }
    };
    // Answers a NearestQuery (world/unit_tiles.h), through the tiles while they are built, else by
    // walking the window; both give the same answer. `accept`, called as accept(id, position) for
    // each unit that counts and lies nearer than every unit taken before it in window order, gives
    // a tag of 0 or more to take it, or a negative one to pass over it. It may count tests, so it
    // is asked exactly what the window walk asks it, though through the tiles inner rings first.
    template <class Accept = AnyEnemy>
    NearestEnemy nearest_enemy(const NearestQuery& q, Accept&& accept = {}) const {
        NearestEnemy best;
        best.distance = q.limit;
        if (q.memory < 0 && scratch.tiles.ready) {
            constexpr bool pure = std::is_same_v<std::decay_t<Accept>, AnyEnemy>;
            if (nearest_on_tiles<pure>(q, accept, best)) return best;
        }
        const size_t own = side_index(q.own);
        visit_buckets(q.centre, q.reach, [&](const Unit& t) {
            if (!t.alive || t.side == q.own) return false;
            if (q.seen_by >= 0 && !(minute < t.visible_until[size_t(q.seen_by)])) return false;
            HexCoord at = t.hex;
            if (q.memory >= 0 && !known_position(t, own, minute, q.memory, at)) return false;
            const int32_t d = hex_distance(q.memory >= 0 ? q.from : q.centre, at);
            if (d >= best.distance) return false;
            const int32_t tag = accept(t.id, at);
            if (tag >= 0) best = NearestEnemy{t.id, d, at, tag};
            return false;
        });
        return best;
    }
    // The rings of nearest_enemy through the tiles. A unit of an outer ring is asked only when it
    // comes in window order before every unit taken in the inner rings, as the walk would ask it,
    // and the innermost ring with a unit taken holds the answer; without a test that can refuse,
    // that first ring ends the search. True when the rings answered, found or not; false leaves
    // the rest of the window, past the last ring, to the walk.
    template <bool pure, class Accept>
    bool nearest_on_tiles(const NearestQuery& q, Accept& accept, NearestEnemy& best) const {
        const UnitTiles& tiles = scratch.tiles;
        const bool bits = q.seen_by >= 0 && scratch.fire_seen_words > 0;
        // Alive and, when asked, seen. With the fire phase's bits the unit's record is left
        // unread: it stands where the tiles have it.
        const auto counts = [&](const Unit& t, int32_t id) {
            if (bits) return scratch.fire_sees(size_t(q.seen_by), id);
            return t.alive && (q.seen_by < 0 || minute < t.visible_until[size_t(q.seen_by)]);
        };
        NearQuery near{.centre = q.centre, .own = q.own, .reach = q.reach};
        for (int32_t i = 0; i < 3; ++i) {
            if constexpr (pure) {
                near.radius = std::min(q.rings[i], q.limit - 1);
                if (near.radius <= near.beyond) continue;
                int32_t taken = -1;
                visit_tiles_near(near, [&](const Unit& t, int32_t d, int32_t number) {
                    if (d >= best.distance || !counts(t, tiles.unit[size_t(number)])) return false;
                    best.distance = d;
                    taken = number;
                    // Nothing later in the ring is nearer.
                    return d == near.beyond + 1;
                });
                if (taken >= 0) {
                    best.id = tiles.unit[size_t(taken)];
                    best.position = tiles.walk[size_t(taken)].hex;
                    return true;
                }
            } else {
                // A test may count, so the last ring reaches the limit: nothing is left to the walk.
                near.radius = std::min(i < 2 ? q.rings[i] : INT32_MAX, q.limit - 1);
                if (near.radius <= near.beyond) continue;
                NearestEnemy found;
                found.distance = q.limit;
                int32_t first = INT32_MAX;
                visit_tiles_near(near, [&](const Unit& t, int32_t d, int32_t number) {
                    const int32_t id = tiles.unit[size_t(number)];
                    if (d >= found.distance || !counts(t, id)) return false;
                    const HexCoord at = tiles.walk[size_t(number)].hex;
                    const int32_t tag = accept(id, at);
                    if (tag < 0) return false;
                    found = NearestEnemy{id, d, at, tag};
                    first = std::min(first, number);
                    return d == near.beyond + 1;
                });
                if (best.id < 0) best = found;
                near.before = std::min(near.before, first);
            }
            near.beyond = near.radius;
        }
        return best.id >= 0 || near.beyond >= q.limit - 1;
    }
    // An alive unit of another side than the asker's stands exactly on the hex.
    bool hostile_on_hex(HexCoord hex, int32_t asking_unit) const;
    // Nearest enemy the observer's side knows: its true hex while seen, else its last known hex for
    // kPlanningMemoryMin. Only distances below `best_distance` replace it; the first in window order
    // wins ties. The observer record may be a planning copy standing elsewhere.
    void nearest_known_hostile(const Unit& observer, HexCoord centre, int32_t r, int32_t& best_distance,
                               int32_t& best_id) const;
    // The same for an observer id; nothing for an id outside the table.
    void nearest_known_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                               int32_t& best_id) const;
    // As nearest_known_hostile with the memory of kStandoffMemoryMin; also hands back the position used.
    void nearest_recent_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                int32_t& best_id, HexCoord& best_position) const;
    // Sides are whole numbers here because a holding's owner may be -1, independent.
    // Alive units of the side in the area, supply columns and teams aboard not counted.
    int32_t count_units_near(HexCoord centre, int32_t r, int32_t side, const Holding& area) const;
    // A halted unit of the side in the area that is not a supply column, militia or aboard.
    bool halted_unit_near(HexCoord centre, int32_t r, int32_t side, const Holding& area) const;
    bool player_in_contact() const;
    bool player_in_hot_zone() const;

    // --- Command links (world/command.cpp) ---
    // 8 hexes for an HQ, 2 for any other commander.
    int32_t command_zone(int32_t commander) const;
    // The live group leader, else the force's first live HQ; -1 none (and for an HQ outside a group).
    int32_t superior_of(int32_t unit) const;
    int32_t side_hq(int32_t side) const;
    // The force's last dead HQ while none of its HQs lives; -1 otherwise.
    int32_t dead_hq(int32_t formation) const;
    // Who commands the force at minute m (now when negative); -1 nobody.
    int32_t acting_commander(int32_t formation, int64_t m = -1) const;
    // The company's acting commander, with whom its trains travel.
    int32_t company_commander(int64_t m = -1) const { return acting_commander(kCompanyFormation, m); }
    int64_t minutes_to_handover(int32_t formation) const;
    FireSupportLink fire_support_link(int32_t unit) const;
    // The force's shared part of superior_of and fire_support_link; empty for an id outside the table.
    void force_links(int32_t formation, ForceLinks& out) const;
    // Only the part superior_of reads (the first live HQ), without the posts fire support needs.
    void force_command(int32_t formation, ForceLinks& out) const;
    // As superior_of and fire_support_link for a unit of the force `force` was built for.
    int32_t superior_of(const Unit& unit, const ForceLinks& force) const;
    FireSupportLink fire_support_link(const Unit& unit, ForceLinks& force) const;
    // Minutes an order takes to reach the unit, at most kMaxCommandDelay; -1 for an id outside the table.
    int32_t command_delay(int32_t unit) const;
    int32_t nearest_known_enemy_within(int32_t unit, int32_t d, int32_t& distance) const;

    // --- Orders (world/orders.cpp) ---
    // Every order answers its delay in minutes, or -1 for an id outside the table or a unit that
    // may not take it; an accepted order replaces the unit's pending order.
    bool can_take_orders(int32_t unit) const;
    // Alive and able to take orders (not militia, not a supply column working a route): the unit
    // every order asks for.
    bool usable_for_orders(const Unit& u) const { return u.alive && can_take_orders(u.id); }
    // The new order only carries on what the unit is doing, so it travels in 2 minutes.
    bool continues_order(int32_t unit, OrderKind kind, MoveMode mode) const;
    int32_t order_delay(int32_t unit, OrderKind kind, MoveMode mode) const;
    int32_t order_hold(int32_t unit);
    int32_t order_fall_back(int32_t unit);
    int32_t order_regroup(int32_t unit, bool rest);
    int32_t order_dismount(int32_t carrier);
    int32_t order_mount(int32_t unit);  // the carrier or its dismount team
    int32_t order_rejoin(int32_t unit);
    bool can_dismount(int32_t carrier) const;
    bool can_mount(int32_t unit) const;
    // Checks a route order and tells whether it only adjusts the current route; changes nothing.
    int32_t route_delay(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust) const;
    int32_t order_route(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust);
    // A route order of the player: as order_route, and an accepted route first takes the unit out
    // of its team's formation keeping.
    int32_t order_player_route(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust);
    int32_t order_move(int32_t unit, HexCoord hex, MoveMode mode);
    bool counts_as_adjustment(int32_t unit, const std::vector<Waypoint>& waypoints) const;
    int32_t set_stance(int32_t unit, int32_t roe, int32_t break_contact);
    int32_t set_standoff(int32_t unit, int32_t setting);
    // The company's default stand-off, stored as clamp_standoff makes it; takes effect at once.
    void set_default_standoff(int32_t setting);
    // Hexes; 0 none.
    int32_t effective_standoff(int32_t unit) const;
    HexCoord regroup_point(int32_t unit) const;
    HexCoord fall_back_point(int32_t unit) const;
    // A unit moving along its route must stop for its stand-off.
    bool standoff_stop(int32_t unit) const;
    // The first phase: due stances and due orders become current, one step per order kind.
    void apply_pending_orders();
    // Stops the unit's route until the reason clears: enemy ahead or stand-off.
    void pause_route(Unit& unit, uint8_t reason, HexCoord blocking, int64_t recheck_at);
    // The nearest enemy seen within 10 minutes, around the unit; -1 none. Kept as part of the
    // orders' query set, though no rule asks it yet.
    int32_t nearest_known_enemy(int32_t unit, int32_t d, HexCoord& position, int32_t& distance) const;

    // --- Movement costs (world/movement_costs.cpp) ---
    // Minutes per hex as 32-bit reals, -1 impassable. `planning` prices a search rather than a
    // move: it adds the off-road penalty of road march and leaves road traffic out.
    bool road_between(int32_t from_cell, int32_t to_cell) const;
    float step_cost(int32_t mobility, MoveMode mode, int32_t from_cell, int32_t to_cell, bool on_road,
                    bool planning) const;
    float unit_step_cost(const Unit& unit, int32_t from_cell, int32_t to_cell, bool planning) const;
    // Minutes from the unit's hex along the rest of its path; 0 when halted.
    float remaining_path_minutes(const Unit& unit) const;
    float route_estimate_cost(int32_t mobility, MoveMode mode, int32_t from_cell, int32_t to_cell) const;
    // -1 into a cell where the planning unit's side knows an enemy (barred by start_path).
    float start_path_cost(const Unit& unit, int32_t from_cell, int32_t to_cell) const;
    // start_path_cost as a search prices it, the unit's constants looked up once; valid while the
    // barred cells and the map stay as they are.
    UnitPlanStep plan_step(const Unit& unit);
    // One bit per cell of the map for the barred cells, none barred after a resize.
    void size_barred_cells();
    RouteEstimate route_estimate(HexCoord start, HexCoord goal, int32_t mobility, MoveMode mode);
    // Minutes of a leg for the unit placed at `start`, -1 none; works on a copy of the unit and
    // leaves the world as it was, posting nothing.
    float plan_leg(int32_t unit, HexCoord start, HexCoord goal, MoveMode mode, std::vector<int32_t>& path_out);

    // --- Paths and movement (world/movement.cpp) ---
    // Plans the unit's path to `target`; the unit may be a planning copy. `report` allows the
    // road-march check's deploy message.
    void start_path(Unit& unit, HexCoord target, OrderKind kind, bool announce, bool report = true);
    void check_road_march(Unit& unit, bool report = true);
    void start_waypoint_leg(Unit& unit, bool announce);
    void update_waypoints();
    // One minute of marching for every unit: advance along the path, stop at a blocker, end the path.
    void move_units();
    // Takes the unit off its path where it stands; its route, if any, stays.
    void stop_path(Unit& unit);
    void advance_unit(Unit& unit, const Unit*& blocker);

    // --- Groups (world/groups.cpp) ---
    // Every member that takes a group id answers false or -1 for an id outside the table or an
    // inactive group.
    //
    // Binds the units (each id once, in the given order) under the leader; -1 and nothing changed
    // when the list lacks the leader, holds a unit that may not join, or no table room is left.
    int32_t create_group(const std::vector<int32_t>& ids, int32_t leader);
    bool disband_group(int32_t group);
    // A shape above 3 keeps the current one, a spacing of 0 or less the current spacing.
    bool set_group_shape(int32_t group, int32_t shape, int32_t spacing);
    // Group orders go to the leader; members keeping formation drop what they were told before.
    // A refusal for the leader changes no member.
    int32_t order_group_move(int32_t group, HexCoord hex, MoveMode mode);
    int32_t order_group_route(int32_t group, const std::vector<Waypoint>& route, bool& adjust);
    int32_t order_group_hold(int32_t group);
    // The active group whose leader the unit follows; nullptr for a leader or a unit outside one.
    const Group* followed_group(const Unit& unit) const;
    // A member that gets an order of its own stops keeping its place, but stays listed.
    void detach_from_group(Unit& unit);
    // The unit leaves its group for good: off the member list (a leader dissolves the group),
    // group -1, no longer keeping formation.
    void leave_group(Unit& unit);
    // The place of member `index` around `reference` facing `heading`; `reference` itself when that
    // place is off the map, at sea or in another land region.
    HexCoord group_slot_hex(const Group& group, int32_t index, HexCoord reference, float heading) const;
    // Tick phase: column into line, succession, the trail, members to their places, the waiting leader.
    void update_groups();

    // --- Contact zones (world/zones.cpp) ---
    void update_zones();

    // --- Line of sight and spotting (world/spotting.cpp) ---
    // Hexes, by type, time of day and pinned state; callers that need whole hexes truncate it.
    float spot_range(const Unit& unit) const;
    // In spot range and in sight (each test counted); concealment and the records play no part.
    bool unit_sees(const Unit& observer, const Unit& target) { return unit_sees(observer, target.hex); }
    bool unit_sees(const Unit& observer, HexCoord target);
    // Who of the battery's force sees the target for it: 0 directly, 1 through a relay, -1 nobody.
    // The observer's id goes to `observer` (when given) on 0 and 1.
    int32_t find_observer(const Unit& battery, const Unit& target, int32_t* observer = nullptr) {
        return find_observer(battery, target.hex, observer);
    }
    // The same for a target standing on the hex.
    int32_t find_observer(const Unit& battery, HexCoord target, int32_t* observer);

  private:
    void keep_force_seers();

  public:
    // Keeps each force's ForceSeer lists, once gathered, for the observer searches of its life
    // (when `keep`), in which nothing they hold changes but who is alive.
    using ForceSeersKept = ScratchKept<&World::keep_force_seers, &TickScratch::force_seers_kept>;
    // The hexes the unit sees, rows north to south and columns west to east; empty for an id
    // outside the table or a dead unit.
    void visible_hexes(int32_t unit, std::vector<HexCoord>& out) const;
    void update_spotting(bool fifth_minute);

    // --- Line of sight (world/line_of_sight.cpp) ---
    // Sight over ground and cover along the hex line from `from` to `to`, eye and target heights in
    // metres above ground: -1 clear, -2 the line leaves the map, else the index along the line (1 or
    // more) of the first hex that blocks. Neither end hex ever blocks.
    int32_t line_of_sight(HexCoord from, HexCoord to, float eye, float target) const;
    // line_of_sight gives -1; counts the test in the tick's scratch.los_tests.
    bool has_line_of_sight(HexCoord from, HexCoord to, float eye, float target) const;
    // One more sight test in scratch.los_tests; it stops at the 32-bit limit, which the map view's
    // queries between two ticks could otherwise pass.
    void count_sight_test() const;

    // --- Fire and suppression (world/fire.cpp) ---
    void resolve_fire();
    // Moves a battery 3 hexes to a new firing position, away from the known enemy and into cover.
    void displace_battery(Unit& battery);
    // Chance that a shot (or a battery's salvo) of the firer finds the target where both stand now.
    float hit_chance(const Unit& firer, const Unit& target) const;
    // The losses of a hit that killed `kills` elements of the target: cargo, squads aboard, strength,
    // morale and, for the last element, destruction with its counters and texts.
    void apply_losses(const Unit& firer, Unit& target, int32_t kills);
    void update_suppression();

    // --- Morale, falling back and stand-off (world/morale.cpp) ---
    void update_morale();
    void keep_standoff();

    // --- Mounting and dismounting (world/mounting.cpp) ---
    // Creates a carrier's dismount team, aboard.
    void add_dismounts(int32_t carrier);
    // A due Dismount order: the carrier halts and its team is put down on its hex.
    void execute_dismount(Unit& carrier);
    // A due Mount up order, given to the carrier or its team: the carrier halts and waits, the
    // team walks back to it.
    void execute_mount(Unit& unit);
    // Tick phase: a mounting team boards once it has stood 2 minutes on its halted carrier's hex.
    void update_mounting();

    // --- Hostile AI (world/hostile_ai.cpp) ---
    // The tick phase while the hostile AI is on: formation objectives, roaming, unit decisions.
    void run_hostile_ai();
    // Objectives of the main forces: the newest sighting, or a random enemy unit when stale.
    void ai_pick_targets();

    // --- Holdings and militia (world/holdings.cpp) ---
    // Builds the holdings of a new scenario around the home settlement.
    void place_holdings();
    // Appends a holding for a settlement and marks the settlement taken; returns its id (-1 for a
    // settlement index outside the map).
    int32_t add_holding(std::vector<uint8_t>& taken, int32_t settlement, HoldingKind kind, int8_t owner,
                        float loyalty);
    // Settlement for a new holding, or -1: untaken, 1000 to 4999 inhabitants, min..max hexes from the
    // centre in its land region, nearest to the middle distance; optionally on rail or by farmland.
    int32_t pick_holding_site(const std::vector<uint8_t>& taken, HexCoord centre, int32_t min_distance,
                              int32_t max_distance, bool need_rail, bool need_fields) const;
    // The holding containing a hex with the nearest centre, -1 none.
    int32_t holding_at(HexCoord hex) const;
    // Live units of the side in the holding, supply columns and teams aboard not counted.
    int32_t units_in_holding(const Holding& holding, int32_t side) const;
    // A live, halted unit of the side in the holding that is not militia, a supply column or aboard.
    bool halted_unit_in_holding(const Holding& holding, int32_t side) const;
    // Daily cash (DM) and food (kg); nothing for an independent holding.
    HoldingProduction holding_production(const Holding& holding) const;
    // Squads the holding can raise: towns only.
    int32_t militia_max(const Holding& holding) const;
    // Squads of its live militia unit, 0 without one.
    int32_t militia_squads(const Holding& holding) const;
    // Adds a squad to the holding's militia, making the unit when it has none; false when no
    // formation of the owner's side exists to take a new unit.
    bool raise_militia(int32_t hid);
    // Whether training is worth offering: a company town that can raise militia, with loyalty of 25 or
    // more and fewer squads than its cap. The holdings panel offers it by this rule; set_training
    // shares all of it but the cap.
    bool training_allowed(const Holding& holding) const;
    bool set_training(int32_t hid, bool on);
    // "" when done, else the refusal.
    std::string levy(int32_t hid, int32_t kind);
    void hand_over_holding(int32_t hid, int8_t new_owner);
    // The hourly rules: presence, fighting, contest, sighting, loyalty, militia raising.
    void update_holdings();

    // --- Company trains and hourly upkeep (world/trains.cpp) ---
    void hourly_upkeep();
    // The trains, carried by `holder` (-1 none), draw from the company holdings around it.
    void trains_collect(int32_t holder);
    // Whether the trains, carried by `holder` (-1 none), stand at the holding: the holder is halted
    // within max(3, radius) hexes of its centre. Collection and the holdings panel both ask it.
    bool trains_at_holding(int32_t holder, const Holding& holding) const;
    // Days the company stores last at the smoothed rates; 1e9 when nothing is being used.
    double days_diesel() const;
    double days_ammo() const;
    double days_food() const;
    // The first live supply column of the side with trucks left and no route; -1 none.
    int32_t idle_supply_column(int32_t side) const;

    // --- Supply routes and convoys (world/supply_routes.cpp) ---
    // Returns the route id, or -1 with the refusal written to `error` when one is given.
    int32_t set_supply_route(int32_t source, int32_t dest, std::string* error = nullptr);
    bool cancel_supply_route(int32_t route);
    // Stops the route of a convoy that can no longer work it; the cargo aboard is lost.
    void suspend_route(int32_t convoy, const std::string& reason);
    void update_convoys();
    // The convoy is halted within `radius` of the place; otherwise keeps it driving there.
    bool convoy_arrived(Unit& convoy, HexCoord place, int32_t radius);
    void load_convoy(Unit& convoy, SupplyRoute& route);
    void deliver_cargo(Unit& convoy, SupplyRoute& route);

    // --- Map markings (world/markings.cpp) ---
    // Appends a copy and answers its id; -1 when the table is full or marking_valid refuses it.
    int32_t add_marking(const Marking& marking);
    // Replaces the name alone; false for an id outside the table or a name over 80 bytes.
    bool rename_marking(int32_t id, std::string name);
    // Erases the marking; the later ones move down one id, keeping their order.
    bool remove_marking(int32_t id);

    // --- Scenario set-up (world/scenario.cpp) ---
    // Clears the world and builds a new game: forces, bands, dismount teams, stores and holdings.
    void setup_scenario(int32_t hostile_groups, int32_t kind);
    int32_t first_main_formation() const;
    std::vector<int32_t> main_formations() const;
    // Combat-effective units of a formation; 0 for an index outside the table.
    int32_t effective_count(int32_t formation) const;

    // --- Outcome (world/outcome.cpp) ---
    // The tick phase of every fifth minute outside the sandbox; decides once, then keeps the result.
    void check_outcome();

    // --- Sandbox (world/sandbox.cpp) ---
    int32_t sandbox_hostiles_formation() const;
    // Places a unit of side 0 or 1 from the sandbox catalogue (kind 0..6) on the first free land
    // cell near the hex; answers its id, or -1 outside the sandbox, without a scenario, for a
    // hostile supply column or when no land is near (the draw and a new hostile force then stay).
    int32_t sandbox_place(int32_t side, int32_t kind, HexCoord hex);
    // Takes a unit that is alive or aboard off the map with its dismount team, untying its team,
    // supply routes, holding and force; false outside the sandbox or for a unit out of play.
    bool sandbox_remove(int32_t id);
    // Moves the clock to 00:00 on `day` April 1989 plus `hour` before it has started, and pending
    // orders, stances and hostile-AI decisions with it.
    bool set_start_time(int32_t day, int32_t hour);

    // --- Saves (world/save.h, world/save.cpp) ---

    // --- Civilian traffic (world/civilians.cpp) ---
    // Civilian traffic draws only from civ_rng, never from rng, so it cannot change a battle.
    // The civilian phase: reactions every 2nd minute, dispatch every 5th, spawning every 10th, active
    // towns, emergency vehicles and despawning every 60th (every 10th while no town is active).
    void tick_civilians();
    // Moving civilian vehicles on a cell.
    int32_t civilians_at(int32_t cell) const;
    // The settlement at an index; null outside the map's table (a home or destination of -1).
    const Settlement* settlement_at(int32_t index) const;
    // The first alive civilian with this id (not a table index); null when none.
    const Civilian* find_civilian(int32_t id) const;
    void rebuild_civilian_counts();
    // Minutes of a vehicle's step between adjacent cells, 32-bit; -1 into water.
    float civ_edge_cost(const Civilian& c, int32_t from_cell, int32_t to_cell) const;
    // Plans the vehicle's path to a hex within the tick's budget of three searches. A search to the
    // vehicle's own hex succeeds at once with nothing to drive; a refused or failed search leaves the
    // vehicle's path as it was.
    bool civ_path(Civilian& c, HexCoord target);
    // A random settlement within 50 hexes of the hex (one draw on civ_rng for each), else the nearest
    // within 100; never `home`; -1 none.
    int32_t pick_destination(int32_t home, HexCoord hex);
    void move_civilians();
    // The end of a vehicle's path: a normal vehicle leaves play, an emergency vehicle starts its hour
    // at the scene or is parked again at home.
    void arrive_civilian(Civilian& c);
    // Appends a vehicle with its creation values; answers its index in `civilians`.
    int32_t add_civilian(CivilianType kind, int32_t home, HexCoord hex);
    // Sandbox only: takes the alive vehicle with this id out of play.
    bool remove_civilian(int32_t id);
    // The settlement lies east of the border; worked out once per settlement.
    bool settlement_side(int32_t settlement);
    void update_active_settlements();
    void spawn_traffic();
    // Writes the snapshot record of every vehicle the player may see, in table order, and answers how
    // many were written; `out` holds room for kCivilianSnapshotStride floats for every civilian. Listed
    // are the alive vehicles the company sees, or all of them with the sandbox and `reveal` both set.
    size_t write_civilians_snapshot(bool reveal, float* out) const;

    // --- Civilian reactions and emergency services (world/civilian_reactions.cpp) ---
    // Records fighting at a hex: a danger spot, and where allowed an emergency scene.
    void register_combat(HexCoord hex, bool may_open_scene);

  private:
    void index_danger_spots();

  public:
    // Finds the danger spots by hex for the register_combat calls of its life (when asked), in
    // which only they add spots.
    using DangerSpotIndex = ScratchKept<&World::index_danger_spots, &TickScratch::spots_indexed>;
    // Hexes to the nearest active danger spot, 999 none.
    int32_t danger_distance(HexCoord hex) const;
    void civilians_react();
    // The company would notice a dispatch to the hex from the station settlement (-1 none).
    bool is_observed(HexCoord hex, int32_t station) const;
    void dispatch_emergency();
    void update_civilian_visibility();
    void update_emergency_vehicles();
    // Sandbox only: places a vehicle of kind 0..6 on or near the hex; its id, or -1.
    int32_t place_civilian(int32_t kind, HexCoord hex);

    // --- Terrain analysis (world/terrain_views.cpp) ---
    // Mean off-road minutes to enter the cell from its land neighbours on the map (Hasty, slopes and
    // river penalty included); the cost of entering it from itself when it has none. -1 on Water and
    // for an index off the map.
    float going_cost(int32_t cell, int32_t mobility) const;
    // Sets the buffer to cols x rows x 4 bytes: the plan overlay of a PlanMode, RGBA8 in pixel order;
    // transparent for Off, LineOfSight and any other value.
    void build_plan_image(int32_t mode, std::vector<uint8_t>& buffer) const;
    // Sight from the centre to every hex on the map within the radius (0 or more), one sight test
    // each, counted in scratch.los_tests; hexes beyond the radius or off the map are drawn as beyond.
    void compute_viewshed(HexCoord centre, int32_t radius, Viewshed& out, float eye, float target) const;
    // Points, climb, descent and steepest grade along the hexes up to the first off the map; sight,
    // eye and target stay as they were.
    void profile_along(const std::vector<HexCoord>& hexes, TerrainProfile& out) const;
    // profile_along without a sight test: sight -3, eye and target 0.
    void profile_polyline(const std::vector<HexCoord>& hexes, TerrainProfile& out) const;
    // The profile of the hex line from `from` to `to` with one sight test (counted in scratch.los_tests)
    // while the line stays on the map, else sight -2 without a test.
    void profile_between(HexCoord from, HexCoord to, TerrainProfile& out, float eye, float target) const;

    // --- Invariants and the state hash: world/check.h ---
};

}  // namespace quarn
