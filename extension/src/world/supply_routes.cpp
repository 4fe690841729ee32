// Supply routes and their convoys: creating, cancelling and suspending a route, and the convoy
// phase that drives each column through its legs: to the source, loading, to the destination
// (a holding or the moving trains), unloading, and home to the trains.

#include <algorithm>
#include <iterator>

#include "world/world.h"

namespace quarn {

namespace {

constexpr int32_t kTrainsReach = 3;  // hexes from the commander that count as "with the trains"

double aboard_tonnes(const Unit& c) { return cargo_tonnes(c.cargo_l, c.cargo_t, c.cargo_kg); }

// Route ends as messages name them; a negative destination is the trains.
const char* place_name(const World& w, int32_t holding) {
    const Holding* h = w.find_holding(holding);
    return h != nullptr ? h->name.c_str() : "an unknown place";
}

const char* dest_name(const World& w, int32_t dest) { return dest < 0 ? "the trains" : place_name(w, dest); }

// The acting commander the trains travel with, for the convoy's side; nullptr nobody.
const Unit* trains_commander(const World& w, const Unit& c) {
    return w.find_unit(c.side == Side::Company ? w.company_commander() : w.acting_commander(c.formation));
}

// Fills the column's tank from a store of diesel, as far as it goes.
void refuel(Unit& c, double& diesel, double* issued) {
    const UnitTypeInfo& info = c.info();
    const double need = double(100.0f - c.fuel) / 100.0 * double(info.fuel_l);
    const double litres = std::min(need, diesel);
    if (!(litres > 0.0)) return;
    diesel -= litres;
    if (issued != nullptr) *issued += litres;
    c.out_of_fuel_reported = false;
    c.fuel = float(double(c.fuel) + litres / double(info.fuel_l) * 100.0);
}

// Sends a column off by road without messages; a waypoint route it was halted on is dropped.
void drive(World& w, Unit& c, HexCoord goal) {
    c.clear_route();
    c.move_mode = MoveMode::RoadMarch;
    w.start_path(c, goal, OrderKind::Move, false);
}

}  // namespace

const char* convoy_state_name(uint8_t state) {
    static const char* const names[] = {"With the trains",    "To the source", "Loading",
                                        "To the destination", "Unloading",     "Returning to the trains"};
    return state < std::size(names) ? names[state] : names[0];
}

int32_t World::set_supply_route(int32_t source, int32_t dest, std::string* error) {
    const auto refuse = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return -1;
    };
    const Holding* from = find_holding(source);
    const Holding* to = find_holding(dest);  // nullptr for the trains
    if (from == nullptr) return refuse("no such holding");
    if (dest >= 0 && to == nullptr) return refuse("no such destination");
    if (source == dest) return refuse("source and destination are the same place");
    const Holding& s = *from;
    if (!s.company_holds()) return refuse("the company does not hold " + s.name);
    if (to != nullptr && !to->company_holds()) return refuse("the company does not hold " + to->name);
    for (const SupplyRoute& r : supply_routes) {
        // Every negative destination is the trains, so two of them are the same route.
        const bool same_dest = dest < 0 ? r.dest < 0 : r.dest == dest;
        if (r.active && !r.deleted && r.source == source && same_dest) return refuse("that route already exists");
    }
    const int32_t column = idle_supply_column(int32_t(Side::Company));
    if (column < 0) return refuse("no supply column is free: every column is working a route, or they are lost");
    Unit& c = units[size_t(column)];
    HexCoord goal;
    if (to != nullptr) {
        goal = to->centre;
    } else {
        const Unit* trains = find_unit(company_commander());
        goal = trains != nullptr ? trains->hex : c.hex;
    }
    if (!same_region(c.hex, s.centre) || !same_region(s.centre, goal)) {
        return refuse("no road or land route between the places");
    }
    size_t slot = 0;
    while (slot < supply_routes.size() && (supply_routes[slot].active || supply_routes[slot].convoy >= 0)) ++slot;
    if (slot == supply_routes.size()) {
        if (supply_routes.size() >= kMaxSupplyRoutes) {
            return refuse(format("the company cannot keep more than %zu supply routes", kMaxSupplyRoutes));
        }
        supply_routes.emplace_back();
    }
    SupplyRoute& r = supply_routes[slot];
    r = SupplyRoute{};
    r.active = true;
    r.source = source;
    r.dest = dest < 0 ? -1 : dest;
    r.convoy = column;
    const int32_t id = int32_t(slot);

    c.convoy_route = id;
    c.convoy_state = ConvoyState::ToSource;
    c.convoy_timer = -1;
    c.pending = false;
    c.pending_route.clear();
    c.resting = false;
    detach_from_group(c);
    drive(*this, c, s.centre);
    post_event(EventKind::Supply, column, false,
               format("%s takes up the supply route %s -> %s: %d trucks, %.1f t a trip.", c.name.c_str(),
                      s.name.c_str(), dest_name(*this, dest), int(c.elements_active),
                      double(c.elements_active) * kTruckTonnes));
    return id;
}

bool World::cancel_supply_route(int32_t route) {
    SupplyRoute* found = find_in(supply_routes, route);
    if (found == nullptr || !found->active) return false;
    SupplyRoute& r = *found;
    r.active = false;
    Unit* live = find_unit(r.convoy);
    if (live == nullptr || !live->alive) {
        r.convoy = -1;
        return true;
    }
    Unit& c = *live;
    if (uint8_t(c.convoy_state) <= uint8_t(ConvoyState::Loading)) {
        c.convoy_state = ConvoyState::ReturningToTrains;
        c.convoy_timer = -1;
        const Unit* trains = trains_commander(*this, c);
        drive(*this, c, trains != nullptr ? trains->hex : c.hex);
    }
    post_event(EventKind::Supply, c.id, false,
               format("Supply route %s -> %s cancelled; %s %s.", place_name(*this, r.source),
                      dest_name(*this, r.dest), c.name.c_str(),
                      c.convoy_state == ConvoyState::ReturningToTrains ? "returns to the trains"
                                                                         : "delivers what it carries first"));
    return true;
}

void World::suspend_route(int32_t convoy, const std::string& reason) {
    Unit* found = find_unit(convoy);
    if (found == nullptr) return;
    Unit& c = *found;
    if (SupplyRoute* worked = find_in(supply_routes, c.convoy_route)) {
        SupplyRoute& r = *worked;
        r.active = false;
        r.convoy = -1;
        r.suspended_at = minute;
        if (c.side == Side::Company) {
            post_event(EventKind::Supply, convoy, true,
                       format("Supply route %s -> %s suspended: %s %s.", place_name(*this, r.source),
                              dest_name(*this, r.dest), c.name.c_str(), reason.c_str()));
        }
    }
    c.convoy_route = -1;
    c.convoy_state = ConvoyState::WithTrains;
    c.cargo_l = 0.0;
    c.cargo_t = 0.0;
    c.cargo_kg = 0.0;
}

bool World::convoy_arrived(Unit& c, HexCoord place, int32_t radius) {
    if (!c.halted() || c.order == OrderKind::FallBack || c.pending) return false;
    if (hex_distance(c.hex, place) <= radius) return true;
    int32_t best_distance = 11;  // an enemy known within 10 hexes keeps the column where it is
    int32_t enemy = -1;
    nearest_known_hostile(c, c.hex, 11, best_distance, enemy);
    if (minute - c.last_fired_upon > 59 && minute - c.last_hit > 59 && enemy < 0) {
        if (minute >= c.convoy_timer && path_plan_allowed()) {
            drive(*this, c, place);
            if (c.halted()) c.convoy_timer = minute + 60;
        }
    } else {
        c.convoy_timer = std::max(c.convoy_timer, minute + 60);
    }
    return false;
}

void World::load_convoy(Unit& c, SupplyRoute& r) {
    Holding* source = find_holding(r.source);
    if (source == nullptr) return;
    Holding& s = *source;

    // What the destination lacks of a full stock.
    double have_l = stores.diesel_l;
    double have_t = stores.ammo_t;
    double have_kg = stores.food_kg;
    if (const Holding* d = find_holding(r.dest)) {
        have_l = d->diesel_l;
        have_t = d->ammo_t;
        have_kg = d->food_kg;
    }
    double l = std::min(s.diesel_l, std::max(0.0, kTrainsDieselL - have_l));
    double t = std::min(s.ammo_t, std::max(0.0, kTrainsAmmoT - have_t));
    double kg = std::min(s.food_kg, std::max(0.0, kTrainsFoodKg - have_kg));
    const double load = cargo_tonnes(l, t, kg);
    // A load too small to carry stays at the source: the column waits empty, so the next try
    // does not throw away what this one took.
    if (load <= 0.01) {
        l = 0.0;
        t = 0.0;
        kg = 0.0;
    }
    const double capacity = double(c.elements_active) * kTruckTonnes;
    if (load > capacity) {
        const double scale = capacity / load;
        l *= scale;
        t *= scale;
        kg *= scale;
    }
    s.diesel_l -= l;
    s.ammo_t -= t;
    s.food_kg -= kg;
    c.cargo_l = l;
    c.cargo_t = t;
    c.cargo_kg = kg;
    c.loaded_at = minute;
    refuel(c, s.diesel_l, nullptr);

    if (c.side != Side::Company) return;
    if (load <= 0.01) {
        post_event(EventKind::Supply, c.id, false,
                   format("%s at %s: nothing to carry (the stores are empty, or the destination wants nothing). "
                          "Waiting.",
                          c.name.c_str(), s.name.c_str()));
    } else {
        post_event(EventKind::Supply, c.id, false,
                   format("%s loaded at %s: %.0f L diesel, %.1f t ammunition, %.0f kg food.", c.name.c_str(),
                          s.name.c_str(), l, t, kg));
    }
}

void World::deliver_cargo(Unit& c, SupplyRoute& r) {
    Holding* d = find_holding(r.dest);
    const bool to_holding = d != nullptr;
    double* diesel = &stores.diesel_l;
    double* ammo = &stores.ammo_t;
    double* food = &stores.food_kg;
    if (to_holding) {
        diesel = &d->diesel_l;
        ammo = &d->ammo_t;
        food = &d->food_kg;
    }
    *diesel += c.cargo_l;
    *ammo += c.cargo_t;
    *food += c.cargo_kg;
    r.delivered_l += c.cargo_l;
    r.delivered_t += c.cargo_t;
    r.delivered_kg += c.cargo_kg;
    r.trips += 1;
    refuel(c, *diesel, to_holding ? nullptr : &diesel_issued);
    if (c.side == Side::Company && aboard_tonnes(c) > 0.01) {
        post_event(EventKind::Supply, c.id, false,
                   format("%s delivered %.0f L diesel, %.1f t ammunition, %.0f kg food to %s from %s.",
                          c.name.c_str(), c.cargo_l, c.cargo_t, c.cargo_kg, dest_name(*this, r.dest),
                          place_name(*this, r.source)));
    }
    c.cargo_l = 0.0;
    c.cargo_t = 0.0;
    c.cargo_kg = 0.0;
}

namespace {

// A destroyed column can no longer work its route.
void suspend_lost_convoys(World& w) {
    for (const SupplyRoute& r : w.supply_routes) {
        const Unit* convoy = w.find_unit(r.convoy);
        if (r.active && convoy != nullptr && !convoy->alive) w.suspend_route(r.convoy, "was lost");
    }
}

// A column freed from its route makes its own way back to the trains.
void return_without_route(World& w, Unit& c, int32_t id, const Unit* k) {
    if (c.convoy_state != ConvoyState::ReturningToTrains || k == nullptr) return;
    if (!c.halted() || c.order == OrderKind::FallBack) return;
    if (hex_distance(c.hex, k->hex) <= kTrainsReach) {
        c.convoy_state = ConvoyState::WithTrains;
    } else if (w.minute >= c.convoy_timer && w.path_plan_allowed()) {
        c.move_mode = MoveMode::RoadMarch;
        w.start_path(c, w.regroup_point(id), OrderKind::Move, false);
        c.convoy_timer = w.minute + 60;
    }
}

void turn_home(Unit& c) {
    c.convoy_state = ConvoyState::ReturningToTrains;
    c.convoy_timer = -1;
}

// A route no longer worked, or one whose holding the column's side has lost (which ends it
// here): a column that has not loaded turns home, one that has loaded still delivers. False
// when that is all the column does this minute.
bool follow_route_change(World& w, Unit& c, SupplyRoute& r, bool held) {
    const ConvoyState state = c.convoy_state;
    if (r.active && !held) {
        r.active = false;
        if (state == ConvoyState::ToSource || state == ConvoyState::Loading) {
            turn_home(c);
        } else if (state == ConvoyState::WithTrains) {
            turn_home(c);
            return false;
        }
    } else if (!r.active) {
        if (state == ConvoyState::WithTrains || state == ConvoyState::ToSource) {
            turn_home(c);
            return false;
        }
        if (state == ConvoyState::Loading) {
            if (w.minute >= c.convoy_timer) turn_home(c);
            return false;
        }
    }
    return true;
}

// Loading: once the column has stood its time, it loads; with nothing worth carrying it tries
// again an hour later.
void convoy_load_step(World& w, Unit& c, SupplyRoute& r) {
    if (w.minute < c.convoy_timer) return;
    w.load_convoy(c, r);
    if (aboard_tonnes(c) > 0.01) {
        c.convoy_state = ConvoyState::ToDestination;
        c.convoy_timer = -1;
    } else {
        c.convoy_timer = w.minute + 60;
    }
}

// To the destination: a holding stays where it is; the trains move, so the column follows the
// commander's goal while it drives.
void convoy_deliver_leg(World& w, Unit& c, const Holding* d, const Unit* k, bool to_trains) {
    if (!to_trains) {
        if (d != nullptr && w.convoy_arrived(c, d->centre, d->radius)) {
            c.convoy_state = ConvoyState::Unloading;
            c.convoy_timer = w.minute + 30;
        }
        return;
    }
    if (k == nullptr) return;
    const Unit& trains = *k;
    const HexCoord goal = trains.halted() ? trains.hex : trains.destination;
    if (!c.halted() && hex_distance(c.destination, goal) > kTrainsReach && w.path_plan_allowed() &&
        w.minute >= c.convoy_timer) {
        drive(w, c, goal);
        c.convoy_timer = w.minute + 30;
    }
    if (w.convoy_arrived(c, trains.hex, kTrainsReach)) {
        c.convoy_state = ConvoyState::Unloading;
        c.convoy_timer = w.minute + 30;
    }
}

// Unloading: after its time the column hands over the cargo, if the trains are still at hand,
// and starts the next trip or goes home.
void convoy_unload_step(World& w, Unit& c, SupplyRoute& r, const Unit* k, bool to_trains) {
    if (w.minute < c.convoy_timer) return;
    if (to_trains && (k == nullptr || hex_distance(c.hex, k->hex) > kTrainsReach)) {
        c.convoy_state = ConvoyState::ToDestination;
        return;
    }
    if (c.loaded_at >= 0) r.round_trip_min = int32_t(2 * (w.minute - c.loaded_at));
    w.deliver_cargo(c, r);
    c.loaded_at = -1;
    c.convoy_timer = -1;
    c.convoy_state = r.active ? ConvoyState::ToSource : ConvoyState::ReturningToTrains;
}

// Returning: back with the trains, the column lets go of its route and is free again.
void convoy_return_step(World& w, Unit& c, int32_t id, SupplyRoute& r, const Unit* k) {
    if (k == nullptr || !w.convoy_arrived(c, k->hex, kTrainsReach)) return;
    c.convoy_state = ConvoyState::WithTrains;
    if (r.convoy == id) r.convoy = -1;
    c.convoy_route = -1;
    if (c.side == Side::Company) {
        w.post_event(EventKind::Supply, id, false, format("%s is back with the trains.", c.name.c_str()));
    }
}

// One step of the column's leg state on its route from source `s` to `d` (nullptr the trains,
// carried by `k`).
void convoy_state_step(World& w, Unit& c, int32_t id, SupplyRoute& r, const Holding& s, const Holding* d,
                       const Unit* k) {
    const bool to_trains = r.dest < 0;
    switch (c.convoy_state) {
        case ConvoyState::WithTrains:
            c.convoy_timer = -1;
            c.convoy_state = ConvoyState::ToSource;
            break;
        case ConvoyState::ToSource:
            if (w.convoy_arrived(c, s.centre, s.radius)) {
                c.convoy_state = ConvoyState::Loading;
                c.convoy_timer = w.minute + 30;
            }
            break;
        case ConvoyState::Loading:
            convoy_load_step(w, c, r);
            break;
        case ConvoyState::ToDestination:
            convoy_deliver_leg(w, c, d, k, to_trains);
            break;
        case ConvoyState::Unloading:
            convoy_unload_step(w, c, r, k, to_trains);
            break;
        case ConvoyState::ReturningToTrains:
            convoy_return_step(w, c, id, r, k);
            break;
    }
}

}  // namespace

void World::update_convoys() {
    suspend_lost_convoys(*this);
    for (size_t i = 0; i < units.size(); ++i) {
        Unit& c = units[i];
        if (!c.alive || c.type != UnitType::SupplyCol) continue;
        const int32_t id = int32_t(i);
        // Convoys add no units, so the commander's record stays where it is through the phase.
        const Unit* k = trains_commander(*this, c);
        if (c.convoy_route < 0) {
            return_without_route(*this, c, id, k);
            continue;
        }
        SupplyRoute* route = find_in(supply_routes, c.convoy_route);
        const Holding* source = route != nullptr ? find_holding(route->source) : nullptr;
        if (source == nullptr) {
            suspend_route(id, "has no source");
            continue;
        }
        SupplyRoute& r = *route;
        const Holding* d = find_holding(r.dest);
        const bool side_holds = int32_t(source->owner) == int32_t(c.side);
        const bool held = side_holds && (r.dest < 0 || (d != nullptr && int32_t(d->owner) == int32_t(c.side)));
        if (!follow_route_change(*this, c, r, held)) continue;
        convoy_state_step(*this, c, id, r, *source, d, k);
    }
}

}  // namespace quarn
