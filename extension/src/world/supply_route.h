#pragma once
// A standing supply route worked by one supply column.

#include <cstdint>

namespace quarn {

struct SupplyRoute {
};

}  // namespace quarn
