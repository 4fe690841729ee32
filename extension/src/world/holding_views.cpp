/*
 * Turns the world's holdings and supply routes into the records that the holdings panel and the
 * supply map read. holding_view fills the fields any viewer may see, and for a company holding
 * only, fill_own adds production, training, levy terms with their waiting hours, and the routes
 * touching the holding. supply_route_views walks the route table in order, skips routes not worth
 * showing and resolves each destination hex. When a live convoy works a route, fill_convoy adds
 * its load, its delivery rate and a path thinned by thinned_convoy_path. Nothing here changes the
 * world, and each view holds pointers into the world's tables.
 */
#include "world/holding_views.h"

#include <utility>

#include "world/unit_views.h"

namespace quarn {

const char* holding_owner_name(int32_t owner) {
    switch (owner) {
        case 0: return "Company Quarn";
        case 1: return "Hostile";
        case 2: return "Rival";
        default: return "Independent";
    }
}

const char* levy_entry_name(uint8_t kind) {
    switch (Resource(kind)) {
        case Resource::Fuel: return "Fuel";
        case Resource::Cash: return "Cash";
        case Resource::Men: return "Men";
        default: return "Food";
    }
}

namespace {

// The militia when the company knows of it: its own always, a foreign one while side 0 sees it.
const Unit* known_militia(const World& w, const Holding& h, bool own) {
    // A missing or dead militia is never shown. A live foreign one is shown only while the current
    // minute is before the player's visibility mark on it.
    const Unit* m = w.find_unit(h.militia_unit);
    if (m == nullptr || !m->alive) return nullptr;
    return own || w.minute < m->visible_until[kPlayerIndex] ? m : nullptr;
}

void fill_own(const World& w, int32_t hid, const Holding& h, HoldingView& v) {
    v.production = w.holding_production(h);
    v.can_train = w.training_allowed(h);
    const bool farm_or_town = h.kind == HoldingKind::Town || h.kind == HoldingKind::FarmCollective;
    // Levying needs a halted company unit within reach and a town or farm collective. Depots are
    // left out here because levy() refuses them too.
    v.can_levy = w.halted_unit_in_holding(h, int32_t(Side::Company)) && farm_or_town;
    for (uint8_t kind = 0; kind < kResources; ++kind) {
        LevyEntry& e = v.levies[kind];
        e.terms = levy_terms(h, kind);
        const int64_t next = h.next_levy[kind];
        // Rounds up to whole hours: 61 minutes left gives (61 + 59) / 60 = 2, and 60 gives 1. A
        // time already passed, including the initial -1, gives 0.
        e.hours_until = next <= w.minute ? 0 : low_32((next - w.minute + 59) / 60);
    }
    v.trains_here = w.trains_at_holding(w.company_commander(), h);
    for (size_t i = 0; i < w.supply_routes.size(); ++i) {
        const SupplyRoute& r = w.supply_routes[i];
        // A route is listed when it starts or ends here and is active or was ever suspended, so a
        // route suspended long ago is still listed.
        if ((r.source == hid || r.dest == hid) && (r.active || r.suspended_at >= 0)) v.routes.push_back(int32_t(i));
    }
}

}  // namespace

HoldingView holding_view(const World& w, int32_t hid, const Holding& h) {
    HoldingView v;
    const int64_t now = w.minute;
    v.own = h.company_holds();
    v.militia = known_militia(w, h, v.own);
    // Squads are read only from a known militia, so a hidden foreign militia reads as 0 squads.
    v.militia_squads = v.militia != nullptr ? v.militia->elements_active : 0;
    v.militia_max = w.militia_max(h);
    // The unit id is exposed only for the company's own holding, even when a foreign militia is
    // visible.
    v.militia_unit = v.own && h.militia_unit >= 0 ? h.militia_unit : -1;
    v.present_own = w.units_in_holding(h, int32_t(Side::Company));
    v.contested = v.own && h.contested_since >= 0;
    if (v.contested) v.contested_minutes = low_32(now - h.contested_since);
    v.captured_minutes_ago = low_32(now - h.captured_at);
    // With last_fighting still at its initial -100000, this stays false until fighting is
    // recorded.
    v.fighting = now - h.last_fighting <= kHoldingFightingMinutes;
    if (v.own) fill_own(w, hid, h, v);
    return v;
}

void thinned_convoy_path(const World& w, const Unit& c, std::vector<HexCoord>& out) {
    out.clear();
    if (c.halted()) return;
    const uint64_t left = uint64_t(c.path.size()) - c.path_index;
    // With up to 799 cells left, every cell is kept. Beyond that the stride is left / 400, so 1000
    // cells left gives stride 2 and about 500 points, and 1200 cells gives stride 3.
    const uint64_t stride = left <= kRoutePathFullCells ? 1 : left / kRoutePathThinnedCells;
    out.push_back(c.hex);
    for (uint64_t i = c.path_index; i < c.path.size(); i += stride) out.push_back(w.map.index_to_hex(c.path[size_t(i)]));
    // The last cell is appended again, so the drawn line ends at the path's end whatever the
    // stride skipped.
    out.push_back(w.map.index_to_hex(c.path.back()));
}

namespace {

bool travelling(ConvoyState s) {
    return s == ConvoyState::ToSource || s == ConvoyState::ToDestination || s == ConvoyState::ReturningToTrains;
}

void fill_convoy(const World& w, const Unit& c, SupplyRouteView& v) {
    const int64_t now = w.minute;
    v.convoy = &c;
    v.cargo_tonnes = cargo_tonnes(c.cargo_l, c.cargo_t, c.cargo_kg);
    v.capacity_t = double(c.elements_active) * kTruckTonnes;
    v.under_fire = now - c.last_fired_upon <= kEngagedMinutes || now - c.last_hit <= kEngagedMinutes;
    // Standing still counts as halted only in the three travelling states; in any other convoy
    // state it is not flagged.
    v.halted = c.halted() && travelling(c.convoy_state);
    const int32_t round_trip = v.route->round_trip_min;
    // Full loads per day: a capacity of 20 t on a 480-minute round trip gives 20 × 1440 / 480 = 60
    // t. A zero round trip gives 0.
    v.tonnes_per_day = round_trip > 0 ? v.capacity_t * 1440.0 / double(round_trip) : 0.0;
    thinned_convoy_path(w, c, v.path);
}

}  // namespace

void supply_route_views(const World& w, std::vector<SupplyRouteView>& out) {
    out.clear();
    const int64_t now = w.minute;
    const Unit* trains = w.find_unit(w.company_commander());
    for (size_t i = 0; i < w.supply_routes.size(); ++i) {
        const SupplyRoute& r = w.supply_routes[i];
        const Holding* source = w.find_holding(r.source);
        if (r.deleted || source == nullptr) continue;
        const Unit* convoy = w.find_unit(r.convoy);
        // A convoy id that points at a dead unit, or at a unit now working another route, is
        // treated as no convoy.
        if (convoy != nullptr && !(convoy->alive && convoy->convoy_route == int32_t(i))) convoy = nullptr;
        // A suspension within the last 1440 minutes, one day, keeps an inactive route on the map.
        const bool recently_suspended = r.suspended_at >= 0 && now - r.suspended_at <= 1440;
        if (convoy == nullptr && !r.active && !recently_suspended) continue;

        SupplyRouteView v;
        v.id = int32_t(i);
        v.route = &r;
        v.source = source;
        v.suspended = !r.active && r.suspended_at >= 0;
        // A non-negative destination is a holding: the rules and the save reader keep it so.
        v.dest_hex = source->centre;
        if (r.dest >= 0) {
            v.dest = &w.holdings[size_t(r.dest)];
            v.dest_hex = v.dest->centre;
        } else if (trains != nullptr) {
            v.dest_hex = trains->hex;
        }
        // This is the straight hex distance between the source centre and the chosen destination
        // hex, not the length of the convoy's path.
        v.distance_km = double(hex_distance(source->centre, v.dest_hex)) * kKmPerHex;
        if (convoy != nullptr) fill_convoy(w, *convoy, v);
        out.push_back(std::move(v));
    }
}

}  // namespace quarn
