#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/world.h"

namespace quarn {
namespace {

// A flat 64 x 64 map of open ground at 0 m.
struct SightField : ::testing::Test {
    World w;
    SightField() {
        w.map.reset(1, 1);
        w.on_map_changed();
    }
    MapCell& cell(int32_t col, int32_t row) { return w.map.cell(col, row); }
};

TEST_F(SightField, sight_over_ground_and_cover) {
    struct Case {
        const char* name;
        HexCoord blocker;  // (-1, -1) for none
        int elevation;
        int cover;
        int32_t expected;
    };
    // Along row 5 from (0, 5) to (4, 5): n = 4, eye 3 m, target 2.5 m, so the sight line stands at
    // 3 - i / 4 * 0.5 m above hex i.
    const Case cases[] = {
        {"open ground", {-1, -1}, 0, 0, -1},
        {"20 m forest in the middle blocks a 3 m eye", {2, 5}, 0, 20, 2},
        {"2 m marsh cover does not", {2, 5}, 0, 2, -1},
        {"the blocking index is the line's index", {3, 5}, 0, 20, 3},
        {"a 3 m rise next to the eye blocks (above 2.875 m)", {1, 5}, 3, 0, 1},
        {"a 2 m rise there does not", {1, 5}, 2, 0, -1},
        {"ground below the sea counts as 0 m", {2, 5}, -40, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World fresh = w;
        if (c.blocker.col >= 0) {
            fresh.map.cell(c.blocker).elevation = int16_t(c.elevation);
            fresh.map.cell(c.blocker).cover = uint8_t(c.cover);
        }
        EXPECT_EQ(fresh.line_of_sight({0, 5}, {4, 5}, 3.0f, 2.5f), c.expected);
    }
}

TEST_F(SightField, end_hexes_never_block_and_neighbours_always_see) {
    cell(10, 10).cover = 30;
    cell(12, 10).cover = 30;
    cell(11, 10).elevation = 0;
    EXPECT_EQ(w.line_of_sight({10, 10}, {12, 10}, 3.0f, 2.5f), -1);
    // Adjacent: nothing between them, whatever stands on them.
    cell(11, 10).cover = 40;
    EXPECT_EQ(w.line_of_sight({10, 10}, {11, 10}, 0.0f, 0.0f), -1);
    EXPECT_EQ(w.line_of_sight({10, 10}, {10, 10}, 0.0f, 0.0f), -1);
    // A distance of 2 across the tall middle hex is blocked.
    EXPECT_EQ(w.line_of_sight({10, 10}, {12, 10}, 3.0f, 2.5f), 1);
}

TEST_F(SightField, higher_ground_sees_over_cover) {
    // Eye on a 40 m hill, target at 0 m ten hexes away: the line stands at 43 - i * 4.05 m.
    cell(0, 20).elevation = 40;
    cell(5, 20).cover = 20;  // line at 22.75 m above hex 5: clear
    EXPECT_EQ(w.line_of_sight({0, 20}, {10, 20}, 3.0f, 2.5f), -1);
    cell(5, 20).cover = 23;  // above 22.75 m: blocks
    EXPECT_EQ(w.line_of_sight({0, 20}, {10, 20}, 3.0f, 2.5f), 5);
}

TEST_F(SightField, a_line_that_leaves_the_map_answers_minus_two) {
    // Down the west edge the middle hex of (0, 0) - (0, 2) is (-1, 1).
    EXPECT_EQ(w.line_of_sight({0, 0}, {0, 2}, 3.0f, 2.5f), -2);
    EXPECT_EQ(w.line_of_sight({1, 0}, {1, 2}, 3.0f, 2.5f), -1);
    // An end off the map: the line leaves the map.
    EXPECT_EQ(w.line_of_sight({10, 10}, {70, 10}, 3.0f, 2.5f), -2);
    EXPECT_EQ(w.line_of_sight({-5, 10}, {10, 10}, 3.0f, 2.5f), -2);
    // Far-off script hexes are answered without walking their line.
    EXPECT_EQ(w.line_of_sight({10, 10}, {INT32_MAX, INT32_MIN}, 3.0f, 2.5f), -2);
}

TEST_F(SightField, every_sight_test_is_counted) {
    cell(2, 5).cover = 20;
    const int32_t before = w.scratch.los_tests;
    EXPECT_TRUE(w.has_line_of_sight({0, 6}, {4, 6}, 3.0f, 2.5f));
    EXPECT_FALSE(w.has_line_of_sight({0, 5}, {4, 5}, 3.0f, 2.5f));
    EXPECT_EQ(w.scratch.los_tests, before + 2);
}

// A second reading of the sight rule, written from its description alone: the cube line with its
// nudges, rounded half away from zero, and the sight line over ground and cover between the ends.
int32_t reference_sight(const Map& map, HexCoord a, HexCoord b, float eye, float target) {
    const auto cube = [](HexCoord h, double& q, double& r) {
        q = double(h.col - (h.row >> 1));
        r = double(h.row);
    };
    double qa, ra, qb, rb;
    cube(a, qa, ra);
    cube(b, qb, rb);
    const double sa = -qa - ra, sb = -qb - rb;
    const int64_t n = int64_t((std::fabs(qa - qb) + std::fabs(ra - rb) + std::fabs(sa - sb)) / 2);
    if (n <= 1) return -1;
    const auto level = [&](HexCoord h) { return float(std::max(0, int(map.cell(h).elevation))); };
    const float e = level(a) + eye;
    const float t = level(b) + target;
    for (int64_t i = 1; i < n; ++i) {
        const double k = double(i) / double(n);
        const double q = qa + (qb - qa) * k + 0.000001;
        const double r = ra + (rb - ra) * k - 0.000003;
        const double s = sa + (sb - sa) * k + 0.000002;
        double rq = std::round(q), rr = std::round(r), rs = std::round(s);
        const double dq = std::fabs(rq - q), dr = std::fabs(rr - r), ds = std::fabs(rs - s);
        if (dq > dr && dq > ds) {
            rq = -rr - rs;
        } else if (!(ds > dr)) {
            rr = -rq - rs;
        }
        const int32_t row = int32_t(rr);
        const HexCoord h{int32_t(rq) + (row >> 1), row};
        if (!map.in_bounds(h)) return -2;
        const float sight = e + (float(i) / float(n)) * (t - e);
        if (level(h) + float(map.cell(h).cover) > sight) return int32_t(i);
    }
    return -1;
}

TEST_F(SightField, agrees_with_a_second_reading_of_the_rule_on_rough_ground) {
    uint64_t seed = 12345;
    const auto next = [&](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            MapCell& c = cell(col, row);
            c.elevation = int16_t(int(next(60)) - 10);
            c.cover = next(4) == 0 ? uint8_t(next(25)) : 0;
        }
    }
    int blocked = 0, clear = 0, off = 0;
    for (int i = 0; i < 20000; ++i) {
        const HexCoord a{int32_t(next(64)), int32_t(next(64))};
        const HexCoord b{int32_t(next(64)), int32_t(next(64))};
        const float eye = float(next(40));
        const float target = float(next(10)) * 0.5f;
        const int32_t expected = reference_sight(w.map, a, b, eye, target);
        ASSERT_EQ(w.line_of_sight(a, b, eye, target), expected)
            << a.col << "," << a.row << " -> " << b.col << "," << b.row;
        (expected == -1 ? clear : expected == -2 ? off : blocked) += 1;
    }
    // The sample reaches every kind of answer.
    EXPECT_GT(blocked, 100);
    EXPECT_GT(clear, 100);
    EXPECT_GT(off, 0);
}

}  // namespace
}  // namespace quarn
