#pragma once
// The saved state: the one walk over every field a save holds, in file order, item by item. The
// save writer feeds it to a byte buffer; hash_world (world/check.h) feeds it to a hash, so the
// hash covers exactly what a save round trip keeps.
//
// `Out` takes one call per item of the file format: byte, int8, uint32, int32, float32, int64,
// uint64, float64, hex, str, count, ints, floats and waypoints. The magic comes before the walk.

#include <cstdint>
#include <string>
#include <vector>

#include "world/world.h"

namespace quarn {

// The 8 bytes a save starts with: the family prefix "QUARNSV" and the version letter.
inline constexpr char kSaveMagic[9] = "QUARNSVC";

template <class Out>
void visit_unit(const Unit& u, Out& out) {
    out.int32(u.id);
    out.byte(uint8_t(u.side));
    out.byte(uint8_t(u.type));
    out.str(u.name);
    out.str(u.equipment);
    out.int32(u.formation);
    out.int32(u.slot);
    out.hex(u.hex);
    out.hex(u.prev_hex);
    out.hex(u.destination);
    out.ints(u.path);
    out.uint64(u.path_index);
    out.float32(u.step_progress);
    out.float32(u.step_cost);
    out.byte(uint8_t(u.order));
    out.byte(u.pending);
    out.byte(uint8_t(u.pending_kind));
    out.hex(u.pending_target);
    out.int64(u.issued_at);
    out.int64(u.due_at);
    out.byte(uint8_t(u.pending_mode));
    out.waypoints(u.pending_route);
    out.byte(u.pending_adjust);
    out.waypoints(u.route);
    out.int32(u.wp_index);
    out.int64(u.halt_until);
    out.byte(u.halted_at_waypoint);
    out.byte(u.route_paused);
    out.hex(u.blocking_hex);
    out.int64(u.recheck_at);
    out.int64(u.last_adjust);
    out.int32(u.adjust_count);
    out.byte(uint8_t(u.move_mode));
    out.byte(uint8_t(u.roe));
    out.byte(uint8_t(u.break_contact));
    out.byte(u.stance_pending);
    out.byte(u.pending_roe);
    out.byte(u.pending_break_contact);
    out.int64(u.stance_due);
    out.byte(u.pending_standoff);
    out.byte(u.resting);
    out.int64(u.last_fired_upon);
    out.int32(u.elements_max);
    out.int32(u.elements_active);
    out.int32(u.target);
    out.int32(u.group);
    out.byte(u.in_formation);
    out.byte(u.standoff_setting);
    out.int64(u.standoff_check_at);
    out.float32(u.strength);
    out.float32(u.morale);
    out.float32(u.fuel);
    out.float32(u.ammo);
    out.float32(u.readiness);
    out.byte(uint8_t(u.zone));
    out.int64(u.hot_until);
    out.int32(u.fire_cooldown);
    out.int64(u.last_fired);
    out.int64(u.last_hit);
    out.int32(u.last_target);
    out.int64(u.firing_since);
    out.int32(u.displace_after);
    out.byte(u.alive);
    out.byte(u.out_of_fuel_reported);
    out.int32(u.carrier);
    out.int32(u.team);
    out.byte(u.aboard);
    out.byte(u.mounting);
    out.int64(u.board_at);
    out.int32(u.squad_men);
    out.float32(u.suppression);
    out.int64(u.suppression_hold);
    out.byte(u.pinned);
    for (int64_t m : u.visible_until) out.int64(m);
    for (int64_t m : u.last_seen) out.int64(m);
    for (HexCoord h : u.last_known) out.hex(h);
    out.int64(u.ai_next);
    out.byte(u.militia);
    out.int32(u.holding);
    out.byte(uint8_t(u.convoy_state));
    out.int32(u.convoy_route);
    out.float64(u.cargo_l);
    out.float64(u.cargo_t);
    out.float64(u.cargo_kg);
    out.int64(u.convoy_timer);
    out.int64(u.loaded_at);
    out.byte(u.removed);
}

// Sections 2 to 17 of a save, in file order.
template <class Out>
void visit_saved_state(const World& w, Out& out) {
    // Map identity.
    out.str(w.map.name);
    out.uint32(uint32_t(w.map.cols()));
    out.uint32(uint32_t(w.map.rows()));

    // Clock and seeds.
    out.int64(w.minute);
    out.uint32(w.seed);
    out.int32(w.home_settlement);
    out.uint64(w.rng);

    // Company stores.
    out.float64(w.stores.diesel_l);
    out.float64(w.stores.ammo_t);
    out.float64(w.stores.food_kg);
    out.int32(w.stores.personnel);
    out.float64(w.stores.cash);
    out.int32(w.stores.replacements);
    out.float64(w.stores.diesel_lph);
    out.float64(w.stores.ammo_tph);

    // Hour and score.
    out.float64(w.diesel_issued);
    out.float64(w.ammo_issued);
    out.int32(w.kills);
    out.int32(w.losses);
    out.byte(uint8_t(w.outcome));
    out.str(w.outcome_text);
    out.byte(w.default_standoff);

    out.count(w.formations.size());
    for (const Formation& f : w.formations) {
        out.str(f.name);
        out.byte(uint8_t(f.side));
        out.int32(f.settlement);
        out.byte(f.main);
        out.int64(f.dwell_until);
        out.ints(f.members);
        out.byte(f.has_objective);
        out.hex(f.objective);
        out.int64(f.objective_minute);
        out.int64(f.next_target_at);
        out.int32(f.start_effective);
        out.byte(f.broken_announced);
    }

    out.count(w.units.size());
    for (const Unit& u : w.units) visit_unit(u, out);

    out.count(w.groups.size());
    for (const Group& g : w.groups) {
        out.byte(g.active);
        out.str(g.name);
        out.byte(uint8_t(g.side));
        out.int32(g.formation);
        out.int32(g.leader);
        out.ints(g.members);
        out.floats(g.dx);
        out.floats(g.dy);
        out.byte(uint8_t(g.shape));
        out.int32(g.spacing);
        out.byte(g.color);
        out.byte(g.target_known);
        out.hex(g.target);
        out.float32(g.heading);
        out.ints(g.trail);
    }

    out.count(w.holdings.size());
    for (const Holding& h : w.holdings) {
        out.int32(h.settlement);
        out.str(h.name);
        out.hex(h.centre);
        out.int32(h.radius);
        out.byte(uint8_t(h.kind));
        out.int8(h.owner);
        out.int8(h.owner_seen);
        out.float32(h.loyalty);
        out.int32(h.population);
        out.float64(h.diesel_l);
        out.float64(h.ammo_t);
        out.float64(h.food_kg);
        out.float64(h.cash);
        out.int32(h.manpower);
        out.int32(h.militia_unit);
        out.byte(h.training);
        out.float32(h.training_progress);
        out.int64(h.contested_since);
        out.int64(h.captured_at);
        out.int64(h.last_fighting);
        for (int64_t m : h.next_levy) out.int64(m);
    }

    out.count(w.supply_routes.size());
    for (const SupplyRoute& r : w.supply_routes) {
        out.byte(r.active);
        out.byte(r.deleted);
        out.int32(r.source);
        out.int32(r.dest);
        out.int32(r.convoy);
        out.int32(r.trips);
        out.float64(r.delivered_l);
        out.float64(r.delivered_t);
        out.float64(r.delivered_kg);
        out.int32(r.round_trip_min);
        out.int64(r.suspended_at);
    }

    out.count(w.markings.size());
    for (const Marking& m : w.markings) {
        out.byte(uint8_t(m.kind));
        out.str(m.name);
        out.ints(m.points);
    }

    // Switches.
    out.byte(w.sandbox);
    out.byte(w.hostile_ai);
    out.byte(w.clock_started);
    out.byte(w.civilians_on);
    out.uint64(w.civ_rng);
    out.int32(w.next_civilian_id);

    out.count(w.civilians.size());
    for (const Civilian& c : w.civilians) {
        out.int32(c.id);
        out.byte(uint8_t(c.kind));
        out.byte(uint8_t(c.state));
        out.byte(c.east);
        out.byte(c.alive);
        out.byte(c.seen);
        out.byte(c.fleeing);
        out.hex(c.hex);
        out.hex(c.prev_hex);
        out.int32(c.home);
        out.int32(c.dest);
        out.hex(c.path_target);
        out.ints(c.path);
        out.int32(c.path_pos);
        out.float32(c.progress);
        out.float32(c.step_cost);
        out.int64(c.wait_until);
    }

    out.ints(w.active_settlements);

    out.count(w.danger_spots.size());
    for (const DangerSpot& d : w.danger_spots) {
        out.hex(d.hex);
        out.int64(d.expires);
    }

    out.count(w.emergency_scenes.size());
    for (const EmergencyScene& e : w.emergency_scenes) {
        out.hex(e.hex);
        out.int64(e.minute);
        out.byte(e.dispatched);
    }

    // Trailer.
    out.byte(uint8_t(w.scenario));
}

}  // namespace quarn
