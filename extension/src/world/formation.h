#pragma once
// One force of the scenario: the company, the enemy remnant, the rival or an armed band.
// Formation 0 is always the company, which is not a main force.

#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"
#include "world/unit.h"

namespace quarn {

// 0 the company against the enemy remnant, 1 three-way with the rival force.
enum class ScenarioKind : uint8_t {
    TwoSided = 0,
    ThreeWay = 1,
};

// The company's place in the formation table.
inline constexpr int32_t kCompanyFormation = 0;

struct Formation {
    std::string name;  // also used in outcome messages
    Side side = Side::Company;
    int32_t settlement = -1;   // the town it is bound to, -1 none
    bool main = false;         // gets objectives from the hostile AI; its breaking decides the outcome
    int64_t dwell_until = 0;   // minute a roaming band leaves its settlement, 0 none
    std::vector<int32_t> members;  // unit ids, in order of creation
    bool has_objective = false;
    HexCoord objective;
    int64_t objective_minute = -100000;  // minute the objective was sighted or chosen
    int64_t next_target_at = 0;          // minute of the next target decision of the hostile AI
    int32_t start_effective = 0;         // effective units at the end of set-up
    bool broken_announced = false;
};

struct World;

// "rival" for side 2 in the three-way scenario, else "hostile".
const char* side_noun(const World& world, Side side);

}  // namespace quarn
