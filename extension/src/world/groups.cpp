// Groups: the player's teams under a leader, their shapes and places, the group orders, and the
// phase that keeps members in formation each minute.
//
// A member's place is worked out afresh every minute from the leader's hex and heading (or, in
// a column, from the leader's trail), and a member is re-planned only when its place or the
// leader's goal has moved away from where it is heading: plans are the costly part of a tick.

#include <algorithm>
#include <cmath>

#include "map/hex_round.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {

const char* group_shape_name(uint8_t shape) {
    static const char* const names[] = {"Keep layout", "Column", "Line", "Wedge"};
    return shape < 4 ? names[shape] : names[0];
}

namespace {

Group* active_group(World& w, int32_t id) {
    Group* g = w.find_group(id);
    return g != nullptr && g->active ? g : nullptr;
}

// Takes member `index` out of the list with its offsets, keeping the order of the rest.
void erase_member(Group& g, size_t index) {
    g.members.erase(g.members.begin() + std::ptrdiff_t(index));
    if (index < g.dx.size()) g.dx.erase(g.dx.begin() + std::ptrdiff_t(index));
    if (index < g.dy.size()) g.dy.erase(g.dy.begin() + std::ptrdiff_t(index));
}

// Every member's offset from the leader's hex centre as the units stand now.
void record_layout(World& w, Group& g) {
    const Unit* leader = w.find_unit(g.leader);
    g.dx.assign(g.members.size(), 0.0f);
    g.dy.assign(g.members.size(), 0.0f);
    if (leader == nullptr) return;
    const Point2 origin = hex_center(leader->hex);
    for (size_t i = 0; i < g.members.size(); ++i) {
        const Unit* m = w.find_unit(g.members[i]);
        if (m == nullptr) continue;
        const Point2 c = hex_center(m->hex);
        g.dx[i] = float(c.x - origin.x);
        g.dy[i] = float(c.y - origin.y);
    }
}

// Members keeping formation drop their pending order and route before the leader is ordered;
// their paths stay, the group phase moves them.
void clear_followers(World& w, const Group& g) {
    for (int32_t id : g.members) {
        Unit* m = w.find_unit(id);
        if (m == nullptr || !m->in_formation) continue;
        m->pending = false;
        m->clear_route();
    }
}

// The trail cell `back` places before the newest, when the trail is long enough.
bool trail_point(const World& w, const Group& g, int64_t back, HexCoord& out) {
    if (back < 0 || int64_t(g.trail.size()) <= back) return false;
    const int32_t cell = g.trail[g.trail.size() - 1 - size_t(back)];
    if (cell < 0 || size_t(cell) >= w.map.cells.size()) return false;
    out = w.map.index_to_hex(cell);
    return true;
}

// Losses and succession of one group before it keeps formation: dead members leave, a dead
// leader hands command on. False when the group is gone.
bool keep_command(World& w, int32_t gid) {
    Group& g = w.groups[size_t(gid)];
    Unit* leader = w.find_unit(g.leader);
    const bool leader_alive = leader != nullptr && leader->alive;
    if (g.members.empty()) {
        if (leader_alive) {
            w.disband_group(gid);
        } else {
            if (leader != nullptr) leader->group = -1;
            g = Group{};
        }
        return false;
    }
    for (size_t i = g.members.size(); i-- > 0;) {
        Unit* m = w.find_unit(g.members[i]);
        if (m != nullptr && m->alive) continue;
        if (m != nullptr) m->group = -1;
        erase_member(g, i);
    }
    if (!leader_alive) {
        if (leader != nullptr) leader->group = -1;
        if (g.members.empty()) {
            g = Group{};
            return false;
        }
        // The last HQ in list order takes command, else the first member.
        size_t pick = 0;
        for (size_t i = 0; i < g.members.size(); ++i) {
            if (w.units[size_t(g.members[i])].type == UnitType::HQ) pick = i;
        }
        const float ox = pick < g.dx.size() ? g.dx[pick] : 0.0f;
        const float oy = pick < g.dy.size() ? g.dy[pick] : 0.0f;
        const int32_t successor = g.members[pick];
        erase_member(g, pick);
        for (float& x : g.dx) x -= ox;
        for (float& y : g.dy) y -= oy;
        g.leader = successor;
        g.target_known = false;
        Unit& s = w.units[size_t(successor)];
        s.in_formation = false;
        if (g.side == Side::Company) {
            w.post_event(EventKind::Info, successor, true,
                         format("%s takes command of %s.", s.name.c_str(), g.name.c_str()));
        }
    }
    if (g.members.empty()) {
        w.disband_group(gid);
        return false;
    }
    return true;
}

// Where a member belongs: in a column its point on the leader's trail (when there is one), in
// another shape its slot round the leader, or the trail point where that slot is the leader's hex or
// held by a hostile unit. `detour_test` says whether a way to the slot must be tested for a detour.
HexCoord member_slot(const World& w, const Group& g, size_t index, const Unit& u, bool has_trail,
                     HexCoord trail_hex, bool& detour_test) {
    const Unit& leader = w.units[size_t(g.leader)];
    const bool assault = u.move_mode == MoveMode::Assault;
    if (g.shape == GroupShape::Column) {
        return has_trail ? trail_hex : w.group_slot_hex(g, int32_t(index), leader.hex, g.heading);
    }
    const HexCoord slot = w.group_slot_hex(g, int32_t(index), leader.hex, g.heading);
    const bool unusable = slot == leader.hex || (!assault && w.hostile_on_hex(slot, u.id));
    if (unusable && has_trail) return trail_hex;
    detour_test = true;
    return slot;
}

// Sends a member towards its slot at the leader's pace of march, or, when `detour_test` finds the way
// there far dearer than its distance, towards the trail point; answers the place it now heads for.
HexCoord plan_member(World& w, Unit& u, const Unit& leader, HexCoord slot, bool detour_test, HexCoord trail_hex,
                     bool was_moving) {
    const int32_t next_cell = was_moving ? u.path[size_t(u.path_index)] : -1;
    const float progress = u.step_progress;
    const auto plan_to = [&](HexCoord target) {
        u.resting = false;
        u.move_mode = leader.move_mode;
        w.start_path(u, target, OrderKind::Move, false);
        // A member turned onto the step it was already taking keeps what it walked of it.
        if (was_moving && !u.halted() && u.path[size_t(u.path_index)] == next_cell) u.step_progress = progress;
    };
    plan_to(slot);
    if (detour_test && !u.halted() && trail_hex != u.hex) {
        // A place that costs far more than its distance lies behind an obstacle: follow the leader.
        const float minutes = w.remaining_path_minutes(u);
        const float pace = !leader.halted() && leader.step_cost > 2.5f ? leader.step_cost : 2.5f;
        if (minutes > 2.0f * float(hex_distance(u.hex, slot)) * pace + 10.0f) {
            plan_to(trail_hex);
            return trail_hex;
        }
    }
    return slot;
}

// One member's place this minute: where it belongs, whether it is re-planned, and whether the
// leader must wait for it.
void keep_place(World& w, int32_t gid, size_t index, bool goal_changed, int32_t wait_distance) {
    Group& g = w.groups[size_t(gid)];
    Unit& u = w.units[size_t(g.members[index])];
    if (!u.in_formation || u.order == OrderKind::FallBack || u.pending) return;
    Unit& leader = w.units[size_t(g.leader)];
    const bool assault = u.move_mode == MoveMode::Assault;
    HexCoord trail_hex;
    const bool has_trail = trail_point(w, g, int64_t(index + 1) * g.spacing, trail_hex);

    bool detour_test = false;
    HexCoord slot = member_slot(w, g, index, u, has_trail, trail_hex, detour_test);
    if (!assault && w.hostile_on_hex(slot, u.id)) return;

    const bool was_moving = !u.halted();
    bool plan;
    if (!was_moving) {
        // Standing on the trail behind a leader still heading for the same goal is good enough.
        if (u.hex != slot && has_trail && u.hex == trail_hex && !leader.halted() && !goal_changed) return;
        plan = u.hex != slot;
    } else {
        const bool heading_there = hex_distance(u.destination, slot) <= 1 ||
                                   (has_trail && hex_distance(u.destination, trail_hex) <= 1);
        plan = !heading_there || (goal_changed && u.hex != slot);
    }

    if (plan) slot = plan_member(w, u, leader, slot, detour_test && has_trail, trail_hex, was_moving);

    const bool has_path = !u.halted();
    if (!has_path && u.hex != slot) return;
    const HexCoord reference =
        has_path && has_trail && hex_distance(u.destination, trail_hex) <= 1 ? trail_hex : slot;
    const bool can_move = u.on_foot() || u.fuel > 0.0f;
    if (can_move && !leader.halted() && hex_distance(u.hex, reference) > wait_distance) leader.waiting = true;
}

}  // namespace

namespace {

// Who joins a new group under `leader`: each listed id once, in the given order. False when the
// list lacks the leader or is too long, a unit may not join, or no table room would be left.
bool gather_members(World& w, const std::vector<int32_t>& ids, int32_t leader, const Unit& head,
                    std::vector<int32_t>& listed) {
    // A repeated id is taken once, so no unit holds two places.
    listed.reserve(ids.size());
    std::vector<bool> seen(w.units.size(), false);
    for (int32_t id : ids) {
        if (w.find_unit(id) == nullptr) return false;
        if (seen[size_t(id)]) continue;
        seen[size_t(id)] = true;
        listed.push_back(id);
    }
    if (!seen[size_t(leader)] || listed.size() - 1 > kMaxGroupMembers) return false;
    bool frees_record = false;  // a listed unit leads a group that dissolves below
    for (int32_t id : listed) {
        const Unit* u = &w.units[size_t(id)];
        if (!w.usable_for_orders(*u) || u->side != head.side || u->formation != head.formation) return false;
        const Group* old = active_group(w, u->group);
        if (old != nullptr && old->leader == id) frees_record = true;
    }
    bool has_free = frees_record;
    for (const Group& g : w.groups) has_free = has_free || !g.active;
    return has_free || w.groups.size() < kMaxGroups;
}

// The joining units leave the groups they were in; a leader's group dissolves.
void leave_old_groups(World& w, const std::vector<int32_t>& listed) {
    for (int32_t id : listed) {
        Unit& u = w.units[size_t(id)];
        Group* old = active_group(w, u.group);
        if (old == nullptr) continue;
        if (old->leader == id) {
            w.disband_group(u.group);
            continue;
        }
        w.leave_group(u);
    }
}

// The first team colour no active group wears; kSharedGroupColor when all are taken.
uint8_t free_group_color(const World& w) {
    bool taken[kSharedGroupColor] = {};
    for (const Group& g : w.groups) {
        if (g.active && g.color < kSharedGroupColor) taken[g.color] = true;
    }
    uint8_t color = 0;
    while (color < kSharedGroupColor && taken[color]) ++color;
    return color;
}

}  // namespace

int32_t World::create_group(const std::vector<int32_t>& ids, int32_t leader) {
    const Unit* head = find_unit(leader);
    if (head == nullptr) return -1;
    std::vector<int32_t> listed;
    if (!gather_members(*this, ids, leader, *head, listed)) return -1;
    leave_old_groups(*this, listed);

    size_t slot = 0;
    while (slot < groups.size() && groups[slot].active) ++slot;
    if (slot == groups.size()) groups.emplace_back();
    const uint8_t color = free_group_color(*this);

    Group g;
    g.active = true;
    g.name = std::string("Team ") + char('A' + color);
    g.side = head->side;
    g.formation = head->formation;
    g.leader = leader;
    g.color = color;
    for (int32_t id : listed) {
        if (id != leader) g.members.push_back(id);
    }
    record_layout(*this, g);
    groups[slot] = std::move(g);
    const int32_t gid = int32_t(slot);
    for (int32_t id : listed) {
        Unit& u = units[size_t(id)];
        u.group = gid;
        u.waiting = false;
        u.in_formation = id != leader;
    }
    return gid;
}

bool World::disband_group(int32_t group) {
    Group* g = active_group(*this, group);
    if (g == nullptr) return false;
    const auto release = [&](int32_t id) {
        Unit* u = find_unit(id);
        if (u == nullptr || u->group != group) return;
        u->group = -1;
        u->in_formation = false;
        u->waiting = false;
    };
    release(g->leader);
    for (int32_t id : g->members) release(id);
    *g = Group{};
    return true;
}

void World::leave_group(Unit& u) {
    Group* g = active_group(*this, u.group);
    if (g != nullptr && g->leader == u.id) {
        disband_group(u.group);
        return;
    }
    if (g != nullptr) {
        for (size_t i = 0; i < g->members.size(); ++i) {
            if (g->members[i] == u.id) {
                erase_member(*g, i);
                break;
            }
        }
    }
    u.group = -1;
    u.in_formation = false;
    u.waiting = false;
}

bool World::set_group_shape(int32_t group, int32_t shape, int32_t spacing) {
    Group* g = active_group(*this, group);
    if (g == nullptr) return false;
    if (shape >= 0 && shape < kGroupShapes) g->shape = GroupShape(shape);
    if (spacing > 0) g->spacing = std::min(spacing, kMaxGroupSpacing);
    if (g->shape == GroupShape::KeepLayout) record_layout(*this, *g);
    g->target_known = false;
    return true;
}

int32_t World::order_group_move(int32_t group, HexCoord hex, MoveMode mode) {
    Group* g = active_group(*this, group);
    if (g == nullptr) return -1;
    Waypoint w;
    w.hex = hex;
    w.mode = mode;
    bool adjust = false;
    if (route_delay(g->leader, std::vector<Waypoint>{w}, adjust) < 0) return -1;
    clear_followers(*this, *g);
    return order_move(g->leader, hex, mode);
}

int32_t World::order_group_route(int32_t group, const std::vector<Waypoint>& route, bool& adjust) {
    adjust = false;
    Group* g = active_group(*this, group);
    if (g == nullptr) return -1;
    if (route_delay(g->leader, route, adjust) < 0) return -1;
    clear_followers(*this, *g);
    return order_route(g->leader, route, adjust);
}

int32_t World::order_group_hold(int32_t group) {
    Group* g = active_group(*this, group);
    if (g == nullptr) return -1;
    // The same test order_hold makes, before any member is touched.
    const Unit* leader = find_unit(g->leader);
    if (leader == nullptr || !usable_for_orders(*leader)) return -1;
    clear_followers(*this, *g);
    return order_hold(g->leader);
}

const Group* World::followed_group(const Unit& unit) const {
    const Group* g = find_group(unit.group);
    return g != nullptr && g->active && g->leader != unit.id ? g : nullptr;
}

void World::detach_from_group(Unit& unit) {
    const Group* g = find_group(unit.group);
    if (g == nullptr || g->leader == unit.id) return;
    unit.in_formation = false;
    unit.waiting = false;
}

HexCoord World::group_slot_hex(const Group& g, int32_t index, HexCoord reference, float heading) const {
    const double d = double(g.spacing) * kHexWidth;
    const double k = double(index / 2 + 1);
    const double sign = index % 2 == 0 ? 1.0 : -1.0;
    const double t = double(heading);
    const double fx = std::cos(t);
    const double fy = std::sin(t);
    const double sx = -fy;
    const double sy = fx;
    double ox = 0.0;
    double oy = 0.0;
    switch (g.shape) {
        case GroupShape::Line:
            ox = sign * k * d * sx;
            oy = sign * k * d * sy;
            break;
        case GroupShape::Wedge:
            ox = sign * k * d * sx - k * d * fx;
            oy = sign * k * d * sy - k * d * fy;
            break;
        case GroupShape::Column:
            ox = -(double(index) + 1.0) * d * fx;
            oy = -(double(index) + 1.0) * d * fy;
            break;
        default:
            if (index >= 0 && size_t(index) < g.dx.size() && size_t(index) < g.dy.size()) {
                ox = g.dx[size_t(index)];
                oy = g.dy[size_t(index)];
            }
            break;
    }
    const Point2 c = hex_center(reference);
    const HexCoord slot = world_to_hex(c.x + ox, c.y + oy);
    if (map.in_bounds(slot) && map.cell(slot).is_land() && same_region(reference, slot)) return slot;
    return reference;
}

void World::update_groups() {
    // Column into line when an enemy is known within 3 hexes of the leader.
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        const Unit* leader = find_unit(g.leader);
        if (!g.active || g.shape != GroupShape::Column || leader == nullptr || !leader->alive) continue;
        int32_t d = 4;
        int32_t enemy = -1;
        nearest_known_hostile(leader->hex, 19, g.leader, d, enemy);
        if (enemy < 0) continue;
        set_group_shape(int32_t(gi), int32_t(GroupShape::Line), 0);
        if (g.side == Side::Company) {
            post_event(EventKind::Info, g.leader, false,
                       format("%s deploys from column into line: enemy known %.1f km away.", g.name.c_str(),
                              double(d) * kKmPerHex));
        }
    }

    for (size_t gi = 0; gi < groups.size(); ++gi) {
        if (!groups[gi].active) continue;
        const int32_t gid = int32_t(gi);
        if (!keep_command(*this, gid)) continue;
        Group& g = groups[gi];
        Unit& leader = units[size_t(g.leader)];
        leader.waiting = false;
        for (int32_t id : g.members) units[size_t(id)].waiting = false;
        if (leader.order == OrderKind::FallBack) continue;

        if (map.in_bounds(leader.hex)) {
            const int32_t here = map.cell_index(leader.hex);
            if (g.trail.empty() || g.trail.back() != here) g.trail.push_back(here);
            if (g.trail.size() > kTrailLength) {
                g.trail.erase(g.trail.begin(), g.trail.end() - std::ptrdiff_t(kTrailLength));
            }
        }
        const bool leader_moving = !leader.halted();
        const HexCoord goal = leader_moving ? leader.destination : leader.hex;
        const bool goal_changed = !(g.target_known && g.target == goal);
        g.target_known = true;
        g.target = goal;
        if (leader_moving) {
            const size_t ahead = std::min(size_t(leader.path_index) + 4, leader.path.size() - 1);
            const int32_t cell = leader.path[ahead];
            if (cell >= 0 && size_t(cell) < map.cells.size()) {
                const HexCoord toward = map.index_to_hex(cell);
                if (toward != leader.hex) {
                    const Point2 a = hex_center(leader.hex);
                    const Point2 b = hex_center(toward);
                    g.heading = float(std::atan2(b.y - a.y, b.x - a.x));
                }
            }
        }
        const int32_t wait_distance = g.spacing / 2 + 3;
        for (size_t i = 0; i < g.members.size(); ++i) {
            keep_place(*this, gid, i, goal_changed, wait_distance);
        }
    }
}

}  // namespace quarn
