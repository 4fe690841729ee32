#pragma once
// The one rounding of a point in map metres to the hex whose cell contains it, used by every
// conversion of a position to a hex.

#include <cmath>
#include <cstdint>

#include "map/hex.h"

namespace quarn {

// The hex answered for a point that is not finite or too far out for 32-bit hex numbers: far
// off any map, yet safe for neighbour and distance arithmetic.
inline constexpr HexCoord kOffMapHex{-(1 << 30), -(1 << 30)};

// Axial q and r of the hex nearest to a point in cube coordinates (q + r + s = 0).
struct CubeHex {
    int64_t q = 0;
    int64_t r = 0;
};

// Each cube coordinate rounded half away from zero, and the one with the largest error rebuilt
// from the other two (on equal errors the later branch wins). The values must fit 64 bits.
inline CubeHex cube_round(double q, double r, double s) {
    int64_t qi = int64_t(std::round(q));
    int64_t ri = int64_t(std::round(r));
    const int64_t si = int64_t(std::round(s));
    const double dq = std::fabs(double(qi) - q);
    const double dr = std::fabs(double(ri) - r);
    const double ds = std::fabs(double(si) - s);
    if (dq > ds && dq > dr) {
        qi = -si - ri;
    } else if (ds > dr) {
        // q and r stand
    } else {
        ri = -qi - si;
    }
    return CubeHex{qi, ri};
}

// Cube rounding: axial q and r of the point, each cube coordinate rounded half away from zero,
// and the one with the largest error rebuilt from the other two (on equal errors the later branch wins).
inline HexCoord world_to_hex(double x, double y) {
    const double dy = y - 288.6751345948129;
    const double q = ((x - 250.0) * 0.5773502691896257 - 0.3333333333333333 * dy) / 288.6751345948129;
    const double r = (dy * 0.6666666666666666) / 288.6751345948129;
    const double s = -q - r;
    // Rounded values must fit 32 bits; this also turns away NaN and infinities.
    constexpr double limit = 2147483647.0;
    if (!(std::fabs(q) <= limit && std::fabs(r) <= limit && std::fabs(s) <= limit)) return kOffMapHex;
    const CubeHex c = cube_round(q, r, s);
    const int64_t qi = c.q;
    const int64_t ri = c.r;
    const int64_t col = qi + (ri >> 1);  // arithmetic shift: floor(r / 2)
    if (col < INT32_MIN || col > INT32_MAX || ri < INT32_MIN || ri > INT32_MAX) return kOffMapHex;
    return HexCoord{int32_t(col), int32_t(ri)};
}

// The hex `metres` from the centre of `from`, straight away from the centre of `away`. Within a
// metre of each other the two give no direction, and the answer is `from` itself.
inline HexCoord hex_away(HexCoord from, HexCoord away, double metres) {
    const Point2 here = hex_center(from);
    const Point2 there = hex_center(away);
    double dx = here.x - there.x;
    double dy = here.y - there.y;
    const double length = std::hypot(dx, dy);
    if (length > 1.0) {
        dx /= length;
        dy /= length;
    }
    return world_to_hex(here.x + metres * dx, here.y + metres * dy);
}

}  // namespace quarn
