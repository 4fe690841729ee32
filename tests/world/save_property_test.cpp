// Whatever game is in play, its own save loads: over seeds, both scenario kinds and band counts up
// to the cap, a game is set up and played for some minutes with teams, a supply route, markings and
// moving units, saved and loaded into a second world on the same map. The load is never refused, the
// loaded world is sound, hashes and saves like the original, and stays sound for a few ticks.
//
// The unit buckets are not saved: a load rebuilds them from where the units stand, while the running
// game lists units where they stood at the last rebuild (every fifth minute). Only a save made on a
// rebuild minute therefore goes on exactly as the original; the cases save on both kinds of minute.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/random.h"
#include "support/env.h"
#include "world/check.h"
#include "world/save.h"
#include "world/world.h"

namespace quarn {
namespace {

struct GameCase {
    uint32_t seed;
    int32_t chunks;
    int32_t kind;
    int32_t bands;
    int32_t minutes;      // played before the save
    int32_t after;        // ticks both run after the load
    bool check_each_tick;
    size_t min_forces = 1;  // forces the set-up must make, so that a big case is as big as it says
};

std::string describe(const GameCase& c) {
    return "seed " + std::to_string(c.seed) + " chunks " + std::to_string(c.chunks) + " kind " +
           std::to_string(c.kind) + " bands " + std::to_string(c.bands) + " minutes " + std::to_string(c.minutes);
}

// The company's orders of a player's turn: moves for some units, a team, a route to the trains and
// a marking, drawn from the case's own generator.
void player_turn(World& w, uint64_t& draw) {
    std::vector<int32_t> tanks;
    for (const Unit& u : w.units) {
        if (u.side != Side::Company || !u.alive || u.militia) continue;
        if (u.type == UnitType::TankPlt) tanks.push_back(u.id);
        if (u.type == UnitType::SupplyCol || random_below(draw, 3) != 0) continue;
        const HexCoord goal{u.hex.col + int32_t(random_below(draw, 25)) - 12,
                            u.hex.row + int32_t(random_below(draw, 25)) - 12};
        w.order_move(u.id, goal, MoveMode(random_below(draw, 4)));
    }
    if (tanks.size() >= 2) {
        const int32_t team = w.create_group(tanks, tanks[0]);
        if (team >= 0) {
            const Unit& leader = w.units[size_t(tanks[0])];
            w.order_group_move(team, HexCoord{leader.hex.col + 6, leader.hex.row - 4}, MoveMode::RoadMarch);
        }
    }
    for (size_t h = 0; h < w.holdings.size(); ++h) {
        if (w.holdings[h].owner == 0) {
            w.set_supply_route(int32_t(h), -1);
            break;
        }
    }
    Marking m;
    m.kind = MarkingKind(random_below(draw, 4));
    m.name = "Line " + std::to_string(w.markings.size());
    const int points = m.kind == MarkingKind::PhaseLine ? 2 + int(random_below(draw, 4)) : 1;
    for (int i = 0; i < points; ++i) {
        m.points.push_back(int32_t(1000 + random_below(draw, 20000)));
        m.points.push_back(int32_t(1000 + random_below(draw, 20000)));
    }
    w.add_marking(m);
}

void run(World& w, int32_t ticks, bool check_each_tick) {
    for (int32_t i = 0; i < ticks; ++i) {
        w.tick();
        if (check_each_tick) {
            ASSERT_EQ(check_world(w), "") << "after the tick to minute " << w.minute;
        }
    }
    ASSERT_EQ(check_world(w), "") << "at minute " << w.minute;
}

void play_save_and_load(const GameCase& c) {
    World a;
    World b;
    a.generate(c.seed, c.chunks, c.chunks);
    b.generate(c.seed, c.chunks, c.chunks);
    a.setup_scenario(c.bands, c.kind);
    ASSERT_FALSE(a.units.empty());
    ASSERT_GE(a.formations.size(), c.min_forces);
    ASSERT_EQ(check_world(a), "");
    uint64_t draw = uint64_t(c.seed) * 977u + uint64_t(c.bands) * 31u + uint64_t(c.kind);
    player_turn(a, draw);
    ASSERT_NO_FATAL_FAILURE(run(a, c.minutes / 2, c.check_each_tick));
    player_turn(a, draw);
    ASSERT_NO_FATAL_FAILURE(run(a, c.minutes - c.minutes / 2, c.check_each_tick));

    const std::vector<uint8_t> saved = save_world(a);
    std::string message = "untouched";
    ASSERT_TRUE(load_world(b, saved.data(), saved.size(), &message)) << message;
    ASSERT_EQ(check_world(b), "");
    ASSERT_EQ(hash_world(b), hash_world(a));
    ASSERT_EQ(save_world(b), saved);

    const bool rebuilt = a.minute % 5 == 0;
    ASSERT_NO_FATAL_FAILURE(run(a, c.after, c.check_each_tick));
    ASSERT_NO_FATAL_FAILURE(run(b, c.after, c.check_each_tick));
    if (rebuilt) {
        EXPECT_EQ(hash_world(b), hash_world(a)) << "after " << c.after << " ticks";
    }
}

// Seeds and playing times come from a generator of their own; each band count meets both kinds.
std::vector<GameCase> drawn_cases() {
    std::vector<GameCase> cases;
    uint64_t draw = 0x5A5EDULL;
    for (int32_t bands : {0, 1, 2, 5, 12, 13, 24, 60, 150, 400}) {
        for (int32_t kind : {0, 1}) {
            for (int repeat = 0; repeat < 3; ++repeat) {
                GameCase c;
                c.seed = uint32_t(random_below(draw, 1u << 31));
                c.chunks = 2 + int32_t(random_below(draw, 3));
                c.kind = kind;
                c.bands = bands;
                c.minutes = 5 + int32_t(random_below(draw, bands > 24 ? 40 : 120));
                if (repeat == 0) c.minutes += 4 - (360 + c.minutes + 4) % 5;  // save on a rebuild minute
                c.after = 3 + int32_t(random_below(draw, 8));
                c.check_each_tick = bands <= 24;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

TEST(OwnSave, every_game_in_play_loads_back_sound) {
    for (const GameCase& c : drawn_cases()) {
        SCOPED_TRACE(describe(c));
        ASSERT_NO_FATAL_FAILURE(play_save_and_load(c));
    }
}

// A game in play damaged by one random change to a stored index, flag or count. Judged by check_world
// on the damaged game itself (its caches rebuilt, as a load rebuilds them, and its zone counts, which
// no save holds, cleared): where it finds the game unsound the load is refused as corrupt and the
// target left as it was; where the load goes through the loaded game is sound.
int32_t drawn_value(uint64_t& draw, size_t table) { return int32_t(random_below(draw, table + 4)) - 2; }

void damage(World& w, uint64_t& draw) {
    const size_t units = w.units.size();
    Unit& u = w.units[random_below(draw, units)];
    switch (random_below(draw, 16)) {
        case 0: u.team = drawn_value(draw, units); break;
        case 1: u.carrier = drawn_value(draw, units); break;
        case 2: u.group = drawn_value(draw, w.groups.size()); break;
        case 3: u.formation = drawn_value(draw, w.formations.size()); break;
        case 4: u.convoy_route = drawn_value(draw, w.supply_routes.size()); break;
        case 5: u.removed = !u.removed; break;
        case 6: u.alive = !u.alive; break;
        case 7: u.aboard = !u.aboard; break;
        case 8: u.id = drawn_value(draw, units); break;
        case 9: w.losses = drawn_value(draw, units); break;
        case 10: w.home_settlement = drawn_value(draw, w.map.settlements.size()); break;
        case 11:
            if (!w.formations.empty()) {
                w.formations[random_below(draw, w.formations.size())].members.push_back(drawn_value(draw, units));
            }
            break;
        case 12:
            if (!w.groups.empty()) w.groups[random_below(draw, w.groups.size())].leader = drawn_value(draw, units);
            break;
        case 13:
            if (!w.holdings.empty()) {
                Holding& h = w.holdings[random_below(draw, w.holdings.size())];
                h.training = !h.training;
            }
            break;
        case 14:
            if (!w.holdings.empty()) {
                w.holdings[random_below(draw, w.holdings.size())].militia_unit = drawn_value(draw, units);
            }
            break;
        default:
            if (!w.civilians.empty()) {
                w.civilians[random_below(draw, w.civilians.size())].id = drawn_value(draw, w.civilians.size());
            }
            break;
    }
    w.rebuild_buckets();
    w.rebuild_civilian_counts();
    w.stats.hot = w.stats.warm = w.stats.cold = w.stats.alive = 0;
}

TEST(OwnSave, a_damaged_game_that_check_world_calls_unsound_is_refused) {
    World source;
    World target;
    source.generate(4242, 2, 2);
    target.generate(4242, 2, 2);
    target.setup_scenario(3, 0);
    const std::vector<uint8_t> target_before = save_world(target);
    uint64_t draw = 0xDA4A6EULL;
    int refused = 0;
    int loaded = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        source.setup_scenario(int32_t(random_below(draw, 4)), int32_t(random_below(draw, 2)));
        player_turn(source, draw);
        ASSERT_NO_FATAL_FAILURE(run(source, 5 + int32_t(random_below(draw, 20)), false));
        damage(source, draw);
        const std::string unsound = check_world(source);
        const std::vector<uint8_t> saved = save_world(source);
        std::string message;
        if (!load_world(target, saved.data(), saved.size(), &message)) {
            EXPECT_TRUE(message == kSaveCorrupt || message == kSaveTruncatedOrCorrupt) << message;
            EXPECT_EQ(save_world(target), target_before);
            ++refused;
            continue;
        }
        EXPECT_EQ(unsound, "") << "a game check_world calls unsound was loaded";
        target.stats.hot = target.stats.warm = target.stats.cold = target.stats.alive = 0;  // the next zone phase's
        EXPECT_EQ(check_world(target), "");
        ++loaded;
        ASSERT_TRUE(load_world(target, target_before.data(), target_before.size(), &message)) << message;
    }
    // The damage must reach both outcomes, or the property says nothing.
    EXPECT_GT(refused, 10);
    EXPECT_GT(loaded, 10);
}

// The most bands a game can hold, and a count above it, which sets up the same game. A tick of a game
// this size takes seconds, so here the game is saved as set up and loaded without ticks;
// scripts/soak.sh plays it (QUARN_SAVE_CAP_MINUTES before the save, QUARN_SAVE_CAP_AFTER after).
TEST(OwnSave, games_at_the_band_cap_load_back) {
    using quarn_test::env_int;
    const int32_t minutes = env_int("QUARN_SAVE_CAP_MINUTES", 0);
    const int32_t after = env_int("QUARN_SAVE_CAP_AFTER", 0);
    for (const GameCase& c : {GameCase{1989, 4, 1, 4093, minutes, after, false, 4000},
                              GameCase{77, 3, 0, 4094, minutes, after, false, 4000}}) {
        SCOPED_TRACE(describe(c));
        ASSERT_NO_FATAL_FAILURE(play_save_and_load(c));
    }
}

}  // namespace
}  // namespace quarn
