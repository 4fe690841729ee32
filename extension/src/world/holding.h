#pragma once
// A place a side can hold: town, farm collective, fuel depot or ammunition dump, each tied to one
// settlement of the map.

#include <array>
#include <cstdint>
#include <string>

#include "map/hex.h"

namespace quarn {

enum class HoldingKind : uint8_t {
    Town = 0,
    FarmCollective = 1,
    FuelDepot = 2,
    AmmoDump = 3,
};

// The kind of a levy.
enum class Resource : uint8_t {
    Food = 0,
    Fuel = 1,
    Cash = 2,
    Men = 3,
};
inline constexpr int kResources = 4;

// "Town", "Farm collective", "Fuel depot", "Ammo dump"; any value above 3 is "Town".
const char* holding_kind_name(uint8_t kind);
// "food", "fuel", "cash", "men"; any value above 3 is "food".
const char* resource_name(uint8_t kind);

// The owner of a holding the player's company holds: its side, 0.
inline constexpr int8_t kCompanyOwner = 0;

struct Holding {
    int32_t settlement = -1;  // settlement index on the map
    std::string name;         // the settlement's name
    HexCoord centre;          // the settlement's hex
    int32_t radius = 1;       // the settlement's radius class, at least 1
    HoldingKind kind = HoldingKind::Town;
    int8_t owner = -1;        // 0 company, 1 hostile, 2 rival, -1 independent
    int8_t owner_seen = -1;   // the owner as the company last saw it
    float loyalty = 30.0f;    // 0..100
    int32_t population = 0;
    double diesel_l = 0.0;
    double ammo_t = 0.0;
    double food_kg = 0.0;
    double cash = 0.0;        // DM
    int32_t manpower = 0;     // men willing to serve
    int32_t militia_unit = -1;
    bool training = false;    // militia raising switched on
    float training_progress = 0.0f;   // towards the next squad, 0..1
    int64_t contested_since = -1;     // minute one foreign side began to be alone here
    int64_t captured_at = -100000;    // minute of the last change of hands
    int64_t last_fighting = -100000;  // minute fighting was last seen within the radius
    std::array<int64_t, kResources> next_levy = {-1, -1, -1, -1};  // per Resource, minute a levy is allowed again

    bool company_holds() const { return owner == kCompanyOwner; }
};

// Daily yield of a holding.
struct HoldingProduction {
    double cash = 0.0;     // DM
    double food_kg = 0.0;
};

// What a levy of one resource takes from a holding. Both the levy and the holdings view read it,
// so what the view offers and what the levy allows cannot disagree.
struct LevyTerms {
    bool possible = false;  // the kind can be levied here at all (timers and units aside)
    double amount = 0.0;    // kg, litres, DM or men
    int32_t loyalty_cost = 0;
};

// Terms of a levy of `kind` (a Resource value; above 3 reads as food) at the holding.
LevyTerms levy_terms(const Holding& holding, uint8_t kind);

// Men in a militia squad, and the hourly runs of training a squad takes.
inline constexpr int32_t kMilitiaSquadMen = 10;
inline constexpr int32_t kMilitiaTrainingDays = 2;

}  // namespace quarn
