#pragma once
// Civilian road traffic, the fighting it flees and the scenes emergency vehicles are sent to.
// Unlike every other table these records come and go in play: civilians are erased on arrival
// (keeping the order of the rest), danger spots when they expire, scenes once served.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/hex.h"

namespace quarn {

enum class CivilianType : uint8_t {
    Car = 0,
    Bus = 1,
    Tractor = 2,
    Lorry = 3,
    PoliceCar = 4,  // 4 to 6 are the emergency vehicles a larger town keeps parked
    FireEngine = 5,
    Ambulance = 6,
};
inline constexpr int32_t kCivilianTypes = 7;

enum class CivilianState : uint8_t {
    Driving = 0,     // every vehicle is created in this state
    Parked = 1,      // an emergency vehicle at home
    PulledOver = 2,  // until wait_until
    ToScene = 3,     // "on its way to a scene"
    AtScene = 4,     // until wait_until
    GoingHome = 5,
};
inline constexpr int32_t kCivilianStates = 6;

// "car", "bus", ... "ambulance"; "?" outside 0..6.
const char* civilian_type_name(int32_t kind);
// "driving", "parked", ... "going home"; "?" outside 0..5.
const char* civilian_state_name(int32_t state);

inline bool is_emergency(CivilianType kind) { return uint8_t(kind) > 3; }

// Only these states drive along their path and count as traffic on a cell.
inline bool moves_along_path(CivilianState state) {
    return state == CivilianState::Driving || state == CivilianState::ToScene || state == CivilianState::GoingHome;
}

// Normal vehicles in play at once, and every civilian: the save format holds no more than the latter.
inline constexpr int32_t kMaxNormalTraffic = 250;
inline constexpr int32_t kMaxCivilians = 100000;

struct Civilian {
    int32_t id = 0;  // seen by the engine; not the index in World::civilians
    CivilianType kind = CivilianType::Car;
    CivilianState state = CivilianState::Driving;
    bool east = false;     // home town east of the border: names the police force
    bool alive = true;     // false: erased at the end of the civilian phase
    bool seen = false;     // the company sees it
    bool fleeing = false;  // re-routed away from fighting once; never cleared
    HexCoord hex;
    HexCoord prev_hex;     // the hex it last came from
    int32_t home = -1;     // settlement index, -1 none
    int32_t dest = -1;     // settlement index, -1 none
    HexCoord path_target;  // goal of the last path search
    std::vector<int32_t> path;  // cell indices from the first step to the goal
    int32_t path_pos = 0;       // next cell to enter; at or past the end the path is done
    float progress = 0.0f;      // minutes gathered towards the next step
    float step_cost = 0.0f;     // minutes the next step takes
    int64_t wait_until = 0;     // minute up to which it waits, pulled over or at a scene

    bool path_done() const { return path_pos < 0 || size_t(path_pos) >= path.size(); }
};

// A hex where there was fighting lately; active while expires >= now.
struct DangerSpot {
    HexCoord hex;
    int64_t expires = 0;  // last fighting there plus 15 minutes
};

// A place emergency vehicles are sent to once the fighting near it has stopped.
struct EmergencyScene {
    HexCoord hex;
    int64_t minute = 0;       // opened, or the last fighting near it while nobody has been sent
    bool dispatched = false;  // vehicles are on their way; closed to further dispatch
};
inline constexpr size_t kMaxEmergencyScenes = 64;

// The vehicle's name in its panel; a police car names its force by the side of the border.
std::string civilian_display_name(const Civilian& c);

// Floats a vehicle in the packed civilian snapshot: id, kind, drawn x and y, heading x and y,
// state, east.
inline constexpr size_t kCivilianSnapshotStride = 8;

}  // namespace quarn
