/*
 * Tests the world's spatial buckets and the queries built on them. rebuild_buckets files live
 * units by 32-hex squares, and nearest_known_hostile, nearest_recent_hostile, hostile_on_hex,
 * count_units_near and halted_unit_near search the squares around a hex. The queries use the
 * listing made by the last rebuild but read each unit's life, position and visibility at call
 * time, so tests place units, rebuild, then ask. Contact, hot-zone and zone updates are checked in
 * the same fixture, and one test compares the queries with a brute-force scan over 400 random
 * units.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "map/random.h"
#include "support/test_world.h"
#include "world/world.h"

namespace quarn {
namespace {

// Open ground of the given chunks, one formation per side, units placed exactly where asked.
struct BucketWorld : ::testing::Test {
    // Set up by make_map; SetUp asks for 4 by 4 chunks, 256 hexes square, which gives 8 by 8
    // buckets.
    World w;
    // Always asks for the rival, so formations 0, 1 and 2 exist for place to index by side.
    void make_map(int32_t chunks_x, int32_t chunks_y) { quarn::test::make_test_world(w, chunks_x, chunks_y, true); }
    void SetUp() override {
        make_map(4, 4);
        w.minute = 1000;
    }
    // Builds the unit with new_unit and pushes it straight in, so it stands exactly on hex, even
    // off the map, and takes no random draw. Its id is its index in units. Buckets are not
    // touched, so callers must rebuild.
    int32_t place(Side side, HexCoord hex, UnitType type = UnitType::TankPlt) {
        const int32_t id = int32_t(w.units.size());
        Unit u = new_unit(id, int32_t(side), 0, side, type, "u", "", hex);
        w.formations[size_t(side)].members.push_back(id);
        w.units.push_back(u);
        return id;
    }
    // A Holding with only its centre and radius set.
    Holding area(HexCoord centre, int32_t radius) {
        Holding h;
        h.centre = centre;
        h.radius = radius;
        return h;
    }
};

// A World that was never reset has no bucket grid: bucket_add and every query add nothing, find
// nothing or answer -1, even for a unit visible to side 0 on the asked hex.
TEST(BucketsWithoutMap, an_empty_grid_adds_nothing_and_finds_nothing) {
    World w;
    Unit u = new_unit(0, 0, 0, Side::Hostile, UnitType::TankPlt, "u", "", {0, 0});
    w.units.push_back(u);
    w.units.push_back(new_unit(1, 0, 0, Side::Company, UnitType::TankPlt, "c", "", {0, 0}));
    // visible_until is indexed by the observing side, here side 0, the company, to which observer
    // id 1 belongs.
    w.units[0].visible_until[0] = 5000;
    w.rebuild_buckets();
    w.bucket_add(0);
    EXPECT_TRUE(w.derived.buckets.empty());
    int32_t best = 100, id = -1;
    w.nearest_known_hostile({0, 0}, 50, 1, best, id);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(w.hostile_on_hex({0, 0}, 1));
    Holding h;
    h.centre = {0, 0};
    EXPECT_EQ(w.count_units_near({0, 0}, 2, 1, h), 0);
    EXPECT_EQ(w.bucket_index({0, 0}), -1);
}

TEST_F(BucketWorld, rebuild_lists_the_live_units_of_each_bucket_in_id_order) {
    const int32_t a = place(Side::Hostile, {40, 3});
    const int32_t b = place(Side::Company, {0, 0});
    const int32_t c = place(Side::Company, {63, 31});
    const int32_t dead = place(Side::Company, {33, 1});
    w.units[dead].alive = false;
    const int32_t far = place(Side::Rival, {255, 255});
    w.rebuild_buckets();
    // Squares are 32 hexes: {40,3} and {63,31} fall in row 0, column 1, index 1, while {255,255}
    // is row 7, column 7, index 63.
    ASSERT_EQ(w.derived.bucket_cols, 8);
    ASSERT_EQ(w.derived.bucket_rows, 8);
    EXPECT_EQ(w.derived.buckets[1], (std::vector<int32_t>{a, c}));
    EXPECT_EQ(w.derived.buckets[0], (std::vector<int32_t>{b}));
    EXPECT_EQ(w.derived.buckets[63], (std::vector<int32_t>{far}));
    // bucket_add puts an id in at most once, and a rebuild empties what was there.
    w.bucket_add(b);
    w.bucket_add(dead);
    w.bucket_add(dead);
    EXPECT_EQ(w.derived.buckets[1], (std::vector<int32_t>{a, c, dead}));
    // A rebuild clears the lists, so the dead unit drops out again.
    w.rebuild_buckets();
    EXPECT_EQ(w.derived.buckets[1], (std::vector<int32_t>{a, c}));
}

TEST_F(BucketWorld, a_unit_off_the_map_is_in_no_bucket) {
    // Columns -5 and 256 lie outside 0 to 255, so neither the rebuild nor bucket_add files them.
    const int32_t off = place(Side::Hostile, {-5, 10});
    place(Side::Hostile, {256, 10});
    w.rebuild_buckets();
    w.bucket_add(off);
    for (const auto& bucket : w.derived.buckets) EXPECT_TRUE(bucket.empty());
}

TEST_F(BucketWorld, a_starting_best_is_a_strict_bound_and_window_order_breaks_ties) {
    const int32_t observer = place(Side::Company, {40, 40});     // bucket row 1, column 1
    const int32_t south_low_id = place(Side::Hostile, {40, 49});  // bucket row 1, distance 9
    const int32_t north_high_id = place(Side::Hostile, {39, 31}); // bucket row 0, distance 9
    ASSERT_EQ(hex_distance({40, 40}, {40, 49}), 9);
    ASSERT_EQ(hex_distance({40, 40}, {39, 31}), 9);
    for (const int32_t e : {south_low_id, north_high_id}) w.units[e].visible_until[0] = w.minute + 1;
    w.rebuild_buckets();

    // best is both the input bound and the output: only distances strictly below it are taken, and
    // on a tie the first unit found keeps it.
    int32_t best = 10, id = -1;
    w.nearest_known_hostile({40, 40}, 10, observer, best, id);
    EXPECT_EQ(id, north_high_id);  // its bucket row is visited first, whatever the ids
    EXPECT_EQ(best, 9);

    best = 9;
    id = -1;
    w.nearest_known_hostile({40, 40}, 10, observer, best, id);
    EXPECT_EQ(id, -1);  // nothing strictly nearer than 9
    EXPECT_EQ(best, 9);
}

TEST_F(BucketWorld, a_starting_best_of_four_finds_only_distance_three_or_less) {
    const int32_t observer = place(Side::Company, {100, 100});
    const int32_t at4 = place(Side::Hostile, {104, 100});
    w.units[at4].visible_until[0] = w.minute + 5;
    w.rebuild_buckets();
    // With best 4 the unit at distance 4 is refused. Moved to 103 without a rebuild, it stays in
    // the same square, column 3, and is found at 3.
    int32_t best = 4, id = -1;
    w.nearest_known_hostile({100, 100}, 10, observer, best, id);
    EXPECT_EQ(id, -1);
    w.units[at4].hex = {103, 100};
    w.nearest_known_hostile({100, 100}, 10, observer, best, id);
    EXPECT_EQ(id, at4);
    EXPECT_EQ(best, 3);
}

TEST_F(BucketWorld, memory_of_a_last_known_hex_is_thirty_minutes_and_ten_for_the_recent_query) {
    const int32_t observer = place(Side::Company, {100, 100});
    const int32_t e = place(Side::Hostile, {110, 100});
    // The true hex is 10 away and the remembered one 4; the unit is not visible now, so only
    // memory can place it.
    w.units[e].last_known[0] = {104, 100};
    w.rebuild_buckets();
    struct Case {
        int64_t ago;
        bool known;
        bool recent;
    } cases[] = {{0, true, true}, {10, true, true}, {11, true, false}, {30, true, false}, {31, false, false}};
    for (const Case& c : cases) {
        w.units[e].last_seen[0] = w.minute - c.ago;
        int32_t best = 1 << 30, id = -1;
        w.nearest_known_hostile({100, 100}, 20, observer, best, id);
        EXPECT_EQ(id >= 0, c.known) << c.ago;
        if (id >= 0) {
            EXPECT_EQ(best, 4);  // measured to the last known hex, not the true one
        }
        best = 1 << 30;
        id = -1;
        HexCoord where{-1, -1};
        w.nearest_recent_hostile({100, 100}, 20, observer, best, id, where);
        EXPECT_EQ(id >= 0, c.recent) << c.ago;
        if (id >= 0) {
            EXPECT_EQ(where, (HexCoord{104, 100}));
        }
    }
}

TEST_F(BucketWorld, a_unit_seen_now_is_measured_at_its_true_hex) {
    const int32_t observer = place(Side::Company, {100, 100});
    const int32_t e = place(Side::Hostile, {107, 100});
    w.units[e].last_known[0] = {101, 100};
    w.units[e].last_seen[0] = w.minute;
    // Visible means minute < visible_until, so minute+1 counts as seen and minute does not.
    w.units[e].visible_until[0] = w.minute + 1;  // seen while now is before it
    w.rebuild_buckets();
    int32_t best = 1 << 30, id = -1;
    HexCoord where{-1, -1};
    w.nearest_recent_hostile({100, 100}, 20, observer, best, id, where);
    EXPECT_EQ(best, 7);
    EXPECT_EQ(where, (HexCoord{107, 100}));
    w.units[e].visible_until[0] = w.minute;  // no longer seen: the last known hex
    best = 1 << 30;
    w.nearest_recent_hostile({100, 100}, 20, observer, best, id, where);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(where, (HexCoord{101, 100}));
}

TEST_F(BucketWorld, queries_see_the_buckets_of_the_last_rebuild_and_the_true_hex_of_now) {
    const int32_t observer = place(Side::Company, {10, 10});
    const int32_t e = place(Side::Hostile, {12, 10});
    w.units[e].visible_until[0] = w.minute + 100;
    w.rebuild_buckets();
    // It drives far away; until the next rebuild the query still looks in its old bucket and
    // measures the hex it stands on now.
    w.units[e].hex = {200, 200};
    int32_t best = 1 << 30, id = -1;
    w.nearest_known_hostile({10, 10}, 10, observer, best, id);
    EXPECT_EQ(id, e);
    // The distance is measured at 200,200 though the unit was found through the square of 12,10;
    // the radius picks which squares to search but sets no distance limit.
    EXPECT_EQ(best, hex_distance({10, 10}, {200, 200}));
    // Asked around its new place, it is not found: it is not listed there yet.
    best = 1 << 30;
    id = -1;
    w.nearest_known_hostile({200, 200}, 10, observer, best, id);
    EXPECT_EQ(id, -1);
    // After the rebuild it is listed near 200,200 and found there; best still holds 1<<30 from the
    // reset above.
    w.rebuild_buckets();
    w.nearest_known_hostile({200, 200}, 10, observer, best, id);
    EXPECT_EQ(id, e);
}

TEST_F(BucketWorld, a_unit_that_died_after_the_rebuild_is_never_counted) {
    const int32_t observer = place(Side::Company, {10, 10});
    const int32_t e = place(Side::Hostile, {12, 10});
    w.units[e].visible_until[0] = w.minute + 100;
    w.rebuild_buckets();
    // Death after the rebuild leaves the unit listed, but each query checks alive itself.
    w.units[e].alive = false;
    int32_t best = 1 << 30, id = -1;
    w.nearest_known_hostile({10, 10}, 10, observer, best, id);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(w.hostile_on_hex({12, 10}, observer));
    EXPECT_EQ(w.count_units_near({12, 10}, 3, 1, area({12, 10}, 2)), 0);
}

TEST_F(BucketWorld, hostile_on_hex_needs_another_side_exactly_there) {
    const int32_t own = place(Side::Company, {50, 50});
    const int32_t friend_unit = place(Side::Company, {51, 50});
    place(Side::Rival, {52, 50});
    w.rebuild_buckets();
    // Another company unit is not hostile. The rival counts against either company unit, and id 99
    // names no unit and finds nothing.
    EXPECT_FALSE(w.hostile_on_hex({51, 50}, own));
    EXPECT_TRUE(w.hostile_on_hex({52, 50}, own));
    EXPECT_TRUE(w.hostile_on_hex({52, 50}, friend_unit));
    EXPECT_FALSE(w.hostile_on_hex({53, 50}, own));
    EXPECT_FALSE(w.hostile_on_hex({52, 50}, 99));
}

TEST_F(BucketWorld, units_in_an_area_count_within_its_radius_without_columns_or_riders) {
    const HexCoord centre{80, 80};
    place(Side::Hostile, {82, 80});  // distance 2
    place(Side::Hostile, {83, 80});  // distance 3
    place(Side::Hostile, {80, 80}, UnitType::SupplyCol);
    const int32_t rider = place(Side::Hostile, {81, 80}, UnitType::RiflePlt);
    const int32_t militia = place(Side::Hostile, {79, 80}, UnitType::RiflePlt);
    w.units[militia].militia = true;
    place(Side::Company, {80, 81});
    place(Side::Rival, {80, 79});
    w.rebuild_buckets();
    w.units[rider].aboard = true;  // aboard and in its bucket: still not counted
    const Holding h = area(centre, 2);
    EXPECT_EQ(w.count_units_near(centre, 3, 1, h), 2);  // distance 2 and the militia
    // Side 0 counts the company unit at distance 1, side 2 counts the rival at distance 1, and
    // side -1 counts nothing.
    EXPECT_EQ(w.count_units_near(centre, 3, 0, h), 1);
    EXPECT_EQ(w.count_units_near(centre, 3, 2, h), 1);
    EXPECT_EQ(w.count_units_near(centre, 3, -1, h), 0);
    // Raising the holding's radius to 3, with the second argument unchanged, brings in the unit at
    // distance 3.
    EXPECT_EQ(w.count_units_near(centre, 3, 1, area(centre, 3)), 3);
}

TEST_F(BucketWorld, a_halted_unit_near_ignores_moving_units_militia_and_columns) {
    const HexCoord centre{80, 80};
    const int32_t mover = place(Side::Company, {80, 80});
    // path_index 1 on a three-step path means still moving; index 3 marks the end of the path.
    w.units[mover].path = {1, 2, 3};
    w.units[mover].path_index = 1;
    const int32_t militia = place(Side::Company, {81, 80});
    w.units[militia].militia = true;
    place(Side::Company, {79, 80}, UnitType::SupplyCol);
    place(Side::Company, {84, 80});  // out of the radius
    w.rebuild_buckets();
    const Holding h = area(centre, 2);
    EXPECT_FALSE(w.halted_unit_near(centre, 3, 0, h));
    w.units[mover].path_index = 3;  // at the end of its path: halted
    EXPECT_TRUE(w.halted_unit_near(centre, 3, 0, h));
    // Side 1 has no units here, so it finds nothing.
    EXPECT_FALSE(w.halted_unit_near(centre, 3, 1, h));
}

TEST_F(BucketWorld, the_company_is_in_contact_for_fifteen_minutes_after_the_last_shot) {
    const int32_t c = place(Side::Company, {100, 100});
    const int32_t e = place(Side::Hostile, {150, 100});
    w.rebuild_buckets();
    EXPECT_FALSE(w.player_in_contact());
    for (int which = 0; which < 3; ++which) {
        Unit& u = w.units[c];
        // Each of the three times is checked alone, with the other two set to -1000.
        u.last_fired = u.last_hit = u.last_fired_upon = -1000;
        int64_t& field = which == 0 ? u.last_fired : which == 1 ? u.last_hit : u.last_fired_upon;
        // 14 minutes ago still counts and 15 no longer does.
        field = w.minute - 14;
        EXPECT_TRUE(w.player_in_contact()) << which;
        field = w.minute - 15;
        EXPECT_FALSE(w.player_in_contact()) << which;
    }
    // A shot by the enemy alone puts nobody in contact.
    w.units[e].last_fired = w.minute;
    EXPECT_FALSE(w.player_in_contact());
    // A dead company unit does not count.
    w.units[c].last_hit = w.minute;
    w.units[c].alive = false;
    EXPECT_FALSE(w.player_in_contact());
}

TEST_F(BucketWorld, a_seen_enemy_within_ten_hexes_puts_the_company_in_contact) {
    place(Side::Company, {100, 100});
    const int32_t e = place(Side::Hostile, {111, 100});
    w.rebuild_buckets();
    w.units[e].visible_until[0] = w.minute + 1;
    EXPECT_FALSE(w.player_in_contact());  // 11 hexes
    // Moving from column 111 to 110 stays in bucket column 3, so the query sees the move without a
    // rebuild.
    w.units[e].hex = {110, 100};
    EXPECT_TRUE(w.player_in_contact());
    w.units[e].visible_until[0] = w.minute;  // not seen now
    EXPECT_FALSE(w.player_in_contact());
}

TEST_F(BucketWorld, the_hot_zone_summary_looks_at_live_company_units) {
    const int32_t c = place(Side::Company, {10, 10});
    const int32_t e = place(Side::Hostile, {10, 11});
    // Zones are set by hand here; only the zones of live company units count.
    w.units[e].zone = Zone::Hot;
    EXPECT_FALSE(w.player_in_hot_zone());
    w.units[c].zone = Zone::Hot;
    EXPECT_TRUE(w.player_in_hot_zone());
    w.units[c].alive = false;
    EXPECT_FALSE(w.player_in_hot_zone());
}

TEST_F(BucketWorld, right_after_a_rebuild_the_queries_agree_with_a_brute_force_scan) {
    // A fixed seed gives the same 400 units each run. Each has a random side, a hex anywhere on
    // the map and one of the first seven unit types. One in ten is dead and one in eight is
    // aboard. Per side, visibility ends from 2 minutes before now to 1 after, and last sightings
    // go back up to 39 minutes.
    uint64_t state = 0x1234567ULL;
    for (int i = 0; i < 400; ++i) {
        const Side side = Side(random_below(state, 3));
        const HexCoord hex{int32_t(random_below(state, 256)), int32_t(random_below(state, 256))};
        const int32_t id = place(side, hex, UnitType(random_below(state, 7)));
        Unit& u = w.units[id];
        u.alive = random_below(state, 10) != 0;
        for (int s = 0; s < kSides; ++s) {
            u.visible_until[s] = w.minute - 2 + int64_t(random_below(state, 4));
            u.last_seen[s] = w.minute - int64_t(random_below(state, 40));
            u.last_known[s] = {int32_t(random_below(state, 256)), int32_t(random_below(state, 256))};
        }
        u.aboard = random_below(state, 8) == 0;
    }
    w.rebuild_buckets();
    const auto in_window = [](HexCoord centre, int32_t r, HexCoord h) {
        // The queries search whole squares within (r+31)/32 squares of the centre's square, with
        // no distance cut: r 0 searches only its own square, r 31 and 32 reach 1, and r 33 reaches
        // 2.
        const int32_t reach = (r + 31) / 32;
        return std::abs((h.col / 32) - (centre.col / 32)) <= reach && std::abs((h.row / 32) - (centre.row / 32)) <= reach;
    };
    for (int32_t observer = 0; observer < 60; ++observer) {
        const Unit& o = w.units[observer];
        const size_t s = size_t(o.side);
        for (int32_t r : {0, 5, 31, 32, 33, 70, 300}) {
            for (int64_t memory : {30, 10}) {
                int32_t expected = 1 << 30;
                for (const Unit& t : w.units) {
                    if (!t.alive || t.side == o.side || !in_window(o.hex, r, t.hex)) continue;
                    HexCoord p;
                    // Same order as the queries: a visible unit counts at its true hex, otherwise
                    // at its last known hex if seen within the memory span.
                    if (w.minute < t.visible_until[s]) {
                        p = t.hex;
                    } else if (w.minute - t.last_seen[s] <= memory) {
                        p = t.last_known[s];
                    } else {
                        continue;
                    }
                    expected = std::min(expected, hex_distance(o.hex, p));
                }
                int32_t best = 1 << 30, id = -1;
                HexCoord where;
                if (memory == 30) {
                    w.nearest_known_hostile(o.hex, r, observer, best, id);
                } else {
                    w.nearest_recent_hostile(o.hex, r, observer, best, id, where);
                }
                EXPECT_EQ(best, expected) << observer << " r " << r << " memory " << memory;
                // id stays -1 exactly when nothing was found.
                EXPECT_EQ(id < 0, expected == 1 << 30);
            }
        }
        Holding h;
        h.centre = o.hex;
        h.radius = int32_t(observer % 6);
        for (int side = 0; side < 3; ++side) {
            int32_t expected = 0;
            for (const Unit& t : w.units) {
                if (t.alive && int(t.side) == side && t.type != UnitType::SupplyCol && !t.aboard &&
                    hex_distance(h.centre, t.hex) <= h.radius) {
                    ++expected;
                }
            }
            // The count follows the holding's radius; the search radius is passed one larger than
            // it.
            EXPECT_EQ(w.count_units_near(h.centre, h.radius + 1, side, h), expected);
        }
    }
}

// Zones: Hot within contact range, Warm within 80 hexes, Cold beyond.
TEST_F(BucketWorld, a_unit_turns_hot_within_its_contact_range_and_warm_within_eighty) {
    struct Case {
        int32_t distance;
        Zone zone;
    } cases[] = {{20, Zone::Hot}, {21, Zone::Warm}, {80, Zone::Warm}, {81, Zone::Cold}};
    for (const Case& c : cases) {
        // Each case starts from empty units and member lists, so ids restart at 0 and stats cover
        // only these two units.
        w.units.clear();
        for (Formation& f : w.formations) f.members.clear();
        const int32_t rifle = place(Side::Company, {10, 100}, UnitType::RiflePlt);  // weapon range 2
        const int32_t enemy = place(Side::Hostile, {10 + c.distance, 100});
        w.rebuild_buckets();
        // At 20 hexes both units turn Hot and hot_until becomes minute+30; from 21 to 80 they are
        // Warm and beyond that Cold, with hot_until at -1.
        w.update_zones();
        EXPECT_EQ(w.units[rifle].zone, c.zone) << c.distance;
        EXPECT_EQ(w.units[enemy].zone, c.zone) << c.distance;
        // stats counts the live units and splits them over the three zones.
        EXPECT_EQ(w.stats.alive, 2);
        EXPECT_EQ(w.stats.hot + w.stats.warm + w.stats.cold, 2);
        EXPECT_EQ(w.units[rifle].hot_until, c.zone == Zone::Hot ? w.minute + 30 : -1);
    }
}

TEST_F(BucketWorld, a_battery_turns_hot_at_its_weapon_range) {
    const int32_t battery = place(Side::Company, {10, 100}, UnitType::ArtyBty);
    w.units[battery].equipment = "4x 2S1 Gvozdika";  // 30 hexes
    const int32_t enemy = place(Side::Hostile, {40, 100});
    w.rebuild_buckets();
    w.update_zones();
    EXPECT_EQ(w.units[battery].zone, Zone::Hot);
    EXPECT_EQ(w.units[enemy].zone, Zone::Warm);  // a tank's contact range is 20
    // Clearing hot_until ends the 30-minute hold, so the next update decides by distance alone,
    // and at 31 hexes the battery falls to Warm.
    w.units[battery].hot_until = -1;
    w.units[enemy].hex = {41, 100};
    w.rebuild_buckets();
    w.update_zones();
    EXPECT_EQ(w.units[battery].zone, Zone::Warm);
}

TEST_F(BucketWorld, a_battery_with_the_longest_gun_turns_hot_at_seventy_five_hexes) {
    const int32_t battery = place(Side::Company, {0, 100}, UnitType::ArtyBty);
    w.units[battery].equipment = "2S7";  // 2 x 37.5 km
    const int32_t enemy = place(Side::Hostile, {75, 100});
    w.rebuild_buckets();
    w.update_zones();
    EXPECT_EQ(w.units[battery].zone, Zone::Hot);
    EXPECT_EQ(w.units[enemy].zone, Zone::Warm);
}

TEST_F(BucketWorld, a_hot_unit_stays_hot_for_thirty_minutes_after_the_last_update_in_range) {
    const int32_t c = place(Side::Company, {10, 100});
    const int32_t e = place(Side::Hostile, {15, 100});
    w.rebuild_buckets();
    w.update_zones();
    ASSERT_EQ(w.units[c].zone, Zone::Hot);
    const int64_t start = w.minute;
    // With the enemy dead nothing is in range; Hot holds while minute is below start+30 and then
    // drops straight to Cold.
    w.units[e].alive = false;
    w.minute = start + 29;
    w.update_zones();
    EXPECT_EQ(w.units[c].zone, Zone::Hot);
    EXPECT_EQ(w.stats.hot, 1);
    EXPECT_EQ(w.stats.alive, 1);
    w.minute = start + 30;
    w.update_zones();
    EXPECT_EQ(w.units[c].zone, Zone::Cold);
    EXPECT_EQ(w.stats.cold, 1);
    EXPECT_EQ(w.stats.hot, 0);
}

}  // namespace
}  // namespace quarn
