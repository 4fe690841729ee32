/*
 * Lists the hexes along a straight line between two hexes, from `from` towards `to`. Both ends are
 * converted to cube coordinates, interpolated in n + 1 steps and rounded back to hexes. An
 * optional cap keeps only the first hexes.
 */
#include "map/hex_line.h"

#include <cmath>
#include <cstdint>

#include "map/hex_round.h"

namespace quarn {

void hex_line(HexCoord from, HexCoord to, std::vector<HexCoord>& out) { hex_line(from, to, out, SIZE_MAX); }

void hex_line(HexCoord from, HexCoord to, std::vector<HexCoord>& out, size_t max_hexes) {
    out.clear();
    // A cap of 0 leaves the output empty.
    if (max_hexes == 0) return;
    const int32_t n = hex_distance(from, to);
    if (n == 0) {
        out.push_back(from);
        return;
    }
    const double qa = double(int64_t(from.col) - (from.row >> 1));
    const double ra = double(from.row);
    const double sa = -qa - ra;
    const double qb = double(int64_t(to.col) - (to.row >> 1));
    const double rb = double(to.row);
    const double sb = -qb - rb;
    // At most n + 1 hexes. For example, n = 5 with a cap of 3 keeps only the first three, starting
    // at `from`.
    const size_t count = size_t(n) + 1 < max_hexes ? size_t(n) + 1 : max_hexes;
    out.reserve(count);
    for (int64_t i = 0; size_t(i) < count; ++i) {
        const double f = double(i) / double(n);
        // The small offsets nudge points that fall exactly on an edge to one side, consistently.
        const double q = qa + (qb - qa) * f + 0.000001;
        const double r = ra + (rb - ra) * f - 0.000003;
        const double s = sa + (sb - sa) * f + 0.000002;
        const CubeHex c = cube_round(q, r, s);
        out.push_back(HexCoord{int32_t(c.q + (c.r >> 1)), int32_t(c.r)});
    }
}

}  // namespace quarn
