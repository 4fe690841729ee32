#pragma once
// Contour files written byte by byte, little-endian, for the reader's and the methods' tests.
// The layout is laid out here from the format itself, never by the code under test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/little_endian.h"

namespace quarn::test {

struct RawLabel {
    int16_t x, y, level, rotation;
};
struct RawSpot {
    int16_t x, y, height;
};
struct RawChunk {
    std::vector<RawLabel> labels;
    std::vector<RawSpot> spots;
};

struct ContourFileLayout {
    uint32_t chunks_x = 1;
    uint32_t chunks_y = 1;
    uint32_t grid_w = 2;
    uint32_t grid_h = 2;
    float pixel_size = 25.0f;
    float scale = 1.0f;
    float offset = 0.0f;
    std::vector<RawChunk> chunks;  // chunks_x * chunks_y, x fastest; missing ones have no records
    std::vector<uint16_t> deltas;  // grid_w * grid_h; missing ones are 0
};

// Header, chunk index, the chunks' records in index order, then the grid of deltas.
inline std::vector<uint8_t> contour_file(const ContourFileLayout& s) {
    const size_t n_chunks = size_t(s.chunks_x) * s.chunks_y;
    std::vector<RawChunk> chunks = s.chunks;
    chunks.resize(n_chunks);
    size_t records = 0;
    for (const RawChunk& c : chunks) records += 8 * c.labels.size() + 6 * c.spots.size();
    const uint32_t index_end = uint32_t(40 + 12 * n_chunks);
    const uint32_t grid_offset = uint32_t(index_end + records);

    LittleEndianBytes f;
    for (char c : std::string("QUARNCT2")) f.u8(uint8_t(c));
    f.u32(s.chunks_x);
    f.u32(s.chunks_y);
    f.u32(s.grid_w);
    f.u32(s.grid_h);
    f.f32(s.pixel_size);
    f.f32(s.scale);
    f.f32(s.offset);
    f.u32(grid_offset);
    uint32_t data = index_end;
    for (const RawChunk& c : chunks) {
        f.u32(data);
        f.u32(uint32_t(c.labels.size()));
        f.u32(uint32_t(c.spots.size()));
        data += uint32_t(8 * c.labels.size() + 6 * c.spots.size());
    }
    for (const RawChunk& c : chunks) {
        for (const RawLabel& l : c.labels) {
            f.i16(l.x);
            f.i16(l.y);
            f.i16(l.level);
            f.i16(l.rotation);
        }
        for (const RawSpot& p : c.spots) {
            f.i16(p.x);
            f.i16(p.y);
            f.i16(p.height);
        }
    }
    const size_t cells = size_t(s.grid_w) * s.grid_h;
    for (size_t k = 0; k < cells; ++k) f.u16(k < s.deltas.size() ? s.deltas[k] : 0);
    return f.b;
}

}  // namespace quarn::test
