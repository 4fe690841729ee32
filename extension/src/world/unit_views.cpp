/*
 * Turns the world's units into what the player's views read: a packed float row per unit for the
 * map snapshot, a detail panel for one unit, order-of-battle rows for the player's formations, the
 * objectives standing and the statistics counts. The snapshot walks the unit table once, sorts
 * each unit into own, live, ghost or omitted, writes a shared header of id, side, type and hex
 * centre, and then either every own slot or only the few the player may see of another side.
 * Command and fire-support links need a force's links, which the snapshot computes once per
 * formation through a cache, the panel once for its unit, and the order of battle once per
 * formation walked.
 */
#include "world/unit_views.h"

#include <cmath>
#include <vector>

#include "world/orders.h"
#include "world/spotting.h"

namespace quarn {

namespace {

// Own units get every slot; Live is another side's unit the player sees now, or any live unit of
// another side when the sandbox reveal is on; Ghost is one seen within the memory window, placed
// at its last known hex; Omitted takes no row.
enum class SnapshotClass { Omitted, Own, Live, Ghost };

// The tests run in order: anything not alive is omitted first, so a team riding aboard (alive
// false) never has its own row and shows only through its carrier's slots. A never-seen unit keeps
// last_seen at kNeverSeen, far back from any minute of play.
SnapshotClass classify(const World& w, const Unit& u, bool reveal) {
    if (!u.alive) return SnapshotClass::Omitted;
    if (u.side == kPlayerSide) return SnapshotClass::Own;
    if (w.minute < u.visible_until[kPlayerIndex] || (reveal && w.sandbox)) return SnapshotClass::Live;
    if (w.minute - u.last_seen[kPlayerIndex] <= kGhostMemoryMin) return SnapshotClass::Ghost;
    return SnapshotClass::Omitted;
}

// The flag bits travel as a float because the whole row is floats. The pending bit is set only for
// own units, so another side's queued orders never reach the view. The fired and hit windows
// include their last minute: with last_fired at 200, the bit holds through minute 200 +
// kSnapshotFlagMinutes.
float flags_of(const World& w, const Unit& u, bool own) {
    int32_t flags = kSnapshotFlagLive;
    if (!u.halted()) flags |= kSnapshotFlagMoving;
    if (own && u.pending) flags |= kSnapshotFlagPending;
    if (u.order == OrderKind::FallBack) flags |= kSnapshotFlagFallingBack;
    if (w.minute - u.last_fired <= kSnapshotFlagMinutes) flags |= kSnapshotFlagFired;
    if (w.minute - u.last_hit <= kSnapshotFlagMinutes) flags |= kSnapshotFlagHit;
    return float(flags);
}

// The shared command links of the forces met in one snapshot, each worked out at its first own unit.
class ForceCache {
public:
    // slot_of_ starts with one -1 per formation, meaning its links are not worked out yet.
    explicit ForceCache(const World& w) : world_(w), slot_of_(w.formations.size(), -1) {}

    // Ids outside the formation table, -1 included, share outside_, which is filled again on each
    // such call. A valid formation's links are computed on its first request and kept. forces_
    // grows with emplace_back, which can move its elements, so a returned reference must not be
    // kept across a later call; write_own uses it only within its own call.
    ForceLinks& of(int32_t formation) {
        if (formation < 0 || size_t(formation) >= slot_of_.size()) {
            world_.force_links(-1, outside_);
            return outside_;
        }
        int32_t& slot = slot_of_[size_t(formation)];
        if (slot < 0) {
            slot = int32_t(forces_.size());
            forces_.emplace_back();
            world_.force_links(formation, forces_.back());
        }
        return forces_[size_t(slot)];
    }

private:
    const World& world_;
    std::vector<int32_t> slot_of_;  // index into forces_ by formation id, -1 not met yet
    std::vector<ForceLinks> forces_;
    ForceLinks outside_;
};

// Fills every slot of a player unit. A group that is not active counts as no group, and a command
// zone is read only for an HQ or an active group's leader, otherwise 0.
void write_own(const World& w, const Unit& u, ForceLinks& force, float* r) {
    const int32_t id = u.id;
    const bool moving = !u.halted();
    const EngageFactors engage = w.engage_factors(u);
    const int32_t standoff = w.effective_standoff(id);
    const Group* group = w.find_group(u.group);
    if (group != nullptr && !group->active) group = nullptr;
    const bool leads = group != nullptr && group->leader == id;
    const int32_t zone = u.type == UnitType::HQ || leads ? w.command_zone(id) : 0;
    const int32_t superior = w.superior_of(u, force);
    const int32_t link = command_link(w, id, superior);
    const FireSupportLink fire = w.fire_support_link(u, force);

    r[kSlotStrength] = u.strength;
    r[kSlotZone] = float(u.zone);
    r[kSlotFlags] = flags_of(w, u, true);
    r[kSlotMorale] = u.morale;
    // Minutes until the pending order is due, taken from now: due_at 130 at minute 120 gives 10;
    // -1 when nothing is pending.
    r[kSlotPendingDue] = u.pending ? float(u.due_at - w.minute) : -1.0f;
    r[kSlotFormation] = float(u.formation);
    // The move mode is shown only while the unit is on a path; a halted unit reads -1.
    r[kSlotMoveMode] = moving ? float(u.move_mode) : -1.0f;
    r[kSlotRoe] = float(u.roe);
    // A team walking back to board reports the kSnapshotMountingOrder marker instead of its order
    // kind.
    r[kSlotOrder] = u.mounting ? kSnapshotMountingOrder : float(u.order);
    r[kSlotLastFired] = float(u.last_fired);
    r[kSlotLastTarget] = float(u.last_target);
    r[kSlotLastFiredUpon] = float(u.last_fired_upon);
    r[kSlotEngage] = engage.engage;
    r[kSlotElementsActive] = float(u.elements_active);
    r[kSlotElementsMax] = float(u.elements_max);
    r[kSlotGroup] = group != nullptr ? float(u.group) : -1.0f;
    // Role code: 2 leads the group, 1 follows it in formation, 0 is a detached member, -1 means no
    // active group.
    r[kSlotGroupRole] = group == nullptr ? -1.0f : leads ? 2.0f : u.in_formation ? 1.0f : 0.0f;
    r[kSlotGroupColour] = group != nullptr ? float(group->color) : -1.0f;
    r[kSlotCommandZone] = float(zone);
    r[kSlotStandoff] = float(standoff);
    r[kSlotSuperior] = float(superior);
    r[kSlotCommandLink] = float(link);
    r[kSlotFireRole] = float(fire.role);
    r[kSlotFireStatus] = float(fire.status);
    r[kSlotFireBattery] = float(fire.battery);
    r[kSlotFireRelay] = float(fire.relay);
    // Only a battery (fire role 0) reports its weapon range, so any gun from the catalogue sets
    // it.
    r[kSlotBatteryRange] = fire.role == 0 ? float(u.weapon_range()) : 0.0f;
    // A unit with a valid team index is a carrier and reports its team: while the team rides
    // aboard, the first slot holds its active elements and the second reads -1, since an aboard
    // team is not alive. A team on foot gives 0 and its id. Any other unit shows its carrier only
    // while that carrier lives.
    const bool has_team = u.team >= 0 && size_t(u.team) < w.units.size();
    if (has_team) {
        const Unit& team = w.units[size_t(u.team)];
        r[kSlotTeamAboard] = team.aboard ? float(team.elements_active) : 0.0f;
        r[kSlotTeamOrCarrier] = team.alive ? float(team.id) : -1.0f;
    } else {
        r[kSlotTeamAboard] = -1.0f;
        const bool carried = u.carrier >= 0 && size_t(u.carrier) < w.units.size() && w.units[size_t(u.carrier)].alive;
        r[kSlotTeamOrCarrier] = carried ? float(u.carrier) : -1.0f;
    }
    // Pinning adds kSnapshotPinned on top of the 0..100 suppression, so one slot carries both.
    r[kSlotSuppression] = u.suppression + (u.pinned ? kSnapshotPinned : 0.0f);
    r[kSlotMilitia] = u.militia ? 1.0f : 0.0f;
    const bool column = u.type == UnitType::SupplyCol;
    // The convoy state and cargo are shown only for supply columns; every other type reads -1.
    r[kSlotConvoyState] = column ? float(uint8_t(u.convoy_state)) : -1.0f;
    r[kSlotCargoTonnes] = column ? float(cargo_tonnes(u.cargo_l, u.cargo_t, u.cargo_kg)) : -1.0f;
    r[kSlotStandoffSetting] = float(u.standoff_setting);
}

// The slots of a unit of another side past its position: only what the player can see of it.
void write_other(const World& w, const Unit& u, float* r, bool live) {
    // Every slot from kSlotStrength on starts at -1, then those with another neutral value are
    // set. A ghost gets the ghost flag and no fire data, and the time a foreign unit was last
    // fired upon is never shown.
    for (size_t i = kSlotStrength; i < kSnapshotSlots; ++i) r[i] = -1.0f;
    r[kSlotZone] = 0.0f;
    r[kSlotFlags] = live ? flags_of(w, u, false) : float(kSnapshotGhost);
    r[kSlotLastFired] = live ? float(u.last_fired) : kSnapshotNever;
    r[kSlotLastTarget] = live ? float(u.last_target) : -1.0f;
    r[kSlotLastFiredUpon] = kSnapshotNever;
    r[kSlotCommandZone] = 0.0f;
    r[kSlotFireStatus] = 0.0f;
    r[kSlotBatteryRange] = 0.0f;
    r[kSlotMilitia] = live && u.militia ? 1.0f : 0.0f;
}

}  // namespace

// out must hold kSnapshotStride floats for every unit that is not omitted, which is at most the
// table size. Rows are packed in table order, and the return value is their count.
size_t write_units_snapshot(const World& w, bool reveal_hostiles, float* out) {
    size_t count = 0;
    ForceCache forces(w);
    for (const Unit& u : w.units) {
        const SnapshotClass c = classify(w, u, reveal_hostiles);
        if (c == SnapshotClass::Omitted) continue;
        float* r = out + count * kSnapshotStride;
        // A ghost is drawn where the player last saw it, not where it is.
        const HexCoord at = c == SnapshotClass::Ghost ? u.last_known[kPlayerIndex] : u.hex;
        const Point2 centre = hex_center(at);
        r[kSlotId] = float(u.id);
        r[kSlotSide] = float(u.side);
        r[kSlotType] = float(u.type);
        r[kSlotX] = float(centre.x);
        r[kSlotY] = float(centre.y);
        if (c == SnapshotClass::Own) {
            write_own(w, u, forces.of(u.formation), r);
        } else {
            write_other(w, u, r, c == SnapshotClass::Live);
        }
        ++count;
    }
    return count;
}

// A Hasty move reads "Moving"; the "Hasty" default covers any other mode byte. Hold, Dismount,
// MountUp and RejoinTeam all read "Holding".
const char* unit_activity_text(const Unit& unit) {
    switch (unit.order) {
        case OrderKind::Move:
            switch (unit.move_mode) {
                case MoveMode::Hasty: return "Moving";
                case MoveMode::RoadMarch: return "Road march";
                case MoveMode::Deliberate: return "Deliberate";
                case MoveMode::Assault: return "Assault";
                default: return "Hasty";
            }
        case OrderKind::FallBack: return "Falling back";
        case OrderKind::Regroup: return "Regrouping on HQ";
        case OrderKind::RestResupply: return unit.halted() ? "Resting" : "Moving to rest";
        default: return "Holding";
    }
}

// Link codes: -1 for an unknown unit or an HQ that follows no group leader, 0 for no superior, 3
// when the superior lies beyond the unit's own radio range, 2 when inside radio range but outside
// the superior's command zone, 1 otherwise. At 15 hexes an on-foot unit (radio 12) gets 3; a
// mounted one (40) whose superior has a 10-hex zone gets 2.
int32_t command_link(const World& world, int32_t unit, int32_t superior) {
    const Unit* found = world.find_unit(unit);
    if (found == nullptr) return -1;
    const Unit& u = *found;
    // An HQ answers to nobody unless it follows a team leader.
    if (u.type == UnitType::HQ && world.followed_group(u) == nullptr) return -1;
    const Unit* s = world.find_unit(superior);
    if (s == nullptr) return 0;
    const int32_t d = hex_distance(u.hex, s->hex);
    if (u.radio_range() < d) return 3;
    if (world.command_zone(superior) < d) return 2;
    return 1;
}

namespace {

// A real count as a whole one, truncated toward zero and held to the 32-bit range (0 for NaN), so
// that no figure a save can hold converts outside what an int holds.
int32_t truncate_to_int32(double v) {
    // Only NaN compares unequal to itself.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int32_t(v);
}

// A negative id yields nullptr without a lookup.
const Unit* unit_of(const World& w, int32_t id) { return id < 0 ? nullptr : w.find_unit(id); }

// The group and its role are set only for an active group; the superior's distance and zone only
// when a superior exists. commands marks an HQ or an active group's leader, and only those read
// their own zone.
void fill_command(const World& w, const Unit& u, ForceLinks& force, UnitPanel& p) {
    p.command_delay = w.command_delay(u.id);
    const Group* group = w.find_group(u.group);
    if (group != nullptr && group->active) {
        p.group = group;
        p.group_role = group->leader == u.id ? "leader" : u.in_formation ? "in formation" : "detached";
    }
    const int32_t superior = w.superior_of(u, force);
    p.superior = unit_of(w, superior);
    if (p.superior != nullptr) {
        p.superior_distance = hex_distance(u.hex, p.superior->hex);
        p.superior_zone = w.command_zone(superior);
    }
    p.commands = u.type == UnitType::HQ || (p.group != nullptr && p.group->leader == u.id);
    if (p.commands) p.own_zone = w.command_zone(u.id);
    p.command_link = command_link(w, u.id, superior);
    p.can_dismount = w.can_dismount(u.id);
    p.can_mount = w.can_mount(u.id);
    p.team = unit_of(w, u.team);
    p.carrier = unit_of(w, u.carrier);
}

// Every unit gets its own link. A battery (role 0) also counts its formation's other living
// members by their link status: 2 direct, 1 relayed, anything else cut. Members with no role and
// other batteries are skipped.
void fill_fire_support(const World& w, const Unit& u, ForceLinks& force, UnitPanel& p) {
    p.fire = w.fire_support_link(u, force);
    p.battery = unit_of(w, p.fire.battery);
    p.relay = unit_of(w, p.fire.relay);
    if (p.fire.role != 0) return;
    const Formation* f = w.find_formation(u.formation);
    if (f == nullptr) return;
    for (int32_t id : f->members) {
        const Unit* m = w.find_unit(id);
        if (m == nullptr || m->id == u.id || !m->alive) continue;
        const FireSupportLink link = w.fire_support_link(*m, force);
        if (link.role == -1 || link.role == 0) continue;
        if (link.status == 2) {
            ++p.fire_direct;
        } else if (link.status == 1) {
            ++p.fire_relayed;
        } else {
            ++p.fire_cut;
        }
    }
}

// A militia holding is looked up for any unit. The route fields are filled only for a supply
// column whose route index is in range; a negative destination means the trains, and a source or
// destination not found leaves its text unset.
void fill_logistics(const World& w, const Unit& u, UnitPanel& p) {
    p.holding = w.find_holding(u.holding);
    if (u.type != UnitType::SupplyCol || u.convoy_route < 0 || size_t(u.convoy_route) >= w.supply_routes.size()) {
        return;
    }
    const SupplyRoute& route = w.supply_routes[size_t(u.convoy_route)];
    p.supply_route = &route;
    if (const Holding* source = w.find_holding(route.source)) p.route_source = source->name;
    if (route.dest < 0) {
        p.route_dest = "the trains";
    } else if (const Holding* dest = w.find_holding(route.dest)) {
        p.route_dest = dest->name;
    }
}

}  // namespace

// The panel, unlike the snapshot, keeps showing a dead or long-unseen unit once the player has
// seen it at least once.
bool panel_shows_unit(const World& w, const Unit& u, bool reveal_hostiles) {
    if (u.side == kPlayerSide || (reveal_hostiles && w.sandbox)) return true;
    return u.last_seen[kPlayerIndex] > kNeverSeen;
}

const char* zone_name(uint8_t zone) {
    switch (zone) {
        case uint8_t(Zone::Warm): return "Warm";
        case uint8_t(Zone::Hot): return "Hot";
        default: return "Cold";
    }
}

// A type byte above 6 falls to the default and reads "vehicles".
const char* element_noun(uint8_t type) {
    switch (UnitType(type)) {
        case UnitType::RiflePlt: return "squads";
        case UnitType::ArtyBty: return "guns";
        case UnitType::SupplyCol: return "trucks";
        default: return "vehicles";
    }
}

const char* route_paused_text(uint8_t reason) {
    switch (reason) {
        case kRouteEnemyAhead: return "enemy ahead";
        case kRouteStandoff: return "stand-off";
        default: return "";
    }
}

// A Hasty move is named by its order kind; any other pending move mode is named by that mode.
const char* pending_kind_text(const Unit& u) {
    if (u.pending_kind == OrderKind::Move && u.pending_mode != MoveMode::Hasty) {
        return move_mode_name(uint8_t(u.pending_mode));
    }
    return order_kind_name(uint8_t(u.pending_kind));
}

// The rest of the current step plus the cost of each later step. With step_cost 4, step_progress
// 1, a path of 5 cells and path_index 2: 3 + cost(2→3) + cost(3→4).
float arrival_minutes(const World& w, const Unit& u) {
    if (u.halted()) return 0.0f;
    float minutes = u.step_cost - u.step_progress;
    for (size_t i = size_t(u.path_index); i + 1 < u.path.size(); ++i) {
        minutes += w.unit_step_cost(u, u.path[i], u.path[i + 1], false);
    }
    return minutes;
}

UnitPanel unit_panel(const World& w, const Unit& u) {
    UnitPanel p;
    const UnitTypeInfo& info = u.info();
    p.engage = w.engage_factors(u);
    // Men scaled by strength and rounded: 30 men at 55 % gives 16.5, which rounds to 17.
    p.crew = truncate_to_int32(std::round(float(info.men) * u.strength / 100.0f));
    p.engaged = recently_engaged(u, w.minute);
    // At night the spotting range drops to 35 %.
    p.spot_range_km = double(info.spot_range) * kKmPerHex * (w.is_night() ? 0.35 : 1.0);
    if (info.indirect) p.gun = find_gun(u.equipment);

    // A single panel has no cache to share, so it computes the force's links once for both fill
    // steps.
    ForceLinks force;
    w.force_links(u.formation, force);
    fill_command(w, u, force, p);
    fill_fire_support(w, u, force, p);

    p.standoff_hexes = w.effective_standoff(u.id);
    // A pending stand-off is shown only when it would change the current setting.
    p.standoff_pending = u.stance_pending && u.pending_standoff != u.standoff_setting;
    p.orderable = w.can_take_orders(u.id);
    fill_logistics(w, u, p);

    if (u.pending) p.pending_kind = pending_kind_text(u);
    if (!u.halted()) {
        p.arrival_minutes = arrival_minutes(w, u);
        // The whole-minute ETA truncates: 12.7 minutes reads 12.
        p.eta_minutes = truncate_to_int32(p.arrival_minutes);
    }
    return p;
}

// --- Order of battle ---

const char* oob_role_text(OobRole role) {
    switch (role) {
        case OobRole::Hq: return "hq";
        case OobRole::Acting: return "acting";
        case OobRole::Leader: return "leader";
        default: return "";
    }
}

namespace {

// A team riding aboard is not alive but still in play.
bool present(const Unit& u) { return u.alive || u.aboard; }

const Group* active_group(const World& w, const Unit& u) {
    const Group* g = w.find_group(u.group);
    return g != nullptr && g->active ? g : nullptr;
}

// An HQ outranks the acting commander, who outranks a group leader; absent units have no role.
OobRole oob_role(const Unit& u, const Group* group, int32_t acting) {
    if (!present(u)) return OobRole::None;
    if (u.type == UnitType::HQ) return OobRole::Hq;
    if (u.id == acting) return OobRole::Acting;
    if (group != nullptr && group->leader == u.id) return OobRole::Leader;
    return OobRole::None;
}

}  // namespace

// Only the first matching state is reported: knocked out, aboard, mounting, pinned, engaged, then
// the current activity.
const char* oob_status_text(const World& w, const Unit& u) {
    if (!present(u)) return "Knocked out";
    if (u.aboard) return "Aboard";
    if (u.mounting) return "Mounting up";
    if (u.pinned) return "Pinned";
    if (recently_engaged(u, w.minute)) return "Engaged";
    return unit_activity_text(u);
}

// One row per player unit listed by a player formation, in formation order and then member order.
// A team's parent is its carrier; a unit in play and not militia gets its superior; otherwise the
// row keeps OobEntry's default parent. The link is computed only for live, uncarried, non-militia
// units, measured against that parent.
void order_of_battle(const World& w, std::vector<OobEntry>& out) {
    out.clear();
    ForceLinks force;
    for (size_t fi = 0; fi < w.formations.size(); ++fi) {
        const Formation& f = w.formations[fi];
        if (f.side != kPlayerSide) continue;
        const int32_t formation = int32_t(fi);
        const int32_t acting = w.acting_commander(formation, -1);
        // Members belong to the force that lists them (check_world holds the world to it), so one
        // walk of the force serves every member's superior.
        w.force_command(formation, force);
        for (int32_t id : f.members) {
            const Unit* found = w.find_unit(id);
            if (found == nullptr || found->side != kPlayerSide) continue;
            const Unit& u = *found;
            const bool in_play = present(u);
            const Group* group = active_group(w, u);
            OobEntry e;
            e.unit = u.id;
            e.formation = formation;
            e.present = in_play;
            // A militia holding is recorded only when it exists.
            if (u.militia && w.find_holding(u.holding) != nullptr) e.holding = u.holding;
            if (u.carrier >= 0) {
                e.parent = u.carrier;
            } else if (in_play && !u.militia) {
                e.parent = w.superior_of(u, force);
            }
            e.role = oob_role(u, group, acting);
            e.group = group != nullptr ? u.group : -1;
            e.elements = in_play ? u.elements_active : 0;
            e.strength = in_play ? u.strength : 0.0f;
            e.status = oob_status_text(w, u);
            e.pending = u.alive && u.pending;
            e.link = u.alive && u.carrier < 0 && !u.militia ? command_link(w, u.id, e.parent) : -1;
            out.push_back(e);
        }
    }
}

// --- Objectives ---

const char* outcome_name(Outcome outcome) {
    switch (outcome) {
        case Outcome::Victory: return "victory";
        case Outcome::Defeat: return "defeat";
        default: return "ongoing";
    }
}

namespace {

// An unknown formation gives a default standing.
ForceStanding standing_of(const World& w, int32_t formation) {
    ForceStanding s;
    const Formation* f = w.find_formation(formation);
    if (f == nullptr) return s;
    s.formation = formation;
    s.effective = w.effective_count(formation);
    s.start = f->start_effective;
    return s;
}

std::string_view settlement_name(const World& w, int32_t index) {
    const Settlement* s = w.settlement_at(index);
    return s != nullptr ? std::string_view(s->name) : std::string_view();
}

}  // namespace

// acting_hq names the commander only when command has passed to a unit that is not an HQ. The
// first main formation is the enemy; a second is the rival, named with the settlement it comes
// from.
ObjectivesView objectives_view(const World& w) {
    ObjectivesView v;
    v.hq_alive = w.side_hq(int32_t(kPlayerSide)) >= 0;
    const Unit* acting = w.find_unit(w.company_commander());
    v.acting_hq = acting != nullptr && acting->type != UnitType::HQ ? acting->id : -1;
    v.handover_minutes = w.minutes_to_handover(kCompanyFormation);
    v.has_own = !w.formations.empty();
    v.own = standing_of(w, kCompanyFormation);
    const std::vector<int32_t> mains = w.main_formations();
    if (!mains.empty()) v.enemy = standing_of(w, mains[0]);
    if (mains.size() > 1) {
        v.rival = standing_of(w, mains[1]);
        v.rival_from = settlement_name(w, w.formations[size_t(mains[1])].settlement);
    }
    v.home = settlement_name(w, w.home_settlement);
    return v;
}

// --- Statistics ---

StatsCounts stats_counts(const World& w) {
    StatsCounts c;
    for (const Holding& h : w.holdings) c.holdings_owned += h.company_holds() ? 1 : 0;
    for (const Unit& u : w.units) {
        if (u.alive && u.side == kPlayerSide && u.type == UnitType::SupplyCol) c.trucks += u.elements_active;
    }
    for (const SupplyRoute& r : w.supply_routes) c.routes_active += r.active ? 1 : 0;
    c.units_total = int64_t(w.units.size());
    return c;
}

}  // namespace quarn
