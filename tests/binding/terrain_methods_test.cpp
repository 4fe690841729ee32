// Plan overlays and their key, grid references and bearings, viewsheds, profiles and hex information
// as scripts get them.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "map/hex_round.h"
#include "map/map.h"
#include "map/viewshed.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Color;
using godot::Dictionary;
using godot::Image;
using godot::PackedByteArray;
using godot::PackedFloat32Array;
using godot::PackedInt32Array;
using godot::PackedVector2Array;
using godot::Ref;
using godot::String;
using godot::Variant;
using godot::Vector2;
using godot::Vector2i;

// Converts a Variant to a godot String and then to UTF-8 in a std::string, so the tests can
// compare results with plain literals and gtest can print any mismatch.
std::string text(const Variant& v) { return String(v).utf8().str(); }

// Walks the dictionary's entries in insertion order, so comparing the returned vector checks both
// which keys a method hands out and the order it puts them in.
std::vector<std::string> keys_of(const Dictionary& d) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.ordered_entries()) keys.push_back(text(key));
    return keys;
}

// Reads the Variant as an Object pointer and narrows it with dynamic_cast, so the result is null
// whenever the Variant holds no Image. The pointer is only good while the Variant it came from is
// alive, so callers keep the call result in a named Variant first.
Image* image_of(const Variant& v) { return dynamic_cast<Image*>(static_cast<godot::Object*>(v)); }

// Narrows the library's double-precision hex centre to float, the same precision as the Vector2
// values the binding hands out, so exact equality checks can work.
Vector2 centre(quarn::HexCoord h) {
    const quarn::Point2 p = quarn::hex_center(h);
    return Vector2(float(p.x), float(p.y));
}

// A generated map's flag with flat open ground of the given chunks in place of its cells.
class TerrainMethods : public EngineTest {
protected:
    // The engine object under test, created anew for each test in SetUp.
    quarn_host::EngineObject* o = nullptr;
    // The world behind the object. Tests edit its map cells directly and call its own methods to
    // work out the results the binding must match.
    godot::QuarnWorld* w = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        o = create();
        // The map has to be generated before world_of can return the world that the reset below
        // then replaces.
        call(o, "generate", {5, 1, 1});
        w = &world_of(o);
        // Replaces the generated terrain with a single chunk. The tests below then see a 64 by 64
        // hex map whose cells read as flat open ground.
        w->world.map.reset(1, 1);
        // Called straight after the reset, so the world is told its map was replaced before any
        // query runs.
        w->world.on_map_changed();
    }
    // Returns a mutable reference into the live map, so a test can set terrain, cover, elevation
    // or flags before it calls the binding.
    quarn::MapCell& cell(quarn::HexCoord h) { return w->world.map.cell(h); }
};

// Uses an object that never generated a map, so every terrain query must give its empty answer and
// no engine error may be raised.
TEST_F(EngineTest, terrain_queries_before_any_map_answer_their_refusals) {
    quarn_host::EngineObject* o = create();
    EXPECT_EQ(text(call(o, "get_grid_ref", {Vector2(0.0f, 0.0f)})), "");
    EXPECT_TRUE(Dictionary(call(o, "get_viewshed", {Vector2i(0, 0), 2.0})).is_empty());
    PackedVector2Array two;
    two.append(Vector2(0.0f, 0.0f));
    two.append(Vector2(600.0f, 0.0f));
    EXPECT_TRUE(Dictionary(call(o, "get_profile", {two, 2.0})).is_empty());
    EXPECT_TRUE(Dictionary(call(o, "get_hex_info", {Vector2i(0, 0)})).is_empty());
    // Even with no map there is still an Image object; it simply has no pixels.
    const Variant plan = call(o, "build_plan_image", {1});  // holds the image's reference
    Image* image = image_of(plan);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_width(), 0);
    // The key and the names come from the rules alone.
    EXPECT_EQ(Array(call(o, "get_plan_key", {1})).size(), 7);
    EXPECT_EQ(text(call(o, "get_plan_mode_name", {4})), "Cover and concealment");
    // gtest only evaluates the streamed message when the check fails, so front() is never called
    // on an empty error list.
    EXPECT_TRUE(engine.errors.empty()) << engine.errors.front();
}

// Each plan mode must give one RGBA8 pixel per hex over the whole 64 by 64 map, byte for byte what
// the world itself builds for that mode.
TEST_F(TerrainMethods, plan_image_is_the_world_overlay_one_pixel_a_hex) {
    // Terrain class 0 is water, as the hex information test shows. One water hex keeps the
    // overlays from being uniform, so a misplaced or swapped pixel shows up.
    cell({3, 2}).terrain = 0;
    for (int32_t mode : {0, 1, 4, 5, 7}) {
        SCOPED_TRACE(mode);
        const Variant plan = call(o, "build_plan_image", {mode});
        Image* image = image_of(plan);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->get_width(), 64);
        EXPECT_EQ(image->get_height(), 64);
        EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
        std::vector<uint8_t> expected;
        // Works out the expected bytes from the core world, so the binding is checked only on how
        // it copies them, not on the colours it picks.
        w->world.build_plan_image(mode, expected);
        ASSERT_EQ(image->data_ref().size(), int64_t(expected.size()));
        // The first mismatching byte ends the mode's check and reports its index.
        for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(image->data_ref()[int64_t(i)], expected[i]) << i;
    }
    const Variant going_plan = call(o, "build_plan_image", {1});
    const Image* going = image_of(going_plan);
    // Pixels are stored row by row at four bytes each. Hex (3, 2) is pixel 2 x 64 + 3 = 131, which
    // starts at byte 524.
    const int64_t water = (2 * 64 + 3) * 4;
    // In the going overlay, mode 1, the water pixel has red 30 and alpha 150.
    EXPECT_EQ(going->data_ref()[water], 30);
    EXPECT_EQ(going->data_ref()[water + 3], 150);
}

// Each key row is a three-element array of colour, title and text. Mode 2 has eight rows.
TEST_F(TerrainMethods, plan_key_rows_are_colour_title_and_text) {
    const Array key = call(o, "get_plan_key", {2});
    ASSERT_EQ(key.size(), 8);
    const Array first = key[0];
    ASSERT_EQ(first.size(), 3);
    // Key colours are given as bytes from 0 to 255 and divided by 255 to form a godot Color.
    EXPECT_EQ(Color(first[0]), Color(40 / 255.0f, 150 / 255.0f, 190 / 255.0f, 120 / 255.0f));
    EXPECT_EQ(text(first[1]), "Faster than open ground, over 8 km/h");
    EXPECT_EQ(text(first[2]), "Level towns.");
    const Array last = key[7];
    // The last row has a fully transparent colour, so it is a row of text with no swatch.
    EXPECT_EQ(Color(last[0]), Color(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(text(last[1]), "On roads: 33 km/h, main roads 42 km/h");
    // Modes 0 and 7, and any mode outside the rules such as -1, give an empty key and the name
    // "Off". Mode 7 still builds an image in the test above.
    for (int32_t mode : {0, 7, -1}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Array(call(o, "get_plan_key", {mode})).size(), 0);
        EXPECT_EQ(text(call(o, "get_plan_mode_name", {mode})), "Off");
    }
    EXPECT_EQ(text(call(o, "get_plan_mode_name", {6})), "Line of sight from a point");
}

TEST_F(TerrainMethods, grid_reference_of_script_positions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector2 pos;
        const char* expected;
    };
    // A generated map has no grid: northings count from its south edge, 27857.15 m below the corner.
    const Case cases[] = {
        {Vector2(0.0f, 0.0f), "00/00 000 278"},   {Vector2(1234.0f, 5000.0f), "00/00 012 228"},
        {Vector2(-1.0f, 0.0f), ""},               {Vector2(0.0f, 27900.0f), ""},
        {Vector2(nan, 0.0f), ""},                 {Vector2(0.0f, inf), ""},
        {Vector2(1e30f, 0.0f), ""},               {Vector2(-1e30f, -1e30f), ""},
    };
    // Worked trace of the second case: the easting is 1234 m, which reads as 012 in hundreds of
    // metres. The northing is 27857.15 - 5000 = 22857.15 m, which reads as 228. A point west of
    // the map, south of its south edge, not finite or huge gives an empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos.x) + "," + std::to_string(c.pos.y));
        EXPECT_EQ(text(call(o, "get_grid_ref", {c.pos})), c.expected);
    }
}

// Bearings are in degrees clockwise from north. Map y grows southward, so a target 100 m further
// down the map lies at 180.
TEST_F(TerrainMethods, grid_bearing_stays_below_360_as_a_float) {
    struct Case {
        Vector2 a, b;
        float expected;
    };
    const Case cases[] = {
        {Vector2(0, 0), Vector2(100, 0), 90.0f},
        {Vector2(0, 0), Vector2(0, 100), 180.0f},
        {Vector2(0, 0), Vector2(-100, 0), 270.0f},
        {Vector2(50, 50), Vector2(50, -50), 0.0f},
        {Vector2(7, 7), Vector2(7, 7), 180.0f},
        // 360 - 6e-7 degrees rounds to 360 as a float: that is north.
        {Vector2(0, 0), Vector2(-1e-5f, -1000.0f), 0.0f},
    };
    // The last case is the one where the float rounds up to 360.
    ASSERT_EQ(float(quarn::grid_bearing(0.0, 0.0, double(-1e-5f), -1000.0)), 360.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.x) + "," + std::to_string(c.b.y));
        // The Variant result is read as a float, the precision the binding hands out, so a 360
        // produced by rounding would show up here.
        const float bearing = call(o, "get_grid_bearing", {c.a, c.b});
        EXPECT_EQ(bearing, c.expected);
        // Every bearing must fold into the range 0 up to, but not including, 360, even when the
        // double value narrows to exactly 360.
        EXPECT_LT(bearing, 360.0f);
    }
}

// The viewshed raster, its mask and its counts must all describe the same set of hexes around the
// observer.
TEST_F(TerrainMethods, viewshed_raster_mask_and_counts) {
    // A tall wood east of the observer hides what lies behind it.
    for (int32_t row = 0; row < 64; ++row) {
        // Column 20 becomes forest with cover 30 in every row, a wall eight hexes east of the
        // observer at column 12.
        cell({20, row}).terrain = uint8_t(quarn::TerrainClass::Forest);
        cell({20, row}).cover = 30;
    }
    Dictionary d = call(o, "get_viewshed", {Vector2i(12, 30), 2.0});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"origin", "size", "image", "mask", "seen", "total", "outside"}));
    // The raster reaches 25 columns and 24 rows each way from the observer, so its origin is the
    // observer's hex minus (25, 24) and its size is 51 by 49.
    EXPECT_EQ(Vector2i(d["origin"]), Vector2i(12 - 25, 30 - 24));
    EXPECT_EQ(Vector2i(d["size"]), Vector2i(51, 49));
    Image* image = image_of(d["image"]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_width(), 51);
    EXPECT_EQ(image->get_height(), 49);
    EXPECT_EQ(image->get_format(), Image::FORMAT_RGBA8);
    // One byte per raster pixel, stored row by row: 0 for no known hex, 1 for hidden and 2 for
    // seen, as the alpha check below ties them to the image.
    const PackedByteArray mask = d["mask"];
    ASSERT_EQ(mask.size(), 51 * 49);
    int32_t seen = 0, known = 0;
    for (int64_t p = 0; p < mask.size(); ++p) {
        seen += mask[p] == 2;
        // "total" counts every pixel the mask knows, seen or hidden, and "seen" counts only those
        // marked 2.
        known += mask[p] != 0;
        // The mask says what the pixel shows: seen pixels have alpha 46, hidden 150, others 110.
        const uint8_t alpha = image->data_ref()[p * 4 + 3];
        ASSERT_EQ(alpha, mask[p] == 2 ? 46 : mask[p] == 1 ? 150 : 110) << p;
    }
    EXPECT_EQ(int32_t(d["seen"]), seen);
    EXPECT_EQ(int32_t(d["total"]), known);
    // The wood must hide at least one known hex.
    EXPECT_LT(seen, known);
    // (25, 30) lies behind the wood: raster (25 + 13, 30 - 6).
    EXPECT_EQ(mask[(30 - 6) * 51 + 25 + 13], 1);
    // "outside" hands out the colour of unknown pixels, alpha 110, the same alpha the loop above
    // requires for mask value 0.
    EXPECT_EQ(Color(d["outside"]), Color(55 / 255.0f, 55 / 255.0f, 60 / 255.0f, 110 / 255.0f));
}

// At the map corner the raster keeps its full size. Pixels off the map read 0 and are left out of
// the total.
TEST_F(TerrainMethods, viewshed_at_the_corner_keeps_its_size_and_counts_only_the_map) {
    Dictionary d = call(o, "get_viewshed", {Vector2i(0, 0), 2.0});
    EXPECT_EQ(Vector2i(d["size"]), Vector2i(51, 49));
    const PackedByteArray mask = d["mask"];
    int32_t known = 0;
    for (int64_t p = 0; p < mask.size(); ++p) known += mask[p] != 0;
    EXPECT_EQ(int32_t(d["total"]), known);
    EXPECT_LT(known, 1801);
    EXPECT_EQ(mask[0], 0);            // (-25, -24)
    // Raster column 24 on row 24 is the hex just west of the observer, at column -1, so it is off
    // the map.
    EXPECT_EQ(mask[24 * 51 + 24], 0);  // (-1, 0)
    EXPECT_EQ(mask[24 * 51 + 25], 2);  // the centre
    // An observer off the map, including one just past the last column or row of the 64 by 64 map,
    // gets an empty dictionary.
    for (Vector2i off : {Vector2i(-1, 0), Vector2i(64, 3), Vector2i(3, 64)}) {
        EXPECT_TRUE(Dictionary(call(o, "get_viewshed", {off, 2.0})).is_empty());
    }
}

// Packs a list of points into the PackedVector2Array that get_profile takes.
PackedVector2Array points_of(const std::vector<Vector2>& list) {
    PackedVector2Array points;
    for (const Vector2& p : list) points.append(p);
    return points;
}

// With exactly two points the profile follows the hex line between their hexes, every hex
// included, and the second argument becomes the eye height.
TEST_F(TerrainMethods, profile_of_two_points_is_the_sight_line_between_their_hexes) {
    // A 30 m rise on the line, and a water hex below zero further along, behind the rise.
    cell({14, 10}).elevation = 30;
    cell({16, 10}).elevation = -12;
    cell({16, 10}).terrain = 0;
    Dictionary d = call(o, "get_profile", {points_of({centre({10, 10}), Vector2(9100.0f, 4600.0f)}), 3.0});
    EXPECT_EQ(keys_of(d), (std::vector<std::string>{"km", "ground", "cover", "terrain", "centres", "block", "eye",
                                                    "target", "climb", "descent", "steepest"}));
    const quarn::HexCoord end = quarn::world_to_hex(9100.0, 4600.0);
    const PackedVector2Array centres = d["centres"];
    // There is one centre per hex of the line, both ends included: hex distance 8 gives 9 centres.
    ASSERT_EQ(centres.size(), quarn::hex_distance({10, 10}, end) + 1);
    EXPECT_EQ(centres[0], centre({10, 10}));
    EXPECT_EQ(centres[centres.size() - 1], centre(end));
    // The rise at (14, 10), the fifth hex of the line along row 10, blocks the view.
    ASSERT_EQ(end, (quarn::HexCoord{18, 10}));
    // "block" is the index in "centres" of the first hex that cuts the sight line. Here that is
    // index 4, the rise.
    EXPECT_EQ(int32_t(d["block"]), 4);
    EXPECT_EQ(centres[4], centre({14, 10}));
    EXPECT_EQ(float(d["eye"]), 3.0f);
    // The target height comes back as 2.5, though only the eye height was passed in.
    EXPECT_EQ(float(d["target"]), 2.5f);
    const PackedFloat32Array ground = d["ground"];
    const PackedInt32Array terrain = d["terrain"];
    for (int64_t i = 0; i < centres.size(); ++i) {
        const quarn::HexCoord h = quarn::world_to_hex(centres[i].x, centres[i].y);
        // The water hex, at -12 m, reads 0 in "ground". Every other hex except the rise reads 0 as
        // well.
        EXPECT_EQ(ground[i], (h == quarn::HexCoord{14, 10}) ? 30.0f : 0.0f) << i;
        // Terrain class 0, water, is set only at (16, 10). The untouched hexes read class 1, the
        // class the hex information test names open ground.
        EXPECT_EQ(terrain[i], (h == quarn::HexCoord{16, 10}) ? 0 : 1) << i;
    }
    // A climb of 30 m and a descent of 30 m: up onto the rise and back down to 0. The water dip
    // adds nothing because its ground reads 0.
    EXPECT_FLOAT_EQ(float(d["climb"]), 30.0f);
    EXPECT_FLOAT_EQ(float(d["descent"]), 30.0f);
    // An end off the map, however far: nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An end point west of the map, a huge coordinate or a NaN all give an empty dictionary, as
    // does a single point.
    for (Vector2 far : {Vector2(-300.0f, 200.0f), Vector2(1e30f, 0.0f), Vector2(nan, 0.0f)}) {
        EXPECT_TRUE(Dictionary(call(o, "get_profile", {points_of({centre({5, 5}), far}), 2.0})).is_empty());
    }
    EXPECT_TRUE(Dictionary(call(o, "get_profile", {points_of({centre({5, 5})}), 2.0})).is_empty());
}

// With more than two points the profile takes the hex of each point in turn, with no hexes filled
// in between them. It stops at the first point off the map or not finite, and it drops a hex that
// repeats the one just before it.
TEST_F(TerrainMethods, profile_of_a_polyline_stops_off_the_map_and_skips_repeated_hexes) {
    // A 20 m rise at (6, 5) gives the polyline profile a climb and a descent to measure.
    cell({6, 5}).elevation = 20;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Vector2> points;
        std::vector<quarn::HexCoord> hexes;
    };
    const Case cases[] = {
        {"three points in one hex", {centre({5, 5}), Vector2(centre({5, 5}).x + 60.0f, centre({5, 5}).y), centre({5, 5})}, {{5, 5}}},
        {"second point off the map", {centre({5, 5}), Vector2(-900.0f, 0.0f), centre({6, 5})}, {{5, 5}}},
        {"a NaN point ends it", {centre({5, 5}), centre({6, 5}), Vector2(nan, nan), centre({7, 5})}, {{5, 5}, {6, 5}}},
        {"each hex once in a row", {centre({5, 5}), centre({6, 5}), centre({6, 5}), centre({5, 5})},
         {{5, 5}, {6, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary d = call(o, "get_profile", {points_of(c.points), 2.0});
        const PackedVector2Array centres = d["centres"];
        ASSERT_EQ(centres.size(), int64_t(c.hexes.size()));
        for (size_t i = 0; i < c.hexes.size(); ++i) EXPECT_EQ(centres[int64_t(i)], centre(c.hexes[i]));
        // A polyline has no sight line: "block" is -3 and both heights are 0.
        EXPECT_EQ(int32_t(d["block"]), -3);
        EXPECT_EQ(float(d["eye"]), 0.0f);
        EXPECT_EQ(float(d["target"]), 0.0f);
        // "km" has one distance per hex of the profile.
        EXPECT_EQ(PackedFloat32Array(d["km"]).size(), int64_t(c.hexes.size()));
    }
    // Points anywhere in their hexes: the profile's hexes are world_to_hex of the points.
    const std::vector<Vector2> scattered = {Vector2(3333.3f, 2222.2f), Vector2(3610.0f, 2400.5f),
                                            Vector2(4999.9f, 2599.0f), Vector2(5240.0f, 3012.7f),
                                            Vector2(9000.1f, 8000.9f)};
    // The points lie anywhere inside their hexes and far apart. The expected list is each point's
    // hex, with a hex dropped when it repeats the one before, and nothing in between.
    const PackedVector2Array scattered_centres = Dictionary(call(o, "get_profile", {points_of(scattered), 2.0}))["centres"];
    std::vector<Vector2> expected;
    for (const Vector2& p : scattered) {
        const Vector2 c = centre(quarn::world_to_hex(p.x, p.y));
        if (expected.empty() || !(expected.back() == c)) expected.push_back(c);
    }
    ASSERT_EQ(scattered_centres.size(), int64_t(expected.size()));
    // At least four distinct hexes are needed, so the comparison covers more than the two-point
    // case.
    EXPECT_GE(expected.size(), 4u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(scattered_centres[int64_t(i)], expected[i]) << i;

    Dictionary d = call(o, "get_profile", {points_of(cases[3].points), 2.0});
    // Case 3 runs 0, 20, 0 m across (5, 5), (6, 5), (5, 5). That gives a climb of 20 and a descent
    // of 20. The steepest grade is 20 m over the 500 m between centres, 4 percent.
    EXPECT_FLOAT_EQ(float(d["climb"]), 20.0f);
    EXPECT_FLOAT_EQ(float(d["descent"]), 20.0f);
    EXPECT_FLOAT_EQ(float(d["steepest"]), 4.0f);
    // The third hex lies two steps of 0.5 km from the start.
    EXPECT_FLOAT_EQ(PackedFloat32Array(d["km"])[2], 1.0f);
}

// The keys every hex on the map hands out, in order. A settlement hex adds two more after these.
const std::vector<std::string> kHexInfoKeys = {
    "col",           "row",           "terrain",       "elevation",      "cover",          "slope_percent",
    "slope_degrees", "slope_class",   "slope_down",    "going_tracked",  "going_wheeled",  "going_foot",
    "cover_vehicles", "cover_infantry", "conceals",    "road",           "major_road",     "rail",
    "river",         "bridge",        "place",
};

// Flat, road-free open ground gives the base going for each mover, no slope, no downhill direction
// and no concealment.
TEST_F(TerrainMethods, hex_info_of_a_flat_hex_in_open_country) {
    Dictionary d = call(o, "get_hex_info", {Vector2i(30, 30)});
    EXPECT_EQ(keys_of(d), kHexInfoKeys);
    EXPECT_EQ(int32_t(d["col"]), 30);
    EXPECT_EQ(int32_t(d["row"]), 30);
    EXPECT_EQ(text(d["terrain"]), "Open ground");
    EXPECT_EQ(float(d["slope_percent"]), 0.0f);
    EXPECT_EQ(int32_t(d["slope_class"]), 0);
    EXPECT_EQ(text(d["slope_down"]), "");
    EXPECT_FLOAT_EQ(float(d["going_tracked"]), 2.5f);
    EXPECT_FLOAT_EQ(float(d["going_wheeled"]), 4.0f);
    EXPECT_FLOAT_EQ(float(d["going_foot"]), 7.0f);
    EXPECT_EQ(float(d["cover_vehicles"]), 1.0f);
    EXPECT_FALSE(bool(d["conceals"]));
    EXPECT_EQ(text(d["place"]), "in open country");
    // A hex off the map gives an empty dictionary, and so do extreme coordinates at the int32
    // limits.
    for (Vector2i off : {Vector2i(-1, 0), Vector2i(0, 64), Vector2i(INT32_MIN, INT32_MAX)}) {
        EXPECT_TRUE(Dictionary(call(o, "get_hex_info", {off})).is_empty());
    }
}

TEST_F(TerrainMethods, hex_info_of_a_town_hex_on_a_slope) {
    quarn::Map& map = w->world.map;
    // The settlement is appended as index 0, which the cell below points to.
    map.settlements.push_back(quarn::Settlement{"Kleinwürz", {20, 20}, 4200, 1});
    quarn::MapCell& c = cell({20, 20});
    c.terrain = uint8_t(quarn::TerrainClass::BuiltUp);
    c.cover = 22;
    c.elevation = 110;
    c.settlement = 0;
    // Road, river and bridge are set, but not the major-road flag, which must then read false.
    c.flags = quarn::kFlagRoad | quarn::kFlagRiver | quarn::kFlagBridge;
    // Five neighbours sit at 100 m and neighbour 4 at 60 m. The steepest drop from 110 m is 50 m
    // toward neighbour 4, which the panel names south-west: 50 m over 500 m gives 10 percent.
    for (int d = 0; d < 6; ++d) cell(quarn::hex_neighbour({20, 20}, d)).elevation = d == 4 ? 60 : 100;
    Dictionary d = call(o, "get_hex_info", {Vector2i(20, 20)});
    // A settlement hex adds "settlement" and "population" after the common keys.
    std::vector<std::string> keys = kHexInfoKeys;
    keys.push_back("settlement");
    keys.push_back("population");
    EXPECT_EQ(keys_of(d), keys);
    EXPECT_EQ(text(d["terrain"]), "Built-up");
    EXPECT_EQ(int32_t(d["elevation"]), 110);
    EXPECT_EQ(int32_t(d["cover"]), 22);
    EXPECT_FLOAT_EQ(float(d["slope_percent"]), 10.0f);  // 50 m down to the south-west over 500 m
    EXPECT_FLOAT_EQ(float(d["slope_degrees"]), float(std::atan(0.1) * 180.0 / 3.14159265358979323846));
    // A 10 percent slope falls in class 2.
    EXPECT_EQ(int32_t(d["slope_class"]), 2);
    EXPECT_EQ(text(d["slope_down"]), "south-west");
    EXPECT_EQ(float(d["cover_vehicles"]), 0.6f);
    EXPECT_EQ(float(d["cover_infantry"]), 0.4f);
    EXPECT_TRUE(bool(d["conceals"]));
    EXPECT_TRUE(bool(d["road"]));
    EXPECT_FALSE(bool(d["major_road"]));
    EXPECT_TRUE(bool(d["river"]));
    EXPECT_TRUE(bool(d["bridge"]));
    EXPECT_EQ(text(d["place"]), "in Kleinwürz");
    EXPECT_EQ(text(d["settlement"]), "Kleinwürz");
    EXPECT_EQ(int32_t(d["population"]), 4200);
}

// An out-of-range settlement index or terrain class must not break the panel. The class is named
// "Unknown" and no settlement keys are added.
TEST_F(TerrainMethods, hex_info_reads_unknown_indices_and_classes_safely) {
    quarn::MapCell& c = cell({8, 8});
    c.settlement = 7;  // no such settlement: the map has none
    c.terrain = 7;     // no such class
    c.cover = 30;
    Dictionary d = call(o, "get_hex_info", {Vector2i(8, 8)});
    EXPECT_EQ(keys_of(d), kHexInfoKeys);
    EXPECT_EQ(text(d["terrain"]), "Unknown");
    // Its rules are open ground's.
    EXPECT_FLOAT_EQ(float(d["going_tracked"]), 2.5f);
    EXPECT_FLOAT_EQ(float(d["going_foot"]), 7.0f);
    EXPECT_EQ(float(d["cover_vehicles"]), 1.0f);
    EXPECT_EQ(float(d["cover_infantry"]), 1.0f);
    EXPECT_FALSE(bool(d["conceals"]));
    // Water has no going.
    cell({9, 9}).terrain = 0;
    Dictionary water = call(o, "get_hex_info", {Vector2i(9, 9)});
    // Water gives -1 for wheeled going, not a speed.
    EXPECT_EQ(float(water["going_wheeled"]), -1.0f);
    EXPECT_EQ(text(water["terrain"]), "Water");
}

}  // namespace
}  // namespace quarn_test
