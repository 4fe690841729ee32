#pragma once
// The company trains' stores: one block of the world, saved and restored as a whole.

#include <cstdint>

namespace quarn {

struct CompanyStores {
    double diesel_l = 30000.0;  // litres
    double ammo_t = 60.0;       // tonnes
    double food_kg = 6000.0;
    int32_t personnel = 0;
    double cash = 20000.0;      // DM
    int32_t replacements = 0;
    double diesel_lph = 0.0;    // consumption, litres per hour
    double ammo_tph = 0.0;      // consumption, tonnes per hour
};

// What the trains carry at most, when they collect from holdings and when convoys load for them;
// cash has no limit.
inline constexpr double kTrainsDieselL = 30000.0;
inline constexpr double kTrainsAmmoT = 60.0;
inline constexpr double kTrainsFoodKg = 6000.0;

}  // namespace quarn
