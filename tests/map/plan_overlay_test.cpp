// The plan key, worked out from the rule tables, read against the printed keys of the plans.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "map/map_images.h"
#include "map/plan_overlay.h"

namespace quarn {
namespace {

struct Row {
    std::array<int, 4> colour;
    const char* title;
    const char* text;
};

std::array<int, 4> rgba_of(uint32_t colour) {
    const auto b = colour_bytes(colour);
    return {b[0], b[1], b[2], b[3]};
}

void expect_key(int32_t mode, const std::vector<Row>& expected) {
    std::vector<LegendEntry> key;
    plan_key(mode, key);
    ASSERT_EQ(key.size(), expected.size());
    for (size_t i = 0; i < key.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rgba_of(key[i].colour), expected[i].colour);
        EXPECT_EQ(key[i].title, expected[i].title);
        EXPECT_EQ(key[i].text, expected[i].text);
    }
}

constexpr std::array<int, 4> kBand0{40, 150, 190, 120}, kBand1{60, 170, 70, 110}, kBand2{170, 200, 50, 120},
    kBand3{245, 190, 40, 140}, kBand4{235, 110, 30, 155}, kBand5{190, 25, 35, 170}, kImpassable{30, 45, 95, 150},
    kClear{0, 0, 0, 0};
constexpr const char* kSteep = "Steep climbs push ground into a slower band.";
constexpr const char* kRoadText = "At full readiness; climbing adds time. Road march is faster still on roads.";

TEST(PlanKey, tracked_going_has_no_band_0_and_an_empty_band_4) {
    expect_key(1, {
                      {kBand1, "As good as open ground, 10-13 km/h", "Level open ground."},
                      {kBand2, "Up to 1.6x slower, 8-10 km/h", "Level fields, towns."},
                      {kBand3, "Up to 2.6x slower, 5-8 km/h", "Level forest."},
                      {kBand4, "Up to 5x slower, 2-5 km/h", kSteep},
                      {kBand5, "Slower still, under 2 km/h", "Level wetland, river hexes off the road."},
                      {kImpassable, "Impassable", "Water: cross at bridges."},
                      {kClear, "On roads: 25 km/h, main roads 31 km/h", kRoadText},
                  });
}

TEST(PlanKey, wheeled_going_has_towns_faster_than_open_ground) {
    expect_key(2, {
                      {kBand0, "Faster than open ground, over 8 km/h", "Level towns."},
                      {kBand1, "As good as open ground, 7-8 km/h", "Level open ground."},
                      {kBand2, "Up to 1.6x slower, 5-7 km/h", "Level fields."},
                      {kBand3, "Up to 2.6x slower, 3-5 km/h", "Level forest."},
                      {kBand4, "Up to 5x slower, 2-3 km/h", kSteep},
                      {kBand5, "Slower still, under 2 km/h", "Level wetland, river hexes off the road."},
                      {kImpassable, "Impassable", "Water: cross at bridges."},
                      {kClear, "On roads: 33 km/h, main roads 42 km/h", kRoadText},
                  });
}

TEST(PlanKey, foot_going_leaves_band_5_to_river_hexes) {
    expect_key(3, {
                      {kBand1, "As good as open ground, 4-5 km/h", "Level open ground, fields, towns."},
                      {kBand2, "Up to 1.6x slower, 3-4 km/h", "Level forest."},
                      {kBand3, "Up to 2.6x slower, 2-3 km/h", "Level wetland."},
                      {kBand4, "Up to 5x slower, 1-2 km/h", kSteep},
                      {kBand5, "Slower still, under 1 km/h", "Level river hexes off the road."},
                      {kImpassable, "Impassable", "Water: cross at bridges."},
                      {kClear, "On roads: 5 km/h, main roads 6 km/h", kRoadText},
                  });
}

TEST(PlanKey, cover_rows_give_the_hit_factors_and_the_hidden_ranges) {
    expect_key(4, {
                      {{120, 50, 190, 175}, "Town: the best cover",
                       "Hit chance x0.6 vehicles, x0.4 infantry. Hides units that sit still."},
                      {{20, 100, 200, 165}, "Forest: good cover",
                       "Hit chance x0.7 vehicles, x0.5 infantry. Hides units that sit still."},
                      {{230, 200, 90, 90}, "Wetland: little cover", "Hit chance x0.9. Does not hide."},
                      {{225, 90, 60, 70}, "Open ground and fields: exposed", "No cover. Seen at full range."},
                      {kClear, "Sitting still and not firing",
                       "Hidden units are found only within 1 km (2 km by recon), beyond that by chance."},
                      {kClear, "Darker: tall cover (20 m or more)",
                       "Tall woods and town blocks also block line of sight."},
                  });
}

TEST(PlanKey, slope_rows_give_the_climb_factors_at_the_class_limits) {
    expect_key(5, {
                      {{240, 222, 90, 110}, "Gentle, 3-7%",
                       "Climbs up to x1.1 tracked, x1.2 wheeled, x1.3 on foot."},  // wheeled 1.25 exactly
                      {{242, 160, 45, 140}, "Moderate, 7-15%",
                       "Climbs up to x1.4 tracked, x1.8 wheeled, x1.7 on foot."},
                      {{220, 75, 35, 165}, "Steep, 15-30%", "Climbs up to x2.6 tracked, x4.0 wheeled, x2.9 on foot."},
                      {{140, 15, 60, 185}, "Very steep, over 30%",
                       "Climbs from x2.6 tracked, x4.0 wheeled, x2.9 on foot and worse: severely restricted."},
                      {kClear, "Steepest grade to a neighbouring hex; level ground is left clear",
                       "Vehicles go down as slowly as they climb 60% of the grade; on foot a gentle descent is "
                       "fastest. Roads take a hill at 70% of its grade."},
                  });
}

TEST(PlanKey, line_of_sight_rows_repeat_the_viewshed_colours) {
    expect_key(6, {
                      {{255, 236, 170, 46}, "Seen", "A vehicle-high target (2.5 m) there can be seen from the point."},
                      {{18, 26, 60, 150}, "Dead ground", "Hidden from the point by ground, woods or buildings."},
                      {{55, 55, 60, 110}, "Beyond 12 km", "Not worked out."},
                      {kClear, "Right-click the map > Look from here",
                       "Sight is checked as the rules do: ground and cover height."},
                  });
}

TEST(PlanKey, a_second_call_replaces_the_key_and_off_modes_empty_it) {
    std::vector<LegendEntry> key;
    plan_key(2, key);
    const size_t rows = key.size();
    plan_key(2, key);
    EXPECT_EQ(key.size(), rows);
    for (int32_t mode : {0, 7, -1, 1000000}) {
        SCOPED_TRACE(mode);
        plan_key(5, key);
        plan_key(mode, key);
        EXPECT_TRUE(key.empty());
    }
}

TEST(PlanMode, names_with_off_outside_the_table) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Off"},   {1, "Going: tracked"}, {2, "Going: wheeled"}, {3, "Going: on foot"}, {4, "Cover and concealment"},
        {5, "Slope"}, {6, "Line of sight from a point"}, {7, "Off"}, {-1, "Off"}, {INT32_MIN, "Off"},
    };
    for (const auto& [mode, name] : cases) EXPECT_STREQ(plan_mode_name(mode), name) << mode;
    EXPECT_EQ(plan_mobility(1), 0);
    EXPECT_EQ(plan_mobility(3), 2);
    EXPECT_EQ(plan_mobility(0), -1);
    EXPECT_EQ(plan_mobility(4), -1);
}

TEST(GoingBand, a_ratio_on_a_limit_belongs_to_the_lower_band) {
    const std::pair<float, int32_t> cases[] = {
        {0.0f, 0},
        {0.9f, 0},
        {std::nextafter(0.9f, 2.0f), 1},
        {1.0f, 1},
        {1.15f, 1},
        {std::nextafter(1.15f, 2.0f), 2},
        {1.6f, 2},
        {2.6f, 3},
        {5.0f, 4},
        {std::nextafter(5.0f, 6.0f), 5},
        {1e30f, 5},
    };
    for (const auto& [ratio, band] : cases) EXPECT_EQ(going_band(ratio), band) << ratio;
}

TEST(CoverColour, by_class_and_tall_cover) {
    struct Case {
        uint8_t terrain, cover;
        std::array<int, 4> colour;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},           {1, 0, {225, 90, 60, 70}},      {2, 30, {225, 90, 60, 70}},
        {3, 19, {50, 130, 210, 130}},   {3, 20, {20, 100, 200, 165}},   {4, 0, {230, 200, 90, 90}},
        {4, 40, {230, 200, 90, 90}},    {5, 19, {140, 80, 200, 140}},   {5, 20, {120, 50, 190, 175}},
        {6, 0, {0, 0, 0, 0}},           {7, 40, {0, 0, 0, 0}},          {255, 20, {0, 0, 0, 0}},  // above 5: clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terrain) + "/" + std::to_string(c.cover));
        EXPECT_EQ(rgba_of(cover_colour(c.terrain, c.cover)), c.colour);
    }
}

}  // namespace
}  // namespace quarn
