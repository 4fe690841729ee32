// The going of a hex and the plan overlays, on small hand-built maps.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "map/plan_overlay.h"
#include "world/field_fixture.h"

namespace quarn {
namespace {

using test::Field;

std::array<int, 4> pixel(const std::vector<uint8_t>& image, const Map& map, HexCoord h) {
    const size_t at = (size_t(h.row) * size_t(map.cols()) + size_t(h.col)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

constexpr std::array<int, 4> kClear{0, 0, 0, 0};

TEST(GoingCost, water_and_cells_off_the_map_have_no_going) {
    Field f;
    f.water({5, 5});
    for (int32_t m = 0; m < 3; ++m) EXPECT_EQ(f.w.going_cost(f.index({5, 5}), m), -1.0f);
    EXPECT_EQ(f.w.going_cost(-1, 0), -1.0f);
    EXPECT_EQ(f.w.going_cost(64 * 64, 0), -1.0f);
}

TEST(GoingCost, a_hex_ringed_by_water_costs_entering_itself) {
    Field f;
    const HexCoord h{20, 21};
    f.cell(h).terrain = uint8_t(TerrainClass::Forest);
    f.cell(h).elevation = 80;  // its own height: level against itself
    for (int d = 0; d < 6; ++d) f.water(hex_neighbour(h, d));
    EXPECT_FLOAT_EQ(f.w.going_cost(f.index(h), 0), 6.0f);
    EXPECT_FLOAT_EQ(f.w.going_cost(f.index(h), 1), 10.0f);
    EXPECT_FLOAT_EQ(f.w.going_cost(f.index(h), 2), 10.0f);
}

TEST(GoingCost, mean_of_entering_from_the_land_neighbours_with_river_and_slope) {
    Field f;
    const HexCoord h{30, 30};
    f.cell(h).elevation = 50;
    f.cell(h).flags |= kFlagRiver;
    f.cell(hex_neighbour(h, 0)).elevation = 100;  // from above: -10 %, counted as 6 % for vehicles
    f.water(hex_neighbour(h, 3));                 // skipped
    // Four neighbours 50 m below: +10 %, tracked factor 1.2; one 50 m above: 6 %, factor 1.05 + 0.01 x 3.
    const double tracked = (4 * (2.5 * 1.2 + 25.0) + (2.5 * 1.08 + 25.0)) / 5.0;
    EXPECT_NEAR(f.w.going_cost(f.index(h), 0), tracked, 1e-4);
    // On foot: e^((0.15 - 0.05) x 3.5) from below, e^((0.05 - 0.05) x 3.5) = 1 from above.
    const double foot = (4 * (7.0 * std::exp(0.35) + 20.0) + (7.0 + 20.0)) / 5.0;
    EXPECT_NEAR(f.w.going_cost(f.index(h), 2), foot, 1e-4);
}

TEST(GoingCost, neighbours_off_the_map_are_left_out) {
    Field f;
    f.cell({0, 1}).elevation = 25;  // (0, 0) has only (1, 0) and (0, 1) on the map
    // From (0, 1): -5 %, counted as 3 % for vehicles: tracked 1.03, wheeled 1.09.
    EXPECT_NEAR(f.w.going_cost(f.index({0, 0}), 0), (2.5 + 2.5 * 1.03) / 2.0, 1e-5);
    EXPECT_NEAR(f.w.going_cost(f.index({0, 0}), 1), (4.0 + 4.0 * 1.09) / 2.0, 1e-5);
}

TEST(PlanImage, off_sight_and_unknown_modes_are_transparent_over_the_whole_map) {
    Field f(2, 1);
    f.water({3, 3});
    for (int32_t mode : {0, 6, 7, -1}) {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> image(5, 9);
        f.w.build_plan_image(mode, image);
        ASSERT_EQ(image.size(), size_t(128 * 64 * 4));
        for (uint8_t b : image) ASSERT_EQ(b, 0);
    }
}

TEST(PlanImage, going_bands_by_mobility_in_pixel_order) {
    Field f(2, 1);  // two chunks side by side: pixel order is not storage order
    const HexCoord town{70, 3}, forest{71, 3}, marsh{72, 3}, water{73, 3}, river{90, 9};
    f.cell(town).terrain = uint8_t(TerrainClass::BuiltUp);
    f.cell(forest).terrain = uint8_t(TerrainClass::Forest);
    f.cell(marsh).terrain = uint8_t(TerrainClass::Marsh);
    f.water(water);
    f.cell(river).flags |= kFlagRiver;
    struct Case {
        int32_t mode;
        HexCoord hex;
        std::array<int, 4> colour;
    };
    const Case cases[] = {
        {1, {10, 10}, {60, 170, 70, 110}},  // open ground: band 1
        {1, town, {170, 200, 50, 120}},     // 3 / 2.5 = 1.2: band 2
        {2, town, {40, 150, 190, 120}},     // wheeled 2 / 4 = 0.5: band 0
        {1, forest, {245, 190, 40, 140}},   // 2.4: band 3
        {1, marsh, {190, 25, 35, 170}},     // 5.6: band 5
        {3, marsh, {245, 190, 40, 140}},    // on foot 16 / 7: band 3
        {1, water, {30, 45, 95, 150}},      {2, water, {30, 45, 95, 150}}, {3, water, {30, 45, 95, 150}},
        {1, river, {190, 25, 35, 170}},     // (2.5 + 25) / 2.5 = 11: band 5
        // On foot a level river hex is (7 + 20) / 7 = 3.86: band 4, although the key names river hexes in band 5.
        {3, river, {235, 110, 30, 155}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.hex.col) + "," + std::to_string(c.hex.row));
        std::vector<uint8_t> image;
        f.w.build_plan_image(c.mode, image);
        ASSERT_EQ(image.size(), size_t(128 * 64 * 4));
        EXPECT_EQ(pixel(image, f.w.map, c.hex), c.colour);
    }
}

TEST(PlanImage, going_of_exactly_the_band_0_limit_is_band_0) {
    Field f;
    // A town whose only land neighbour lies 75 m below: wheeled 2 x 1.8 (15 % up) = 3.6, 0.9 of open
    // ground's 4 as single-precision values.
    const HexCoord town{20, 21};
    f.cell(town).terrain = uint8_t(TerrainClass::BuiltUp);
    f.cell(town).elevation = 75;
    for (int d = 1; d < 6; ++d) f.water(hex_neighbour(town, d));
    EXPECT_EQ(f.w.going_cost(f.index(town), 1), 3.6f);
    std::vector<uint8_t> image;
    f.w.build_plan_image(2, image);
    EXPECT_EQ(pixel(image, f.w.map, town), (std::array<int, 4>{40, 150, 190, 120}));
}

TEST(PlanImage, cover_by_class_and_height_with_water_clear) {
    Field f;
    const HexCoord tall_forest{4, 4}, low_town{5, 4}, marsh{6, 4}, water{7, 4}, unknown{8, 4};
    f.cell(tall_forest).terrain = uint8_t(TerrainClass::Forest);
    f.cell(tall_forest).cover = 20;
    f.cell(low_town).terrain = uint8_t(TerrainClass::BuiltUp);
    f.cell(low_town).cover = 12;
    f.cell(marsh).terrain = uint8_t(TerrainClass::Marsh);
    f.cell(marsh).cover = 25;
    f.water(water);
    f.cell(unknown).terrain = 7;
    std::vector<uint8_t> image;
    f.w.build_plan_image(4, image);
    EXPECT_EQ(pixel(image, f.w.map, tall_forest), (std::array<int, 4>{20, 100, 200, 165}));
    EXPECT_EQ(pixel(image, f.w.map, low_town), (std::array<int, 4>{140, 80, 200, 140}));
    EXPECT_EQ(pixel(image, f.w.map, marsh), (std::array<int, 4>{230, 200, 90, 90}));
    EXPECT_EQ(pixel(image, f.w.map, water), kClear);
    EXPECT_EQ(pixel(image, f.w.map, unknown), kClear);
    EXPECT_EQ(pixel(image, f.w.map, {40, 40}), (std::array<int, 4>{225, 90, 60, 70}));
}

TEST(PlanImage, slope_classes_with_level_and_water_clear) {
    Field f;
    const HexCoord hill{20, 20}, water{30, 20};
    f.cell(hill).elevation = 100;  // 20 % to every neighbour: class 3
    f.water(water);
    f.cell(hex_neighbour(water, 0)).elevation = 200;  // steep beside the water, yet water stays clear
    f.cell({40, 40}).elevation = 20;                  // 4 %: class 1
    std::vector<uint8_t> image;
    f.w.build_plan_image(5, image);
    EXPECT_EQ(pixel(image, f.w.map, hill), (std::array<int, 4>{220, 75, 35, 165}));
    EXPECT_EQ(pixel(image, f.w.map, hex_neighbour(hill, 2)), (std::array<int, 4>{220, 75, 35, 165}));
    EXPECT_EQ(pixel(image, f.w.map, water), kClear);
    EXPECT_EQ(pixel(image, f.w.map, hex_neighbour(water, 0)), (std::array<int, 4>{140, 15, 60, 185}));  // 40 %
    EXPECT_EQ(pixel(image, f.w.map, {40, 40}), (std::array<int, 4>{240, 222, 90, 110}));
    EXPECT_EQ(pixel(image, f.w.map, {10, 50}), kClear);
}

// Bytes of a version-1 map file of one chunk: flat open ground at 0 m, no settlements.
std::vector<uint8_t> map_file(const std::vector<std::pair<HexCoord, MapCell>>& cells) {
    std::vector<uint8_t> b;
    auto put_u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    for (char c : std::string("QUARNMAP")) b.push_back(uint8_t(c));
    put_u32(1);
    put_u32(1);
    put_u32(1);
    std::vector<MapCell> all(size_t(kChunkSize * kChunkSize));
    for (MapCell& c : all) c = MapCell{0, 1, 0, 0, kNoSettlement};
    // One chunk: storage order is row after row.
    for (const auto& [hex, cell] : cells) all[size_t(hex.row * kChunkSize + hex.col)] = cell;
    for (const MapCell& c : all) {
        const uint8_t bytes[8] = {uint8_t(uint16_t(c.elevation)), uint8_t(uint16_t(c.elevation) >> 8), c.terrain, c.cover,
                                  uint8_t(c.flags), uint8_t(c.flags >> 8), uint8_t(c.settlement),
                                  uint8_t(c.settlement >> 8)};
        b.insert(b.end(), bytes, bytes + 8);
    }
    put_u32(0);
    return b;
}

TEST(PlanImage, every_mode_of_a_map_file_with_classes_above_5_beside_the_six_known_ones) {
    // Each hex stands 50 m above its flat open neighbours, with tall cover: every step into it climbs 10 %
    // (tracked x1.2, wheeled x1.4, on foot e^0.35 = 1.419) and its slope class is 2 (7 to 15 %).
    // A class above 5 moves as open ground but has no cover colour; its slope counts as any land's.
    constexpr std::array<int, 4> band0{40, 150, 190, 120}, band2{170, 200, 50, 120},
        band3{245, 190, 40, 140}, band4{235, 110, 30, 155}, band5{190, 25, 35, 170}, impassable{30, 45, 95, 150},
        exposed{225, 90, 60, 70}, tall_forest{20, 100, 200, 165}, wetland{230, 200, 90, 90},
        tall_town{120, 50, 190, 175}, slope2{242, 160, 45, 140};
    struct Case {
        uint8_t terrain;
        std::array<int, 4> tracked, wheeled, foot, cover, slope;
    };
    const Case cases[] = {
        // Going as a ratio to open ground's: tracked 2.5, wheeled 4, on foot 7 minutes.
        {0, impassable, impassable, impassable, kClear, kClear},  // water: no going, no slope
        {1, band2, band2, band2, exposed, slope2},                // 1.2, 1.4, 1.42
        {2, band2, band3, band3, exposed, slope2},                // 3 x 1.2 / 2.5 = 1.44; 1.75; 8 x 1.419 / 7 = 1.62
        {3, band4, band4, band3, tall_forest, slope2},            // 2.88; 3.5; 2.03
        {4, band5, band5, band4, wetland, slope2},                // 6.72; 10.5; 3.24
        {5, band2, band0, band2, tall_town, slope2},              // 1.44; 0.7; 1.42
        {6, band2, band2, band2, kClear, slope2},
        {7, band2, band2, band2, kClear, slope2},
        {128, band2, band2, band2, kClear, slope2},
        {255, band2, band2, band2, kClear, slope2},
    };
    std::vector<std::pair<HexCoord, MapCell>> cells;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Three columns apart, so that every neighbour of a case is flat open ground.
        cells.push_back({HexCoord{int32_t(3 + 3 * i), 20}, MapCell{50, cases[i].terrain, 25, 0, kNoSettlement}});
    }
    World w;
    const std::vector<uint8_t> file = map_file(cells);
    ASSERT_TRUE(w.load_map_bytes(file.data(), file.size()));
    std::vector<uint8_t> image[6];  // by mode, 1 to 5
    for (int32_t mode = 1; mode <= 5; ++mode) w.build_plan_image(mode, image[mode]);
    const int32_t clear_modes[4] = {0, 6, 7, -1};
    std::vector<uint8_t> clear[4];
    for (int k = 0; k < 4; ++k) w.build_plan_image(clear_modes[k], clear[k]);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const HexCoord h = cells[i].first;
        SCOPED_TRACE("class " + std::to_string(c.terrain));
        EXPECT_EQ(pixel(image[1], w.map, h), c.tracked);
        EXPECT_EQ(pixel(image[2], w.map, h), c.wheeled);
        EXPECT_EQ(pixel(image[3], w.map, h), c.foot);
        EXPECT_EQ(pixel(image[4], w.map, h), c.cover);
        EXPECT_EQ(pixel(image[5], w.map, h), c.slope);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(pixel(clear[k], w.map, h), kClear) << "mode " << clear_modes[k];
    }
}

}  // namespace
}  // namespace quarn
