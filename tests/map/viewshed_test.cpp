// Grid references, grid bearings, the viewshed colours and the bounded hex line.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "map/hex_line.h"
#include "map/map.h"
#include "map/map_images.h"
#include "map/random.h"
#include "map/viewshed.h"

namespace quarn {
namespace {

// Builds a one-chunk map with a grid code and the grid coordinates of its corner; code 0 is the
// no-grid case.
Map grid_map(uint32_t epsg, double e0, double n0) {
    Map m;
    m.reset(1, 1);
    m.epsg = epsg;
    m.grid_e0 = e0;
    m.grid_n0 = n0;
    return m;
}

// The figures give the 100 km square of easting and northing, then the easting and northing within
// it in whole 100 m. With e0 4321000 that is 43 and 210, and with n0 3210000 it is 32 and 100. y
// runs south, so y 99.9 lowers the northing to 3209900.1, which is 9900.1 within the square and is
// shown as 099.
TEST(GridReference, figures_of_the_100_km_square_and_the_100_m_within_it) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Map map;
        double x, y;
        const char* expected;
    };
    // Negative, NaN, infinite or too large eastings and northings answer an empty string.
    // 123456789012 m east is square 1234567, wrapped to 67, plus 89012 m within it, shown as 890.
    const Case cases[] = {
        {"European grid corner", grid_map(3035, 4321000.0, 3210000.0), 0.0, 0.0, "43/32 210 100"},
        {"rounded down to 100 m", grid_map(3035, 4321000.0, 3210000.0), 150.5, 99.9, "43/32 211 099"},
        // No grid: northings count up from the south edge, 27857.15 m below the corner of 64 rows.
        {"generated map corner", grid_map(0, 4321000.0, 3210000.0), 0.0, 0.0, "00/00 000 278"},
        {"squares wrap at 100", grid_map(3035, 0.0, 0.0), 10012345.0, -20067890.0, "00/00 123 678"},
        {"grid zero itself", grid_map(3035, 0.0, 0.0), 0.0, 0.0, "00/00 000 000"},
        {"1 m west of zero", grid_map(3035, 0.0, 0.0), -1.0, 0.0, ""},
        {"just south of zero", grid_map(3035, 0.0, 1000.0), 0.0, 1000.5, ""},
        {"NaN", grid_map(3035, 4321000.0, 3210000.0), nan, 0.0, ""},
        {"NaN northing", grid_map(3035, 4321000.0, 3210000.0), 0.0, nan, ""},
        {"infinity", grid_map(3035, 4321000.0, 3210000.0), inf, 0.0, ""},
        {"beyond 64 bits", grid_map(3035, 4321000.0, 3210000.0), 1e30, 0.0, ""},
        {"far south", grid_map(3035, 4321000.0, 3210000.0), 0.0, 1e30, ""},
        {"far but within 64 bits", grid_map(3035, 0.0, 0.0), 123456789012.0, -5e5, "67/05 890 000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid_reference(c.map, c.x, c.y), c.expected);
    }
}

// Degrees run clockwise from north, and north is negative y: (100,-100) gives 45 and (-100,100)
// gives 225.
TEST(GridBearing, clockwise_from_grid_north_with_y_southward) {
    struct Case {
        double x1, y1, expected;
    };
    const Case cases[] = {
        {0.0, -100.0, 0.0},   {100.0, 0.0, 90.0},   {0.0, 100.0, 180.0},
        {-100.0, 0.0, 270.0}, {100.0, -100.0, 45.0}, {-100.0, 100.0, 225.0},
        {0.0, 0.0, 180.0},  // to itself: the arctangent of +0 over -0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1));
        EXPECT_NEAR(grid_bearing(0.0, 0.0, c.x1, c.y1), c.expected, 1e-12);
    }
    // Just west of north stays below 360; so close that adding 360 rounds to 360, it wraps to 0.
    const double near_north = grid_bearing(0.0, 0.0, -1e-9, -1.0);
    EXPECT_LT(near_north, 360.0);
    EXPECT_GT(near_north, 359.9);
    EXPECT_EQ(grid_bearing(0.0, 0.0, -1e-300, -1.0), 0.0);
}

TEST(ViewshedColour, seen_hidden_and_beyond) {
    // Splits a packed colour into four ints so that a mismatch prints as numbers.
    auto rgba = [](uint32_t c) {
        const auto b = colour_bytes(c);
        return std::array<int, 4>{b[0], b[1], b[2], b[3]};
    };
    EXPECT_EQ(rgba(viewshed_colour(0)), (std::array<int, 4>{255, 236, 170, 46}));
    EXPECT_EQ(rgba(viewshed_colour(1)), (std::array<int, 4>{18, 26, 60, 150}));
    // Every state other than 0 and 1, negative ones included, shares one colour.
    for (int32_t state : {2, 3, -1}) EXPECT_EQ(rgba(viewshed_colour(state)), (std::array<int, 4>{55, 55, 60, 110}));
}

TEST(HexLine, a_bounded_line_is_the_start_of_the_whole_line) {
    uint64_t state = 777;
    std::vector<HexCoord> whole, part;
    // 500 random pairs with coordinates from -20 to 79 and limits from 0 to 59, so some limits
    // fall below the full line's length and some above it.
    for (int trial = 0; trial < 500; ++trial) {
        const HexCoord a{int32_t(next_random(state) % 100) - 20, int32_t(next_random(state) % 100) - 20};
        const HexCoord b{int32_t(next_random(state) % 100) - 20, int32_t(next_random(state) % 100) - 20};
        const size_t limit = size_t(next_random(state) % 60);
        hex_line(a, b, whole);
        hex_line(a, b, part, limit);
        // The bounded line holds min(limit, whole length) hexes, and each one equals the same step
        // of the unbounded line.
        ASSERT_EQ(part.size(), std::min(limit, whole.size()));
        for (size_t i = 0; i < part.size(); ++i) ASSERT_EQ(part[i], whole[i]) << "hex " << i;
    }
    // A far end costs only the hexes asked for.
    hex_line(HexCoord{0, 0}, HexCoord{2000000000, 7}, part, 5);
    ASSERT_EQ(part.size(), 5u);
    EXPECT_EQ(part[0], (HexCoord{0, 0}));
    // Heading along row 0 toward a column two billion away, the first five hexes are columns 0 to
    // 4.
    EXPECT_EQ(part[4], (HexCoord{4, 0}));
}

}  // namespace
}  // namespace quarn
