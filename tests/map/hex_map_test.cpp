/*
 * Tests the hex grid and the Map model. It covers distance and neighbour rules on even, odd and
 * negative rows, and the coordinates of hex centres and chunk origins. It also covers cell
 * indexing, reset, how link bits are stored, nearest_settlement's preference rule, terrain names
 * and the grid origin. Each test builds its own Map with reset, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "map/map.h"

namespace quarn {
namespace {

struct DistanceCase {
    HexCoord a, b;
    int expected;
};

TEST(HexDistance, table_of_cases_both_parities_and_off_map) {
    const DistanceCase cases[] = {
        {{0, 0}, {0, 0}, 0},  {{0, 0}, {0, 1}, 1},  {{1, 0}, {0, 1}, 1},   {{0, 0}, {1, 1}, 2},
        {{0, 0}, {0, 2}, 2},  {{0, 1}, {0, -1}, 2}, {{0, -1}, {0, -2}, 1}, {{0, -1}, {-1, -2}, 2}, {{0, -1}, {1, -2}, 1},
        {{0, 0}, {10, 0}, 10}, {{3, 3}, {3, 9}, 6}, {{0, 0}, {3, 6}, 6},  {{0, 0}, {4, 6}, 7},
    };
    // Every case is checked both ways round, so the distance must be symmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(hex_distance(c.a, c.b), c.expected) << c.a.col << "," << c.a.row << " " << c.b.col << "," << c.b.row;
        EXPECT_EQ(hex_distance(c.b, c.a), c.expected);
    }
}

TEST(HexNeighbour, every_neighbour_is_one_step_away_on_both_parities) {
    for (HexCoord h : {HexCoord{5, 4}, HexCoord{5, 5}, HexCoord{0, -3}, HexCoord{2, -2}}) {
        for (int d = 0; d < 6; ++d) {
            HexCoord n = hex_neighbour(h, d);
            EXPECT_EQ(hex_distance(h, n), 1);
            // Stepping back in the opposite direction must return to the start on every tested row
            // parity.
            EXPECT_EQ(hex_neighbour(n, opposite_direction(d)), h);
        }
    }
    // Direction 1 gives different column offsets by row parity: from even row 4 it stays in column
    // 5, and from odd row 5 it moves to column 6.
    EXPECT_EQ(hex_neighbour({5, 4}, 1), (HexCoord{5, 3}));
    EXPECT_EQ(hex_neighbour({5, 5}, 1), (HexCoord{6, 4}));
    EXPECT_EQ(hex_neighbour({5, 5}, 4), (HexCoord{5, 6}));
    EXPECT_EQ(hex_neighbour({5, 4}, 4), (HexCoord{4, 5}));
}

TEST(HexCenter, centres_and_chunk_origin) {
    Point2 c = hex_center({0, 0});
    EXPECT_DOUBLE_EQ(c.x, 250.0);
    EXPECT_DOUBLE_EQ(c.y, 288.6751345948129);
    // Row 1's y is one row step (433.01…) plus row 0's offset.
    c = hex_center({2, 1});
    EXPECT_DOUBLE_EQ(c.x, 1500.0);
    EXPECT_DOUBLE_EQ(c.y, 433.01270189221935 + 288.6751345948129);
    // Chunk (1, 2) begins 64 columns east at x 32000 and 2 × 64 = 128 row steps south.
    Point2 o = chunk_origin(1, 2);
    EXPECT_DOUBLE_EQ(o.x, 32000.0);
    EXPECT_DOUBLE_EQ(o.y, 128 * 433.01270189221935);
}

TEST(MapModel, cell_index_round_trips_on_a_three_by_two_chunk_map) {
    Map m;
    m.reset(3, 2);
    ASSERT_EQ(m.cells.size(), size_t(6 * 4096));
    std::vector<bool> seen(m.cells.size(), false);
    for (int row = 0; row < m.rows(); ++row) {
        for (int col = 0; col < m.cols(); ++col) {
            // Each index must be in range and hit only once, and index_to_hex must invert it.
            int32_t i = m.cell_index(col, row);
            ASSERT_GE(i, 0);
            ASSERT_LT(size_t(i), seen.size());
            EXPECT_FALSE(seen[size_t(i)]);
            seen[size_t(i)] = true;
            EXPECT_EQ(m.index_to_hex(i), (HexCoord{col, row}));
            // Bit 6 of the index matches the row's parity, consistent with 64 cells per row inside
            // a chunk.
            EXPECT_EQ((i >> 6) & 1, row & 1);
        }
    }
    Map two;
    two.reset(2, 1);
    // Indices run chunk by chunk: on a 2 by 1 map, column 64 starts the second chunk at 4096, and
    // (63, 63) ends the first at 4095.
    EXPECT_EQ(two.cell_index(64, 0), 4096);
    EXPECT_EQ(two.cell_index(63, 63), 4095);
    two.reset(2, 2);
    EXPECT_EQ(two.cell_index(0, 64), 8192);
}

TEST(MapModel, reset_gives_fresh_cells_and_keeps_identity) {
    Map m;
    m.name = "Test";
    m.epsg = 3035;
    m.reset(2, 2);
    m.cells[5].elevation = 40;
    m.cells[5].terrain = 3;
    m.settlements.push_back(Settlement{"A", {1, 1}, 100, 1});
    m.reset(1, 1);
    ASSERT_EQ(m.cells.size(), size_t(4096));
    // Reset cells hold elevation 0, terrain 1, cover 0, no flags and settlement 0xFFFF.
    EXPECT_EQ(m.cells[5].elevation, 0);
    EXPECT_EQ(m.cells[5].terrain, 1);
    EXPECT_EQ(m.cells[5].cover, 0);
    EXPECT_EQ(m.cells[5].flags, 0);
    EXPECT_EQ(m.cells[5].settlement, 0xFFFF);
    EXPECT_TRUE(m.settlements.empty());
    EXPECT_EQ(m.name, "Test");
    EXPECT_EQ(m.epsg, 3035u);
    EXPECT_FALSE(m.in_bounds(64, 0));
    EXPECT_TRUE(m.in_bounds(63, 63));
    EXPECT_FALSE(m.in_bounds(-1, 0));
    Map empty;
    // A map that has never been reset has no cells, so even (0, 0) is out of bounds.
    EXPECT_FALSE(empty.in_bounds(0, 0));
}

TEST(MapModel, link_sets_the_one_bit_in_either_order) {
    for (bool reversed : {false, true}) {
        Map m;
        m.reset(1, 1);
        HexCoord a{5, 5}, b{6, 4};
        if (reversed) std::swap(a, b);
        // Linking either way round sets the network flag on both cells and the link bit only on
        // (5, 5), which holds the direction pointing to (6, 4).
        m.link(a, b, kLinkRoad);
        EXPECT_EQ(m.cell(5, 5).flags, kFlagRoad | (1u << 7));
        EXPECT_EQ(m.cell(6, 4).flags, kFlagRoad);
    }
    Map m;
    m.reset(1, 1);
    m.link({5, 5}, {4, 5}, kLinkRail);  // west: stored on (4, 5) as east
    EXPECT_EQ(m.cell(4, 5).flags, kFlagRail | (1u << 9));
    m.link({4, 5}, {4, 6}, kLinkRiver);  // odd row 5, south-west is (4, 6): stored on (4, 6) as north-east
    EXPECT_EQ(m.cell(4, 6).flags, kFlagRiver | (1u << 13));
    Map far;
    far.reset(1, 1);
    // (1, 1) and (3, 1) are two apart, so no cell is changed.
    far.link({1, 1}, {3, 1}, kLinkRoad);
    for (const MapCell& c : far.cells) EXPECT_EQ(c.flags, 0);
}

TEST(MapModel, nearest_settlement_prefers_much_larger_towns_in_order) {
    struct Case {
        int first_pop, first_dist, second_pop, second_dist;
        int expected;  // index
    };
    const Case cases[] = {
        {1000, 3, 5000, 6, 1},  // within 3 + 4 and more than four times as large
        {1000, 3, 4000, 6, 0},  // exactly four times is not enough
        {5000, 6, 1000, 3, 1},  // the larger first, then the closer replaces it by distance
        {1000, 3, 5000, 8, 0},  // beyond bound + 4
        {1000, 3, 1000, 3, 0},  // a tie keeps the first
    };
    for (const auto& c : cases) {
        Map m;
        m.reset(1, 1);
        m.settlements.push_back(Settlement{"A", {10 + c.first_dist, 10}, c.first_pop, 1});
        m.settlements.push_back(Settlement{"B", {10 - c.second_dist, 10}, c.second_pop, 1});
        // A is east at first_dist and B is west at second_dist from (10, 10), within a bound of
        // 60.
        EXPECT_EQ(m.nearest_settlement({10, 10}, 60), c.expected);
    }
    Map m;
    m.reset(1, 1);
    m.settlements.push_back(Settlement{"A", {20, 10}, 100, 1});
    EXPECT_EQ(m.nearest_settlement({10, 10}, 9), -1);
    // The bound is inclusive: A lies exactly 10 away.
    EXPECT_EQ(m.nearest_settlement({10, 10}, 10), 0);
    // Populations compared in 64 bits: four times a large town does not overflow.
    m.settlements.push_back(Settlement{"B", {9, 10}, 2000000000, 1});
    m.settlements.push_back(Settlement{"C", {8, 10}, 2100000000, 1});
    // B at distance 1 replaces A by being closer; C at distance 2 is not more than four times B's
    // population, so B stays.
    EXPECT_EQ(m.nearest_settlement({10, 10}, 60), 1);
}

TEST(MapModel, terrain_names_and_grid_origin) {
    EXPECT_STREQ(terrain_name(0), "Water");
    EXPECT_STREQ(terrain_name(5), "Built-up");
    // Only values 0 to 5 have names; 6 through 255 give "Unknown".
    EXPECT_STREQ(terrain_name(6), "Unknown");
    EXPECT_STREQ(terrain_name(255), "Unknown");
    Map m;
    m.reset(1, 1);
    Point2 o = m.grid_origin();
    EXPECT_DOUBLE_EQ(o.x, 0.0);
    // Without grid values the origin is computed from the map's rows: 63 row steps plus 577.35….
    EXPECT_DOUBLE_EQ(o.y, 63 * 433.01270189221935 + 577.3502691896258);
    m.epsg = 3035;
    m.grid_e0 = 4500000.0;
    m.grid_n0 = 3300000.0;
    // Once epsg and grid_e0/grid_n0 are set, the origin is exactly those values.
    o = m.grid_origin();
    EXPECT_DOUBLE_EQ(o.x, 4500000.0);
    EXPECT_DOUBLE_EQ(o.y, 3300000.0);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(HexCenter, chunk_origin_of_a_huge_chunk_number_does_not_overflow) {
    // Uses the largest and smallest 32-bit chunk numbers; the expected values are computed in
    // double, so the origin must not be worked out in 32-bit integers.
    const Point2 o = chunk_origin(2147483647, -2147483647 - 1);
    EXPECT_DOUBLE_EQ(o.x, 2147483647.0 * 32000.0);
    EXPECT_DOUBLE_EQ(o.y, -2147483648.0 * 64.0 * 433.01270189221935);
}

}  // namespace
}  // namespace quarn
