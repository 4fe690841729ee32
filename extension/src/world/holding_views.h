#pragma once
// What the holdings panel and the supply map say about each holding and supply route: what the
// company knows of a holding, its levies, and the routes worth showing with their columns and a
// thinned path to draw. The rules they share with the world (training, the trains' place, levy
// terms) are the world's own; the binding only turns these records into the engine's values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/hex.h"
#include "world/world.h"

namespace quarn {

// "Company Quarn", "Hostile", "Rival"; any other owner reads "Independent".
const char* holding_owner_name(int32_t owner);
// "Food", "Fuel", "Cash", "Men" as the levy entries name them; above 3 reads "Food".
const char* levy_entry_name(uint8_t kind);

// Minutes after the last fighting in a holding during which the panel still calls it fighting.
inline constexpr int64_t kHoldingFightingMinutes = 59;

// One resource's levy as the panel offers it.
struct LevyEntry {
    LevyTerms terms;
    int32_t hours_until = 0;  // whole hours, rounded up, until the kind may be levied again; 0 now
};

// What the holdings panel works out for one holding beyond the holding's own fields. The second
// group of fields is filled only for a holding of the company (`own`).
struct HoldingView {
    bool own = false;                // the true owner is the company
    const Unit* militia = nullptr;   // its militia, while alive and known to the company
    int32_t militia_squads = 0;      // squads of that militia, 0 when it is not known
    int32_t militia_max = 0;
    int32_t militia_unit = -1;       // own: the militia's unit id (-1 none); else -1
    int32_t present_own = 0;         // company units in the holding
    bool contested = false;          // own, and another side is alone there
    int32_t contested_minutes = 0;   // while contested (low 32 bits)
    int32_t captured_minutes_ago = 0;  // low 32 bits
    bool fighting = false;           // fighting there within kHoldingFightingMinutes

    HoldingProduction production;
    bool can_train = false;          // World::training_allowed
    bool can_levy = false;           // a company unit halted there, and a town or farm collective
    std::array<LevyEntry, kResources> levies{};
    bool trains_here = false;        // World::trains_at_holding with the company's acting commander
    std::vector<int32_t> routes;     // supply routes from or to it, active or suspended once
};

HoldingView holding_view(const World& world, int32_t hid, const Holding& holding);

// A supply route as the supply map shows it.
struct SupplyRouteView {
    int32_t id = -1;
    const SupplyRoute* route = nullptr;
    const Holding* source = nullptr;
    const Holding* dest = nullptr;   // nullptr for a route to the trains
    bool suspended = false;          // not active, and suspended at least once
    HexCoord dest_hex;               // the destination's centre; for the trains the acting
                                     // commander's hex, or the source's centre without one
    double distance_km = 0.0;

    // The column working the route, nullptr without a live one; the rest is filled only with one.
    const Unit* convoy = nullptr;
    double cargo_tonnes = 0.0;
    double capacity_t = 0.0;
    bool under_fire = false;         // fired upon or hit within kEngagedMinutes
    bool halted = false;             // standing still in a travelling state
    double tonnes_per_day = 0.0;
    std::vector<HexCoord> path;      // thinned cells to draw, the convoy's own hex first
};

// The routes worth showing into `out` (cleared first), in table order: not deleted, with a
// source inside the table, and with a live convoy, active, or suspended within the last day.
void supply_route_views(const World& world, std::vector<SupplyRouteView>& out);

// Most cells of the path left to a convoy that the supply map draws one by one; a longer path is
// thinned to every (left / 400)-th cell.
inline constexpr uint64_t kRoutePathFullCells = 799;
inline constexpr uint64_t kRoutePathThinnedCells = 400;

// The convoy's hex, every stride-th cell of the path left and the last cell again; empty while
// the convoy is halted.
void thinned_convoy_path(const World& world, const Unit& convoy, std::vector<HexCoord>& out);

}  // namespace quarn
