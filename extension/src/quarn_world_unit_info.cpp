// Unit info: the panel of one unit. Another side's unit shows only what the player's side has
// seen of it; the player's own units show their whole state. The rules live in
// world/unit_views.cpp; this file only lays the answers out as the engine's values.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include "world/orders.h"
#include "world/unit_views.h"

namespace godot {

namespace {

// Converts a hex count into kilometres by scaling with kKmPerHex; 3 hexes give 3 × kKmPerHex.
double km(int64_t hexes) { return double(hexes) * quarn::kKmPerHex; }

// The hex distance between the two units' current hexes, in kilometres.
double km_between(const quarn::Unit& a, const quarn::Unit& b) { return km(quarn::hex_distance(a.hex, b.hex)); }

// Lays out the unit's own record beside the engagement figures the panel worked out. Some values
// come from the unit itself (strength, morale, fuel, suppression) and others only from the panel
// (crew, engage factors, spot range).
void add_fighting(Dictionary& d, const quarn::World& w, const quarn::Unit& u, const quarn::UnitPanel& p) {
    d["name"] = utf8_text(u.name);
    const quarn::Formation* f = w.find_formation(u.formation);
    // When find_formation returns nothing, the name is an empty String, but formation_id below
    // still carries the unit's raw formation value.
    d["formation"] = f != nullptr ? utf8_text(f->name) : String();
    d["formation_id"] = u.formation;
    d["crew"] = p.crew;
    d["equipment"] = utf8_text(u.equipment);
    d["strength"] = u.strength;
    d["elements_active"] = u.elements_active;
    d["elements_max"] = u.elements_max;
    d["acquire_min"] = p.engage.acquire_min;
    d["cycle_min"] = p.engage.cycle_min;
    d["engage_factor"] = p.engage.engage;
    d["engage_readiness"] = p.engage.readiness;
    d["engage_morale"] = p.engage.morale;
    d["engage_ammo"] = p.engage.ammo;
    d["engage_supp"] = p.engage.supp;
    d["suppression"] = u.suppression;
    d["pinned"] = u.pinned;
    d["engage_night"] = p.engage.night;
    d["element_noun"] = String(quarn::element_noun(uint8_t(u.type)));
    d["morale"] = u.morale;
    d["fuel"] = u.fuel;
    d["ammo"] = u.ammo;
    d["readiness"] = u.readiness;
    d["zone"] = String(quarn::zone_name(uint8_t(u.zone)));
    d["engaged"] = p.engaged;
    d["location"] = utf8_text(w.describe_place(u.hex));
    d["hex"] = hex_of(u.hex);
    // The panel's spot range is already in kilometres; the weapon range below comes in hexes and
    // is converted here.
    d["spot_range_km"] = p.spot_range_km;
    d["weapon_range_km"] = km(u.weapon_range());
    // The gun keys are written only when the panel resolved a gun, so scripts must test for
    // gun_name before reading it.
    if (p.gun != nullptr) {
        d["gun_name"] = String(p.gun->full_name);
        d["gun_range_km"] = p.gun->range_km;
    }
}

// Writes each stance setting both as its raw integer and as its display name, so scripts can
// compare numbers and still show text.
void add_stance(Dictionary& d, const quarn::World& w, const quarn::Unit& u) {
    d["order"] = String(quarn::unit_activity_text(u));
    d["mode"] = int32_t(u.move_mode);
    d["mode_name"] = String(quarn::move_mode_name(uint8_t(u.move_mode)));
    d["roe"] = int32_t(u.roe);
    d["roe_name"] = String(quarn::roe_name(uint8_t(u.roe)));
    d["break_contact"] = int32_t(u.break_contact);
    d["break_contact_name"] = String(quarn::break_contact_name(uint8_t(u.break_contact)));
    d["resting"] = u.resting;
    d["stance_pending"] = u.stance_pending;
    // The pending keys appear only while a stance change waits. stance_in is stance_due minus the
    // current minute (due 130, now 100 gives 30), passed through low_32.
    if (u.stance_pending) {
        d["stance_in"] = quarn::low_32(u.stance_due - w.minute);
        d["pending_roe"] = int32_t(u.pending_roe);
        d["pending_break_contact"] = int32_t(u.pending_break_contact);
    }
}

void add_command(Dictionary& d, const quarn::Unit& u, const quarn::UnitPanel& p) {
    d["command_delay"] = p.command_delay;
    // The group id is -1 whenever the panel found no group, even if u.group holds a value.
    d["group_id"] = p.group != nullptr ? u.group : -1;
    if (p.group != nullptr) {
        const quarn::Group& g = *p.group;
        d["group_name"] = utf8_text(g.name);
        d["group_color"] = int32_t(g.color);
        d["group_leader"] = g.leader;
        d["group_role"] = String(p.group_role);
        d["group_shape"] = int32_t(g.shape);
        d["group_shape_name"] = String(quarn::group_shape_name(uint8_t(g.shape)));
        d["group_spacing_km"] = km(g.spacing);
    }
    // The HQ keys exist only with a superior. in_zone compares hexes before conversion: distance 3
    // and zone 4 give true, and so does distance 4 with zone 4.
    if (p.superior != nullptr) {
        d["hq_name"] = utf8_text(p.superior->name);
        d["hq_dist_km"] = km(p.superior_distance);
        d["hq_zone_km"] = km(p.superior_zone);
        d["in_zone"] = p.superior_zone >= p.superior_distance;
    }
    // Only a unit the panel marks as commanding gets its own zone radius.
    if (p.commands) d["own_zone_km"] = km(p.own_zone);
    d["command_link"] = p.command_link;
    d["can_dismount"] = p.can_dismount;
    d["can_mount"] = p.can_mount;
}

// Covers both ends of a mount link. p.team is the unit this one carries, and p.carrier is the unit
// that carries this one. Each end adds its keys only when the panel resolved that link.
void add_mounting(Dictionary& d, const quarn::Unit& u, const quarn::UnitPanel& p) {
    if (p.team != nullptr) {
        const quarn::Unit& t = *p.team;
        d["squads_max"] = t.elements_max;
        d["squad_men"] = t.squad_men;
        // Squads count as aboard only while the team is aboard: a team with 3 active squads aboard
        // gives 3, and gives 0 once dismounted.
        d["squads_aboard"] = t.aboard ? t.elements_active : 0;
        d["squads_out"] = t.alive;
        // The team's name, distance and live count are added only while the team is alive.
        // squads_out itself is that alive flag.
        if (t.alive) {
            d["squads_name"] = utf8_text(t.name);
            d["squads_km"] = km_between(u, t);
            d["squads_count"] = t.elements_active;
            d["squads_mounting"] = t.mounting;
        }
    }
    if (p.carrier != nullptr) {
        const quarn::Unit& c = *p.carrier;
        d["carrier_id"] = c.id;
        d["carrier_name"] = utf8_text(c.name);
        d["carrier_alive"] = c.alive;
        d["carrier_km"] = km_between(u, c);
        d["carrier_vehicles"] = c.elements_active;
        d["mounting"] = u.mounting;
    }
    d["radio_km"] = km(u.radio_range());
}

// A role of -1 means no fire-support link, so the status and relay keys are left out. Battery and
// relay keys depend only on whether the panel resolved those units.
void add_fire_support(Dictionary& d, const quarn::Unit& u, const quarn::UnitPanel& p) {
    const quarn::FireSupportLink& fire = p.fire;
    d["fs_role"] = int32_t(fire.role);
    if (fire.role != -1) d["fs_status"] = int32_t(fire.status);
    if (p.battery != nullptr) {
        d["fs_battery"] = utf8_text(p.battery->name);
        d["fs_battery_km"] = km_between(u, *p.battery);
    }
    if (p.relay != nullptr) {
        d["fs_via"] = utf8_text(p.relay->name);
        // The relay distance is the link's stored distance, not a distance measured here from this
        // unit to the relay.
        d["fs_via_km"] = km(fire.distance);
    }
    if (fire.role != -1) d["fs_relay_min"] = 2;
    // Only role 0 reports the direct, relayed and cut counts.
    if (fire.role == 0) {
        d["fs_direct_count"] = p.fire_direct;
        d["fs_relay_count"] = p.fire_relayed;
        d["fs_cut_count"] = p.fire_cut;
    }
}

// Stand-off and holding keys go to every own unit. Convoy details go only to supply columns.
void add_logistics(Dictionary& d, const quarn::Unit& u, const quarn::UnitPanel& p) {
    d["standoff_setting"] = int32_t(u.standoff_setting);
    d["standoff_hexes"] = p.standoff_hexes;
    d["standoff_pending"] = p.standoff_pending;
    // Follows the same stance_pending flag as add_stance, so the pending stand-off appears with
    // the pending ROE and break-contact.
    if (u.stance_pending) d["pending_standoff"] = int32_t(u.pending_standoff);
    d["orderable"] = p.orderable;
    // Presence is decided by the panel's holding record, but the value written is the unit's own
    // holding index.
    if (p.holding != nullptr) d["holding"] = u.holding;
    if (u.type == quarn::UnitType::SupplyCol) {
        d["convoy_state"] = int32_t(u.convoy_state);
        d["convoy_state_name"] = String(quarn::convoy_state_name(uint8_t(u.convoy_state)));
        d["convoy_route"] = u.convoy_route;
        d["cargo_l"] = u.cargo_l;
        d["cargo_t"] = u.cargo_t;
        d["cargo_kg"] = u.cargo_kg;
        d["cargo_tonnes"] = quarn::cargo_tonnes(u.cargo_l, u.cargo_t, u.cargo_kg);
        // Capacity scales with live trucks: 4 active elements give 4 × kTruckTonnes.
        d["capacity_t"] = double(u.elements_active) * quarn::kTruckTonnes;
        // The route endpoint names appear only when the panel resolved the convoy's route.
        if (p.supply_route != nullptr) {
            d["route_source"] = utf8_text(p.route_source);
            d["route_dest"] = utf8_text(p.route_dest);
        }
    }
}

// Reports the order waiting to take effect, the waypoint route still ahead, any halt at a
// waypoint, and the hex path being walked now.
void add_orders(Dictionary& d, const quarn::World& w, const quarn::Unit& u, const quarn::UnitPanel& p) {
    d["militia"] = u.militia;
    d["pending"] = u.pending;
    // A pending order reports minutes until due_at and its target centre. Only a Move also carries
    // its full pending route, from waypoint 0, and its adjust flag.
    if (u.pending) {
        d["pending_kind"] = String(p.pending_kind);
        d["pending_in"] = quarn::low_32(u.due_at - w.minute);
        d["pending_target"] = centre_of(u.pending_target);
        if (u.pending_kind == quarn::OrderKind::Move) {
            d["pending_route"] = QuarnWorld::waypoints_to_array(u.pending_route, 0);
            d["pending_adjust"] = u.pending_adjust;
        }
    }
    // The route starts at wp_index, so waypoints already passed are dropped. wp_index is still
    // sent alongside.
    d["route"] = QuarnWorld::waypoints_to_array(u.route, u.wp_index);
    d["wp_index"] = u.wp_index;
    d["route_paused"] = String(quarn::route_paused_text(u.route_paused));
    // A halt countdown appears only while a waypoint remains, the unit is halted at one, and the
    // halt ends after the current minute.
    if (u.wp_index < int64_t(u.route.size()) && u.halted_at_waypoint && u.halt_until > w.minute) {
        d["route_halt_in"] = quarn::low_32(u.halt_until - w.minute);
    }
    // The path key is always written, but stays an empty array for a halted unit.
    PackedVector2Array path;
    if (!u.halted()) {
        d["eta_minutes"] = p.eta_minutes;
        d["route_km"] = km(int64_t(u.path.size() - u.path_index));
        // The first point is the unit's own hex, followed by the cells left from path_index. A
        // 10-cell path at index 4 gives 7 points, and route_km is 6 × kKmPerHex.
        path.resize(int64_t(u.path.size() - u.path_index) + 1);
        Vector2* out = path.ptrw();
        *out++ = centre_of(u.hex);
        // Path cells are stored as map indices, so each is turned back into a hex before taking
        // its centre.
        for (size_t i = size_t(u.path_index); i < u.path.size(); ++i) *out++ = centre_of(w.map.index_to_hex(u.path[i]));
    }
    d["path"] = path;
}

}  // namespace

// Copies waypoints from index first onward into dictionaries. A negative first starts at 0, and a
// first at or past the end gives an empty array.
Array QuarnWorld::waypoints_to_array(const std::vector<quarn::Waypoint>& waypoints, int32_t first) {
    Array out;
    for (size_t i = first < 0 ? 0 : size_t(first); i < waypoints.size(); ++i) {
        const quarn::Waypoint& wp = waypoints[i];
        Dictionary d;
        d["hex"] = hex_of(wp.hex);
        d["pos"] = centre_of(wp.hex);
        d["mode"] = int32_t(wp.mode);
        d["halt"] = int32_t(wp.halt);
        d["shape"] = int32_t(wp.shape);
        out.push_back(d);
    }
    return out;
}

// Returns an empty Dictionary when the id finds no unit or panel_shows_unit refuses it under
// reveal_hostiles. Otherwise shared keys come first; other sides then stop with remembered facts,
// while own units get the full panel.
Dictionary QuarnWorld::get_unit_info(int32_t id) const {
    Dictionary d;
    const quarn::Unit* found = world.find_unit(id);
    if (found == nullptr || !quarn::panel_shows_unit(world, *found, reveal_hostiles)) return d;
    const quarn::Unit& u = *found;
    const quarn::UnitTypeInfo& info = u.info();
    d["id"] = u.id;
    d["side"] = int32_t(u.side);
    d["alive"] = u.alive;
    d["type"] = int32_t(u.type);
    d["type_name"] = String(info.name);
    d["mobility"] = info.mobility;
    if (u.side != quarn::kPlayerSide) {
        // A unit of another side is named only by its type, so its own name never reaches the
        // panel.
        d["name"] = String("Hostile ") + String(info.name);
        // Seen holds strictly before visible_until: with visible_until 120, minute 118 gives true
        // and minute 120 gives false.
        d["seen"] = world.minute < u.visible_until[quarn::kPlayerIndex];
        d["last_seen_minutes_ago"] = quarn::low_32(world.minute - u.last_seen[quarn::kPlayerIndex]);
        // The location is the player's last known hex, not the unit's current one.
        d["location"] = utf8_text(world.describe_place(u.last_known[quarn::kPlayerIndex]));
        return d;
    }
    // The panel is computed once and handed to each helper. Each helper writes its own keys into
    // the same Dictionary.
    const quarn::UnitPanel p = quarn::unit_panel(world, u);
    add_fighting(d, world, u, p);
    add_stance(d, world, u);
    add_command(d, u, p);
    add_mounting(d, u, p);
    add_fire_support(d, u, p);
    add_logistics(d, u, p);
    add_orders(d, world, u, p);
    return d;
}

}  // namespace godot
