/*
 * Tests colour packing, the per-hex colour table, the two RGBA images built from a map and the
 * slope helpers. Pixels are checked at positions computed row-major over the whole map, which
 * exposes any mix-up with the chunked storage order. Expected colours are worked numbers: a base
 * colour blended toward a network colour, then truncated.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "map/map.h"
#include "map/map_images.h"

namespace quarn {
namespace {

using Rgb = std::array<int, 3>;

Rgb rgb_of(uint32_t colour) {
    const auto b = colour_bytes(colour);
    return {b[0], b[1], b[2]};
}

Rgb pixel_rgb(const std::vector<uint8_t>& buf, const Map& m, int col, int row) {
    // Four bytes per pixel, row-major over cols(); (7, 9) on a 64-wide map starts at byte (9 * 64
    // + 7) * 4 = 2332.
    const size_t at = (size_t(row) * size_t(m.cols()) + size_t(col)) * 4;
    return {buf[at], buf[at + 1], buf[at + 2]};
}

// Checks the order of bytes in memory rather than the integer's value, which is what byte-wise
// image buffers rely on.
TEST(Colour, bytes_in_memory_are_red_green_blue_alpha) {
    const uint32_t c = colour_rgba(1, 2, 3, 4);
    uint8_t mem[4];
    std::memcpy(mem, &c, 4);
    EXPECT_EQ(mem[0], 1);
    EXPECT_EQ(mem[1], 2);
    EXPECT_EQ(mem[2], 3);
    EXPECT_EQ(mem[3], 4);
    EXPECT_EQ(colour_bytes(colour_rgba(9, 8, 7))[3], 255);
}

struct ColourCase {
    uint8_t terrain;
    int16_t elevation;
    uint8_t cover;
    Rgb expected;
};

// Water is shaded linearly from (102, 143, 179) at 0 m to (68, 109, 149) at -40 m and below; at
// -20 m red is (102 + 68) / 2 = 85. Classes 3 and 5 switch colour at cover 20. Classes 6, 11 and
// 255 take the class 1 colour, whatever their elevation.
TEST(HexColour, terrain_table_with_water_depth_and_tall_cover) {
    const ColourCase cases[] = {
        {0, 0, 0, {102, 143, 179}},    {0, 12, 0, {102, 143, 179}},  // at or above sea level: shallow
        {0, -10, 0, {93, 134, 171}},   // x = 0.25: 93.5, 134.5, 171.5 truncated
        {0, -20, 0, {85, 126, 164}},   {0, -40, 0, {68, 109, 149}},  {0, -300, 0, {68, 109, 149}},
        {1, 0, 0, {124, 149, 77}},     {2, 0, 0, {139, 137, 88}},
        {3, 0, 19, {58, 91, 47}},      {3, 0, 20, {44, 72, 40}},
        {4, 0, 0, {118, 137, 109}},
        {5, 0, 19, {124, 132, 88}},    {5, 0, 20, {135, 129, 109}},
        {6, 0, 0, {124, 149, 77}},     {11, 0, 40, {124, 149, 77}}, {255, -50, 40, {124, 149, 77}},
    };
    Map m;
    m.reset(1, 1);
    for (const auto& c : cases) {
        MapCell& cell = m.cell(3, 4);
        cell.terrain = c.terrain;
        cell.elevation = c.elevation;
        cell.cover = c.cover;
        const uint32_t colour = m.hex_colour(3, 4);
        EXPECT_EQ(rgb_of(colour), c.expected) << int(c.terrain) << " " << c.elevation << " " << int(c.cover);
        EXPECT_EQ(colour_bytes(colour)[3], 255);
    }
}

struct OverviewCase {
    uint8_t terrain;
    int16_t elevation;
    uint16_t flags;
    Rgb expected;
};

// Blends truncate: rail on open ground gives blue 77 + 0.6 * (40 - 77) = 54.8, stored as 54, and a
// river gives green 149 - 0.8 * 17 = 135.4, stored as 135.
TEST(OverviewImage, rivers_then_roads_then_rail_blend_in_order_with_majors_taking_precedence) {
    const OverviewCase cases[] = {
        {1, 0, 0, {124, 149, 77}},
        {1, 0, kFlagBridge, {124, 149, 77}},                                   // bridges are not burnt in
        {1, 0, kFlagRiver, {92, 135, 161}},                                    // 0.8 towards (84, 132, 182)
        {1, 0, kFlagMajorRiver, {70, 120, 176}},                               // fixed, no blend
        {1, 0, kFlagRiver | kFlagMajorRiver | kFlagRoad, {95, 108, 121}},      // then the road at 0.5
        {1, 0, kFlagMajorRoad | kFlagRoad, {200, 100, 55}},                    // only the major road blend
        {1, 0, kFlagMajorRoad, {200, 100, 55}},
        {1, 0, kFlagRail, {72, 82, 54}},                                       // 0.6 towards (38, 38, 40)
        {0, -40, kFlagRiver | kFlagRoad | kFlagRail, {62, 67, 72}},            // all three on deep water
        {9, 0, kFlagRail, {72, 82, 54}},                                       // unknown class as open ground
    };
    Map m;
    m.reset(1, 1);
    std::vector<uint8_t> buf;
    for (const auto& c : cases) {
        MapCell& cell = m.cell(7, 9);
        cell.terrain = c.terrain;
        cell.elevation = c.elevation;
        cell.flags = c.flags;
        m.build_overview_image(buf);
        ASSERT_EQ(buf.size(), size_t(64 * 64 * 4));
        EXPECT_EQ(pixel_rgb(buf, m, 7, 9), c.expected) << "flags " << c.flags;
        EXPECT_EQ(buf[(9 * 64 + 7) * 4 + 3], 255);
    }
}

struct HexDataCase {
    uint8_t terrain;
    uint8_t cover;
    int16_t elevation;
    std::array<int, 4> expected;
};

// Red is the class's low three bits plus 8 for tall cover, which applies only to classes 3 and 5
// with cover 20 or more. Class 13 therefore gives 5 without the bit. Green and blue hold elevation
// + 32768, high byte first: -1 becomes 0x7FFF, so 127 and 255. Alpha is cover.
TEST(HexDataImage, class_with_tall_bit_offset_elevation_and_cover) {
    const HexDataCase cases[] = {
        {1, 0, 0, {1, 128, 0, 0}},
        {1, 0, -1, {1, 127, 255, 0}},
        {0, 0, -32768, {0, 0, 0, 0}},
        {2, 7, 32767, {2, 255, 255, 7}},
        {1, 0, 1000, {1, 131, 232, 0}},        // 33768 = 0x83E8
        {3, 19, 0, {3, 128, 0, 19}},
        {3, 20, 0, {11, 128, 0, 20}},          // tall forest
        {5, 25, 0, {13, 128, 0, 25}},          // tall built-up
        {2, 30, 0, {2, 128, 0, 30}},           // tall cover on farmland is not tall cover
        {11, 30, 0, {3, 128, 0, 30}},          // low three bits of the class, no tall bit for class 11
        {13, 30, 0, {5, 128, 0, 30}},
    };
    Map m;
    m.reset(1, 1);
    std::vector<uint8_t> buf;
    for (const auto& c : cases) {
        MapCell& cell = m.cell(63, 63);
        cell.terrain = c.terrain;
        cell.cover = c.cover;
        cell.elevation = c.elevation;
        m.build_hex_data_image(buf);
        ASSERT_EQ(buf.size(), size_t(64 * 64 * 4));
        const size_t at = size_t(63 * 64 + 63) * 4;
        const std::array<int, 4> got = {buf[at], buf[at + 1], buf[at + 2], buf[at + 3]};
        EXPECT_EQ(got, c.expected) << int(c.terrain) << " " << int(c.cover) << " " << c.elevation;
    }
}

TEST(MapImages, pixels_are_row_major_over_the_whole_map_though_cells_are_stored_by_chunk) {
    Map m;
    m.reset(2, 2);
    // Every cell carries its own position in its elevation, so each pixel can be traced back to its hex.
    for (int row = 0; row < 128; ++row)
        for (int col = 0; col < 128; ++col) m.cell(col, row).elevation = int16_t(row * 128 + col);
    m.cell(64, 0).terrain = 5;
    m.cell(0, 64).terrain = 3;
    m.cell(0, 64).cover = 22;
    std::vector<uint8_t> buf;
    m.build_hex_data_image(buf);
    ASSERT_EQ(buf.size(), size_t(128 * 128 * 4));
    EXPECT_EQ(buf[64 * 4], 5);            // (64, 0) is pixel 64, not cell 4096
    EXPECT_EQ(buf[8192 * 4], 11);         // (0, 64) is pixel 8192
    EXPECT_EQ(buf[8192 * 4 + 3], 22);
    // Rebuilds the elevation from green and blue; the largest, 127 * 128 + 127 = 16383, fits
    // int16.
    for (int p = 0; p < 128 * 128; ++p) {
        const int e = (buf[size_t(p) * 4 + 1] << 8 | buf[size_t(p) * 4 + 2]) - 32768;
        ASSERT_EQ(e, p) << "pixel " << p;
    }

    std::vector<uint8_t> over;
    m.build_overview_image(over);
    ASSERT_EQ(over.size(), size_t(128 * 128 * 4));
    // Low built-up ground, tall forest, and the default cell's open-ground colour, each read at
    // its row-major pixel.
    EXPECT_EQ(pixel_rgb(over, m, 64, 0), (Rgb{124, 132, 88}));
    EXPECT_EQ(pixel_rgb(over, m, 0, 64), (Rgb{44, 72, 40}));
    EXPECT_EQ(pixel_rgb(over, m, 0, 0), (Rgb{124, 149, 77}));
}

// A map with no cells empties the buffer, and an oversized buffer is cut to exactly 64 * 64 * 4
// bytes.
TEST(MapImages, map_without_cells_gives_empty_buffers_and_old_content_is_dropped) {
    Map empty;
    std::vector<uint8_t> buf(1000, 7);
    empty.build_overview_image(buf);
    EXPECT_TRUE(buf.empty());
    buf.assign(1000, 7);
    empty.build_hex_data_image(buf);
    EXPECT_TRUE(buf.empty());

    Map m;
    m.reset(1, 1);
    buf.assign(64 * 64 * 4 + 999, 7);
    m.build_hex_data_image(buf);
    EXPECT_EQ(buf.size(), size_t(64 * 64 * 4));
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 0);  // old bytes overwritten
}

TEST(SlopeAt, water_and_flat_ground_have_no_grade_and_no_descent) {
    Map m;
    m.reset(1, 1);
    int32_t dir = 5;
    EXPECT_EQ(m.slope_at(10, 10, dir), 0.0);
    EXPECT_EQ(dir, -1);
    m.cell(10, 10).terrain = 0;
    m.cell(10, 10).elevation = 30;  // water, even with steep neighbours
    dir = 5;
    EXPECT_EQ(m.slope_at(10, 10, dir), 0.0);
    EXPECT_EQ(dir, -1);
}

// Grade is percent over a 500 m hex spacing: 10 m over 500 m is 2.0. East is direction 0 and west
// 3, and the tie goes to the lower one.
TEST(SlopeAt, equal_drops_east_and_west_give_the_first_direction) {
    Map m;
    m.reset(1, 1);
    for (int row = 0; row < 64; ++row)
        for (int col = 0; col < 64; ++col) m.cell(col, row).elevation = 50;
    m.cell(11, 10).elevation = 40;  // east
    m.cell(9, 10).elevation = 40;   // west
    int32_t dir = -7;
    EXPECT_DOUBLE_EQ(m.slope_at(10, 10, dir), 2.0);  // 10 m over 500 m
    EXPECT_EQ(dir, 0);
}

// The 75 m rise gives 75 / 500 = 15, the steepest change, while dir is taken only from drops.
// South-west (4) and south-east (5) tie at 5 m.
TEST(SlopeAt, grade_takes_the_steepest_rise_while_direction_takes_the_steepest_drop) {
    Map m;
    m.reset(1, 1);
    // (10, 11) is an odd row: north-west is (10, 10), south-east (11, 12).
    m.cell(10, 10).elevation = 75;  // rise of 75 m
    m.cell(11, 12).elevation = -5;  // drop of 5 m
    m.cell(10, 12).elevation = -5;  // an equal drop south-west, direction 4
    int32_t dir = -1;
    EXPECT_DOUBLE_EQ(m.slope_at(10, 11, dir), 15.0);
    EXPECT_EQ(dir, 4);  // south-west (10, 12) is direction 4, before south-east
    EXPECT_EQ(slope_class(15.0), 3);
}

// East is water 40 m down: 40 / 500 = 8. At (0, 0) both on-map neighbours are 100 m lower and east
// wins; once east is raised, south-east (5) is the only drop. At (63, 63) both neighbours are 20 m
// higher, giving grade 4 with no descent.
TEST(SlopeAt, coast_counts_the_sea_bottom_and_edge_hexes_see_only_in_map_neighbours) {
    Map m;
    m.reset(1, 1);
    m.cell(21, 20).terrain = 0;
    m.cell(21, 20).elevation = -40;
    int32_t dir = -1;
    EXPECT_DOUBLE_EQ(m.slope_at(20, 20, dir), 8.0);
    EXPECT_EQ(dir, 0);

    // Corner (0, 0): only east (1, 0) and south-east (0, 1) are on the map.
    m.cell(0, 0).elevation = 100;
    dir = -1;
    EXPECT_DOUBLE_EQ(m.slope_at(0, 0, dir), 20.0);
    EXPECT_EQ(dir, 0);
    m.cell(1, 0).elevation = 100;
    dir = -1;
    EXPECT_DOUBLE_EQ(m.slope_at(0, 0, dir), 20.0);
    EXPECT_EQ(dir, 5);
    // Corner (63, 63), odd row: west (62, 63), north-west (63, 62), north-east off the map.
    m.cell(63, 63).elevation = -20;
    dir = -1;
    EXPECT_DOUBLE_EQ(m.slope_at(63, 63, dir), 4.0);
    EXPECT_EQ(dir, -1);
}

// Boundaries at 3, 7, 15 and 30; a negative grade falls in class 0.
TEST(SlopeClass, limits_belong_to_the_higher_class) {
    const std::pair<double, int> cases[] = {{0.0, 0}, {2.999, 0}, {3.0, 1}, {6.99, 1}, {7.0, 2},  {14.9, 2},
                                            {15.0, 3}, {29.9, 3}, {30.0, 4}, {250.0, 4}, {-1.0, 0}};
    for (const auto& [grade, cls] : cases) EXPECT_EQ(slope_class(grade), cls) << grade;
}

}  // namespace
}  // namespace quarn
