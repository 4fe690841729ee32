#pragma once
// A standing supply route worked by one supply column, and the leg states of its convoy.

#include <cstdint>

namespace quarn {

enum class ConvoyState : uint8_t {
    WithTrains = 0,
    ToSource = 1,
    Loading = 2,
    ToDestination = 3,
    Unloading = 4,
    Returning = 5,  // to the trains
};

// "With the trains", "To the source", ...; any value above 5 is "With the trains".
const char* convoy_state_name(uint8_t state);

struct SupplyRoute {
    bool active = false;   // being worked
    bool deleted = false;  // a void route: never set here, passed over by the checks and views
    int32_t source = -1;   // source holding
    int32_t dest = -1;     // destination holding; negative means the company trains
    int32_t convoy = -1;   // unit working it, -1 none
    int32_t trips = 0;     // deliveries made
    double delivered_l = 0.0;
    double delivered_t = 0.0;
    double delivered_kg = 0.0;
    int32_t round_trip_min = 0;   // the last round trip, minutes
    int64_t suspended_at = -1;    // minute of the last suspension
};

// What a column carries: each truck 4.5 t, diesel at 1190 L and food at 1000 kg to the tonne.
inline constexpr double kTruckTonnes = 4.5;
inline constexpr double kDieselLPerTonne = 1190.0;
inline constexpr double kFoodKgPerTonne = 1000.0;

inline double cargo_tonnes(double diesel_l, double ammo_t, double food_kg) {
    return diesel_l / kDieselLPerTonne + ammo_t + food_kg / kFoodKgPerTonne;
}

// A save holds at most this many routes, so a game keeps no more: it must load its own save.
inline constexpr size_t kMaxSupplyRoutes = 4096;

}  // namespace quarn
