#pragma once
// Civilian road traffic, the fighting it flees and the scenes emergency vehicles are sent to.

#include <cstdint>
#include <vector>

#include "map/hex.h"

namespace quarn {

// 0 car, 1 bus, 2 tractor, 3 lorry (normal); 4 police car, 5 fire engine, 6 ambulance (emergency).
enum class CivilianType : uint8_t { Car = 0, Bus = 1, Tractor = 2, Lorry = 3, PoliceCar = 4, FireEngine = 5, Ambulance = 6 };

enum class CivilianState : uint8_t { Driving = 0, Parked = 1, PulledOver = 2, ToScene = 3, AtScene = 4, GoingHome = 5 };

struct Civilian {
    int32_t id = 0;  // seen by the engine; not the index in the table
    CivilianType kind = CivilianType::Car;
    CivilianState state = CivilianState::Driving;
    bool east = false;     // the home town lies east of the border
    bool alive = true;     // false marks it for removal at the end of the civilian phase
    bool seen = false;     // the company sees it
    bool fleeing = false;  // once re-routed away from fighting; never cleared
    HexCoord hex;
    HexCoord prev_hex;
    int32_t home = -1;  // settlement index, -1 none
    int32_t dest = -1;  // settlement index, -1 none
    HexCoord path_target;
    std::vector<int32_t> path;  // cell indices from the first step to the goal
    int32_t path_pos = 0;       // next cell to enter; at or past the end the path is done
    float progress = 0.0f;      // minutes gathered towards the next step
    float step_cost = 0.0f;     // minutes the next step takes
    int64_t wait_until = 0;     // minute
};

struct DangerSpot {
    HexCoord hex;
    int64_t expires = 0;  // the last fighting there plus 15; active while not before now
};

struct EmergencyScene {
    HexCoord hex;
    int64_t minute = 0;       // opened, or the last fighting near it while nobody was sent
    bool dispatched = false;  // vehicles are on their way
};

}  // namespace quarn
