#pragma once
// Hex addressing and geometry: pointy-top hexes, odd rows shifted half a hex east.

#include <cstdint>
#include <cstdlib>

namespace quarn {

struct HexCoord {
    int32_t col = 0;
    int32_t row = 0;
    friend bool operator==(HexCoord a, HexCoord b) { return a.col == b.col && a.row == b.row; }
    friend bool operator!=(HexCoord a, HexCoord b) { return !(a == b); }
};
static_assert(sizeof(HexCoord) == 8, "a hex is stored as one 8-byte word, column first");

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

inline constexpr double kHexWidth = 500.0;                 // metres between centres along a row
inline constexpr double kKmPerHex = kHexWidth / 1000.0;    // what a hex count reads as in views and texts
inline constexpr double kRowHeight = 433.01270189221935;   // metres between rows (500 * sqrt(3) / 2)
inline constexpr double kHexHalfWidth = 250.0;
inline constexpr double kHexTopToCentre = 288.6751345948129;
inline constexpr double kHexTall = 577.3502691896258;      // point-to-point height of one hex
inline constexpr int kChunkSize = 64;
inline constexpr int kChunkCells = kChunkSize * kChunkSize;

// Directions 0..5: east, north-east, north-west, west, south-west, south-east.
// [parity][direction] -> (dcol, drow).
inline constexpr int neighbour_offsets[2][6][2] = {
    {{+1, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, +1}, {0, +1}},
    {{+1, 0}, {+1, -1}, {0, -1}, {-1, 0}, {0, +1}, {+1, +1}},
};

inline HexCoord hex_neighbour(HexCoord h, int direction) {
    const int* d = neighbour_offsets[h.row & 1][direction];
    // Unsigned sums: a hex at the edge of the 32-bit range wraps instead of overflowing.
    return HexCoord{int32_t(uint32_t(h.col) + uint32_t(d[0])), int32_t(uint32_t(h.row) + uint32_t(d[1]))};
}

inline int opposite_direction(int d) { return (d + 3) % 6; }

inline int32_t hex_distance(HexCoord a, HexCoord b) {
    // Cube distance with axial q = col - floor(row / 2); the shift is arithmetic.
    const int64_t qa = int64_t(a.col) - (a.row >> 1);
    const int64_t qb = int64_t(b.col) - (b.row >> 1);
    const int64_t dq = qa - qb;
    const int64_t dr = int64_t(a.row) - b.row;
    int64_t m = std::llabs(dq);
    if (std::llabs(dr) > m) m = std::llabs(dr);
    if (std::llabs(dq + dr) > m) m = std::llabs(dq + dr);
    // Hexes from outside input can lie further apart than 32 bits hold; such a pair is simply far.
    return m > INT32_MAX ? INT32_MAX : int32_t(m);
}

inline Point2 hex_center(HexCoord h) {
    return Point2{(h.col + 0.5 * (h.row & 1)) * kHexWidth + kHexHalfWidth,
                  h.row * kRowHeight + kHexTopToCentre};
}

// West edge of a chunk's first column and top of its first row; no range check.
inline Point2 chunk_origin(int a, int b) {
    // In doubles: a chunk number from a script must not overflow an int on its way to metres.
    return Point2{double(a) * 64.0 * kHexWidth, double(b) * 64.0 * kRowHeight};
}

}  // namespace quarn
