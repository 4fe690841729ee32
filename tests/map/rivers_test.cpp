/*
 * Tests river drawing on flat 50-high maps: Map::trace_river's path, its clamping, the stops at
 * water and its joins with older rivers, then compute_river_proximity's distance scores and the
 * bed lowering done by generate_rivers. link_bits and count_flag total flag bits over all cells,
 * so each trace test can check that a river is one connected chain (N cells, N - 1 links). Seeds
 * are fixed, so each path is repeatable and the tests can rely on a given trace being long enough
 * or reaching a given column.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/generator.h"

namespace quarn {
namespace {

// One chunk gives a 64 x 64 grid, the bounds the tests loop over; flat_land(2, 1) gives 128
// columns by 64 rows.
Map flat_land(int32_t chunks_x = 1, int32_t chunks_y = 1) {
    Map map;
    map.reset(chunks_x, chunks_y);
    for (MapCell& c : map.cells) c.elevation = 50;
    return map;
}

// Counts the three link bits at base in every cell. The tests expect a chain of N cells to hold N
// - 1 such bits, so each link between two neighbours is stored on only one of them.
int link_bits(const Map& map, int base) {
    int n = 0;
    for (const MapCell& c : map.cells) {
        for (int k = 0; k < 3; ++k) n += (c.flags >> (base + k)) & 1;
    }
    return n;
}

int count_flag(const Map& map, uint16_t flag) {
    int n = 0;
    for (const MapCell& c : map.cells) n += c.has(flag) ? 1 : 0;
    return n;
}

TEST(TraceRiver, draws_one_linked_chain_that_ends_near_its_target) {
    Map map = flat_land();
    // With major set, every river cell must also carry kFlagMajorRiver, as the next checks
    // require.
    map.trace_river({5, 30}, {58, 30}, 4242, true);
    const int cells = count_flag(map, kFlagRiver);
    ASSERT_GT(cells, 30);
    EXPECT_EQ(count_flag(map, kFlagMajorRiver), cells);
    // A river never revisits its cells, so a lone river is a simple chain.
    EXPECT_EQ(link_bits(map, kRiverLinkBase), cells - 1);
    EXPECT_TRUE(map.cell(5, 30).has(kFlagRiver));
    bool near_target = false;
    for (int dir = 0; dir < 6; ++dir) near_target |= map.cell(hex_neighbour({58, 30}, dir)).has(kFlagRiver);
    near_target |= map.cell(58, 30).has(kFlagRiver);
    EXPECT_TRUE(near_target);
}

TEST(TraceRiver, ends_are_clamped_into_the_map) {
    Map map = flat_land();
    // Both ends lie outside the 64 x 64 grid; the source clamps to (0, 63). With major false, no
    // cell gets the major flag.
    map.trace_river({-10, 500}, {30, -4}, 7, false);
    EXPECT_TRUE(map.cell(0, 63).has(kFlagRiver));
    EXPECT_EQ(count_flag(map, kFlagMajorRiver), 0);
}

TEST(TraceRiver, a_source_on_water_leaves_no_trace) {
    Map map = flat_land();
    map.cell(10, 10).terrain = uint8_t(TerrainClass::Water);
    // A source already on water draws nothing at all: no river flag and no link bit anywhere.
    map.trace_river({10, 10}, {50, 50}, 1, true);
    EXPECT_EQ(count_flag(map, kFlagRiver), 0);
    EXPECT_EQ(link_bits(map, kRiverLinkBase), 0);
}

TEST(TraceRiver, stops_at_the_first_water_cell_without_marking_it) {
    Map map = flat_land();
    // Column 30 is a wall of water across all 64 rows; the river must stop on reaching it, leaving
    // the wall and everything east of it unmarked.
    for (int32_t row = 0; row < 64; ++row) map.cell(30, row).terrain = uint8_t(TerrainClass::Water);
    map.trace_river({5, 30}, {60, 30}, 4242, true);
    ASSERT_GT(count_flag(map, kFlagRiver), 0);
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 30; col < 64; ++col) EXPECT_FALSE(map.cell(col, row).has(kFlagRiver)) << col << "," << row;
    }
}

// Returns -1 when no cell carries kFlagRiver.
int max_river_col(const Map& map) {
    int m = -1;
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t col = 0; col < map.cols(); ++col) {
            if (map.cell(col, row).has(kFlagRiver) && col > m) m = col;
        }
    }
    return m;
}

// The older river runs north–south near column 70; the second starts 68 columns west, so it has
// passed its first 31 cells before meeting it. The count checks show that it adds only new cells
// (river cells = older + major) and one more link than a lone chain would, at the junction.
TEST(TraceRiver, after_its_first_31_cells_a_river_ends_in_an_older_one) {
    Map map = flat_land(2, 1);
    map.trace_river({70, 1}, {70, 62}, 9, false);
    const int older_east = max_river_col(map);
    const int older_cells = count_flag(map, kFlagRiver);
    ASSERT_GT(older_cells, 30);
    map.trace_river({2, 30}, {126, 30}, 4242, true);
    // The joining river carries no cell beyond the older one and adds one link at the junction.
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = older_east + 1; col < 128; ++col) EXPECT_FALSE(map.cell(col, row).has(kFlagMajorRiver));
    }
    const int major_cells = count_flag(map, kFlagMajorRiver);
    ASSERT_GT(major_cells, 31);
    EXPECT_EQ(count_flag(map, kFlagRiver), older_cells + major_cells);
    EXPECT_EQ(link_bits(map, kRiverLinkBase), (older_cells - 1) + major_cells);
}

TEST(TraceRiver, within_its_first_31_cells_a_river_crosses_an_older_one) {
    Map map = flat_land(2, 1);
    map.trace_river({70, 1}, {70, 62}, 9, false);
    const int older_east = max_river_col(map);
    // Starting only three columns west of the older river's eastmost cell, the new river meets it
    // early, crosses it and goes on east.
    map.trace_river({older_east - 3, 30}, {126, 30}, 4242, true);
    bool beyond = false;
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = older_east + 1; col < 128; ++col) beyond |= map.cell(col, row).has(kFlagMajorRiver);
    }
    EXPECT_TRUE(beyond);
}

// With river cells at (20, 20) and the corner (0, 0), each cell scores 3 - d for d ≤ 2 from the
// nearer one and 0 beyond: for example (21, 20), one step away, scores 2. The corner also covers
// clipping at the map edge.
TEST(RiverProximity, three_on_the_river_two_next_to_it_one_two_steps_away) {
    Map map = flat_land();
    map.cell(20, 20).flags |= kFlagRiver;
    map.cell(0, 0).flags |= kFlagRiver;
    std::vector<uint8_t> proximity;
    compute_river_proximity(map, proximity);
    ASSERT_EQ(proximity.size(), map.cells.size());
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            const int d = std::min(hex_distance({col, row}, {20, 20}), hex_distance({col, row}, {0, 0}));
            const int expected = d <= 2 ? 3 - d : 0;
            EXPECT_EQ(proximity[size_t(map.cell_index(col, row))], expected) << col << "," << row;
        }
    }
}

TEST(RiverBeds, river_cells_are_lowered_by_twelve_but_stay_at_least_one) {
    // On a 1 x 1 map the river ends are trunc(fraction * 63): river 0 runs from (22, 63) towards (15, 0).
    Map map = flat_land();
    const GenContext ctx = make_gen_context(map, 5);
    for (int32_t col = 0; col < 64; ++col) map.cell(col, 0).terrain = uint8_t(TerrainClass::Water);
    // The strip at column 22 from row 40 sits 10 high, so lowering by 12 would give -2. The check
    // below expects 1 there and 38 on the 50-high cells.
    for (int32_t row = 40; row < 64; ++row) map.cell(22, row).elevation = 10;
    // Row 0 is all water, so river 0 ends on reaching it; the loop then checks that no river cell
    // is water and that only river cells changed height.
    generate_rivers(map, ctx);
    EXPECT_TRUE(map.cell(22, 63).has(kFlagRiver));
    EXPECT_TRUE(map.cell(22, 63).has(kFlagMajorRiver));
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            const MapCell& c = map.cell(col, row);
            if (!c.has(kFlagRiver)) {
                EXPECT_EQ(c.elevation, (col == 22 && row >= 40) ? 10 : 50);
                continue;
            }
            EXPECT_NE(c.terrain, uint8_t(TerrainClass::Water));
            EXPECT_EQ(c.elevation, (col == 22 && row >= 40) ? 1 : 38) << col << "," << row;
        }
    }
}

}  // namespace
}  // namespace quarn
