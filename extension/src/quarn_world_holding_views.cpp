// Holding and supply-route views: what the company knows of each holding, and the routes worth
// showing with their columns and a thinned path to draw. A holding that is not the company's is
// described only as far as the company can know it.

#include <algorithm>

#include "quarn_world.h"
#include "quarn_world_values.h"
#include "world/unit_views.h"

namespace godot {

namespace {



// Turns an owner number into the label shown; any value other than 0, 1 or 2, negatives included,
// reads as Independent.
const char* owner_name(int32_t owner) {
    switch (owner) {
        case 0: return "Company Quarn";
        case 1: return "Hostile";
        case 2: return "Rival";
        default: return "Independent";
    }
}


// One entry for each resource kind, in the order Food, Fuel, Cash, Men. hours_until rounds the
// remaining minutes up to whole hours: a levy due at minute 1000 with the clock at 881 gives (119
// + 59) / 60 = 2, and a time already reached gives 0.
Array levy_entries(const quarn::World& w, const quarn::Holding& h) {
    static const char* const names[quarn::kResources] = {"Food", "Fuel", "Cash", "Men"};
    Array out;
    for (uint8_t kind = 0; kind < quarn::kResources; ++kind) {
        const quarn::LevyTerms terms = quarn::levy_terms(h, kind);
        const int64_t next = h.next_levy[kind];
        Dictionary e;
        e["kind"] = int32_t(kind);
        e["name"] = String(names[kind]);
        e["hours_until"] = next <= w.minute ? 0 : quarn::low_32((next - w.minute + 59) / 60);
        e["possible"] = terms.possible;
        e["amount"] = terms.amount;
        e["loyalty_cost"] = terms.loyalty_cost;
        out.push_back(e);
    }
    return out;
}

// Cells of the convoy's path to draw: its own hex, every stride-th cell left, and the last cell
// again, so that a long route never hands out more than 799 points.
PackedVector2Array thinned_path(const quarn::World& w, const quarn::Unit& c) {
    PackedVector2Array out;
    // A halted column yields an empty array.
    if (c.halted()) return out;
    // left counts the path cells from path_index on. Up to 799 of them each cell is taken; above
    // that the stride is left / 400, so 1000 cells give stride 2 and 500 points, plus the column's
    // own hex and the last cell.
    const uint64_t left = uint64_t(c.path.size()) - c.path_index;
    const uint64_t stride = left <= 799 ? 1 : left / 400;
    const auto cell_centre = [&](int32_t cell) { return centre_of(w.map.index_to_hex(cell)); };
    out.push_back(centre_of(c.hex));
    // Path cells are map indices and are turned back into hexes to take their centres.
    for (uint64_t i = c.path_index; i < c.path.size(); i += stride) out.push_back(cell_centre(c.path[size_t(i)]));
    out.push_back(cell_centre(c.path.back()));
    return out;
}

}  // namespace

// An unknown hid gives an empty dictionary. The first block is shown for any holding; the owner
// reported is owner_seen, what the company believes, not the holding's actual owner.
Dictionary QuarnWorld::get_holding(int32_t hid) const {
    Dictionary d;
    const quarn::Holding* found = world.find_holding(hid);
    if (found == nullptr) return d;
    const quarn::Holding& h = *found;
    const int64_t now = world.minute;
    const bool own = h.company_holds();
    const quarn::Unit* militia = world.find_unit(h.militia_unit);
    // A militia counts as seen only when it exists and is alive, and either the holding is the
    // company's or the clock is still before visible_until[0]. An unseen militia reports 0 squads.
    const bool militia_seen = militia != nullptr && militia->alive && (own || now < militia->visible_until[0]);
    const bool contested = own && h.contested_since >= 0;
    d["id"] = hid;
    d["name"] = utf8_text(h.name);
    d["kind"] = int32_t(h.kind);
    d["kind_name"] = String(quarn::holding_kind_name(uint8_t(h.kind)));
    d["pos"] = centre_of(h.centre);
    d["hex"] = Vector2i(h.centre.col, h.centre.row);
    d["radius"] = h.radius;
    d["population"] = h.population;
    d["owner"] = int32_t(h.owner_seen);
    d["owner_name"] = String(owner_name(h.owner_seen));
    d["own"] = own;
    d["location"] = utf8_text(world.describe_place(h.centre));
    d["militia_squads"] = militia_seen ? militia->elements_active : 0;
    d["militia_seen"] = militia_seen;
    d["militia_max"] = world.militia_max(h);
    // The militia's unit id is given only for the company's own holdings; any other holding gets
    // -1.
    d["militia_unit"] = own && h.militia_unit >= 0 ? h.militia_unit : -1;
    d["present_own"] = world.units_in_holding(h, 0);
    d["contested"] = contested;
    // The contested_minutes key is present only while the holding is contested.
    if (contested) d["contested_minutes"] = quarn::low_32(now - h.contested_since);
    d["captured_minutes_ago"] = quarn::low_32(now - h.captured_at);
    // Fighting means the last fighting was at most 59 minutes ago.
    d["fighting"] = now - h.last_fighting <= 59;
    // Past this return only the company's own holdings get stores, production, training, levies
    // and routes.
    if (!own) return d;

    const quarn::HoldingProduction production = world.holding_production(h);
    const bool farm_or_town = h.kind == quarn::HoldingKind::Town || h.kind == quarn::HoldingKind::FarmCollective;
    d["loyalty"] = double(h.loyalty);
    d["diesel_l"] = h.diesel_l;
    d["ammo_t"] = h.ammo_t;
    d["food_kg"] = h.food_kg;
    d["cash"] = h.cash;
    d["manpower"] = h.manpower;
    d["cash_per_day"] = production.cash;
    d["food_per_day"] = production.food_kg;
    d["training"] = h.training;
    d["training_progress"] = double(h.training_progress);
    // Training needs a town, a positive militia cap, a loyalty of at least 25 and fewer squads
    // than the cap.
    d["can_train"] = h.kind == quarn::HoldingKind::Town && world.militia_max(h) > 0 && h.loyalty >= 25.0f &&
                     world.militia_squads(h) < world.militia_max(h);
    d["train_days"] = quarn::kMilitiaTrainingDays;
    d["squad_men"] = quarn::kMilitiaSquadMen;
    // A levy needs a halted side-0 unit inside the holding, and the holding must be a town or a
    // farm collective.
    d["can_levy"] = world.halted_unit_in_holding(h, 0) && farm_or_town;
    d["levies"] = levy_entries(world, h);
    // The trains are side 0's acting commander. trains_here needs that unit halted within max(3,
    // radius) hexes of the centre, so a holding of radius 1 still allows 3 hexes.
    const quarn::Unit* trains = world.find_unit(world.acting_commander(0, -1));
    const bool trains_here =
        trains != nullptr && trains->halted() && quarn::hex_distance(trains->hex, h.centre) <= std::max(3, h.radius);
    d["trains_here"] = trains_here;
    PackedInt32Array routes;
    for (size_t i = 0; i < world.supply_routes.size(); ++i) {
        const quarn::SupplyRoute& r = world.supply_routes[i];
        // Routes with this holding as source or destination are listed by index while they are
        // active or suspended (suspended_at >= 0).
        if ((r.source == hid || r.dest == hid) && (r.active || r.suspended_at >= 0)) routes.push_back(int32_t(i));
    }
    d["routes"] = routes;
    return d;
}

Array QuarnWorld::get_holdings() const {
    Array out;
    // Each entry comes from get_holding, so a foreign holding is described as narrowly here as on
    // its own panel.
    for (size_t i = 0; i < world.holdings.size(); ++i) out.push_back(get_holding(int32_t(i)));
    return out;
}

Array QuarnWorld::get_supply_routes() const {
    Array out;
    const int64_t now = world.minute;
    // As in get_holding, the trains are side 0's acting commander.
    const quarn::Unit* trains = world.find_unit(world.acting_commander(0, -1));
    for (size_t i = 0; i < world.supply_routes.size(); ++i) {
        const quarn::SupplyRoute& r = world.supply_routes[i];
        const quarn::Holding* source = world.find_holding(r.source);
        if (r.deleted || source == nullptr) continue;
        const quarn::Unit* convoy = world.find_unit(r.convoy);
        // A convoy id that no longer names a live unit bound to this route is treated as no
        // column.
        if (convoy != nullptr && !(convoy->alive && convoy->convoy_route == int32_t(i))) convoy = nullptr;
        // Recently means within the last 1440 minutes. A route is shown only when it has a column,
        // is active or was suspended that recently.
        const bool recently_suspended = r.suspended_at >= 0 && now - r.suspended_at <= 1440;
        if (convoy == nullptr && !r.active && !recently_suspended) continue;

        const quarn::Holding& s = *source;
        // The route view trusts a non-negative destination to be a holding: the rules and the save
        // reader keep it so.
        const bool to_trains = r.dest < 0;
        quarn::HexCoord dest_hex = s.centre;
        if (!to_trains) {
            dest_hex = world.holdings[size_t(r.dest)].centre;
        } else if (trains != nullptr) {
            dest_hex = trains->hex;
        }
        Dictionary e;
        e["id"] = int32_t(i);
        e["active"] = r.active;
        e["suspended"] = !r.active && r.suspended_at >= 0;
        e["source"] = r.source;
        e["dest"] = to_trains ? -1 : r.dest;
        e["source_name"] = utf8_text(s.name);
        e["dest_name"] = to_trains ? String("the trains") : utf8_text(world.holdings[size_t(r.dest)].name);
        e["source_pos"] = centre_of(s.centre);
        e["dest_pos"] = centre_of(dest_hex);
        e["convoy"] = convoy != nullptr ? convoy->id : -1;
        e["trips"] = r.trips;
        e["delivered_l"] = r.delivered_l;
        e["delivered_t"] = r.delivered_t;
        e["delivered_kg"] = r.delivered_kg;
        e["round_trip_min"] = r.round_trip_min;
        // Half a kilometre per hex: 12 hexes give 6.0 km.
        e["distance_km"] = double(quarn::hex_distance(s.centre, dest_hex)) * 0.5;
        if (convoy == nullptr) {
            e["state"] = -1;
            e["state_name"] = String(r.active ? "No column" : "Suspended");
            e["tonnes_per_day"] = 0.0;
            out.push_back(e);
            continue;
        }
        const quarn::Unit& c = *convoy;
        // Capacity is the active trucks times kTruckTonnes. It feeds tonnes_per_day below: 10 t
        // over a 480-minute round trip gives 10 × 1440 / 480 = 30 t a day, and 0 when no round
        // trip is known.
        const double capacity = double(c.elements_active) * quarn::kTruckTonnes;
        const bool travelling = c.convoy_state == quarn::ConvoyState::ToSource ||
                                c.convoy_state == quarn::ConvoyState::ToDestination ||
                                c.convoy_state == quarn::ConvoyState::ReturningToTrains;
        e["convoy_name"] = utf8_text(c.name);
        e["state"] = int32_t(c.convoy_state);
        e["state_name"] = String(quarn::convoy_state_name(uint8_t(c.convoy_state)));
        e["trucks"] = c.elements_active;
        e["cargo_tonnes"] = quarn::cargo_tonnes(c.cargo_l, c.cargo_t, c.cargo_kg);
        e["capacity_t"] = capacity;
        // Under fire means fired upon or hit within the last 14 minutes.
        e["under_fire"] = now - c.last_fired_upon <= 14 || now - c.last_hit <= 14;
        // Halted is reported only for a column that has stopped while in one of the three
        // travelling states.
        e["halted"] = c.halted() && travelling;
        e["tonnes_per_day"] = r.round_trip_min > 0 ? capacity * 1440.0 / double(r.round_trip_min) : 0.0;
        e["convoy_pos"] = centre_of(c.hex);
        e["path"] = thinned_path(world, c);
        out.push_back(e);
    }
    return out;
}

}  // namespace godot
