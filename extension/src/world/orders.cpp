// Orders: the checks and delays of every order, the pending order and stance, the regroup and
// fall-back points, the stand-off stop test and the phase that makes due orders current.
//
// Nothing is immediate: an accepted order becomes the unit's single pending order with a due
// minute, and the first phase of a later tick carries it out. A refused order answers -1 and
// leaves the unit exactly as it was.

#include "world/orders.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "map/hex_round.h"
#include "world/spotting.h"
#include "world/world.h"

namespace quarn {

namespace {

template <size_t N>
const char* name_in(const char* const (&names)[N], uint8_t value) {
    return value < N ? names[value] : "Unknown";
}

}  // namespace

const char* order_kind_name(uint8_t kind) {
    static const char* const names[] = {"Hold",    "Move",     "Fall back", "Regroup", "Rest & resupply",
                                        "Dismount", "Mount up", "Rejoin team"};
    return name_in(names, kind);
}

const char* move_mode_name(uint8_t mode) {
    static const char* const names[] = {"Hasty", "Road march", "Deliberate", "Assault"};
    return name_in(names, mode);
}

const char* roe_name(uint8_t roe) {
    static const char* const names[] = {"Fire at will", "Return fire", "Hold fire"};
    return name_in(names, roe);
}

const char* break_contact_name(uint8_t setting) {
    static const char* const names[] = {"Heavy losses", "Light losses", "Never"};
    return name_in(names, setting);
}

namespace {

bool is_assault(MoveMode m) { return m == MoveMode::Assault; }

// Makes an order of one kind pending.
void queue_single(World& w, Unit& u, OrderKind kind, MoveMode mode, int32_t delay) {
    // Any earlier pending order is replaced outright. The target is the hex the unit stands on
    // when ordered, so a Hold later paths back to that hex. Any route is dropped.
    u.pending = true;
    u.pending_kind = kind;
    u.pending_target = u.hex;
    u.pending_mode = mode;
    u.pending_route.clear();
    u.issued_at = w.minute;
    // The order becomes due once the world minute reaches issued minute plus delay. Example:
    // ordered at minute 40 with delay 7, apply_pending_orders carries it out from minute 47 on.
    u.due_at = w.minute + delay;
}

double distance_m(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b.
double distance_to_segment(Point2 p, Point2 a, Point2 b) {
    // The projection parameter t is clamped to 0..1, so points beyond either end measure to that
    // endpoint. Example: a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1, so the distance is
    // hypot(5,3), about 5.83. A zero-length segment falls back to the point distance.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    if (length2 <= 0.0) return distance_m(p, a);
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return distance_m(p, Point2{a.x + t * dx, a.y + t * dy});
}

}  // namespace

// Builds a polyline from the unit's hex through the hexes of its remaining route. Each new
// waypoint must either match a remaining route hex or lie within kAdjustmentReachM of that
// polyline. The last new waypoint must also end within that reach of the old end.
bool Unit::is_route_adjustment(const std::vector<Waypoint>& waypoints) const {
    if (waypoints.empty()) return false;
    // A negative waypoint index is read as the start of the route.
    const size_t first = size_t(std::max(wp_index, 0));
    const bool none_left = first >= route.size();
    // A unit on a path without a route has nothing to adjust.
    if (none_left && !halted()) return false;

    // With no route left, only a halted unit gets here. The line is then just its own hex, so
    // every new waypoint must be within reach of where it stands.
    std::vector<Point2> line;
    line.push_back(hex_center(hex));
    for (size_t i = first; i < route.size(); ++i) line.push_back(hex_center(route[i].hex));
    const Point2 old_end = line.back();

    for (const Waypoint& w : waypoints) {
        const Waypoint* same = nullptr;
        for (size_t i = first; i < route.size(); ++i) {
            if (route[i].hex == w.hex) {
                same = &route[i];
                break;
            }
        }
        if (same != nullptr) {
            // Turning a leg into an assault is a new order, not an adjustment.
            if (is_assault(w.mode) && !is_assault(same->mode)) return false;
            continue;
        }
        // A new assault waypoint off the old route always makes this a fresh order.
        if (is_assault(w.mode)) return false;
        const Point2 p = hex_center(w.hex);
        double nearest = distance_m(p, line[0]);
        for (size_t i = 1; i < line.size(); ++i) nearest = std::min(nearest, distance_to_segment(p, line[i - 1], line[i]));
        // Written as a negated test so that a NaN distance also refuses the adjustment.
        if (!(nearest <= kAdjustmentReachM)) return false;
    }
    // Example: old end at (0,0) and new last waypoint centre at (1500,1000) gives about 1803 m,
    // which is within 2000 m, so the route counts as an adjustment.
    return distance_m(hex_center(waypoints.back().hex), old_end) <= kAdjustmentReachM;
}

bool World::can_take_orders(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return false;
    const Unit& u = *found;
    if (u.militia) return false;
    // A supply column takes orders only while it is not on a convoy route.
    if (u.type == UnitType::SupplyCol) return u.convoy_route < 0;
    return true;
}

bool World::continues_order(int32_t unit, OrderKind kind, MoveMode mode) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return false;
    const Unit& u = *found;
    switch (kind) {
        // The mode being replaced is the current waypoint's mode, or the unit's move mode when it
        // walks a plain Move without a route. An order continues when both modes are assault or
        // neither is. Example: a Deliberate leg replaced by Hasty continues, and replaced by
        // Assault it does not.
        case OrderKind::Move: {
            MoveMode replaced;
            if (u.wp_index >= 0 && size_t(u.wp_index) < u.route.size()) {
                replaced = u.route[size_t(u.wp_index)].mode;
            } else if (u.moving() && u.order == OrderKind::Move) {
                replaced = u.move_mode;
            } else {
                return false;
            }
            return is_assault(replaced) == is_assault(mode);
        }
        case OrderKind::FallBack:
        case OrderKind::Regroup:
        case OrderKind::RestResupply:
            // These travel orders continue only while the unit is already moving on the same kind.
            return u.order == kind && u.moving();
        default:
            return false;
    }
}

int32_t World::order_delay(int32_t unit, OrderKind kind, MoveMode mode) const {
    const Unit* u = find_unit(unit);
    if (u == nullptr) return -1;
    // A continued order costs a flat 2 minutes, with no halt penalty.
    if (continues_order(unit, kind, mode)) return 2;
    int32_t delay = command_delay(unit);
    const bool travels = kind == OrderKind::Move || kind == OrderKind::FallBack || kind == OrderKind::Regroup ||
                         kind == OrderKind::RestResupply;
    // Example: a command delay of 10 for a halted unit ordered to Regroup gives 15. Hold,
    // Dismount, Mount up and Rejoin team never add the 5.
    if (travels && u->halted()) delay += 5;
    return delay;
}

int32_t World::order_hold(int32_t unit) {
    Unit* u = find_unit(unit);
    if (u == nullptr || !usable_for_orders(*u)) return -1;
    // Hold skips order_delay, so a halted unit gets no extra 5 minutes for it.
    const int32_t delay = command_delay(unit);
    queue_single(*this, *u, OrderKind::Hold, MoveMode::Hasty, delay);
    return delay;
}

int32_t World::order_fall_back(int32_t unit) {
    Unit* u = find_unit(unit);
    if (u == nullptr || !usable_for_orders(*u)) return -1;
    const int32_t delay = order_delay(unit, OrderKind::FallBack, MoveMode::Hasty);
    queue_single(*this, *u, OrderKind::FallBack, MoveMode::Hasty, delay);
    return delay;
}

int32_t World::order_regroup(int32_t unit, bool rest) {
    Unit* u = find_unit(unit);
    if (u == nullptr || !usable_for_orders(*u)) return -1;
    const OrderKind kind = rest ? OrderKind::RestResupply : OrderKind::Regroup;
    const int32_t delay = order_delay(unit, kind, MoveMode::Hasty);
    queue_single(*this, *u, kind, MoveMode::Hasty, delay);
    return delay;
}

bool World::can_dismount(int32_t carrier) const {
    const Unit* c = find_unit(carrier);
    if (c == nullptr || !c->alive) return false;
    const Unit* t = find_unit(c->team);
    // A team counts as aboard only while it still has an active element.
    return t != nullptr && t->aboard && t->elements_active > 0;
}

bool World::can_mount(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return false;
    const Unit& u = *found;
    int32_t carrier = -1;
    int32_t team = -1;
    // The unit may be either half of the pair. A unit with a team is the carrier, and a unit with
    // a carrier is the team.
    if (u.team >= 0) {
        carrier = unit;
        team = u.team;
    } else if (u.carrier >= 0) {
        carrier = u.carrier;
        team = unit;
    }
    const Unit* c = find_unit(carrier);
    const Unit* t = find_unit(team);
    if (c == nullptr || t == nullptr) return false;
    // The carrier must have room for the team. Example: a carrier with 2 active elements takes a
    // team of up to 4, so a team of 5 is refused.
    return c->alive && t->alive && !t->aboard && t->elements_active <= 2 * c->elements_active;
}

int32_t World::order_dismount(int32_t carrier) {
    // Militia never take orders, whatever their kind.
    Unit* c = find_unit(carrier);
    if (c == nullptr || c->militia || !can_dismount(carrier)) return -1;
    const int32_t delay = command_delay(carrier);
    // Dismounting keeps the carrier's current move mode rather than resetting it to Hasty.
    queue_single(*this, *c, OrderKind::Dismount, c->move_mode, delay);
    return delay;
}

int32_t World::order_mount(int32_t unit) {
    Unit* u = find_unit(unit);
    if (u == nullptr || u->militia || !can_mount(unit)) return -1;
    const int32_t delay = command_delay(unit);
    queue_single(*this, *u, OrderKind::MountUp, MoveMode::Hasty, delay);
    return delay;
}

int32_t World::order_rejoin(int32_t unit) {
    Unit* u = find_unit(unit);
    if (u == nullptr || !usable_for_orders(*u) || followed_group(*u) == nullptr) return -1;
    // Already keeping formation with nothing to undo.
    if (u->in_formation && !u->pending) return -1;
    const int32_t delay = command_delay(unit);
    queue_single(*this, *u, OrderKind::RejoinTeam, MoveMode::Hasty, delay);
    return delay;
}

int32_t World::route_delay(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust) const {
    adjust = false;
    const Unit* found = find_unit(unit);
    if (found == nullptr || !usable_for_orders(*found)) return -1;
    // Any rejected waypoint refuses the whole route, and the unit is left untouched apart from
    // adjust reading false.
    if (waypoints.empty() || waypoints.size() > size_t(kMaxWaypoints)) return -1;
    for (const Waypoint& w : waypoints) {
        if (!map.in_bounds(w.hex) || !map.cell(w.hex).is_land()) return -1;
        // The shape may be -1 or any index below kGroupShapes. The halt must lie in
        // 0..kMaxWaypointHalt.
        if (uint8_t(w.mode) >= kMoveModes || w.halt < 0 || w.halt > kMaxWaypointHalt || w.shape < -1 ||
            w.shape >= kGroupShapes) {
            return -1;
        }
    }
    const Unit& u = *found;
    // Units walking back to their carrier, and units falling back, never get the cheaper
    // adjustment delay.
    if (!u.mounting && u.order != OrderKind::FallBack) adjust = u.is_route_adjustment(waypoints);
    int32_t delay;
    if (continues_order(unit, OrderKind::Move, waypoints.front().mode)) {
        delay = 2;
    } else {
        delay = command_delay(unit);
        if (adjust) {
            float factor;
            // After more than 30 minutes without an adjustment, the delay is halved. Otherwise the
            // factor rises with the count of recent adjustments: 0.5, then 0.75, then the full
            // delay. Example: a command delay of 10 at count 1 gives ceil(7.5) = 8.
            if (minute - u.last_adjust > 30) {
                factor = 0.5f;
            } else {
                factor = u.adjust_count <= 0 ? 0.5f : u.adjust_count == 1 ? 0.75f : 1.0f;
            }
            // The floor of 3 applies only to adjustments. Example: a delay of 4 halved to 2 is
            // raised to 3.
            delay = std::max(3, int32_t(std::ceil(float(delay) * factor)));
        }
    }
    // Unlike order_delay, here the halt penalty is added to the 2-minute continuation as well.
    if (u.halted()) delay += 5;
    return delay;
}

bool World::counts_as_adjustment(int32_t unit, const std::vector<Waypoint>& waypoints) const {
    const Unit* u = find_unit(unit);
    // Gives the same adjustment test as route_delay, without checking the waypoints, so a caller
    // can ask before ordering.
    if (u == nullptr || u->mounting || u->order == OrderKind::FallBack) return false;
    return u->is_route_adjustment(waypoints);
}

int32_t World::order_route(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust) {
    const int32_t delay = route_delay(unit, waypoints, adjust);
    // A refused route returns before any field changes.
    if (delay < 0) return -1;
    // The unit is indexed directly by its id, which route_delay has already found.
    Unit& u = units[size_t(unit)];
    if (!continues_order(unit, OrderKind::Move, waypoints.front().mode)) {
        if (adjust) {
            // These counters feed the factor in route_delay. A gap over 30 minutes restarts the
            // count at 1, and a non-adjusting new order resets it to 0. A continued order leaves
            // both counters unchanged.
            u.adjust_count = minute - u.last_adjust > 30 ? 1 : u.adjust_count + 1;
            u.last_adjust = minute;
        } else {
            u.adjust_count = 0;
        }
    }
    u.pending = true;
    u.pending_kind = OrderKind::Move;
    u.pending_mode = waypoints.front().mode;
    u.pending_target = waypoints.back().hex;
    u.pending_route = waypoints;
    u.pending_adjust = adjust;
    u.issued_at = minute;
    u.due_at = minute + delay;
    return delay;
}

int32_t World::order_player_route(int32_t unit, const std::vector<Waypoint>& waypoints, bool& adjust) {
    // Only an accepted route takes the unit out of its team's formation keeping.
    if (route_delay(unit, waypoints, adjust) < 0) return -1;
    // route_delay runs here a second time so that detaching happens only for a route order_route
    // will accept.
    detach_from_group(units[size_t(unit)]);
    return order_route(unit, waypoints, adjust);
}

int32_t World::order_move(int32_t unit, HexCoord hex, MoveMode mode) {
    Waypoint w;
    w.hex = hex;
    w.mode = mode;
    bool adjust = false;
    // Whether the single waypoint counted as an adjustment is not passed back to the caller.
    return order_route(unit, std::vector<Waypoint>{w}, adjust);
}

int32_t World::set_stance(int32_t unit, int32_t roe_value, int32_t break_value) {
    Unit* found = find_unit(unit);
    if (found == nullptr) return -1;
    Unit& u = *found;
    if (!u.alive || u.militia) return -1;
    const int32_t delay = command_delay(unit);
    // Starting from the pending values lets several quick stance changes combine into one pending
    // stance. Each call restarts the due minute.
    int32_t base_roe = u.pending_roe;
    int32_t base_break = u.pending_break_contact;
    if (!u.stance_pending) {
        base_roe = int32_t(u.roe);
        base_break = int32_t(u.break_contact);
        // Copying the current stand-off keeps apply_stance from overwriting it with an old pending
        // value.
        u.pending_standoff = u.standoff_setting;
    }
    // A negative value keeps the base setting, and values above 2 are cut to 2. Example: roe -1
    // and break 5 keep the roe and set break contact to 2.
    u.pending_roe = uint8_t(roe_value < 0 ? base_roe : std::min(roe_value, 2));
    u.pending_break_contact = uint8_t(break_value < 0 ? base_break : std::min(break_value, 2));
    u.stance_pending = true;
    u.stance_due = minute + delay;
    return delay;
}

int32_t World::set_standoff(int32_t unit, int32_t setting) {
    Unit* found = find_unit(unit);
    if (found == nullptr) return -1;
    Unit& u = *found;
    if (!u.alive || u.militia) return -1;
    const int32_t delay = command_delay(unit);
    if (!u.stance_pending) {
        // Carrying over the current roe and break setting means applying this change alters only
        // the stand-off.
        u.pending_roe = uint8_t(u.roe);
        u.pending_break_contact = uint8_t(u.break_contact);
    }
    // The world-default marker is stored as it is. Anything else goes through clamp_standoff.
    u.pending_standoff = setting == kStandoffWorldDefault ? kStandoffWorldDefault : clamp_standoff(setting);
    u.stance_pending = true;
    u.stance_due = minute + delay;
    return delay;
}

uint8_t clamp_standoff(int32_t setting) {
    if (setting == kStandoffWeaponRange) return kStandoffWeaponRange;
    if (setting > 20) return 20;
    // Example: 0 or a negative value gives 0, 7 stays 7, and 25 gives 20.
    return setting >= 1 ? uint8_t(setting) : 0;
}

void World::set_default_standoff(int32_t setting) { default_standoff = clamp_standoff(setting); }

int32_t World::effective_standoff(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return 0;
    const Unit& u = *found;
    int32_t s = u.standoff_setting;
    // The world default applies only to Company units, and other sides get 0. A world default that
    // is itself the marker also means 0.
    if (s == kStandoffWorldDefault) {
        if (u.side != Side::Company) return 0;
        s = default_standoff == kStandoffWorldDefault ? 0 : default_standoff;
    }
    // The weapon-range marker resolves to the unit's own weapon range.
    if (s == kStandoffWeaponRange) s = u.weapon_range();
    return s;
}

HexCoord World::regroup_point(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return HexCoord{};
    const Unit& u = *found;
    const int32_t c = acting_commander(u.formation);
    // A unit with no acting commander, or that is its own commander, regroups where it stands.
    if (c < 0 || c == unit) return u.hex;
    const Unit& commander = units[size_t(c)];
    // The spot is taken around where a moving commander is heading, not where it is now.
    const HexCoord base = commander.moving() ? commander.destination : commander.hex;
    // The double modulo keeps negative slots in 0..11. Example: slot -1 gives ((-1 % 12) + 12) %
    // 12 = 11, which is offset (0,-2).
    const int32_t slot = ((u.slot % 12) + 12) % 12;
    const HexCoord spot{base.col + regroup_offsets[slot][0], base.row + regroup_offsets[slot][1]};
    // An offset that lands off the map or on water falls back to the commander's base hex.
    if (map.in_bounds(spot) && map.cell(spot).is_land()) return spot;
    return base;
}

HexCoord World::fall_back_point(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return HexCoord{};
    const Unit& u = *found;
    const size_t s = side_index(u.side);
    const Unit* nearest = nullptr;
    int32_t best = std::numeric_limits<int32_t>::max();
    // Only hostiles last seen by the unit's side within kFallBackMemoryMin minutes count. Distance
    // is measured to their last known hex, not their true one.
    visit_buckets(u.hex, 1, [&](const Unit& t) {
        if (!t.alive || t.side == u.side || minute - t.last_seen[s] > kFallBackMemoryMin) return false;
        const int32_t d = hex_distance(u.hex, t.last_known[s]);
        if (d < best) {
            best = d;
            nearest = &t;
        }
        return false;
    });
    if (nearest != nullptr) {
        // The spot comes from hex_away, taken from the unit's hex relative to that last known
        // position. If no hostile qualifies or the spot is not land, the regroup point is used.
        const HexCoord spot = hex_away(u.hex, nearest->last_known[s], 6000.0);
        if (map.in_bounds(spot) && map.cell(spot).is_land()) return spot;
    }
    return regroup_point(unit);
}

bool World::standoff_stop(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return false;
    const Unit& u = *found;
    // Only units moving on a non-assault Move order stop for stand-off. This test also guarantees
    // a path index exists before the path is read below.
    if (u.halted() || u.move_mode == MoveMode::Assault || u.order != OrderKind::Move) return false;
    const int32_t s = effective_standoff(unit);
    if (s <= 0) return false;
    int32_t d = std::numeric_limits<int32_t>::max();
    int32_t id = -1;
    HexCoord p;
    // The search reaches 8 beyond the stand-off. A missing hostile leaves id at -1.
    nearest_recent_hostile(u.hex, s + 8, unit, d, id, p);
    if (id < 0) return false;
    const int32_t next = u.path[size_t(u.path_index)];
    if (next < 0 || size_t(next) >= map.cells.size()) return false;
    // The unit stops when its next cell would be closer than both its current distance and the
    // stand-off. Example: stand-off 3 and distance 4 with the next cell at 2 stops it. A unit
    // already at distance 2 may still move to a cell at 2, because 2 is not below 2.
    return hex_distance(map.index_to_hex(next), p) < std::min(d, s);
}

void World::pause_route(Unit& u, uint8_t reason, HexCoord blocking, int64_t recheck_at) {
    // Without a waypoint ahead there is nothing to pause, and the unit is left unchanged.
    if (!u.has_waypoint_left()) return;
    u.route_paused = reason;
    u.blocking_hex = blocking;
    u.halted_at_waypoint = false;
    u.recheck_at = recheck_at;
}

int32_t World::nearest_known_enemy(int32_t unit, int32_t d, HexCoord& position, int32_t& distance) const {
    const Unit* u = find_unit(unit);
    if (u == nullptr) return -1;
    const NearestEnemy n = nearest_enemy(
        NearestQuery{.centre = u->hex, .own = u->side, .reach = window_reach(d + 8), .memory = kStandoffMemoryMin,
                     .from = u->hex});
    // position and distance are written only when an enemy is found. The return is its id, or -1.
    if (n.id >= 0) {
        position = n.position;
        distance = n.distance;
    }
    return n.id;
}

namespace {

// A due stance becomes the unit's own.
void apply_stance(Unit& u) {
    u.roe = Roe(u.pending_roe);
    u.break_contact = BreakContact(u.pending_break_contact);
    u.standoff_setting = u.pending_standoff;
    u.stance_pending = false;
}

// A due Rejoin team order: the unit keeps its place in the team again.
void apply_rejoin(World& w, Unit& u, Group& g) {
    u.in_formation = true;
    u.waiting = false;
    u.clear_route();
    // Group leadership is dropped along with the unit's own route, and the event is posted only
    // for Company units.
    g.target_known = false;
    if (u.side == Side::Company) {
        w.post_event(EventKind::Order, u.id, false, format("%s rejoins %s.", u.name.c_str(), g.name.c_str()));
    }
}

// A due Move order: the route, or the one target, becomes current and its first leg starts.
void apply_route(World& w, Unit& u) {
    const bool company = u.side == Side::Company;
    const bool was_moving = u.moving();
    // The next cell and step progress are captured before clear_route discards the path.
    const int32_t next_cell = was_moving ? u.path[size_t(u.path_index)] : -1;
    const float progress = u.step_progress;
    const bool adjustment = u.pending_adjust;
    std::vector<Waypoint> route = std::move(u.pending_route);
    // Clearing the moved-from vector ensures it is empty before the next order.
    u.pending_route.clear();
    // An empty pending route is rebuilt from the single target and mode.
    if (route.empty()) {
        Waypoint only;
        only.hex = u.pending_target;
        only.mode = u.pending_mode;
        route.push_back(only);
    }
    u.clear_route();
    u.route = std::move(route);
    w.start_waypoint_leg(u, company);
    if (adjustment) {
        // A small change of route keeps what was already walked of the current step.
        if (was_moving && u.moving() && u.path[size_t(u.path_index)] == next_cell) u.step_progress = progress;
        if (company && u.has_waypoint_left()) {
            w.post_event(EventKind::Order, u.id, false, format("%s adjusts its route.", u.name.c_str()));
        }
    }
}

// A due Regroup, Rest and resupply, Fall back or Hold order: a path to where it sends the unit.
void apply_travel(World& w, Unit& u, OrderKind k) {
    const bool company = u.side == Side::Company;
    u.clear_route();
    if (k == OrderKind::Regroup || k == OrderKind::RestResupply) {
        // The path starts as a Move and is relabelled only if it actually began. The resting flag
        // is set either way.
        w.start_path(u, w.regroup_point(u.id), OrderKind::Move, company);
        if (u.moving()) u.order = k;
        u.resting = k == OrderKind::RestResupply;
    } else if (k == OrderKind::FallBack) {
        w.start_path(u, w.fall_back_point(u.id), OrderKind::FallBack, company);
    } else {
        // Hold, and any other kind that reaches here, paths to the hex recorded when the order was
        // given.
        w.start_path(u, u.pending_target, OrderKind::Hold, company);
    }
}

}  // namespace

void World::apply_pending_orders() {
    for (Unit& u : units) {
        if (!u.alive) continue;
        // A due stance applies even when the path budget holds back the unit's pending order.
        if (u.stance_pending && minute >= u.stance_due) apply_stance(u);
        // Path plans are the costly part of a tick: once the budget is spent, due orders wait.
        if (!u.pending || minute < u.due_at || !path_plan_allowed()) continue;
        // The pending flag is cleared before applying, so an order dropped below is gone for good.
        u.pending = false;
        const OrderKind k = u.pending_kind;

        // Any order other than Rejoin team takes a group-following unit out of its group. A Rejoin
        // team order for a unit with no followed group is discarded.
        if (followed_group(u) != nullptr) {
            if (k == OrderKind::RejoinTeam) {
                apply_rejoin(*this, u, *find_group(u.group));
                continue;
            }
            detach_from_group(u);
        } else if (k == OrderKind::RejoinTeam) {
            continue;
        }

        // Dismount is handled before the mounting fields are cleared below, so it does not end a
        // walk back to the carrier.
        if (k == OrderKind::Dismount) {
            execute_dismount(u);
            continue;
        }
        // A new order ends walking back to the carrier.
        u.mounting = false;
        u.board_at = -1;
        if (k == OrderKind::MountUp) {
            execute_mount(u);
            continue;
        }
        // The mode and resting flag are reset for every travel order. apply_travel sets resting
        // again for Rest and resupply.
        u.move_mode = u.pending_mode;
        u.resting = false;
        if (k == OrderKind::Move) {
            apply_route(*this, u);
        } else {
            apply_travel(*this, u, k);
        }
    }
}

}  // namespace quarn
