// Spotting, fire, the hostile side's contact test and the nearest enemy of a beaten unit are found
// through the unit tiles. They must find exactly the units, in exactly the order, that the walk
// over every unit listed in the bucket window finds within range: the walk is kept here as the
// reference for the query, and a switch makes whole games run on it, so that the games can be
// compared tick by tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "map/hex_round.h"
#include "support/test_world.h"
#include "world/check.h"

namespace quarn {
namespace {

// The walk over every listed unit of the window, in its order, keeping the live enemies within range.
std::vector<int32_t> reference_near(const World& w, HexCoord centre, Side own, int32_t radius, int64_t reach) {
    std::vector<int32_t> found;
    w.visit_buckets(centre, reach, [&](const Unit& t) {
        if (t.alive && t.side != own && hex_distance(centre, t.hex) <= radius) found.push_back(t.id);
        return false;
    });
    return found;
}

std::vector<int32_t> tiles_near(const World& w, HexCoord centre, Side own, int32_t radius, int64_t reach) {
    std::vector<int32_t> found;
    w.visit_enemies_near(centre, own, radius, reach, [&](const Unit& t, int32_t d) {
        EXPECT_EQ(d, hex_distance(centre, t.hex));
        found.push_back(t.id);
        return false;
    });
    return found;
}

// The walk's finds less the dead and those the side sees until `seen_until` or later.
std::vector<int32_t> reference_unseen(const World& w, HexCoord centre, Side own, int32_t radius, int64_t reach,
                                      int64_t seen_until) {
    std::vector<int32_t> found;
    for (int32_t id : reference_near(w, centre, own, radius, reach)) {
        const Unit& u = w.units[size_t(id)];
        if (u.alive && u.visible_until[side_index(own)] < seen_until) found.push_back(id);
    }
    return found;
}

std::vector<int32_t> tiles_unseen(const World& w, HexCoord centre, Side own, int32_t radius, int64_t reach,
                                  int32_t list, int64_t seen_until) {
    std::vector<int32_t> found;
    const NearQuery query{
        .centre = centre, .own = own, .radius = radius, .reach = reach, .unseen = list, .seen_until = seen_until};
    w.visit_enemies_near(query, [&](const Unit& t, int32_t d) {
        EXPECT_EQ(d, hex_distance(centre, t.hex));
        found.push_back(t.id);
        return false;
    });
    return found;
}

struct Find {
    int32_t id;
    int32_t number;
    friend bool operator==(const Find& a, const Find& b) { return a.id == b.id && a.number == b.number; }
};

// The walk written out: every listing of a unit in the table numbered bucket by bucket, row-major,
// in stored order; the finds are those of the window farther than `beyond`, within the radius,
// numbered below `before`.
std::vector<Find> reference_ring(const World& w, const NearQuery& q) {
    std::vector<Find> found;
    const int64_t br = q.centre.row >> 5, bc = q.centre.col >> 5;
    int32_t number = 0;
    for (int64_t row = 0; row < w.derived.bucket_rows; ++row) {
        for (int64_t col = 0; col < w.derived.bucket_cols; ++col) {
            for (int32_t id : w.derived.buckets[size_t(row * w.derived.bucket_cols + col)]) {
                if (id < 0 || size_t(id) >= w.units.size()) continue;
                const Unit& t = w.units[size_t(id)];
                const int32_t d = hex_distance(q.centre, t.hex);
                const bool in_window = q.reach >= 0 && std::llabs(row - br) <= q.reach && std::llabs(col - bc) <= q.reach;
                if (in_window && t.alive && t.side != q.own && d <= q.radius && d > q.beyond && number < q.before) {
                    found.push_back({id, number});
                }
                ++number;
            }
        }
    }
    return found;
}

std::vector<Find> tiles_ring(const World& w, const NearQuery& q) {
    std::vector<Find> found;
    EXPECT_TRUE(w.visit_tiles_near(q, [&](const Unit& t, int32_t d, int32_t number) {
        EXPECT_EQ(d, hex_distance(q.centre, t.hex));
        found.push_back({t.id, number});
        return false;
    }));
    return found;
}

TEST(UnitTiles, a_query_finds_the_enemies_of_the_window_walk_in_its_order) {
    World w;
    test::make_test_world(w, 4, 4, true);
    // A crowd round (100, 100) of all three sides and two side bytes out of range, many to a hex.
    std::mt19937 draw(20261216);
    const auto below = [&](uint32_t n) { return int32_t(draw() % n); };
    for (int i = 0; i < 600; ++i) {
        const Side side = Side(uint8_t(i % 7 == 6 ? 3 + below(2) : below(3)));
        const HexCoord at{90 + below(60) - below(40), 95 + below(50) - below(30)};
        const int32_t id = test::add_test_unit(w, Side(uint8_t(side) % 3), UnitType(uint8_t(below(7))), at);
        ASSERT_GE(id, 0);
        w.units[size_t(id)].side = side;
    }
    w.rebuild_buckets();
    // After the rebuild: units that walked into other buckets, some listed twice, one off the map
    // far away, and dead ones still listed.
    for (int i = 0; i < 600; i += 9) {
        Unit& u = w.units[size_t(i)];
        u.hex = {u.hex.col + below(20) - 10, u.hex.row + below(20) - 10};
        if (i % 27 == 0) w.bucket_add(u.id);
    }
    w.units[5].hex = {100000, -7};
    for (int i = 3; i < 600; i += 31) w.units[size_t(i)].alive = false;
    // The rebuild listed every unit once, so more listings mean some unit is listed twice.
    size_t listings = 0;
    for (const std::vector<int32_t>& bucket : w.derived.buckets) listings += bucket.size();
    ASSERT_GT(listings, w.units.size());

    std::optional<World::TilesForPhase> taken(std::in_place, w);
    ASSERT_TRUE(w.scratch.tiles.ready);
    size_t found = 0;
    for (int q = 0; q < 3000; ++q) {
        // Centres in the crowd, at its edges, on the map's rim and off the map.
        const HexCoord centre = q % 50 == 0 ? HexCoord{-3 - below(5), 300 + below(5)}
                                            : HexCoord{60 + below(110), 60 + below(100)};
        const Side own = Side(uint8_t(below(6)));
        const int32_t radius = q % 40 == 0 ? -1 : below(q % 10 == 0 ? 90 : 26);
        const int64_t reach = q % 30 == 0 ? -1 : below(4);
        SCOPED_TRACE(::testing::Message() << "centre " << centre.col << "," << centre.row << " side " << int(own)
                                          << " radius " << radius << " reach " << reach);
        const std::vector<int32_t> expected = reference_near(w, centre, own, radius, reach);
        ASSERT_EQ(tiles_near(w, centre, own, radius, reach), expected);
        found += expected.size();
        // A ring of the same query, and its part before an entry number.
        NearQuery ring{.centre = centre, .own = own, .radius = radius, .reach = reach, .beyond = below(4) - 1};
        if (q % 2 == 0) ring.before = below(800);
        const std::vector<Find> in_ring = reference_ring(w, ring);
        ASSERT_EQ(tiles_ring(w, ring), in_ring);
        // A visit that stops after a few finds has had the first of them, and leaves nothing behind
        // for the next query.
        const size_t wanted = size_t(below(4)) + 1;
        std::vector<Find> head;
        ASSERT_TRUE(w.visit_tiles_near(ring, [&](const Unit& t, int32_t, int32_t number) {
            head.push_back({t.id, number});
            return head.size() == wanted;
        }));
        ASSERT_EQ(head, std::vector<Find>(in_ring.begin(), in_ring.begin() + std::min(wanted, in_ring.size())));
        if (ring.beyond < 0 && ring.before == INT32_MAX) {
            ASSERT_EQ(in_ring.size(), expected.size());
            for (size_t i = 0; i < in_ring.size(); ++i) ASSERT_EQ(in_ring[i].id, expected[i]);
        }
    }
    EXPECT_GT(found, 50000u);
    // A visit that answers true ends the query, and the next query starts clean.
    std::vector<int32_t> first_three;
    w.visit_enemies_near({100, 100}, Side::Company, 12, 1, [&](const Unit& t, int32_t) {
        first_three.push_back(t.id);
        return first_three.size() == 3;
    });
    const std::vector<int32_t> all = reference_near(w, {100, 100}, Side::Company, 12, 1);
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(first_three, std::vector<int32_t>(all.begin(), all.begin() + 3));
    EXPECT_EQ(tiles_near(w, {100, 100}, Side::Company, 12, 1), all);
    // Dropped tiles leave the query to the walk itself; rings need the tiles.
    taken.reset();
    EXPECT_FALSE(w.scratch.tiles.ready);
    const NearQuery ring{.centre = {100, 100}, .radius = 12, .reach = 1};
    EXPECT_FALSE(w.visit_tiles_near(ring, [](const Unit&, int32_t, int32_t) { return false; }));
    EXPECT_EQ(tiles_near(w, {100, 100}, Side::Rival, 12, 1), reference_near(w, {100, 100}, Side::Rival, 12, 1));
}

TEST(UnitTiles, the_unseen_lists_pass_over_the_dead_and_those_seen_long_enough_as_they_come) {
    World w;
    test::make_test_world(w, 4, 4, true);
    std::mt19937 draw(1216);
    const auto below = [&](uint32_t n) { return int32_t(draw() % n); };
    for (int i = 0; i < 500; ++i) {
        const Side side = Side(uint8_t(below(3)));
        const int32_t id = test::add_test_unit(w, side, UnitType::RiflePlt, {80 + below(50), 80 + below(50)});
        ASSERT_GE(id, 0);
        // Seen until now - 2 .. now + 6 by each side.
        for (int64_t& until : w.units[size_t(id)].visible_until) until = w.minute - 2 + below(9);
    }
    w.rebuild_buckets();
    for (int i = 0; i < 500; i += 11) w.units[size_t(i)].hex.col += 6;
    const World::TilesForPhase taken(w);
    size_t found = 0;
    for (int q = 0; q < 2000; ++q) {
        const Side own = Side(uint8_t(below(3)));
        const int32_t slot = below(2);
        const int64_t seen_until = w.minute + (slot == 0 ? 1 : 5);
        const int32_t list = int32_t(own) * 2 + slot;
        const HexCoord centre{70 + below(70), 70 + below(70)};
        const int32_t radius = below(16);
        SCOPED_TRACE(::testing::Message() << "query " << q << " list " << list);
        const std::vector<int32_t> expected = reference_unseen(w, centre, own, radius, 1, seen_until);
        ASSERT_EQ(tiles_unseen(w, centre, own, radius, 1, list, seen_until), expected);
        found += expected.size();
        // Between queries sightings only lengthen and the dead stay dead, as within spotting.
        Unit& u = w.units[size_t(below(500))];
        if (q % 7 == 0) u.alive = false;
        int64_t& until = u.visible_until[size_t(below(3))];
        until = std::max<int64_t>(until, w.minute + below(7));
    }
    EXPECT_GT(found, 5000u);
    // A list asked for with another minute starts again from every listed enemy.
    const std::vector<int32_t> expected = reference_unseen(w, {100, 100}, Side::Hostile, 15, 1, w.minute + 9);
    EXPECT_EQ(tiles_unseen(w, {100, 100}, Side::Hostile, 15, 1, 2, w.minute + 9), expected);
    EXPECT_FALSE(expected.empty());
}

// What a nearest-enemy question should answer, by the rule itself: every listed unit of the window
// in walk order, live, of another side, seen when asked, at its true or known position; a unit
// nearer than every one taken so far is put to the test, which refuses the ids in `refused`.
struct NearestWalk {
    NearestEnemy answer;
    std::vector<int32_t> asked;
};

NearestWalk reference_nearest(const World& w, const NearestQuery& q, const std::vector<bool>& refused) {
    NearestWalk r;
    r.answer.distance = q.limit;
    w.visit_buckets(q.centre, q.reach, [&](const Unit& t) {
        if (!t.alive || t.side == q.own) return false;
        if (q.seen_by >= 0 && !(w.minute < t.visible_until[size_t(q.seen_by)])) return false;
        HexCoord at = t.hex;
        HexCoord from = q.centre;
        if (q.memory >= 0) {
            const size_t s = side_index(q.own);
            if (w.minute < t.visible_until[s]) {
                at = t.hex;
            } else if (w.minute - t.last_seen[s] <= q.memory) {
                at = t.last_known[s];
            } else {
                return false;
            }
            from = q.from;
        }
        const int32_t d = hex_distance(from, at);
        if (d >= r.answer.distance) return false;
        r.asked.push_back(t.id);
        if (!refused[size_t(t.id)]) r.answer = NearestEnemy{t.id, d, at, t.id % 2};
        return false;
    });
    return r;
}

// Tiles or walk, the one nearest-enemy query gives the rule's answer and asks its test exactly what
// the walk asks (the walk in its order); a test that takes every unit gives the same answer.
TEST(UnitTiles, the_nearest_enemy_query_answers_and_asks_as_the_window_walk) {
    World w;
    test::make_test_world(w, 4, 4, true);
    std::mt19937 draw(1217);
    const auto below = [&](uint32_t n) { return int32_t(draw() % n); };
    for (int i = 0; i < 700; ++i) {
        const Side side = Side(uint8_t(below(3)));
        const int32_t id = test::add_test_unit(w, side, UnitType::RiflePlt, {60 + below(100), 60 + below(100)});
        ASSERT_GE(id, 0);
        Unit& u = w.units[size_t(id)];
        for (size_t s = 0; s < 3; ++s) {
            u.visible_until[s] = w.minute - 2 + below(5);
            u.last_seen[s] = w.minute - below(40);
            u.last_known[s] = {u.hex.col + below(9) - 4, u.hex.row + below(9) - 4};
        }
    }
    w.rebuild_buckets();
    // Units that walked off after the rebuild, as the buckets allow; none moves once the tiles stand.
    for (int i = 0; i < 700; i += 13) w.units[size_t(i)].hex.row += below(40) - 20;
    std::vector<bool> refused(w.units.size());
    int64_t asked = 0;
    int64_t found = 0;
    for (int q = 0; q < 1500; ++q) {
        NearestQuery query{.centre = {50 + below(120), 50 + below(120)}, .own = Side(uint8_t(below(3))),
                           .reach = below(3), .limit = q % 4 == 0 ? INT32_MAX : 1 + below(40)};
        if (q % 3 != 0) query.seen_by = below(3);
        const int32_t ring = 1 + below(6);
        query.rings[0] = ring;
        query.rings[1] = ring + below(10);
        query.rings[2] = query.rings[1] + below(30);
        if (q % 5 == 0) {
            query.memory = below(30);
            query.from = {query.centre.col + below(7) - 3, query.centre.row + below(7) - 3};
        }
        for (size_t i = 0; i < refused.size(); ++i) refused[i] = below(3) == 0;
        // Some die between questions, while the tiles stand.
        if (q % 4 == 0) w.units[size_t(below(700))].alive = false;
        SCOPED_TRACE(::testing::Message() << "question " << q);
        const NearestWalk expected = reference_nearest(w, query, refused);
        std::vector<bool> none(w.units.size(), false);
        const NearestEnemy any = reference_nearest(w, query, none).answer;
        for (const bool tiles : {false, true}) {
            SCOPED_TRACE(tiles ? "tiles" : "walk");
            std::optional<World::TilesForPhase> taken;
            if (tiles) taken.emplace(w);
            ASSERT_EQ(w.scratch.tiles.ready, tiles);
            std::vector<int32_t> got_asked;
            const NearestEnemy got = w.nearest_enemy(query, [&](int32_t id, HexCoord at) {
                got_asked.push_back(id);
                if (query.memory < 0) {
                    EXPECT_EQ(at, w.units[size_t(id)].hex);
                }
                return refused[size_t(id)] ? -1 : id % 2;
            });
            // The rings ask the inner units first: the same questions, not in walk order.
            std::vector<int32_t> walk_asked = expected.asked;
            if (tiles) {
                std::sort(got_asked.begin(), got_asked.end());
                std::sort(walk_asked.begin(), walk_asked.end());
            }
            ASSERT_EQ(got_asked, walk_asked);
            ASSERT_EQ(got.id, expected.answer.id);
            ASSERT_EQ(got.distance, expected.answer.distance);
            ASSERT_EQ(got.tag, expected.answer.tag);
            if (got.id >= 0) {
                ASSERT_EQ(got.position, expected.answer.position);
            }
            const NearestEnemy got_any = w.nearest_enemy(query);
            ASSERT_EQ(got_any.id, any.id);
            ASSERT_EQ(got_any.distance, any.distance);
        }
        asked += int64_t(expected.asked.size());
        found += expected.answer.id >= 0 ? 1 : 0;
    }
    EXPECT_GT(asked, 3000);
    EXPECT_GT(found, 600);
}

TEST(UnitTiles, a_world_without_a_map_or_units_finds_nothing) {
    World w;
    {
        const World::TilesForPhase taken(w);
        EXPECT_TRUE(tiles_near(w, {0, 0}, Side::Company, 30, 2).empty());
    }
    test::make_test_world(w, 1, 1);
    w.rebuild_buckets();
    const World::TilesForPhase taken(w);
    EXPECT_TRUE(tiles_near(w, {10, 10}, Side::Company, 30, 2).empty());
}

// A beaten unit falls back away from the nearest live enemy listed in the 3 x 3 buckets round it,
// the first in walk order among equals, wherever that enemy stands now.
struct RetreatCase {
    const char* name;
    HexCoord at;                  // the beaten unit
    struct Placed {
        Side side;
        HexCoord listed;          // hex at the rebuild
        HexCoord now;             // hex after it
        bool alive;
    };
    std::vector<Placed> others;
    int32_t flees;                // index into others of the enemy it runs from, -1 none
};

TEST(UnitTiles, a_beaten_unit_runs_from_the_nearest_enemy_the_window_walk_finds) {
    constexpr Side C = Side::Company, H = Side::Hostile, R = Side::Rival;
    const RetreatCase cases[] = {
        // Both 5 hexes off on its row; (95, 100) lies in an earlier bucket though placed later.
        {"a tie goes to the earlier bucket", {100, 100}, {{H, {105, 100}, {105, 100}, true}, {R, {95, 100}, {95, 100}, true}}, 1},
        {"a tie within a bucket goes to the earlier listing", {100, 100},
         {{H, {100, 103}, {100, 103}, true}, {R, {100, 97}, {100, 97}, true}}, 0},
        {"the dead still listed are passed over", {100, 100},
         {{H, {101, 100}, {101, 100}, false}, {H, {107, 100}, {107, 100}, true}}, 1},
        {"a nearer friend is no enemy", {100, 100}, {{C, {100, 101}, {100, 101}, true}, {H, {91, 100}, {91, 100}, true}}, 1},
        // 95 and 91 hexes off, beyond every ring the tiles try.
        {"the nearest lies farther than the rings", {64, 64},
         {{H, {127, 127}, {127, 127}, true}, {R, {127, 120}, {127, 120}, true}}, 1},
        // Listed in the window, it walked 4 hexes off; one listed outside walked next to the unit.
        {"an enemy counts where it stands now, if listed in the window", {100, 100},
         {{H, {70, 100}, {100, 104}, true}, {H, {100, 90}, {100, 90}, true}, {H, {20, 100}, {101, 100}, true}}, 0},
        // Listed in the window, it walked 140 hexes off; the one 80 off is listed outside.
        {"a listed enemy that walked far away still counts", {100, 100},
         {{H, {110, 100}, {100, 240}, true}, {R, {20, 100}, {20, 100}, true}}, 0},
        {"no enemy in the window: it stands", {100, 100}, {{H, {20, 100}, {20, 100}, true}, {C, {104, 100}, {104, 100}, true}}, -1},
    };
    for (const RetreatCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool plain : {true, false}) {
            SCOPED_TRACE(plain ? "window walk" : "tiles");
            World w;
            test::make_test_world(w, 4, 4, true);
            w.scratch.plain_scan = plain;
            const int32_t beaten = test::add_test_unit(w, Side::Company, UnitType::RiflePlt, c.at);
            std::vector<int32_t> ids;
            for (const RetreatCase::Placed& o : c.others) {
                ids.push_back(test::add_test_unit(w, o.side, UnitType::RiflePlt, o.listed));
                ASSERT_EQ(w.units[size_t(ids.back())].hex, o.listed);
            }
            ASSERT_EQ(w.units[size_t(beaten)].hex, c.at);
            w.rebuild_buckets();
            for (size_t i = 0; i < ids.size(); ++i) {
                w.units[size_t(ids[i])].hex = c.others[i].now;
                w.units[size_t(ids[i])].alive = c.others[i].alive;
            }
            Unit& u = w.units[size_t(beaten)];
            u.last_hit = w.minute;
            u.strength = 20.0f;
            w.update_morale();
            if (c.flees < 0) {
                EXPECT_EQ(u.order, OrderKind::Hold);
                EXPECT_EQ(u.destination, c.at);
                EXPECT_TRUE(u.halted());
                continue;
            }
            const HexCoord goal = hex_away(c.at, c.others[size_t(c.flees)].now, 6000.0);
            ASSERT_TRUE(w.map.in_bounds(goal));
            EXPECT_EQ(u.order, OrderKind::FallBack);
            EXPECT_EQ(u.destination, goal);
            EXPECT_FALSE(w.scratch.tiles.ready);
        }
    }
}

// Units that die after the tick takes the tiles keep their place there until it lets them go; the
// beaten unit's retreat and the hostile side's sighting search must pass over them as a build made
// after the deaths would.
TEST(UnitTiles, held_tiles_pass_over_the_units_that_died_since_they_were_taken) {
    constexpr HexCoord kAt{100, 100};
    struct Case {
        const char* name;
        bool near_dies;  // the enemy next to the unit dies once the tiles are held
        bool far_one;    // a second enemy stands farther off
    };
    const Case cases[] = {
        {"both live: the nearer counts", false, true},
        {"the nearer died: the farther counts", true, true},
        {"the only one died: nobody counts", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The company unit breaks and falls back 6 km from the nearest live enemy, or stands.
        {
            World w;
            test::make_test_world(w, 4, 4, true);
            const int32_t beaten = test::add_test_unit(w, Side::Company, UnitType::RiflePlt, kAt);
            const int32_t near = test::add_test_unit(w, Side::Hostile, UnitType::RiflePlt, {101, 100});
            const int32_t far = c.far_one ? test::add_test_unit(w, Side::Rival, UnitType::RiflePlt, {107, 100}) : -1;
            ASSERT_EQ(w.units[size_t(near)].hex, (HexCoord{101, 100}));
            w.rebuild_buckets();
            std::optional<World::TilesHeld> held(std::in_place, w);
            ASSERT_TRUE(w.scratch.tiles.ready);
            if (c.near_dies) w.units[size_t(near)].alive = false;
            Unit& u = w.units[size_t(beaten)];
            u.last_hit = w.minute;
            u.strength = 20.0f;
            w.update_morale();
            EXPECT_TRUE(w.scratch.tiles.ready);  // still held
            held.reset();
            EXPECT_FALSE(w.scratch.tiles.ready);
            const int32_t flees = c.near_dies ? far : near;
            if (flees < 0) {
                EXPECT_EQ(u.order, OrderKind::Hold);
                EXPECT_TRUE(u.halted());
            } else {
                EXPECT_EQ(u.order, OrderKind::FallBack);
                EXPECT_EQ(u.destination, hex_away(kAt, w.units[size_t(flees)].hex, 6000.0));
            }
            EXPECT_EQ(check_world(w), "");
        }
        // A worn-out hostile unit falls back from a company unit it sees within 8 hexes, else
        // takes no order; the second one stands 6 off, past the search's first rings.
        {
            World w;
            test::make_test_world(w, 4, 4, true);
            const int32_t worn = test::add_test_unit(w, Side::Hostile, UnitType::TankPlt, kAt);
            const int32_t near = test::add_test_unit(w, Side::Company, UnitType::TankPlt, {102, 100});
            w.units[size_t(near)].visible_until[side_index(Side::Hostile)] = w.minute + 5;
            if (c.far_one) {
                const int32_t far = test::add_test_unit(w, Side::Company, UnitType::TankPlt, {106, 100});
                ASSERT_EQ(w.units[size_t(far)].hex, (HexCoord{106, 100}));
                w.units[size_t(far)].visible_until[side_index(Side::Hostile)] = w.minute + 5;
            }
            for (Unit& x : w.units) x.ai_next = w.minute + 1000;
            for (Formation& f : w.formations) f.next_target_at = w.minute + 1000;
            w.units[size_t(worn)].ai_next = w.minute;
            w.units[size_t(worn)].morale = 30.0f;
            w.rebuild_buckets();
            std::optional<World::TilesHeld> held(std::in_place, w);
            if (c.near_dies) w.units[size_t(near)].alive = false;
            w.run_hostile_ai();
            EXPECT_TRUE(w.scratch.tiles.ready);
            held.reset();
            const Unit& u = w.units[size_t(worn)];
            EXPECT_EQ(u.pending, !c.near_dies || c.far_one);
            if (u.pending) {
                EXPECT_EQ(u.pending_kind, OrderKind::FallBack);
            }
            EXPECT_EQ(check_world(w), "");
        }
    }
}

struct Game {
    const char* name;
    int32_t bands;
    int32_t kind;
    int32_t ticks;
};

// Whether some live unit stands outside every bucket that lists it: the lists are stale.
bool stale_listing(const World& w) {
    for (size_t b = 0; b < w.derived.buckets.size(); ++b) {
        for (int32_t id : w.derived.buckets[b]) {
            const Unit& u = w.units[size_t(id)];
            if (u.alive && w.bucket_index(u.hex) != int32_t(b)) return true;
        }
    }
    return false;
}

int64_t elements_in_play(const World& w) {
    int64_t n = 0;
    for (const Unit& u : w.units) n += u.alive ? u.elements_active : 0;
    return n;
}

// Units that the morale phase sends falling back away from an enemy, counted through the phase
// trace: those falling back after it that were not before it.
std::vector<bool> falling_back_before_morale;
int64_t broken_by_morale = 0;

void count_breaks(World& w, const char* phase) {
    const std::string name = phase;
    if (name == "update_morale") {
        falling_back_before_morale.assign(w.units.size(), false);
        for (const Unit& u : w.units) falling_back_before_morale[size_t(u.id)] = u.order == OrderKind::FallBack;
    } else if (name == "keep_standoff") {
        for (const Unit& u : w.units) {
            if (u.order == OrderKind::FallBack && !falling_back_before_morale[size_t(u.id)]) ++broken_by_morale;
        }
    }
}

// While the tick holds the tiles from one phase to the next they must still be what a build would
// make now, less the units that died since: every listing of the buckets, in walk order, at its
// unit's present hex.
int64_t phases_on_held_tiles = 0;
std::string held_tiles_fault;

void check_held_tiles(World& w, const char* phase) {
    count_breaks(w, phase);
    if (!w.scratch.tiles_held || !held_tiles_fault.empty()) return;
    ++phases_on_held_tiles;
    const UnitTiles& t = w.scratch.tiles;
    const std::string where = std::string(" at ") + phase;
    if (!t.ready) {
        held_tiles_fault = "held but not built" + where;
        return;
    }
    size_t number = 0;
    for (const std::vector<int32_t>& bucket : w.derived.buckets) {
        for (int32_t id : bucket) {
            if (number >= t.unit.size() || t.unit[number] != id) {
                held_tiles_fault = "listing " + std::to_string(number) + " is another unit" + where;
                return;
            }
            if (!(t.walk[number].hex == w.units[size_t(id)].hex)) {
                held_tiles_fault = "unit " + std::to_string(id) + " moved" + where;
                return;
            }
            ++number;
        }
    }
    if (number != t.unit.size()) held_tiles_fault = "listings were added" + where;
}

// The same game twice, once on the walk over whole bucket windows: every tick must leave both
// worlds alike, with the same sight tests and the same messages.
TEST(UnitTiles, games_in_progress_tick_alike_on_the_tiles_and_on_the_window_walk) {
    const Game games[] = {
        {"three-way, 300 bands", 300, 1, 45},
        {"two-sided, 120 bands, company sent at the nearest", 120, 0, 150},
    };
    for (const Game& g : games) {
        SCOPED_TRACE(g.name);
        World walk;
        walk.generate(1989, 4, 4);
        walk.setup_scenario(g.bands, g.kind);
        World tiles;
        tiles.generate(1989, 4, 4);
        tiles.setup_scenario(g.bands, g.kind);
        walk.scratch.plain_scan = true;
        if (g.kind == 0) {
            // The company drives at the nearest band, so that it spots, fires and is fired on.
            const HexCoord home = walk.units[0].hex;
            HexCoord goal = home;
            for (const Unit& u : walk.units) {
                if (u.side != Side::Company && (goal == home || hex_distance(home, u.hex) < hex_distance(home, goal))) {
                    goal = u.hex;
                }
            }
            for (World* w : {&walk, &tiles}) {
                for (const Unit& u : w->units) {
                    if (u.side == Side::Company && u.type != UnitType::SupplyCol) w->order_move(u.id, goal, MoveMode::Hasty);
                }
            }
        }
        tiles.phase_trace = check_held_tiles;
        broken_by_morale = 0;
        phases_on_held_tiles = 0;
        held_tiles_fault.clear();
        ASSERT_EQ(hash_world(tiles), hash_world(walk));
        const int64_t elements_before = elements_in_play(walk);
        int64_t sight_tests = 0;
        bool stale = false;
        for (int i = 0; i < g.ticks; ++i) {
            SCOPED_TRACE(::testing::Message() << "minute " << walk.minute + 1);
            walk.tick();
            tiles.tick();
            ASSERT_EQ(check_world(walk), "");
            ASSERT_EQ(check_world(tiles), "");
            ASSERT_EQ(held_tiles_fault, "");
            ASSERT_FALSE(tiles.scratch.tiles_held);
            ASSERT_FALSE(tiles.scratch.tiles.ready);
            ASSERT_EQ(hash_world(tiles), hash_world(walk));
            ASSERT_EQ(tiles.stats.los_checks, walk.stats.los_checks);
            const std::vector<Event> expected = walk.take_events();
            const std::vector<Event> got = tiles.take_events();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t e = 0; e < got.size(); ++e) EXPECT_EQ(got[e].text, expected[e].text);
            sight_tests += walk.stats.los_checks;
            stale |= walk.minute % 5 != 0 && stale_listing(walk);
        }
        // The games did what the comparison is about: sight tests, losses, units off their lists.
        EXPECT_GT(sight_tests, 100);
        EXPECT_LT(elements_in_play(walk), elements_before);
        EXPECT_TRUE(stale);
        EXPECT_GT(walk.stats.hot, 0);
        EXPECT_GT(broken_by_morale, 0);
        // Fire, suppression, morale, the standoff and the hostile side each ran on held tiles.
        EXPECT_GE(phases_on_held_tiles, 4 * g.ticks);
    }
}

}  // namespace
}  // namespace quarn
