// A long seeded three-way game driven through the method table as a game's scripts drive it:
// hostile AI on, civilian traffic, teams, supply routes, markings and levies. Every game hour the
// world must be sound; every game day it is saved and loaded into a fresh object on the same map,
// and from then on both get the same calls and must answer alike and hash alike. The sizes of every
// table that play can grow are taken once a day and held to their bounds.
//
// QUARN_SOAK_DAYS sets the number of days (scripts/soak.sh runs 14), QUARN_SOAK_SEED the map seed,
// QUARN_SOAK_CHUNKS the map's chunks a side and QUARN_SOAK_BANDS the armed bands; QUARN_SOAK_REPORT=1
// prints the figures of each day.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "support/env.h"
#include "world/check.h"
#include "world/civilian.h"
#include "world/events.h"
#include "world/group.h"
#include "world/marking.h"
#include "world/save.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedByteArray;
using godot::PackedInt32Array;
using godot::PackedVector2Array;
using godot::String;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;

constexpr int32_t kDefaultSeed = 2024;
constexpr int32_t kDefaultChunks = 10;
constexpr int32_t kDefaultBands = 40;
constexpr int64_t kHour = 60;
constexpr int64_t kDay = 1440;

// Resident and peak resident memory of this process, in KiB.
void memory_kib(long& rss, long& peak) {
    rss = 0;
    peak = 0;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") status >> rss;
        if (key == "VmHWM:") status >> peak;
        std::getline(status, key);
    }
}

// What play can make grow, named as the report prints it.
struct TableSizes {
    std::vector<std::pair<const char*, size_t>> entries;
    void add(const char* name, size_t n) { entries.emplace_back(name, n); }
    size_t at(const char* name) const {
        for (const auto& e : entries) {
            if (std::string(e.first) == name) return e.second;
        }
        ADD_FAILURE() << "no table " << name;
        return 0;
    }
};

TableSizes measure(const quarn::World& w) {
    TableSizes t;
    t.add("units", w.units.size());
    t.add("formations", w.formations.size());
    t.add("groups", w.groups.size());
    t.add("holdings", w.holdings.size());
    t.add("supply_routes", w.supply_routes.size());
    t.add("markings", w.markings.size());
    t.add("civilians", w.civilians.size());
    t.add("active_settlements", w.active_settlements.size());
    t.add("danger_spots", w.danger_spots.size());
    t.add("emergency_scenes", w.emergency_scenes.size());
    t.add("events", w.events.size());
    size_t path = 0, route = 0, pending = 0, members = 0, trail = 0, civ_path = 0, bucketed = 0;
    for (const quarn::Unit& u : w.units) {
        path += u.path.capacity();
        route += u.route.capacity();
        pending += u.pending_route.capacity();
    }
    for (const quarn::Formation& f : w.formations) members += f.members.size();
    for (const quarn::Group& g : w.groups) trail += g.trail.capacity();
    for (const quarn::Civilian& c : w.civilians) civ_path += c.path.capacity();
    for (const auto& b : w.derived.buckets) bucketed += b.capacity();
    t.add("unit_path_cells", path);
    t.add("unit_route_waypoints", route);
    t.add("unit_pending_waypoints", pending);
    t.add("formation_members", members);
    t.add("group_trail_cells", trail);
    t.add("civilian_path_cells", civ_path);
    t.add("bucket_entries", bucketed);
    t.add("civilians_on_cell", w.derived.civilians_on_cell.size());
    t.add("pathfinder_nodes", w.derived.pathfinder.nodes.capacity());
    t.add("pathfinder_heap", w.derived.pathfinder.open_heap.capacity());
    t.add("scratch_excluded", w.scratch.excluded_bits.capacity() + w.scratch.excluded_cells.capacity());
    t.add("scratch_zone", w.scratch.zone_start.capacity() + w.scratch.zone_hex.capacity() +
                              w.scratch.zone_side.capacity());
    return t;
}

// The player's side of the game: a small generator of its own picks from what the game shows, and
// the same calls go to every object in play.
class LongGame : public EngineTest {
protected:
    quarn_host::EngineObject* main = nullptr;
    quarn_host::EngineObject* twin = nullptr;  // loaded from the last daily save
    const int32_t seed = env_int("QUARN_SOAK_SEED", kDefaultSeed);
    const int32_t chunks = env_int("QUARN_SOAK_CHUNKS", kDefaultChunks);
    const int32_t bands = env_int("QUARN_SOAK_BANDS", kDefaultBands);
    uint64_t draw = 0x51A7E5EEDULL;
    int32_t hours_checked = 0;
    int32_t hash_comparisons = 0;
    int32_t routes_made = 0;

    void TearDown() override {
        if (twin != nullptr) engine.release(twin);
        if (main != nullptr) engine.release(main);
    }

    quarn::World& world() { return world_of(main).world; }

    uint64_t next() {
        draw ^= draw >> 12;
        draw ^= draw << 25;
        draw ^= draw >> 27;
        return draw * 0x2545F4914F6CDD1DULL;
    }
    int32_t below(int32_t n) { return n <= 0 ? 0 : int32_t(next() % uint64_t(n)); }

    // The call on every object in play; all must answer alike.
    Variant all(const std::string& method, const std::vector<Variant>& args = {}) {
        const Variant result = call(main, method, args);
        if (twin != nullptr) {
            const Variant other = call(twin, method, args);
            EXPECT_TRUE(other == result) << method << " answered differently on the loaded object at minute "
                                         << world().minute;
        }
        return result;
    }

    std::vector<int32_t> company_units(bool (*wanted)(const quarn::Unit&)) {
        std::vector<int32_t> ids;
        for (const quarn::Unit& u : world().units) {
            if (u.side == quarn::Side::Company && u.alive && !u.militia && wanted(u)) ids.push_back(u.id);
        }
        return ids;
    }
    std::vector<int32_t> company_holdings() {
        std::vector<int32_t> ids;
        for (size_t i = 0; i < world().holdings.size(); ++i) {
            if (world().holdings[i].owner == 0) ids.push_back(int32_t(i));
        }
        return ids;
    }

    int alive(quarn::Side side) {
        int n = 0;
        for (const quarn::Unit& u : world().units) n += u.alive && u.side == side;
        return n;
    }

    Vector2i near(quarn::HexCoord hex, int32_t reach) {
        return Vector2i(hex.col + below(2 * reach + 1) - reach, hex.row + below(2 * reach + 1) - reach);
    }

    void make_team(const std::vector<int32_t>& ids) {
        if (ids.size() < 2) return;
        PackedInt32Array a;
        for (int32_t id : ids) a.push_back(id);
        const int32_t gid = int32_t(all("create_group", {a, ids[0]}));
        if (gid >= 0) all("set_group_shape", {gid, below(4), 1 + below(3)});
    }

    void reform_teams() {
        const Array teams = all("get_groups");
        for (int64_t i = 0; i < teams.size(); ++i) {
            if (below(2) == 0) all("disband_group", {Dictionary(teams[i]).get("id", -1)});
        }
        make_team(company_units([](const quarn::Unit& u) { return u.type == quarn::UnitType::TankPlt; }));
        make_team(company_units([](const quarn::Unit& u) {
            return u.type == quarn::UnitType::MechPlt || u.type == quarn::UnitType::ReconSect;
        }));
    }

    // One column works one standing route: it is cancelled at noon, and once the column is back with
    // the trains a new one is asked for at midnight.
    void cancel_supply_routes() {
        for (size_t r = 0; r < world().supply_routes.size(); ++r) all("cancel_supply_route", {int32_t(r)});
    }
    void ask_supply_route() {
        const std::vector<int32_t> held = company_holdings();
        if (held.empty()) return;
        const int32_t source = held[size_t(below(int32_t(held.size())))];
        const int32_t dest = held.size() > 1 && below(2) == 0 ? held[size_t(below(int32_t(held.size())))] : -1;
        const Dictionary made = all("set_supply_route", {source, dest});
        routes_made += int32_t(made.get("id", -1)) >= 0;
    }

    // A few orders of the kind a player gives in an hour.
    void player_hour() {
        const std::vector<int32_t> units = company_units([](const quarn::Unit& u) {
            return u.type != quarn::UnitType::SupplyCol && u.carrier < 0;
        });
        const int32_t orders = below(4);
        for (int32_t k = 0; k < orders && !units.empty(); ++k) {
            const int32_t id = units[size_t(below(int32_t(units.size())))];
            const quarn::HexCoord hex = world().units[size_t(id)].hex;
            switch (below(8)) {
                case 0: case 1: case 2: all("order_move", {id, near(hex, 14), below(4)}); break;
                case 3: all("set_stance", {id, below(3), below(3)}); break;
                case 4: all("order_regroup", {id, below(2) == 0}); break;
                case 5: all("order_hold", {id}); break;
                case 6: all(below(2) == 0 ? "order_dismount" : "order_mount", {id}); break;
                default: all("order_fall_back", {id}); break;
            }
        }
        const Array teams = all("get_groups");
        for (int64_t i = 0; i < teams.size(); ++i) {
            if (below(3) != 0) continue;
            const Dictionary team = teams[i];
            const int32_t leader = team.get("leader", -1);
            const quarn::Unit* u = world().find_unit(leader);
            if (u == nullptr) continue;
            all("order_group_move", {team.get("id", -1), near(u->hex, 10), below(4)});
        }
        const std::vector<int32_t> held = company_holdings();
        if (!held.empty() && below(4) == 0) {
            const int32_t hid = held[size_t(below(int32_t(held.size())))];
            if (below(2) == 0) {
                all("levy", {hid, below(4)});
            } else {
                all("set_training", {hid, below(2) == 0});
            }
        }
        if (below(3) == 0) {
            PackedVector2Array points;
            const int32_t kind = below(4);
            const int32_t n = kind == 1 ? 2 + below(5) : 1;
            for (int32_t i = 0; i < n; ++i) points.push_back(Vector2(float(1000 + below(150000)), float(1000 + below(130000))));
            all("add_marking", {kind, String("Mark"), points});
        }
        if (world().markings.size() > 40) all("remove_marking", {below(int32_t(world().markings.size()))});
        // What a game reads back every frame.
        all("get_units_snapshot");
        all("get_civilians_snapshot");
        all("get_supply_routes");
        all("get_holdings");
    }

    // Advances every object to the minute; both stop at the same pauses and must end together.
    void advance_to(int64_t target) {
        while (world().minute < target) {
            const int32_t want = int32_t(target - world().minute);
            const int32_t ran = all("advance", {want, 1.0e9});
            ASSERT_GT(ran, 0) << "advance ran nothing at minute " << world().minute;
        }
    }

    void check_hour() {
        ASSERT_EQ(quarn::check_world(world()), "") << "at minute " << world().minute;
        all("poll_events");
        ++hours_checked;
        if (twin == nullptr) return;
        ASSERT_EQ(quarn::check_world(world_of(twin).world), "") << "loaded object at minute " << world().minute;
        ASSERT_EQ(quarn::hash_world(world_of(twin).world), quarn::hash_world(world())) << "at minute "
                                                                                       << world().minute;
        ++hash_comparisons;
    }

    // The day's save goes into a fresh object on the same map, which then runs beside the original.
    void save_and_reload() {
        all("poll_events");  // both outboxes empty, so that later polls compare whole
        const PackedByteArray saved = call(main, "save_state");
        ASSERT_GT(saved.size(), 0);
        if (twin != nullptr) engine.release(twin);
        twin = create();
        call(twin, "generate", {seed, chunks, chunks});
        ASSERT_EQ(String(call(twin, "load_state", {saved})), String()) << "own save refused at minute "
                                                                        << world().minute;
        const PackedByteArray again = call(twin, "save_state");
        ASSERT_TRUE(again == saved) << "the loaded object saves other bytes at minute " << world().minute;
        ASSERT_EQ(quarn::hash_world(world_of(twin).world), quarn::hash_world(world()));
        ASSERT_EQ(quarn::check_world(world_of(twin).world), "");
    }
};

TEST_F(LongGame, three_way_game_stays_sound_and_its_daily_saves_go_on_alike) {
    const int days = env_int("QUARN_SOAK_DAYS", 1);
    const bool report = env_int("QUARN_SOAK_REPORT", 0) != 0;
    main = create();
    call(main, "generate", {seed, chunks, chunks});
    call(main, "setup_scenario", {bands, 1});
    ASSERT_TRUE(bool(call(main, "get_hostile_ai")));
    ASSERT_TRUE(world().civilians_on);
    const size_t units_at_start = world().units.size();
    const TableSizes start = measure(world());
    reform_teams();
    ask_supply_route();
    ASSERT_GE(world().groups.size(), 1u);
    ASSERT_EQ(routes_made, 1) << "the home town sends nothing to the trains";

    // Days end at midnight: the first save comes 18 hours into the game, so even one day sees the
    // loaded object run beside the original.
    const int64_t first = world().minute;
    const int64_t last = first + days * kDay;
    size_t most_civilians = 0;
    int day = 0;
    for (int64_t minute = first; minute < last; minute += kHour) {
        player_hour();
        if ((minute / kHour) % 6 == 5) reform_teams();
        if ((minute / kHour) % 24 == 12) cancel_supply_routes();
        ASSERT_NO_FATAL_FAILURE(advance_to(minute + kHour));
        ASSERT_NO_FATAL_FAILURE(check_hour());
        most_civilians = std::max(most_civilians, world().civilians.size());
        const bool midnight = world().minute % kDay == 0;
        if (!midnight && world().minute != last) continue;

        if (midnight) {
            ++day;
            ASSERT_NO_FATAL_FAILURE(save_and_reload());
            ask_supply_route();
        }
        const TableSizes t = measure(world());
        // Play adds no force and no holding; the only units it makes are militia of the holdings.
        EXPECT_EQ(t.at("formations"), start.at("formations"));
        EXPECT_EQ(t.at("holdings"), start.at("holdings"));
        for (size_t id = units_at_start; id < world().units.size(); ++id) {
            EXPECT_TRUE(world().units[id].militia) << "unit " << id << " made in play";
        }
        EXPECT_LE(t.at("groups"), 16u) << "disbanded teams are not reused";
        EXPECT_LE(t.at("supply_routes"), 1u) << "a cancelled route's slot is not reused";
        EXPECT_LE(t.at("markings"), 41u);
        EXPECT_LE(t.at("events"), quarn::kMaxEvents);
        EXPECT_LE(t.at("emergency_scenes"), quarn::kMaxEmergencyScenes);
        EXPECT_LE(t.at("civilians"), size_t(quarn::kMaxNormalTraffic) + 2u * world().map.settlements.size());
        EXPECT_LE(t.at("active_settlements"), world().map.settlements.size());
        EXPECT_LE(t.at("group_trail_cells"), t.at("groups") * 256u);
        EXPECT_LE(t.at("civilians_on_cell"), t.at("civilians"));
        EXPECT_EQ(t.at("pathfinder_nodes"), start.at("pathfinder_nodes"));

        if (report) {
            long rss = 0, peak = 0;
            memory_kib(rss, peak);
            const uint64_t hash = quarn::hash_world(world());
            const bool agrees = twin != nullptr && quarn::hash_world(world_of(twin).world) == hash;
            std::printf("%s %d minute %lld ticks %llu rss_kib %ld peak_kib %ld save_bytes %d hash %016llx "
                        "loaded_object_agrees %d hours_checked %d hash_comparisons %d routes_made %d alive %d/%d/%d "
                        "outcome %d\n",
                        midnight ? "day" : "end", day, static_cast<long long>(world().minute),
                        static_cast<unsigned long long>(world().stats.ticks), rss, peak,
                        int(PackedByteArray(call(main, "save_state")).size()), static_cast<unsigned long long>(hash),
                        int(agrees), hours_checked, hash_comparisons, routes_made, alive(quarn::Side::Company),
                        alive(quarn::Side::Hostile), alive(quarn::Side::Rival), int(world().outcome));
            std::printf("  tables");
            for (const auto& e : t.entries) std::printf(" %s=%zu", e.first, e.second);
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    EXPECT_EQ(day, days);
    EXPECT_EQ(world().minute, first + days * kDay);
    EXPECT_EQ(hours_checked, days * 24);
    EXPECT_EQ(hash_comparisons, days * 24 - 18);
    // The game was a game: traffic drove and the forces met; in the default game the company lives
    // on and its column takes up a new route the first midnight.
    EXPECT_GT(most_civilians, 0u);
    EXPECT_GT(world().kills + world().losses, 0);
    if (seed == kDefaultSeed && chunks == kDefaultChunks && bands == kDefaultBands) {
        EXPECT_GE(routes_made, 2);
    }
}

}  // namespace
}  // namespace quarn_test
