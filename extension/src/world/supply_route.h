#pragma once
// A standing supply route worked by one supply column, its convoy: source holding to destination
// holding or to the company trains, over and over.

#include <cstddef>
#include <cstdint>

namespace quarn {

// The leg a convoy is on.
enum class ConvoyState : uint8_t {
    WithTrains = 0,
    ToSource = 1,
    Loading = 2,
    ToDestination = 3,
    Unloading = 4,
    ReturningToTrains = 5,
};

// "With the trains", "To the source", "Loading", "To the destination", "Unloading",
// "Returning to the trains"; any value above 5 is "With the trains".
const char* convoy_state_name(uint8_t state);

// Never removed in play: an inactive route keeps its slot until a new route reuses it.
struct SupplyRoute {
    bool active = false;
    bool deleted = false;      // void; passed over by the duplicate check, route loss and the views
    int32_t source = -1;       // holding id
    int32_t dest = -1;         // holding id; any negative value means the company trains
    int32_t convoy = -1;       // unit id of the convoy working it
    int32_t trips = 0;         // deliveries made
    double delivered_l = 0.0;  // diesel, litres
    double delivered_t = 0.0;  // ammunition, tonnes
    double delivered_kg = 0.0; // food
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
