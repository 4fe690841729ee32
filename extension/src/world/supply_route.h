#pragma once
// A standing supply route worked by one supply column.

#include <cstdint>

namespace quarn {

struct SupplyRoute {
    bool active = false;
    bool deleted = false;  // a void route
    int32_t source = -1;   // holding id
    int32_t dest = -1;     // holding id; negative means the company trains
    int32_t convoy = -1;   // unit id
    int32_t trips = 0;
    double delivered_l = 0.0;
    double delivered_t = 0.0;
    double delivered_kg = 0.0;
    int32_t round_trip_min = 0;
    int64_t suspended_at = -1;  // minute
};

}  // namespace quarn
