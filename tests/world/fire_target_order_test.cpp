// A firer takes the nearest enemy its side sees within its weapon range and with a clear sight line,
// the first found on a tie, and makes a sight test only for an enemy strictly nearer than the best
// accepted before it. Enemies are listed in one bucket here, so the bucket walk is their id order;
// the cases put farther and blocked enemies before nearer ones, ties on ring edges and the weapon
// range. Expected targets and sight-test counts are worked out by hand from that rule.

#include <gtest/gtest.h>

#include <vector>

#include "support/test_world.h"
#include "world/check.h"

namespace quarn {
namespace {

struct Enemy {
    int direction;     // hex direction from the firer, 0..5
    int32_t distance;  // hexes along it
};

struct TargetCase {
    const char* name;
    std::vector<Enemy> enemies;  // ids and bucket walk in this order
    std::vector<int> walled;     // directions whose first hex stands high enough to block every line along it
    int32_t target;              // index into enemies, -1 none
    int64_t sight_tests;
};

struct Outcome {
    int32_t target = -1;
    int64_t sight_tests = 0;
    uint64_t hash = 0;
};

Outcome fire_once(const TargetCase& c, bool plain) {
    World w;
    test::make_test_world(w, 4, 4);
    w.hostile_ai = false;
    w.scratch.plain_scan = plain;
    w.minute = 364;  // the tick is a fifth minute: buckets and zones are rebuilt first
    const HexCoord at{112, 112};
    const int32_t firer = test::add_test_unit(w, Side::Company, UnitType::TankPlt, at, "Firer");  // range 5
    for (const int d : c.walled) w.map.cell(hex_neighbour(at, d)).elevation = 400;
    std::vector<int32_t> ids;
    for (const Enemy& e : c.enemies) {
        HexCoord h = at;
        for (int32_t k = 0; k < e.distance; ++k) h = hex_neighbour(h, e.direction);
        std::vector<int32_t> taken;
        const int32_t id = w.add_unit(1, Side::Hostile, UnitType::RiflePlt, "Enemy", "", h, taken);
        EXPECT_EQ(w.units[size_t(id)].hex, h);
        // Seen by the company for long, holding their fire, and seeing the firer already: the only
        // sight tests of the tick are the firer's choice of target.
        Unit& u = w.units[size_t(id)];
        u.visible_until[side_index(Side::Company)] = w.minute + 100;
        u.roe = Roe::HoldFire;
        ids.push_back(id);
    }
    w.units[size_t(firer)].visible_until[side_index(Side::Hostile)] = w.minute + 100;
    w.rebuild_buckets();
    w.tick();
    EXPECT_EQ(check_world(w), "");
    EXPECT_EQ(w.units[size_t(firer)].zone, Zone::Hot);
    Outcome out;
    const int32_t chosen = w.units[size_t(firer)].target;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == chosen) out.target = int32_t(i);
    }
    if (chosen >= 0 && out.target < 0) out.target = -2;  // not one of the enemies
    out.sight_tests = w.stats.los_checks;
    out.hash = hash_world(w);
    return out;
}

TEST(FireTargetOrder, nearest_seen_enemy_in_walk_order_with_tests_only_while_strictly_nearer) {
    const TargetCase cases[] = {
        // 4 accepted, 2 blocked, 1 accepted; the 3 and the later 1 are not nearer.
        {"nearest listed after farther and blocked ones", {{0, 4}, {1, 2}, {2, 1}, {3, 3}, {4, 1}}, {1}, 2, 3},
        // 5 accepted, 2 and 3 blocked behind one hill, 4 accepted.
        {"only outer rings have a clear line", {{0, 5}, {1, 2}, {1, 3}, {2, 4}}, {1}, 3, 4},
        {"tie on the edge of the second ring", {{0, 3}, {1, 3}, {2, 4}}, {}, 0, 1},
        {"farther first, then a tie", {{0, 4}, {1, 3}, {2, 3}}, {}, 1, 2},
        {"tie at exactly the weapon range, a nearer one blocked", {{0, 5}, {1, 5}, {2, 2}}, {2}, 0, 2},
        {"one hex beyond the weapon range", {{0, 6}}, {}, -1, 0},
        {"an enemy on the firer's own hex", {{0, 1}, {3, 0}, {5, 1}}, {}, 1, 2},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome tiles = fire_once(c, false);
        EXPECT_EQ(tiles.target, c.target);
        EXPECT_EQ(tiles.sight_tests, c.sight_tests);
        const Outcome walk = fire_once(c, true);
        EXPECT_EQ(walk.target, c.target);
        EXPECT_EQ(walk.sight_tests, c.sight_tests);
        EXPECT_EQ(tiles.hash, walk.hash);
    }
}

}  // namespace
}  // namespace quarn
