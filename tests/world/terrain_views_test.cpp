// Viewsheds and terrain profiles over hand-built ground.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "map/hex_line.h"
#include "map/viewshed.h"
#include "world/field_fixture.h"

namespace quarn {
namespace {

using test::Field;

// Rows are laid out one after another, 4 bytes a pixel. The four bytes at ((i × width) + j) × 4
// are copied into one 32-bit colour.
uint32_t pixel_at(const Viewshed& v, int32_t j, int32_t i) {
    uint32_t c;
    std::memcpy(&c, &v.pixels[(size_t(i) * size_t(v.width) + size_t(j)) * 4], 4);
    return c;
}

// Turns a map hex into raster coordinates by subtracting the raster's origin.
uint32_t pixel_of(const Viewshed& v, HexCoord h) { return pixel_at(v, h.col - v.origin_col, h.row - v.origin_row); }

TEST(Viewshed, radius_0_is_the_centre_between_two_beyond_pixels) {
    Field f;
    // A negative radius has no raster of its own and reads as 0.
    for (int32_t radius : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(radius);
        Viewshed v;
        // Starts from a non-zero count to show that compute_viewshed sets it and does not add to
        // it.
        v.seen = 5;
        f.w.compute_viewshed({10, 11}, radius, v, 2.0f, 2.5f);
        // The origin is one column left of the centre. The raster is 2r + 3 wide and 2r + 1 high,
        // so at r = 0 it is 3 × 1, and 3 pixels × 4 bytes = 12.
        EXPECT_EQ(v.origin_col, 9);
        EXPECT_EQ(v.origin_row, 11);
        EXPECT_EQ(v.width, 3);
        EXPECT_EQ(v.height, 1);
        ASSERT_EQ(v.pixels.size(), 12u);
        EXPECT_EQ(pixel_at(v, 0, 0), viewshed_colour(kViewBeyond));
        EXPECT_EQ(pixel_at(v, 1, 0), viewshed_colour(kViewSeen));
        EXPECT_EQ(pixel_at(v, 2, 0), viewshed_colour(kViewBeyond));
        EXPECT_EQ(v.seen, 1);
        EXPECT_EQ(v.in_range, 1);
    }
}

TEST(Viewshed, radius_24_holds_every_hex_within_it_in_rows_of_both_parities) {
    Field f(2, 2);
    // Rows 60 and 61 differ in parity, so both hex offset layouts are covered.
    for (HexCoord centre : {HexCoord{60, 60}, HexCoord{61, 61}}) {
        SCOPED_TRACE(centre.row);
        Viewshed v;
        f.w.compute_viewshed(centre, 24, v, 2.0f, 2.5f);
        // 2 × 24 + 3 = 51 and 2 × 24 + 1 = 49.
        EXPECT_EQ(v.width, 51);
        EXPECT_EQ(v.height, 49);
        EXPECT_EQ(v.in_range, 1801);  // 1 + 3 x 24 x 25 on flat open ground
        EXPECT_EQ(v.seen, 1801);
        int32_t within = 0;
        for (int32_t i = 0; i < v.height; ++i) {
            for (int32_t j = 0; j < v.width; ++j) {
                const HexCoord h{v.origin_col + j, v.origin_row + i};
                const bool inside = hex_distance(h, centre) <= 24;
                within += inside;
                EXPECT_EQ(pixel_at(v, j, i), viewshed_colour(inside ? kViewSeen : kViewBeyond));
            }
        }
        EXPECT_EQ(within, 1801);
    }
}

TEST(Viewshed, at_a_corner_the_hexes_off_the_map_are_beyond_and_uncounted) {
    Field f;
    Viewshed v;
    f.w.compute_viewshed({0, 0}, 24, v, 2.0f, 2.5f);
    // −24 − 1 = −25, with the same spare column as the 2r + 3 width.
    EXPECT_EQ(v.origin_col, -25);
    EXPECT_EQ(v.origin_row, -24);
    int32_t on_map = 0;
    // Counts the on-map hexes within 24 of the corner, which the viewshed must match.
    for (int32_t row = 0; row <= 24; ++row) {
        for (int32_t col = 0; col <= 25; ++col) on_map += hex_distance({col, row}, {0, 0}) <= 24;
    }
    EXPECT_EQ(v.in_range, on_map);
    EXPECT_LT(v.in_range, 1801);
    EXPECT_EQ(pixel_of(v, {-1, 0}), viewshed_colour(kViewBeyond));
    // Straight down the west edge the line zig-zags through a hex off the map: not seen.
    EXPECT_EQ(pixel_of(v, {0, 2}), viewshed_colour(kViewHidden));
    EXPECT_LT(v.seen, v.in_range);
    EXPECT_EQ(pixel_of(v, {3, -2}), viewshed_colour(kViewBeyond));
    EXPECT_EQ(pixel_of(v, {5, 5}), viewshed_colour(kViewSeen));
}

TEST(Viewshed, dead_ground_behind_a_forest_ridge) {
    Field f;
    // A wall of tall forest down column 15, on a ridge 10 m up; the observer stands at (10, 30).
    for (int32_t row = 0; row < 64; ++row) {
        MapCell& c = f.cell({15, row});
        c.terrain = uint8_t(TerrainClass::Forest);
        c.cover = 25;
        c.elevation = 10;
    }
    Viewshed v;
    f.w.compute_viewshed({10, 30}, 24, v, 2.0f, 2.5f);
    EXPECT_EQ(pixel_of(v, {12, 30}), viewshed_colour(kViewSeen));
    EXPECT_EQ(pixel_of(v, {15, 30}), viewshed_colour(kViewSeen));  // the wood's edge itself is seen
    EXPECT_EQ(pixel_of(v, {16, 30}), viewshed_colour(kViewHidden));
    EXPECT_EQ(pixel_of(v, {30, 34}), viewshed_colour(kViewHidden));
    int32_t seen = 0, hidden = 0;
    // Every seen pixel is counted, and together with the hidden pixels they make up exactly the
    // hexes in range.
    for (size_t p = 0; p < v.pixels.size(); p += 4) {
        uint32_t c;
        std::memcpy(&c, &v.pixels[p], 4);
        seen += c == viewshed_colour(kViewSeen);
        hidden += c == viewshed_colour(kViewHidden);
    }
    EXPECT_EQ(seen, v.seen);
    EXPECT_EQ(seen + hidden, v.in_range);
    EXPECT_GT(hidden, 300);  // everything beyond the wall within 24 hexes
}

TEST(Profile, climb_descent_and_steepest_grade_between_centres) {
    Field f;
    f.cell({11, 5}).elevation = 50;
    f.cell({12, 5}).elevation = 20;
    // Negative elevation on water reads as ground 0, so the drop from 20 m counts as 20, not 50.
    f.cell({13, 5}).elevation = -30;  // under water: ground 0
    f.cell({13, 5}).terrain = 0;
    f.cell({12, 5}).cover = 15;
    TerrainProfile p;
    p.sight = 7;
    p.eye = 3.0f;
    // Four hexes, each 0.5 km from the last. The climb is 0 → 50, and the descent is 50 → 20 → 0,
    // which is 30 + 20.
    f.w.profile_along({{10, 5}, {11, 5}, {12, 5}, {13, 5}}, p);
    ASSERT_EQ(p.points.size(), 4u);
    const float km[] = {0.0f, 0.5f, 1.0f, 1.5f};
    const int32_t ground[] = {0, 50, 20, 0};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(p.points[i].km, km[i]);
        EXPECT_EQ(p.points[i].ground, ground[i]);
    }
    EXPECT_EQ(p.points[2].cover, 15);
    EXPECT_EQ(p.points[3].terrain, 0);
    EXPECT_EQ(p.points[1].hex, (HexCoord{11, 5}));
    EXPECT_FLOAT_EQ(p.climb, 50.0f);
    EXPECT_FLOAT_EQ(p.descent, 50.0f);
    EXPECT_FLOAT_EQ(p.steepest, 10.0f);  // 50 m over 500 m
    // The sight fields are not profile_along's.
    EXPECT_EQ(p.sight, 7);
    EXPECT_FLOAT_EQ(p.eye, 3.0f);
}

TEST(Profile, two_neighbours_at_100_and_110_m) {
    Field f;
    f.cell({20, 20}).elevation = 100;
    f.cell({20, 21}).elevation = 110;  // south-west of an even row's neighbour: still 500 m apart
    TerrainProfile p;
    // profile_polyline runs no sight test, so the sight fields come back as no-test with zero
    // heights.
    f.w.profile_polyline({{20, 20}, {20, 21}}, p);
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_NEAR(p.points[1].km, 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(p.climb, 10.0f);
    EXPECT_FLOAT_EQ(p.descent, 0.0f);
    // 10 m over 500 m = 2.
    EXPECT_NEAR(p.steepest, 2.0f, 1e-5);
    EXPECT_EQ(p.sight, kProfileNoSightTest);
    EXPECT_EQ(p.eye, 0.0f);
    EXPECT_EQ(p.target, 0.0f);
}

TEST(Profile, a_repeated_hex_adds_a_point_without_run_or_grade) {
    Field f;
    f.cell({5, 5}).elevation = 40;
    TerrainProfile p;
    // The repeated hex adds no distance. Its 0 km step adds no grade either, and the 40 m over 500
    // m gives 8.
    f.w.profile_along({{4, 5}, {4, 5}, {5, 5}}, p);
    ASSERT_EQ(p.points.size(), 3u);
    EXPECT_EQ(p.points[1].km, 0.0f);
    EXPECT_FLOAT_EQ(p.points[2].km, 0.5f);
    EXPECT_FLOAT_EQ(p.climb, 40.0f);
    EXPECT_FLOAT_EQ(p.steepest, 8.0f);
}

TEST(Profile, ends_at_the_first_hex_off_the_map) {
    Field f;
    f.cell({1, 0}).elevation = 30;
    TerrainProfile p;
    f.w.profile_along({{0, 0}, {-1, 0}, {1, 0}}, p);
    ASSERT_EQ(p.points.size(), 1u);
    EXPECT_EQ(p.climb, 0.0f);
    EXPECT_EQ(p.descent, 0.0f);
    EXPECT_EQ(p.steepest, 0.0f);
    // The first hex is off the map, so no points remain. The profile from the earlier call is also
    // cleared.
    f.w.profile_along({{-3, 0}, {0, 0}}, p);
    EXPECT_TRUE(p.points.empty());
}

TEST(ProfileBetween, a_line_off_the_map_has_no_sight_test) {
    Field f;
    struct Case {
        const char* name;
        HexCoord from, to;
        size_t points;
    };
    // A billion hexes east gives columns 10 to 63, which is 54 points. West from 63 gives 64
    // points down to column 0.
    const Case cases[] = {
        {"second hex off the map", {0, 0}, {-1, 0}, 1},
        {"far end a billion hexes away", {10, 10}, {1000000000, 10}, 54},
        {"far end west along the row", {63, 63}, {-2000000000, 63}, 64},
        {"first hex off the map", {-5, 3}, {5, 3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainProfile p;
        const int32_t tests = f.w.scratch.los_tests;
        f.w.profile_between(c.from, c.to, p, 2.0f, 2.5f);
        EXPECT_EQ(p.points.size(), c.points);
        EXPECT_EQ(p.sight, kProfileLeavesMap);
        EXPECT_EQ(p.eye, 2.0f);
        EXPECT_EQ(p.target, 2.5f);
        // No sight test is counted for a line that leaves the map.
        EXPECT_EQ(f.w.scratch.los_tests, tests);
    }
    // Towards the corner of the 32-bit range the line leaves the map within a map's width.
    TerrainProfile p;
    f.w.profile_between({63, 63}, {INT32_MIN, INT32_MIN}, p, 2.0f, 2.5f);
    EXPECT_GT(p.points.size(), 1u);
    EXPECT_LE(p.points.size(), 128u);
    EXPECT_EQ(p.sight, kProfileLeavesMap);
}

TEST(ProfileBetween, sight_index_is_the_blocking_point_of_the_profile) {
    Field f;
    const HexCoord wood{15, 30};
    f.cell(wood).terrain = uint8_t(TerrainClass::Forest);
    f.cell(wood).cover = 25;
    TerrainProfile p;
    f.w.profile_between({10, 30}, {20, 30}, p, 2.0f, 2.5f);
    ASSERT_EQ(p.points.size(), 11u);
    // Index 5 is the forest hex, five steps east of (10, 30).
    ASSERT_EQ(p.sight, 5);
    EXPECT_EQ(p.points[size_t(p.sight)].hex, wood);
    // The points are the hex line's.
    std::vector<HexCoord> line;
    hex_line({10, 30}, {20, 33}, line);
    f.w.profile_between({10, 30}, {20, 33}, p, 2.0f, 2.5f);
    ASSERT_EQ(p.points.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i) EXPECT_EQ(p.points[i].hex, line[i]);
    f.w.profile_between({10, 40}, {20, 40}, p, 2.0f, 2.5f);
    EXPECT_EQ(p.sight, kProfileClear);
}

TEST(SightCount, queries_count_their_tests_and_stop_at_the_32_bit_limit) {
    Field f;
    TerrainProfile p;
    f.w.profile_between({10, 40}, {20, 40}, p, 2.0f, 2.5f);
    // One profile_between is one sight test.
    EXPECT_EQ(f.w.scratch.los_tests, 1);
    Viewshed v;
    f.w.compute_viewshed({30, 30}, 2, v, 2.0f, 2.5f);
    // A radius-2 viewshed holds 1 + 3 × 2 × 3 = 19 hexes, one test each.
    EXPECT_EQ(f.w.scratch.los_tests, 1 + 19);
    // Between two ticks a script may ask for any number of viewsheds.
    f.w.scratch.los_tests = INT32_MAX - 5;
    f.w.compute_viewshed({30, 30}, 2, v, 2.0f, 2.5f);
    // INT32_MAX − 5 plus 19 would overflow, so the count stops at INT32_MAX. The viewshed itself
    // is still complete.
    EXPECT_EQ(f.w.scratch.los_tests, INT32_MAX);
    EXPECT_EQ(v.seen, 19);
}

}  // namespace
}  // namespace quarn
