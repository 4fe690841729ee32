#pragma once
// The answer of a route estimate between two hexes.

#include <cstdint>
#include <vector>

namespace quarn {

struct RouteEstimate {
    bool found = false;
    float minutes = 0.0f;          // travel time
    float km = 0.0f;               // length between hex centres
    float road_km = 0.0f;          // length of the steps along a road edge
    std::vector<int32_t> path;     // cell indices after the start up to the goal; empty when not found
};

}  // namespace quarn
