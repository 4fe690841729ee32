#pragma once
// The contour store: a contour file read from bytes, its height grid decoded and smoothed into
// metres, and the per-chunk contour labels and spot heights that the map view draws.
//
// Contour file "QUARNCT2", little-endian, packed:
//   0  magic "QUARNCT2"          24 pixel size (f32, m/pixel)   36 grid offset (u32)
//   8  chunks_x (u32)            28 height scale (f32, m/unit)  40 chunk index, 12 bytes a chunk
//   12 chunks_y (u32)            32 height offset (f32, m)         (data offset, labels, spots)
//   16 grid_w (u32)              ...labels (8 bytes) and spot heights (6 bytes) of each chunk...
//   20 grid_h (u32)              grid offset: grid_w x grid_h 16-bit deltas from a predictor
// Positions are in 4 m units from the chunk's corner (quarn::chunk_origin).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn {

struct ContourLabel {
    float x = 0.0f;      // metres east of the chunk's corner
    float y = 0.0f;      // metres south of the chunk's corner
    float angle = 0.0f;  // stored rotation / 100, handed to the view unchanged
    int32_t level = 0;   // contour height in metres
};

struct SpotHeight {
    float x = 0.0f;  // metres east of the chunk's corner
    float y = 0.0f;  // metres south of the chunk's corner
    int32_t height = 0;  // metres
};

// One entry of the file's chunk index, as stored.
struct ChunkIndexEntry {
    uint32_t data_offset = 0;  // from the start of the file
    uint32_t label_count = 0;
    uint32_t spot_count = 0;
};

inline constexpr char kContourMagic[8] = {'Q', 'U', 'A', 'R', 'N', 'C', 'T', '2'};
inline constexpr size_t kContourHeaderSize = 40;
inline constexpr size_t kChunkIndexEntrySize = 12;
inline constexpr size_t kContourLabelSize = 8;
inline constexpr size_t kSpotHeightSize = 6;
inline constexpr uint32_t kContourMaxChunks = 4096;  // per axis
inline constexpr uint32_t kContourMinGrid = 2;       // pixels per axis
inline constexpr uint32_t kContourMaxGrid = 32768;
inline constexpr float kDefaultHeightPixelSize = 180.0f;

struct ContourStore {
    std::vector<uint8_t> raw;  // the file's bytes before the grid: header, chunk index, labels, spots
    std::vector<float> heights;  // smoothed heights in metres, grid_w x grid_h, row after row
    uint32_t chunks_x = 0;  // 0 when empty
    uint32_t chunks_y = 0;
    uint32_t grid_w = 0;  // pixels; 0 when empty
    uint32_t grid_h = 0;
    float pixel_size = kDefaultHeightPixelSize;  // metres per grid pixel; survives clear()

    bool has_contours() const { return !heights.empty(); }

    // Empties the store and releases its memory; the pixel size stays.
    void clear();

    // Reads a whole contour file. Clears first; a refused file leaves the store empty.
    bool load(const uint8_t* bytes, size_t length);

    // False when nothing is loaded or the chunk is outside the file; otherwise copies the entry
    // out and answers whether the chunk's records lie inside the kept bytes.
    bool chunk_entry(int32_t x, int32_t y, ChunkIndexEntry& out) const;

    // The chunk's labels whose level is a multiple of step, in file order; empty for step <= 0.
    void chunk_labels(int32_t x, int32_t y, int32_t step, std::vector<ContourLabel>& out) const;

    void chunk_spot_heights(int32_t x, int32_t y, std::vector<SpotHeight>& out) const;

    // Every height as an IEEE 754 half float, in grid order.
    void heights_as_half(std::vector<uint16_t>& out) const;
};

// Single to half precision, rounding half away from zero; magnitudes of 65520 and above,
// infinities and NaNs become a signed infinity.
uint16_t float_to_half(float f);

}  // namespace quarn
