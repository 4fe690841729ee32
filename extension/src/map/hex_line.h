#pragma once
// The straight line of hexes between two hexes: the one construction behind line of sight,
// viewsheds and terrain profiles, so that an index along a sight line is the same hex as the
// point of that index in a profile.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/hex.h"

namespace quarn {

// Both ends included, from `from` to `to`, hex_distance + 1 hexes; hexes may lie off the map.
// `out` is emptied first and keeps its capacity, so a reused vector allocates nothing once grown.
// The line has as many hexes as the two lie apart: callers with hexes from outside input bound
// that distance first.
void hex_line(HexCoord from, HexCoord to, std::vector<HexCoord>& out);

// The first `max_hexes` hexes of that same line, or all of it when it is shorter: for a line whose
// far end may lie any distance away, when only its part near the map matters.
void hex_line(HexCoord from, HexCoord to, std::vector<HexCoord>& out, size_t max_hexes);

}  // namespace quarn
