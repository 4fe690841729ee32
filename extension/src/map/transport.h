#pragma once
// Roads and railways between the settlements of a generated map, routed over building costs.

#include <cstdint>

#include "map/map.h"

namespace quarn {

struct GenStats;

// Cost of building a road step from cell index a into cell index b; -1 impassable.
float road_edge_cost(const Map& map, int32_t a, int32_t b);
// Cost of building a railway step from cell index a into cell index b; -1 impassable.
float rail_edge_cost(const Map& map, int32_t a, int32_t b);

// Links each settlement to a few near neighbours by road and the larger towns by rail, then sets
// a bridge wherever a road cell is a river cell. When stats is given, ms_roads and ms_rail are set.
void add_transport_network(Map& map, bool roads, bool rail, GenStats* stats);

}  // namespace quarn
