// Mounting and dismounting: the infantry a mechanised platoon carries is a unit of its own, its
// dismount team, made at set-up. Aboard, the team is out of play (its alive flag clear); a
// Dismount order puts it down on the carrier's hex, a Mount up order halts the carrier and walks
// the team back, and the mounting phase lets it board once both have stood together, halted, for
// 2 minutes.

#include "world/world.h"

namespace quarn {

namespace {

// Minutes a team and its halted carrier stand together before the team is aboard.
constexpr int64_t kBoardingMinutes = 2;

// Stops a unit where it stands: no route, no path, order Hold.
void halt_in_place(World& w, Unit& u) {
    u.clear_route();
    w.stop_path(u);
    u.destination = u.hex;
    u.order = OrderKind::Hold;
}

}  // namespace

void World::add_dismounts(int32_t carrier) {
    const Unit* found = find_unit(carrier);
    if (found == nullptr || find_formation(found->formation) == nullptr) return;
    const Unit& c = *found;
    const ApcInfo* apc = find_apc(c.equipment);
    const int32_t men = apc != nullptr ? apc->men : 8;
    const char* vehicle = apc != nullptr ? apc->name : "APC infantry";
    const int32_t squads = c.elements_max;
    const int32_t id = int32_t(units.size());
    // No placement and no random draw: the team rides aboard and shares its carrier's hex.
    Unit team = new_unit(id, c.formation, c.slot, c.side, UnitType::RiflePlt, c.name + " Dismounts",
                         format("%d squads of %d men (%s)", squads, men, vehicle), c.hex);
    team.elements_max = squads;
    team.elements_active = squads;
    team.squad_men = men;
    team.alive = false;
    team.aboard = true;
    team.carrier = carrier;
    team.morale = c.morale;
    team.ai_next = c.ai_next;
    formations[size_t(c.formation)].members.push_back(id);
    units.push_back(std::move(team));
    units[size_t(carrier)].team = id;
}

void World::execute_dismount(Unit& c) {
    if (!c.alive) return;
    Unit* t = find_unit(c.team);
    if (t == nullptr || !t->aboard || t->elements_active < 1) return;
    halt_in_place(*this, c);

    t->hex = c.hex;
    t->prev_hex = c.hex;
    halt_in_place(*this, *t);
    t->alive = true;
    t->aboard = false;
    t->mounting = false;
    t->board_at = -1;
    t->pending = false;
    t->stance_pending = false;
    t->move_mode = MoveMode::Hasty;
    t->resting = false;
    // A team that boarded while listed in a group leaves it now, not in the group phase.
    leave_group(*t);
    t->target = -1;
    t->fire_cooldown = 1;
    t->last_hit = -1000;
    t->strength = t->elements_max > 0 ? 100.0f * float(t->elements_active) / float(t->elements_max) : 0.0f;
    // The infantry steps out into the carrier's fight: its stance, what it knows and how it is seen.
    t->roe = c.roe;
    t->break_contact = c.break_contact;
    t->standoff_setting = c.standoff_setting;
    t->zone = c.zone;
    t->morale = c.morale;
    t->readiness = c.readiness;
    t->hot_until = c.hot_until;
    t->last_fired_upon = c.last_fired_upon;
    t->visible_until = c.visible_until;
    t->last_seen = c.last_seen;
    t->last_known = c.last_known;
    bucket_add(t->id);

    if (c.side == Side::Company) {
        post_event(EventKind::Order, t->id, false,
                   format("%s dismount %s: %d squad%s on foot.", c.name.c_str(), describe_place(c.hex).c_str(),
                          t->elements_active, plural(t->elements_active)));
    }
}

void World::execute_mount(Unit& u) {
    if (!can_mount(u.id)) {
        if (u.side == Side::Company) {
            post_event(EventKind::Info, u.id, false,
                       format("%s can't mount up: not enough vehicles left.", u.name.c_str()));
        }
        return;
    }
    // can_mount has checked both ends of the link.
    Unit& c = u.team >= 0 ? u : units[size_t(u.carrier)];
    Unit& t = u.team >= 0 ? units[size_t(u.team)] : u;
    detach_from_group(c);
    halt_in_place(*this, c);
    // A team left in its group would be sent to its place there every minute and never board.
    leave_group(t);
    t.mounting = true;
    t.board_at = -1;
    if (t.hex != c.hex) {
        t.move_mode = MoveMode::Hasty;
        start_path(t, c.hex, OrderKind::Move, false);
        if (t.halted()) {
            t.mounting = false;
            if (t.side == Side::Company) {
                post_event(EventKind::Info, t.id, false,
                           format("%s: no route back to %s.", t.name.c_str(), c.name.c_str()));
            }
            return;
        }
    }
    if (u.side == Side::Company) {
        post_event(EventKind::Order, t.id, false,
                   format("%s mounting up: %s halts and waits, %.1f km away.", t.name.c_str(), c.name.c_str(),
                          double(hex_distance(t.hex, c.hex)) * kKmPerHex));
    }
}

void World::update_mounting() {
    for (Unit& t : units) {
        if (!t.alive || !t.mounting) continue;
        const bool company = t.side == Side::Company;
        Unit* c = find_unit(t.carrier);
        if (c == nullptr || !c->alive) {
            t.mounting = false;
            t.board_at = -1;
            if (company) {
                post_event(EventKind::Info, t.id, false,
                           format("%s: the vehicles are gone, staying on foot.", t.name.c_str()));
            }
            continue;
        }
        if (t.hex == c->hex) {
            if (!t.halted()) halt_in_place(*this, t);
            if (!c->halted()) {
                t.board_at = -1;
                continue;
            }
            if (t.board_at < 0) t.board_at = minute + kBoardingMinutes;
            if (minute < t.board_at) continue;
            if (t.elements_active > 2 * c->elements_active) {
                // The carrier lost vehicles on the way: the squads stay on foot.
                t.mounting = false;
                t.board_at = -1;
                continue;
            }
            t.alive = false;
            t.aboard = true;
            t.mounting = false;
            t.board_at = -1;
            t.pending = false;
            t.stance_pending = false;
            t.target = -1;
            halt_in_place(*this, t);
            if (company) {
                post_event(EventKind::Order, c->id, false,
                           format("%s mounted up: %d squad%s aboard.", c->name.c_str(), t.elements_active,
                                  plural(t.elements_active)));
            }
            continue;
        }
        t.board_at = -1;
        if (!t.halted() && hex_distance(t.destination, c->hex) <= 1) continue;
        // Out of path plans this minute: try again in the next.
        if (!path_plan_allowed()) continue;
        start_path(t, c->hex, OrderKind::Move, false);
        if (t.halted() && t.hex != c->hex) {
            t.mounting = false;
            if (company) {
                post_event(EventKind::Info, t.id, false,
                           format("%s: no route back to %s.", t.name.c_str(), c->name.c_str()));
            }
        }
    }
}

}  // namespace quarn
