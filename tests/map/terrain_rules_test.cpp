/*
 * Pins the movement and cover tables: per-class costs for mobility 0 (tracked), 1 (wheeled) and 2
 * (on foot), the road and river figures, what unknown classes and mobilities read as, the slope
 * factor by grade with its downhill, road and walking rules, its lowest value, and the hit factor
 * by cover class. Divided by the open-ground cost, the off-road costs fall into the going bands
 * the plan key lists. For example, wheeled class 5 gives 2 / 4 = 0.5, which is band 0, and tracked
 * class 4 gives 14 / 2.5 = 5.6, which is band 5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "map/terrain_rules.h"

namespace quarn {
namespace {

TEST(TerrainRules, off_road_road_and_river_times_by_mobility) {
    // Rows are mobility 0 to 2 and columns are terrain classes 0 to 5; class 0 reads -1 for every
    // mobility.
    const float off_road[3][6] = {
        {-1, 2.5f, 3, 6, 14, 3},
        {-1, 4, 5, 10, 30, 2},
        {-1, 7, 8, 10, 16, 7},
    };
    // The key's road speeds agree with 30 divided by these costs: 30 / 1.2 = 25, 30 / 0.9 ≈ 33 and
    // 30 / 6 = 5 km/h.
    const float road[3] = {1.2f, 0.9f, 6};
    const float river[3] = {25, 60, 20};
    for (int m = 0; m < 3; ++m) {
        for (int t = 0; t < 6; ++t) EXPECT_EQ(terrain_cost(m, uint8_t(t)), off_road[m][t]) << m << " " << t;
        EXPECT_EQ(road_cost(m), road[m]);
        EXPECT_EQ(river_penalty(m), river[m]);
    }
    // Wheeled vehicles are quicker through built-up than open ground, tracked ones slower, walkers the same.
    EXPECT_LT(terrain_cost(1, 5), terrain_cost(1, 1));
    EXPECT_GT(terrain_cost(0, 5), terrain_cost(0, 1));
    EXPECT_EQ(terrain_cost(2, 5), terrain_cost(2, 1));
}

// Classes above 5 cost what class 1 costs, and any mobility outside 0 to 2 reads the tracked row.
TEST(TerrainRules, unknown_class_reads_as_open_ground_and_unknown_mobility_as_tracked) {
    for (int m = 0; m < 3; ++m) {
        for (int t : {6, 7, 200, 255}) EXPECT_EQ(terrain_cost(m, uint8_t(t)), terrain_cost(m, 1)) << m << " " << t;
    }
    for (int m : {3, 4, 1000, -1, -1000}) {
        for (int t = 0; t < 8; ++t) EXPECT_EQ(terrain_cost(m, uint8_t(t)), terrain_cost(0, uint8_t(t)));
        EXPECT_EQ(road_cost(m), 1.2f);
        EXPECT_EQ(river_penalty(m), 25.0f);
    }
    // Both arguments are unknown, so the result is tracked open ground, 2.5.
    EXPECT_EQ(terrain_cost(7, 9), 2.5f);
}

struct SlopeCase {
    int mobility;
    bool on_road;
    float grade;
    double expected;
};

// The factor interpolates linearly between grade points. The tracked points run 0.1 → 1.2, 0.15 →
// 1.4, 0.3 → 2.6, 0.45 → 5, and the value stays flat past the last point. A downhill grade counts
// as 0.6 of its size and a road grade as 0.7. For example, wheeled on a road at -0.5 becomes 0.5 ×
// 0.7 × 0.6 = 0.21, between 0.2 → 2.4 and 0.3 → 4.0, giving 2.56.
TEST(TerrainRules, vehicle_slope_factor_interpolates_the_grade_table) {
    const SlopeCase cases[] = {
        {0, false, 0.0f, 1.0},
        {0, false, -0.0f, 1.0},
        {0, false, 0.125f, 1.3},                          // halfway between 1.2 and 1.4
        {0, false, 0.2f, 1.7},                            // on a grade point
        {0, false, 0.6f, 10.0},                           // the last point
        {0, false, 3.0f, 10.0},
        {1, false, 0.7f, 20.0},
        {1, false, 0.375f, 4.0 + 0.075 * 6.0 / 0.15},    // 7
        {1, false, 0.01f, 1.0 + 0.01 * 0.15 / 0.05},
        {0, false, -0.25f, 1.4},                          // downhill counts 0.6: as 0.15
        {1, false, -0.05f, 1.0 + 0.03 * 0.15 / 0.05},    // as 0.03
        {0, false, -1.0f, 10.0},                          // as 0.6
        {0, true, 0.5f, 2.6 + (0.35 - 0.3) * (5 - 2.6) / 0.15},  // on road as 0.35: 3.4
        {0, true, 0.2f, 1.2 + 0.04 * 0.2 / 0.05},         // as 0.14
        {1, true, -0.5f, 2.4 + 0.01 * 1.6 / 0.1},         // as 0.35, then 0.21
        {1, true, 1.0f, 20.0},
        // Any mobility but wheeled and on foot uses the tracked row.
        {3, false, 0.125f, 1.3},
        {-1, false, 0.7f, 10.0},
        {100, true, 0.5f, 2.6 + (0.35 - 0.3) * (5 - 2.6) / 0.15},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(slope_factor(c.mobility, c.on_road, c.grade), c.expected, 1e-5 * c.expected)
            << c.mobility << " " << c.on_road << " " << c.grade;
    }
}

// On foot the checks give exp(3.5 × (|g + 0.05| - 0.05)), so the fastest grade is -0.05 and the
// factor is capped at 8. A road scales the grade by 0.7 first: 0.1 becomes 0.07, giving
// exp(0.245).
TEST(TerrainRules, walking_is_quickest_on_a_gentle_downhill_and_capped_at_eight) {
    const SlopeCase cases[] = {
        {2, false, 0.0f, 1.0},
        {2, false, -0.05f, std::exp(-0.175)},
        {2, false, 0.1f, std::exp(0.35)},
        {2, false, -0.15f, std::exp(0.175)},   // |-0.1| - 0.05
        {2, false, 0.5f, std::exp(1.75)},       // below the cap
        {2, false, 1.0f, 8.0},
        {2, false, -1.0f, 8.0},
        {2, true, 0.1f, std::exp(0.245)},       // on road as 0.07
        {2, true, 0.5f, std::exp(1.225)},       // as 0.35
        {2, true, 1.0f, 8.0},                   // as 0.7, still capped
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(slope_factor(c.mobility, c.on_road, c.grade), c.expected, 1e-5 * c.expected)
            << c.on_road << " " << c.grade;
    }
}

// Only on foot does the minimum fall below 1: exp(-0.175) ≈ 0.83946 at a grade of -0.05. The sweep
// tries 801 grades from -1 to 1 in steps of 0.0025, for each mobility with and without a road.
TEST(TerrainRules, min_slope_factor_is_the_least_any_grade_gives) {
    EXPECT_NEAR(min_slope_factor(2), 0.8394570, 1e-6);
    EXPECT_EQ(min_slope_factor(2), slope_factor(2, false, -0.05f));
    for (int m : {0, 1, 3, -1}) EXPECT_EQ(min_slope_factor(m), 1.0f);
    for (int m : {0, 1, 2, 3}) {
        for (bool road : {false, true}) {
            for (int i = -400; i <= 400; ++i) {
                const float grade = float(i) * 0.0025f;
                EXPECT_GE(slope_factor(m, road, grade), min_slope_factor(m)) << m << " " << road << " " << grade;
            }
        }
    }
}

TEST(TerrainRules, cover_hit_factor_by_terrain_and_target) {
    struct Case {
        int terrain;
        float vehicles, infantry;
    };
    // Only classes 3, 4 and 5 reduce the hit chance, with infantry helped more in classes 3 and 5.
    // These are the factors the cover rows of the plan key print.
    const Case cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 0.7f, 0.5f}, {4, 0.9f, 0.9f}, {5, 0.6f, 0.4f}, {6, 1, 1}, {255, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cover_hit_factor(uint8_t(c.terrain), false), c.vehicles) << c.terrain;
        EXPECT_EQ(cover_hit_factor(uint8_t(c.terrain), true), c.infantry) << c.terrain;
    }
}

}  // namespace
}  // namespace quarn
