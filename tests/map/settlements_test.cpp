/*
 * Tests the settlement steps of the map generator: town names drawn from a random state and how
 * many draws each name uses, population from a uniform value, radius classes, sorting with a cap
 * on the list, and the stamping of built-up areas onto a flat map. stepped replays xorshift_step
 * so a test can tell how far make_town_name advanced the state. The stamping tests build each
 * expected owner and cover by hand from hex distances, using ring_noise_allows for the ragged
 * outer ring.
 */
#include <gtest/gtest.h>

#include "map/generator.h"
#include "map/noise.h"
#include "map/random.h"

namespace quarn {
namespace {

// Applies xorshift_step steps times; comparing with the state left by a call shows how many draws
// that call used.
uint64_t stepped(uint64_t state, int steps) {
    for (int k = 0; k < steps; ++k) state = xorshift_step(state);
    return state;
}

struct NameCase {
    uint64_t state;
    bool german;
    const char* name;
    // state_after and draws pin the same result two ways: as a literal and as a count of xorshift
    // steps.
    uint64_t state_after;  // from an independent run of the generator rules
    int draws;
};

// In these cases a German name takes two draws, and the others three, or four when a prefix word
// such as "Stary" is present.
TEST(TownName, drawn_from_a_fixed_state_with_its_number_of_draws) {
    const NameCase cases[] = {
        {1, true, "Lauchitz", 1126174793148417ULL, 2},
        {1, false, "Lomin", 3659449627584515ULL, 3},
        {25, false, "Stary Kutowice", 2321408796968725145ULL, 4},
        {65, false, "Nowy Pasany", 2347330473934229185ULL, 4},
    };
    for (const NameCase& c : cases) {
        uint64_t state = c.state;
        EXPECT_EQ(make_town_name(state, c.german), c.name);
        EXPECT_EQ(state, c.state_after) << c.name;
        EXPECT_EQ(state, stepped(c.state, c.draws)) << c.name;
    }
}

TEST(TownName, german_prefix_zero_and_suffix_two_make_altburg) {
    // Probing a copy shows the two draws the German name uses: prefix index 0 of 28, then suffix
    // index 2 of 14.
    uint64_t state = 106;  // draws 0 below 28, then 2 below 14
    uint64_t probe = state;
    ASSERT_EQ(random_below(probe, 28), 0u);
    ASSERT_EQ(random_below(probe, 14), 2u);
    EXPECT_EQ(make_town_name(state, true), "Altburg");
}

TEST(TownName, german_names_never_carry_a_prefix_word) {
    // Over 2999 seeds no German name contains a space, and each one uses exactly two draws.
    for (uint64_t seed = 1; seed < 3000; ++seed) {
        uint64_t state = seed;
        const std::string name = make_town_name(state, true);
        ASSERT_EQ(name.find(' '), std::string::npos) << name;
        ASSERT_EQ(state, stepped(seed, 2));
    }
}

TEST(SettlementPopulation, long_tail_with_its_cap) {
    // 1500 / 0.5^0.9 = 1500 × 1.866 ≈ 2799.1, which the check expects as 2799; u = 0 and very
    // small u give the 1800000 cap rather than an overflow.
    EXPECT_EQ(settlement_population(0.5), 2799);
    EXPECT_EQ(settlement_population(1e-6), 1800000);
    EXPECT_EQ(settlement_population(0.0), 1800000);
    // 3e-4^0.9 ≈ 6.75e-4, so 1500 / u is about 2.22 million, above the cap.
    EXPECT_EQ(settlement_population(3e-4), 1800000);  // 1500 / u^0.9 is above the cap
    EXPECT_EQ(settlement_population(0.9999999), 1500);
}

TEST(SettlementRadius, classes_at_their_borders) {
    // The class limits are 15000, 60000, 200000 and 600000; no population gives radius 4, and
    // 600000 goes straight to 5.
    const int32_t cases[][2] = {{1500, 0},   {14999, 0},  {15000, 1},  {59999, 1},  {60000, 2},
                                {199999, 2}, {200000, 3}, {599999, 3}, {600000, 5}, {1800000, 5}};
    for (const auto& c : cases) EXPECT_EQ(settlement_radius(c[0]), c[1]) << c[0];
}

TEST(SettlementSort, largest_first_ties_keep_their_order_and_the_list_is_capped) {
    Map map;
    map.reset(1, 1);
    // 65540 settlements: four of 5000, one of 9000 at index 4, and the rest 1500. Sorted largest
    // first with ties in input order, the list reads 4, 0, 1, 2, 3, 5, 6, ... The cap of 65534
    // then drops the last six, 65534 to 65539.
    for (int i = 0; i < 65540; ++i) {
        Settlement s;
        s.name = std::to_string(i);
        s.population = i < 4 ? 5000 : (i == 4 ? 9000 : 1500);
        map.settlements.push_back(s);
    }
    sort_and_cap_settlements(map);
    ASSERT_EQ(map.settlements.size(), 65534u);
    EXPECT_EQ(map.settlements[0].name, "4");
    EXPECT_EQ(map.settlements[1].name, "0");
    EXPECT_EQ(map.settlements[4].name, "3");
    EXPECT_EQ(map.settlements[5].name, "5");
    EXPECT_EQ(map.settlements.back().name, "65533");  // the smallest beyond the cap are dropped
}

// A flat 64 x 64 map of open ground for the stamping rules.
Map open_map() {
    Map map;
    map.reset(1, 1);
    for (MapCell& c : map.cells) c.elevation = 50;
    return map;
}

// The radius comes from settlement_radius, as the generator would set it, so the stamping follows
// the population.
Settlement town(int32_t col, int32_t row, int32_t population) {
    Settlement s;
    s.name = "T";
    s.hex = HexCoord{col, row};
    s.population = population;
    s.radius = settlement_radius(population);
    return s;
}

// Repeats the stamping's noise test for a ring cell: fbm at the cell's km position scaled by
// 1/1.5, with d + 16 and 2 as the last arguments; a value of zero or more lets the town take the
// cell.
bool ring_noise_allows(int32_t col, int32_t row, uint32_t d) {
    const double x = cell_x_km(col, row);
    const double y = cell_y_km(row);
    return fbm(x / 1.5, y / 1.5, d + 16, 2) >= 0;
}

TEST(BuiltUpStamping, radius_classes_mark_their_areas_and_covers) {
    Map map = open_map();
    const uint32_t d = 12345;
    // Towns are listed largest first, and an earlier town keeps a cell once it has taken it; the
    // smaller town at (21, 20) keeps only what the first left.
    map.settlements.push_back(town(20, 20, 250000));  // radius 3
    map.settlements.push_back(town(21, 20, 70000));   // radius 2, its centre inside the first
    map.settlements.push_back(town(45, 40, 20000));   // radius 1
    map.settlements.push_back(town(10, 55, 3000));    // radius 0
    map.cell(46, 40).terrain = uint8_t(TerrainClass::Water);
    map.cell(44, 40).terrain = uint8_t(TerrainClass::Forest);
    map.cell(44, 40).cover = 17;
    map.cell(19, 20).flags = kFlagRiver;
    stamp_built_up_areas(map, d);

    int ring_cells_taken = 0, ring_cells_left = 0;
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            const MapCell& c = map.cell(col, row);
            const HexCoord h{col, row};
            const int d0 = hex_distance(h, {20, 20});
            const int d1 = hex_distance(h, {21, 20});
            const int d2 = hex_distance(h, {45, 40});
            const int d3 = hex_distance(h, {10, 55});
            uint16_t owner = kNoSettlement;
            uint8_t cover = 0;
            // The chain of cases is the rule the test expects. Radius 3: cover 20 within distance
            // 1, cover 10 at distance 2, and distance 3 only where the noise allows. Radius 2:
            // cover 20 within 1, the ring at 2 by noise. Radius 1: cover 10 within 1, with no
            // noise ring. Radius 0: only the centre. Water is never taken.
            if (d0 < 2) {
                owner = 0, cover = 20;
            } else if (d0 < 3) {
                owner = 0, cover = 10;
            } else if (d0 == 3 && ring_noise_allows(col, row, d)) {
                owner = 0, cover = 10;
            } else if (d1 < 2) {
                owner = 1, cover = 20;  // the smaller town keeps what the larger left
            } else if (d1 == 2 && ring_noise_allows(col, row, d)) {
                owner = 1, cover = 10;
            } else if (d2 <= 1 && !(col == 46 && row == 40)) {
                owner = 2, cover = 10;
            } else if (d3 == 0) {
                owner = 3, cover = 10;
            }
            // Tallies the first town's distance-3 ring, so the checks after the loop can show the
            // noise both took and left cells at this seed.
            if (d0 == 3) (owner == 0 ? ring_cells_taken : ring_cells_left)++;
            ASSERT_EQ(c.settlement, owner) << col << "," << row;
            if (owner != kNoSettlement) {
                EXPECT_EQ(c.terrain, uint8_t(TerrainClass::BuiltUp)) << col << "," << row;
                EXPECT_EQ(c.cover, cover) << col << "," << row;
            }
        }
    }
    // The ragged ring is neither all taken nor all left at this seed.
    EXPECT_GT(ring_cells_taken, 0);
    EXPECT_GT(ring_cells_left, 0);
    EXPECT_EQ(map.cell(46, 40).terrain, uint8_t(TerrainClass::Water));
    // The forest cell at (44, 40) was within distance 1 of the radius-1 town, so it became
    // built-up and its cover 17 became 10.
    EXPECT_EQ(map.cell(44, 40).cover, 10);        // forest became built-up
    EXPECT_TRUE(map.cell(19, 20).has(kFlagRiver));  // rivers stay on built-up cells
    EXPECT_EQ(map.cell(21, 20).settlement, 0);      // centre of the smaller town kept by the larger
}

TEST(BuiltUpStamping, areas_are_clipped_at_the_map_edge) {
    Map map = open_map();
    map.settlements.push_back(town(0, 0, 900000));  // radius 5 in the corner
    // The radius-5 corner town must own everything closer than 5 and nothing beyond; cells at
    // exactly 5 depend on the noise and are not checked.
    stamp_built_up_areas(map, 0);
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            const int d = hex_distance({col, row}, {0, 0});
            if (d > 5) {
                EXPECT_EQ(map.cell(col, row).settlement, kNoSettlement);
            } else if (d < 5) {
                EXPECT_EQ(map.cell(col, row).settlement, 0);
            }
        }
    }
}

}  // namespace
}  // namespace quarn
