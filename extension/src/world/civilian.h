#pragma once
// Civilian road traffic, the fighting it flees and the scenes emergency vehicles are sent to.
// Unlike every other table these records come and go in play: civilians are erased on arrival
// (keeping the order of the rest), danger spots when they expire, scenes once served.

#include <cstdint>
#include <vector>

#include "map/hex.h"

namespace quarn {

// 0..3 normal traffic, 4..6 emergency vehicles.
enum class CivilianType : uint8_t {
    Car = 0,
    Bus = 1,
    Tractor = 2,
    Lorry = 3,
    PoliceCar = 4,
    FireEngine = 5,
    Ambulance = 6,
};

enum class CivilianState : uint8_t {
    Driving = 0,     // a normal vehicle on its way; every vehicle is created in it
    Parked = 1,      // an emergency vehicle at its home town
    PulledOver = 2,  // a normal vehicle waiting at the roadside until wait_until
    ToScene = 3,     // an emergency vehicle on its way to a scene
    AtScene = 4,     // an emergency vehicle at a scene until wait_until
    GoingHome = 5,   // an emergency vehicle driving back to its home town
};

// "car", "bus", "tractor", "lorry", "police car", "fire engine", "ambulance"; "?" outside 0..6.
const char* civilian_type_name(int32_t kind);
// "driving", "parked", "pulled over", "on its way to a scene", "at a scene", "going home";
// "?" outside 0..5.
const char* civilian_state_name(int32_t state);

// One vehicle. Creation sets id from next_civilian_id, kind, east, hex, prev_hex, path_target and
// home; the rest start as below.
struct Civilian {
    int32_t id = 0;  // seen by the engine; not the index in the table
    CivilianType kind = CivilianType::Car;
    CivilianState state = CivilianState::Driving;
    bool east = false;     // the home town lies east of the border
    bool alive = true;     // false marks it for removal at the end of the civilian phase
    bool seen = false;     // the company sees it
    bool fleeing = false;  // once re-routed away from fighting; never cleared
    HexCoord hex;
    HexCoord prev_hex;     // the hex it last came from
    int32_t home = -1;     // settlement index
    int32_t dest = -1;     // settlement index
    HexCoord path_target;  // goal of the last path search
    std::vector<int32_t> path;  // cell indices from the first step to the goal
    int32_t path_pos = 0;       // next cell of path; at or past the end the path is done
    float progress = 0.0f;      // minutes gathered towards the next step
    float step_cost = 0.0f;     // minutes the next step takes
    int64_t wait_until = 0;     // minute up to which it waits (pulled over, at a scene)
};

// Recent fighting that civilians flee; active while expires >= now.
struct DangerSpot {
    HexCoord hex;
    int64_t expires = 0;  // minute: the last fighting there plus 15
};

// A place emergency vehicles are sent to; at most 64 exist.
struct EmergencyScene {
    HexCoord hex;
    int64_t minute = 0;       // opened, or the last fighting near it while nobody has been sent
    bool dispatched = false;  // vehicles are on their way
};

inline constexpr size_t kMaxEmergencyScenes = 64;

}  // namespace quarn
