/*
 * Turns cells into pixels for two whole-map RGBA8 images, one pixel per hex, and grades slopes.
 * cell_colour gives a terrain base colour, overview_colour tints it with river, road and rail
 * layers through blend, and hex_data_bytes packs terrain, tall cover, elevation and cover into the
 * four bytes instead. fill_image walks the chunked cell storage in pixel order and calls whichever
 * pixel function it is given.
 */
#include "map/map_images.h"

#include <cmath>
#include <cstdlib>

#include "map/map.h"

namespace quarn {

namespace {

constexpr uint32_t kOpenGroundColour = colour_rgba(124, 149, 77);
constexpr uint32_t kShallowWaterColour = colour_rgba(102, 143, 179);
constexpr uint32_t kDeepWaterColour = colour_rgba(68, 109, 149);

// A double channel value truncated toward zero and held to a byte.
uint8_t channel(double v) {
    // Written as !(v > 0) so that NaN also gives 0.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint8_t(v);
}

// Moves each channel of c toward the target by t: with t 0.5 a channel of 100 toward 200 gives
// 150; t 0 keeps c. Alpha becomes 255 whatever c held.
uint32_t blend(uint32_t c, uint8_t tr, uint8_t tg, uint8_t tb, double t) {
    const std::array<uint8_t, 4> b = colour_bytes(c);
    return colour_rgba(channel((double(tr) - b[0]) * t + b[0]), channel((double(tg) - b[1]) * t + b[1]),
                       channel((double(tb) - b[2]) * t + b[2]));
}

uint32_t cell_colour(const MapCell& cell) {
    switch (cell.terrain) {
        case 0: {
            // Water shades by depth over 40 m: elevation 0 or above is shallow, -40 or deeper is
            // deep, and -20 gives x 0.5 and channels 85, 126, 164.
            const double x = -double(cell.elevation) / 40.0;
            if (!(x > 0.0)) return kShallowWaterColour;
            if (x >= 1.0) return kDeepWaterColour;
            return colour_rgba(channel(102.0 - 34.0 * x), channel(143.0 - 34.0 * x), channel(179.0 - 30.0 * x));
        }
        case 1: return kOpenGroundColour;
        case 2: return colour_rgba(139, 137, 88);
        case 3: return cell.cover >= kTallCover ? colour_rgba(44, 72, 40) : colour_rgba(58, 91, 47);
        case 4: return colour_rgba(118, 137, 109);
        case 5: return cell.cover >= kTallCover ? colour_rgba(135, 129, 109) : colour_rgba(124, 132, 88);
        default: return kOpenGroundColour;  // a class no table knows is drawn as open ground
    }
}

// Layers apply in order river, road, rail, each blending over the last; a major river replaces the
// colour outright, so roads and rail still tint over it.
uint32_t overview_colour(const MapCell& cell) {
    uint32_t c = cell_colour(cell);
    if (cell.has(kFlagMajorRiver)) {
        c = colour_rgba(70, 120, 176);
    } else if (cell.has(kFlagRiver)) {
        c = blend(c, 84, 132, 182, 0.8);
    }
    if (cell.has(kFlagMajorRoad)) {
        c = blend(c, 214, 92, 52, 0.85);
    } else if (cell.has(kFlagRoad)) {
        c = blend(c, 120, 96, 66, 0.5);
    }
    if (cell.has(kFlagRail)) c = blend(c, 38, 38, 40, 0.6);
    return c;
}

std::array<uint8_t, 4> hex_data_bytes(const MapCell& cell) {
    const bool tall_class = cell.terrain == uint8_t(TerrainClass::Forest) || cell.terrain == uint8_t(TerrainClass::BuiltUp);
    // Low three bits are the terrain class; bit 3 is set only for forest or built-up with tall
    // cover.
    const uint8_t r = uint8_t((cell.terrain & 7) | (tall_class && cell.cover >= kTallCover ? 8 : 0));
    // Offsetting by 32768 makes elevation unsigned: -32768 gives 0 and 0 gives 32768, stored as G
    // 128 and B 0.
    const uint16_t e = uint16_t(int32_t(cell.elevation) + 32768);
    return {r, uint8_t(e >> 8), uint8_t(e & 0xFF), cell.cover};
}

// Walks the map in pixel order, reading each row chunk by chunk so that 64 cells at a time are contiguous.
template <typename PixelFn>
void fill_image(const Map& map, std::vector<uint8_t>& buffer, PixelFn pixel) {
    // Sizes are formed in 64 bits; the buffer is overwritten in full, whatever it held.
    const int64_t cols = int64_t(map.chunks_x) * kChunkSize;
    const int64_t rows = int64_t(map.chunks_y) * kChunkSize;
    buffer.resize(size_t(cols * rows * 4));
    uint8_t* out = buffer.data();
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t cx = 0; cx < map.chunks_x; ++cx) {
            // Within a chunk the 64 cells of one row lie together, so one pointer serves a whole
            // chunk row.
            const MapCell* cells = &map.cells[size_t(map.cell_index(cx * kChunkSize, row))];
            for (int i = 0; i < kChunkSize; ++i) {
                const std::array<uint8_t, 4> p = pixel(cells[i]);
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = p[3];
                out += 4;
            }
        }
    }
}

}  // namespace

// Class is the number of limits the grade reaches: 7 gives 2, 2.9 gives 0, 30 or more gives 4, and
// NaN runs through to 4.
int slope_class(double grade) {
    int cls = 0;
    while (cls < 4 && !(grade < double(kSlopeClassLimits[cls]))) ++cls;
    return cls;
}

uint32_t Map::hex_colour(int32_t col, int32_t row) const { return cell_colour(cell(col, row)); }

// The hex must be in bounds. Water reports grade 0 and direction -1; the grade takes the largest
// rise or fall to any neighbour on the map, while direction follows falls only and stays -1 when
// no neighbour is lower.
double Map::slope_at(int32_t col, int32_t row, int32_t& direction) const {
    direction = -1;
    const MapCell& c = cell(col, row);
    if (c.terrain == uint8_t(TerrainClass::Water)) return 0.0;
    const HexCoord h{col, row};
    double largest = 0.0;
    double best_drop = 0.0;
    for (int d = 0; d < 6; ++d) {
        const HexCoord n = hex_neighbour(h, d);
        if (!in_bounds(n)) continue;
        const double dh = double(cell(n).elevation) - double(c.elevation);
        if (std::fabs(dh) > largest) largest = std::fabs(dh);
        // Only a strictly greater drop wins, so of equal drops the first direction stays.
        if (-dh > best_drop) {
            best_drop = -dh;
            direction = d;
        }
    }
    return largest / kHexWidth * 100.0;
}

void Map::build_overview_image(std::vector<uint8_t>& buffer) const {
    // The two images differ only in the pixel function handed to fill_image.
    fill_image(*this, buffer, [](const MapCell& c) { return colour_bytes(overview_colour(c)); });
}

void Map::build_hex_data_image(std::vector<uint8_t>& buffer) const {
    fill_image(*this, buffer, [](const MapCell& c) { return hex_data_bytes(c); });
}

}  // namespace quarn
