#pragma once
// One force of the scenario: the company, the enemy remnant, the rival or an armed band.

#include <cstdint>

namespace quarn {

struct Formation {
};

}  // namespace quarn
