// Holding and supply-route views: the core's holding and route views (world/holding_views.h) as
// dictionaries, keys in the order scripts read them.

#include "quarn_world.h"
#include "quarn_world_values.h"
#include "world/holding_views.h"

namespace godot {

namespace {

Array levy_entries(const quarn::HoldingView& v) {
    Array out;
    for (uint8_t kind = 0; kind < quarn::kResources; ++kind) {
        const quarn::LevyEntry& entry = v.levies[kind];
        Dictionary e;
        e["kind"] = int32_t(kind);
        e["name"] = String(quarn::levy_entry_name(kind));
        e["hours_until"] = entry.hours_until;
        e["possible"] = entry.terms.possible;
        e["amount"] = entry.terms.amount;
        e["loyalty_cost"] = entry.terms.loyalty_cost;
        out.push_back(e);
    }
    return out;
}

PackedVector2Array points_of(const std::vector<quarn::HexCoord>& cells) {
    PackedVector2Array out;
    for (const quarn::HexCoord& cell : cells) out.push_back(centre_of(cell));
    return out;
}

}  // namespace

Dictionary QuarnWorld::get_holding(int32_t hid) const {
    Dictionary d;
    const quarn::Holding* found = world.find_holding(hid);
    if (found == nullptr) return d;
    const quarn::Holding& h = *found;
    const quarn::HoldingView v = quarn::holding_view(world, hid, h);
    d["id"] = hid;
    d["name"] = utf8_text(h.name);
    d["kind"] = int32_t(h.kind);
    d["kind_name"] = String(quarn::holding_kind_name(uint8_t(h.kind)));
    d["pos"] = centre_of(h.centre);
    d["hex"] = hex_of(h.centre);
    d["radius"] = h.radius;
    d["population"] = h.population;
    d["owner"] = int32_t(h.owner_seen);
    d["owner_name"] = String(quarn::holding_owner_name(h.owner_seen));
    d["own"] = v.own;
    d["location"] = utf8_text(world.describe_place(h.centre));
    d["militia_squads"] = v.militia_squads;
    d["militia_seen"] = v.militia != nullptr;
    d["militia_max"] = v.militia_max;
    d["militia_unit"] = v.militia_unit;
    d["present_own"] = v.present_own;
    d["contested"] = v.contested;
    if (v.contested) d["contested_minutes"] = v.contested_minutes;
    d["captured_minutes_ago"] = v.captured_minutes_ago;
    d["fighting"] = v.fighting;
    if (!v.own) return d;

    d["loyalty"] = double(h.loyalty);
    d["diesel_l"] = h.diesel_l;
    d["ammo_t"] = h.ammo_t;
    d["food_kg"] = h.food_kg;
    d["cash"] = h.cash;
    d["manpower"] = h.manpower;
    d["cash_per_day"] = v.production.cash;
    d["food_per_day"] = v.production.food_kg;
    d["training"] = h.training;
    d["training_progress"] = double(h.training_progress);
    d["can_train"] = v.can_train;
    d["train_days"] = quarn::kMilitiaTrainingDays;
    d["squad_men"] = quarn::kMilitiaSquadMen;
    d["can_levy"] = v.can_levy;
    d["levies"] = levy_entries(v);
    d["trains_here"] = v.trains_here;
    PackedInt32Array routes;
    for (int32_t r : v.routes) routes.push_back(r);
    d["routes"] = routes;
    return d;
}

Array QuarnWorld::get_holdings() const {
    Array out;
    for (size_t i = 0; i < world.holdings.size(); ++i) out.push_back(get_holding(int32_t(i)));
    return out;
}

Array QuarnWorld::get_supply_routes() const {
    Array out;
    std::vector<quarn::SupplyRouteView> views;
    quarn::supply_route_views(world, views);
    for (const quarn::SupplyRouteView& v : views) {
        const quarn::SupplyRoute& r = *v.route;
        const bool to_trains = v.dest == nullptr;
        Dictionary e;
        e["id"] = v.id;
        e["active"] = r.active;
        e["suspended"] = v.suspended;
        e["source"] = r.source;
        e["dest"] = to_trains ? -1 : r.dest;
        e["source_name"] = utf8_text(v.source->name);
        e["dest_name"] = to_trains ? String("the trains") : utf8_text(v.dest->name);
        e["source_pos"] = centre_of(v.source->centre);
        e["dest_pos"] = centre_of(v.dest_hex);
        e["convoy"] = v.convoy != nullptr ? v.convoy->id : -1;
        e["trips"] = r.trips;
        e["delivered_l"] = r.delivered_l;
        e["delivered_t"] = r.delivered_t;
        e["delivered_kg"] = r.delivered_kg;
        e["round_trip_min"] = r.round_trip_min;
        e["distance_km"] = v.distance_km;
        if (v.convoy == nullptr) {
            e["state"] = -1;
            e["state_name"] = String(r.active ? "No column" : "Suspended");
            e["tonnes_per_day"] = 0.0;
            out.push_back(e);
            continue;
        }
        const quarn::Unit& c = *v.convoy;
        e["convoy_name"] = utf8_text(c.name);
        e["state"] = int32_t(c.convoy_state);
        e["state_name"] = String(quarn::convoy_state_name(uint8_t(c.convoy_state)));
        e["trucks"] = c.elements_active;
        e["cargo_tonnes"] = v.cargo_tonnes;
        e["capacity_t"] = v.capacity_t;
        e["under_fire"] = v.under_fire;
        e["halted"] = v.halted;
        e["tonnes_per_day"] = v.tonnes_per_day;
        e["convoy_pos"] = centre_of(c.hex);
        e["path"] = points_of(v.path);
        out.push_back(e);
    }
    return out;
}

}  // namespace godot
