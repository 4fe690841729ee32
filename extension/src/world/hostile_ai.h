#pragma once
// The pieces of the hostile AI's decisions that need no world: the roulette over enemy groups, the
// decision table of a mechanised platoon with its dismount team on foot, and the spread offsets.

#include <cstdint>
#include <vector>

#include "map/hex.h"
#include "world/unit.h"

namespace quarn {

// One enemy group of the three-way roulette.
struct AiGroup {
    int32_t key = -1;       // -1 the company, else the index of a main formation
    Side side = Side::Company;
    int32_t distance = 0;   // hexes from the reference unit to the group's nearest unit
};

// Draws one real from `rng` (also for an empty list) and answers the index of the chosen group:
// each weighs 1 / d^2 (1 at 0 or 1 hexes), the last group when rounding never exhausts the draw,
// -1 for an empty list.
int32_t ai_roulette(const std::vector<AiGroup>& groups, uint64_t& rng);

enum class AiAction : uint8_t {
    Nothing = 0,
    Hold,
    Dismount,
    MountUp,
    Engage,    // hold or close in on the nearest seen enemy
    GoalStep,  // move on the formation's objective or town
};

// What a mechanised platoon whose dismount team is on foot knows when it decides.
struct MechSituation {
    bool enemy = false;         // a seen enemy within 24 hexes
    int32_t distance = 0;       // hexes to it
    bool halted = true;         // the carrier
    bool can_mount = false;     // the team fits aboard the carrier
    bool team_pending = false;  // the team has an order pending
    bool can_dismount = false;
};

AiAction ai_mech_action(const MechSituation& s);

// Added to the goal's column and row by the unit's slot, so a force spreads around its goal.
inline constexpr int32_t ai_spread_offsets[12][2] = {
    {0, 0}, {2, 0}, {-2, 0}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {4, 0}, {-4, 0}, {0, 4}, {0, -4}, {3, 3},
};

// The spread offset of a slot; a negative slot wraps like any other.
inline HexCoord ai_spread(HexCoord base, int32_t slot) {
    const int32_t i = ((slot % 12) + 12) % 12;
    return HexCoord{base.col + ai_spread_offsets[i][0], base.row + ai_spread_offsets[i][1]};
}

}  // namespace quarn
