/*
 * Tests World defaults, the seeding of both random states, region labelling and what a map change
 * clears. Regions label connected land in cell storage order, and a plain breadth-first labeller
 * reaching the same ids checks them on random coasts. on_map_changed empties every table tied to
 * the old map and rebuilds the derived ones. It leaves the clock, rng, stores and events until the
 * next set-up. generate and load_map_bytes also clear the old game's counts and home town, so
 * check_world stays clean across a map swap.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "map/random.h"
#include "world/check.h"
#include "world/world.h"

namespace quarn {
namespace {

// A default World has no chunks, so no hex is in bounds.
TEST(WorldConstruction, fields_start_at_their_initial_values) {
    World w;
    EXPECT_EQ(w.map.name, "Procedural");
    EXPECT_EQ(w.map.chunks_x, 0);
    EXPECT_FALSE(w.map.in_bounds(0, 0));
    EXPECT_EQ(w.seed, 1989u);
    EXPECT_EQ(w.rng, 0x1F15F14000468E48ULL);
    EXPECT_EQ(w.civ_rng, 0x5830920757D41153ULL);
    EXPECT_EQ(w.home_settlement, -1);
    EXPECT_EQ(w.derived.trains_holder, -1);
    EXPECT_TRUE(w.hostile_ai);
    EXPECT_TRUE(w.civilians_on);
    EXPECT_FALSE(w.sandbox);
    EXPECT_FALSE(w.clock_started);
    EXPECT_EQ(w.minute, 0);
    EXPECT_EQ(w.stores.diesel_l, 30000.0);
    EXPECT_EQ(w.stores.ammo_t, 60.0);
    EXPECT_EQ(w.stores.food_kg, 6000.0);
    EXPECT_EQ(w.stores.cash, 20000.0);
    EXPECT_EQ(w.stores.personnel, 0);
    EXPECT_EQ(w.stores.diesel_lph, 0.0);
}

// Expected states worked out apart from the code: (r ^ 0x5EEDC1) and (seed * 31 + 7), each put twice
// through x ^= x >> 12; x ^= x << 25; x ^= x >> 27.
TEST(Seeding, set_up_derives_civilian_state_from_rng_then_rng_from_the_seed) {
    World w;
    w.seed_random_states();
    EXPECT_EQ(w.civ_rng, 0x197EFA5E1DB3EB2FULL);
    EXPECT_EQ(w.rng, 0xC3883B20011A0BD4ULL);
}

// rng is reset from the seed alone, so it repeats. civ_rng is derived from whatever rng held at
// the call, which is now the seeded value, so it differs from the first call.
TEST(Seeding, second_set_up_changes_civilian_state_but_not_rng) {
    World w;
    w.seed_random_states();
    const uint64_t first_civ = w.civ_rng;
    w.seed_random_states();
    EXPECT_EQ(w.rng, 0xC3883B20011A0BD4ULL);
    EXPECT_EQ(w.civ_rng, 0x7A921C27AE2FAEFFULL);
    EXPECT_NE(w.civ_rng, first_civ);
}

// 0xFFFFFFFF * 31 would wrap in 32 bits. The widening is checked by an exact 64-bit result.
TEST(Seeding, seed_is_widened_to_64_bits_before_mixing) {
    World w;
    w.seed = 0xFFFFFFFFu;  // 31 * seed overflows 32 bits
    w.seed_random_states();
    EXPECT_EQ(w.rng, 0x8B23FA3F107DBF43ULL);
    w.seed = 42;
    w.seed_random_states();
    EXPECT_EQ(w.rng, 0x14754740000B4C0BULL);
}

// Here the rng and the salt XOR to zero, and xorshift keeps zero at zero. A fixed state is used
// instead: the same value a default World starts with.
TEST(Seeding, rng_equal_to_the_salt_gives_the_constant_civilian_state_not_zero) {
    World w;
    w.rng = 0x5EEDC1;
    w.civ_rng = 1;
    w.seed_random_states();
    EXPECT_EQ(w.civ_rng, 0x5830920757D41153ULL);
}

// A 2 x 1-chunk map, all water but for five islands:
//   (4,4)                    alone; with even-row offsets on row 5 it would touch (5,5)
//   (6,4) + (5,5)            joined only through the odd row's north-east neighbour
//   (10,40) + (11,40)
//   (62,50) .. (65,50)       crosses from chunk 0 into chunk 1
//   (100,2) + (100,3)        north of all the others, but in chunk 1, so last in storage order
struct IslandMap : ::testing::Test {
    World w;
    void SetUp() override {
        // Two chunks by one gives 128 columns by 64 rows. Forest marks land, and on_map_changed
        // then labels the regions.
        w.map.reset(2, 1);
        for (MapCell& c : w.map.cells) c.terrain = 0;
        for (HexCoord h : land) w.map.cell(h).terrain = uint8_t(TerrainClass::Forest);
        w.on_map_changed();
    }
    // Water cells hold a negative label.
    int32_t region(int col, int row) const { return w.derived.regions[size_t(w.map.cell_index(col, row))]; }
    static constexpr HexCoord land[] = {{4, 4},   {6, 4},   {5, 5},   {10, 40},  {11, 40},
                                        {62, 50}, {63, 50}, {64, 50}, {65, 50}, {100, 2}, {100, 3}};
};

// Storage is chunk by chunk, so chunk 1's cells come after all of chunk 0's. (100, 2) therefore
// gets the last id even though it lies furthest north.
TEST_F(IslandMap, regions_are_numbered_in_cell_storage_order) {
    ASSERT_EQ(w.derived.regions.size(), w.map.cells.size());
    EXPECT_EQ(region(4, 4), 0);
    EXPECT_EQ(region(6, 4), 1);
    EXPECT_EQ(region(5, 5), 1);
    EXPECT_EQ(region(10, 40), 2);
    EXPECT_EQ(region(11, 40), 2);
    for (int c = 62; c <= 65; ++c) EXPECT_EQ(region(c, 50), 3) << c;
    EXPECT_EQ(region(100, 2), 4);
    EXPECT_EQ(region(100, 3), 4);
    size_t labelled = 0;
    // The number of labelled cells equals the number of land hexes, so no water cell gets an id.
    for (int32_t r : w.derived.regions) labelled += r >= 0;
    EXPECT_EQ(labelled, std::size(land));
}

// The result is false if either hex is water or off the map, even for a hex compared with itself.
TEST_F(IslandMap, same_region_needs_both_hexes_on_land_of_one_region) {
    struct Case {
        HexCoord a, b;
        bool expected;
    };
    const Case cases[] = {
        {{4, 4}, {4, 4}, true},     {{0, 0}, {0, 0}, false},      // water with itself
        {{5, 5}, {6, 4}, true},     {{4, 4}, {5, 5}, false},      {{62, 50}, {65, 50}, true},
        {{11, 40}, {100, 3}, false}, {{-1, 4}, {4, 4}, false},    {{4, 4}, {128, 0}, false},
        {{100, 64}, {100, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.same_region(c.a, c.b), c.expected) << c.a.col << "," << c.a.row << " " << c.b.col << "," << c.b.row;
    }
}

// Plain breadth-first labelling by column and row, numbering regions by the smallest storage index
// among their cells: the same ids as the fill, reached another way.
std::vector<int32_t> reference_regions(const Map& map) {
    // Each unlabelled land cell, taken row by row, starts a breadth-first search. The search
    // tracks the smallest storage index among the cells it reaches.
    std::vector<int32_t> component(map.cells.size(), -1);
    std::vector<int32_t> first_index;
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t col = 0; col < map.cols(); ++col) {
            if (!map.cell(col, row).is_land() || component[size_t(map.cell_index(col, row))] >= 0) continue;
            const int32_t c = int32_t(first_index.size());
            int32_t smallest = map.cell_index(col, row);
            std::deque<HexCoord> queue{{col, row}};
            component[size_t(smallest)] = c;
            while (!queue.empty()) {
                const HexCoord h = queue.front();
                queue.pop_front();
                for (int d = 0; d < 6; ++d) {
                    const HexCoord n = hex_neighbour(h, d);
                    if (!map.in_bounds(n) || !map.cell(n).is_land()) continue;
                    const int32_t i = map.cell_index(n);
                    if (component[size_t(i)] >= 0) continue;
                    component[size_t(i)] = c;
                    if (i < smallest) smallest = i;
                    queue.push_back(n);
                }
            }
            first_index.push_back(smallest);
        }
    }
    // Rank the components by their first storage index.
    std::vector<int32_t> order(first_index.size());
    for (size_t a = 0; a < order.size(); ++a) {
        int32_t rank = 0;
        // A component's rank is the number of components whose first index is smaller. The indexes
        // are distinct, so the ranks are a permutation.
        for (size_t b = 0; b < order.size(); ++b) rank += first_index[b] < first_index[a];
        order[a] = rank;
    }
    for (int32_t& r : component) {
        if (r >= 0) r = order[size_t(r)];
    }
    return component;
}

TEST(Regions, random_coasts_match_a_plain_breadth_first_labelling) {
    for (uint64_t seed : {1ULL, 77ULL, 2024ULL}) {
        World w;
        w.map.reset(3, 2);
        uint64_t state = seed;
        // About 45 percent water gives many small and joined coasts. label_regions is called
        // directly, without on_map_changed.
        for (MapCell& c : w.map.cells) c.terrain = random_unit(state) < 0.45 ? 0 : 1;
        w.label_regions();
        ASSERT_EQ(w.derived.regions, reference_regions(w.map)) << "seed " << seed;
    }
}

TEST(Regions, all_land_map_is_one_region_and_empty_map_has_none) {
    World w;
    // With no cells, even the same hex is not in one region.
    EXPECT_FALSE(w.same_region({0, 0}, {0, 0}));
    w.map.reset(1, 2);
    w.on_map_changed();
    for (int32_t r : w.derived.regions) ASSERT_EQ(r, 0);
    EXPECT_TRUE(w.same_region({0, 0}, {63, 127}));
}

// Every table that names old units, cells or settlements is emptied, and the derived tables are
// rebuilt for the new size.
TEST(MapChange, new_map_empties_every_table_that_points_into_the_old_one) {
    World w;
    w.map.reset(1, 1);
    w.units.resize(3);
    w.formations.resize(2);
    w.holdings.resize(2);
    w.supply_routes.resize(1);
    w.groups.resize(2);
    w.markings.resize(4);
    w.civilians.resize(5);
    w.active_settlements = {0, 1};
    w.danger_spots.resize(1);
    w.emergency_scenes.resize(1);
    w.derived.settlement_east = {1, 0, 255};
    w.derived.civilians_on_cell[17] = 2;
    w.derived.trains_holder = 2;
    w.minute = 777;
    w.rng = 99;
    w.stores.diesel_l = 5.0;
    w.post_event(EventKind::Info, -1, false, "kept");

    // With 32-hex buckets, 192 columns by 128 rows gives 6 by 4 buckets.
    w.map.reset(3, 2);
    w.on_map_changed();

    EXPECT_TRUE(w.units.empty());
    EXPECT_TRUE(w.formations.empty());
    EXPECT_TRUE(w.holdings.empty());
    EXPECT_TRUE(w.supply_routes.empty());
    EXPECT_TRUE(w.groups.empty());
    EXPECT_TRUE(w.markings.empty());
    EXPECT_TRUE(w.civilians.empty());
    EXPECT_TRUE(w.active_settlements.empty());
    EXPECT_TRUE(w.danger_spots.empty());
    EXPECT_TRUE(w.emergency_scenes.empty());
    EXPECT_TRUE(w.derived.settlement_east.empty());
    EXPECT_TRUE(w.derived.civilians_on_cell.empty());
    EXPECT_EQ(w.derived.trains_holder, -1);
    // The game's own state waits for the next set-up or load.
    EXPECT_EQ(w.minute, 777);
    EXPECT_EQ(w.rng, 99u);
    EXPECT_EQ(w.stores.diesel_l, 5.0);
    EXPECT_EQ(w.events.size(), 1u);
    // 192 x 128 hexes in 32-hex buckets.
    EXPECT_EQ(w.derived.bucket_cols, 6);
    EXPECT_EQ(w.derived.bucket_rows, 4);
    EXPECT_EQ(w.derived.buckets.size(), 24u);
    EXPECT_EQ(w.derived.regions.size(), size_t(3 * 2 * 4096));
    EXPECT_EQ(w.derived.pathfinder.map, &w.map);
    EXPECT_EQ(w.derived.pathfinder.nodes.size(), w.map.cells.size());
}

// A new map ends the game on the old one: nothing may still count its units or name its towns.
TEST(MapChange, new_map_after_a_game_keeps_no_count_of_its_units_or_its_home_town) {
    // Both ways of getting a new map must clear the old game: generating a map, and loading bytes
    // written by save_file. check_world returns an empty string when the world is consistent.
    for (const bool read : {false, true}) {
        SCOPED_TRACE(read ? "map read from a file" : "map generated");
        World w;
        w.generate(1989, 1, 1);
        w.setup_scenario(2, 1);
        ASSERT_GT(w.units.size(), 0u);
        w.advance(5, 1e9);
        // A played game's score, as fighting leaves it.
        w.kills = 3;
        w.losses = 2;
        ASSERT_GT(w.stats.alive, 0);
        ASSERT_EQ(check_world(w), "");

        if (read) {
            World other;
            other.generate(7, 1, 1);
            const std::string path = ::testing::TempDir() + "new_map_after_a_game.qmap";
            ASSERT_TRUE(other.map.save_file(path));
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_TRUE(w.load_map_bytes(bytes.data(), bytes.size()));
        } else {
            w.generate(7, 1, 1);
        }
        EXPECT_EQ(check_world(w), "");
        EXPECT_EQ(w.stats.alive, 0);
        EXPECT_EQ(w.stats.hot + w.stats.warm + w.stats.cold, 0);
        EXPECT_EQ(w.home_settlement, -1);
        EXPECT_EQ(w.losses, 0);
        EXPECT_EQ(w.kills, 0);
        // Ticks and a save before the next set-up read nothing of the old game.
        w.advance(3, 1e9);
        EXPECT_EQ(check_world(w), "");
    }
}

// Two chunks by three give 6 * 4096 cells, and buckets of 4 by 6. Units from before the call are
// cleared.
TEST(MapChange, generate_stores_the_seed_and_sizes_the_map) {
    World w;
    w.units.resize(2);
    w.generate(4242, 2, 3);
    EXPECT_EQ(w.seed, 4242u);
    EXPECT_EQ(w.map.chunks_x, 2);
    EXPECT_EQ(w.map.chunks_y, 3);
    EXPECT_EQ(w.map.cells.size(), size_t(6 * 4096));
    EXPECT_EQ(w.derived.regions.size(), w.map.cells.size());
    EXPECT_TRUE(w.units.empty());
    EXPECT_EQ(w.derived.bucket_cols * w.derived.bucket_rows, 4 * 6);
}

}  // namespace
}  // namespace quarn
