#pragma once
// A team of the player's units under a leader.

#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"
#include "world/unit.h"

namespace quarn {

enum class GroupShape : uint8_t {
    KeepLayout = 0,
    Column = 1,
    Line = 2,
    Wedge = 3,
};
inline constexpr int64_t kGroupShapes = int64_t(GroupShape::Wedge) + 1;

// The widest spacing a team may be given, in hexes.
inline constexpr int32_t kMaxGroupSpacing = 8;

// "Keep layout", "Column", "Line", "Wedge"; a value above 3 reads "Keep layout".
const char* group_shape_name(uint8_t shape);

// Groups a table may hold, and members a group may hold: the most a save can carry back.
inline constexpr size_t kMaxGroups = 4096;
inline constexpr size_t kMaxGroupMembers = 65536;
// Cells of the leader's trail that a group keeps.
inline constexpr size_t kTrailLength = 200;
// Colours 0..6 are given out one to a team; every team beyond them shares colour 7.
inline constexpr uint8_t kSharedGroupColor = 7;

// A dissolved group stays in the table, inactive, and its slot is reused.
struct Group {
    bool active = false;
    std::string name;  // "Team " and a letter
    Side side = Side::Company;  // side of its units
    int32_t formation = 0;
    int32_t leader = -1;            // unit id, -1 none
    std::vector<int32_t> members;   // the other units, in the order given at creation
    std::vector<float> dx, dy;      // per member, metres east and south of the leader's centre
    GroupShape shape = GroupShape::KeepLayout;
    int32_t spacing = 2;            // hexes between places, 1..8
    uint8_t color = 0;              // colour index 0..7
    bool target_known = false;      // `target` holds the leader's goal
    HexCoord target;
    float heading = 0.0f;           // radians, 0 east, turning towards south
    std::vector<int32_t> trail;     // cells the leader passed, oldest first, at most 200
};

}  // namespace quarn
