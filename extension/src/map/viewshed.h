#pragma once
// Map-reading tools of the map view: the viewshed raster, terrain profiles, grid references and
// grid bearings. The sight tests behind viewsheds and profiles belong to the world
// (world/terrain_views.cpp); what is here reads only the map.

#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"
#include "map/map.h"

namespace quarn {

// What the map view asks a viewshed for: sight within 24 hexes (12 km) to a vehicle-high target.
inline constexpr int32_t kViewshedRadius = 24;
inline constexpr float kViewshedTargetHeight = 2.5f;  // metres

// Raster states of a viewshed pixel.
inline constexpr int32_t kViewSeen = 0;
inline constexpr int32_t kViewHidden = 1;   // dead ground
inline constexpr int32_t kViewBeyond = 2;   // beyond the radius or off the map

// Colour of a raster state; any state but seen or hidden is beyond.
uint32_t viewshed_colour(int32_t state);

// Sight raster around a hex. Two columns wider than high: with odd rows shifted half a hex east,
// columns centre - radius - 1 to centre + radius + 1 hold every hex within the radius.
struct Viewshed {
    int32_t origin_col = 0;  // centre column - radius - 1
    int32_t origin_row = 0;  // centre row - radius
    int32_t width = 0;       // 2 x radius + 3
    int32_t height = 0;      // 2 x radius + 1
    std::vector<uint8_t> pixels;  // RGBA8, pixel (j, i) is hex (origin_col + j, origin_row + i)
    int32_t seen = 0;      // hexes within the radius whose sight test passed
    int32_t in_range = 0;  // hexes on the map within the radius
};

struct ProfilePoint {
    HexCoord hex;
    float km = 0.0f;        // from the first point
    int32_t ground = 0;     // metres, 0 where the cell lies below 0
    int32_t cover = 0;      // metres
    int32_t terrain = 0;    // TerrainClass
};

// Sight result of a profile.
inline constexpr int32_t kProfileNoSightTest = -3;
inline constexpr int32_t kProfileLeavesMap = -2;
inline constexpr int32_t kProfileClear = -1;

struct TerrainProfile {
    std::vector<ProfilePoint> points;  // in line order
    int32_t sight = kProfileNoSightTest;  // or leaves map, clear, else index of the first blocking point
    float eye = 0.0f;       // metres above ground; 0 without a sight test
    float target = 0.0f;    // metres; 0 without a sight test
    float climb = 0.0f;     // sum of rises, metres
    float descent = 0.0f;   // sum of falls, metres (positive)
    float steepest = 0.0f;  // largest grade between consecutive points, percent
};

// Grid reference of a map position (x metres east, y metres south of the north-west corner):
// "EE/NN eee nnn", the 100 km squares and the 100 m figures within them. Empty west or south of the
// grid's zero, and for a position that is not finite or whose figures do not fit 64 bits.
std::string grid_reference(const Map& map, double x, double y);

// Degrees clockwise from grid north in [0, 360); from a point to itself 180.
double grid_bearing(double x0, double y0, double x1, double y1);

}  // namespace quarn
