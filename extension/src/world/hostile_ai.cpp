// Hostile AI: the decisions of the enemy's forces and the armed bands, given through the same
// order operations as the player's, so they wait out the same command delays.
//
// Three levels run every minute, always in this order, and every random choice draws from rng in
// that order: the objectives of the main forces, the roaming of the bands, then each due unit in
// id order. The enemy queries read the unit buckets, which stand as at their last rebuild.

#include "world/hostile_ai.h"

#include <algorithm>

#include "map/random.h"
#include "world/world.h"

namespace quarn {

namespace {

constexpr int64_t kSightingMemoryMin = 180;   // an older sighting no longer gives an objective
constexpr int64_t kObjectiveStaleMin = 120;   // an objective older than this is replaced at a target decision
constexpr int64_t kTargetEveryMin = 360;      // plus 0..120: six to eight hours
constexpr int64_t kTargetSpreadMin = 121;
constexpr int64_t kDwellMin = 180;            // plus 0..240: three to seven hours
constexpr int64_t kDwellSpreadMin = 241;
constexpr int32_t kAtTownHexes = 5;           // a band member this close has arrived
constexpr int32_t kNextTownMin = 20;          // hexes from the current town
constexpr int32_t kNextTownMax = 120;
constexpr int64_t kDecideEveryMin = 15;       // plus 0..5
constexpr int64_t kDecideSpreadMin = 6;
constexpr float kWornOutMorale = 35.0f;       // below any of these three a unit is worn out
constexpr float kWornOutStrength = 25.0f;
constexpr float kWornOutAmmo = 10.0f;
constexpr int32_t kWornOutThreatHexes = 8;
constexpr int32_t kContactHexes = 24;
constexpr int32_t kDismountHexes = 4;         // infantry gets off this close to a seen enemy
constexpr int32_t kCallBackHexes = 11;        // and is called back aboard from this far
constexpr int32_t kKeepOffHexes = 9;          // HQs, recon and guns stop when an enemy comes this close
constexpr int32_t kEnemyDriftHexes = 3;       // a move on an enemy is renewed once it has moved further
constexpr int32_t kGoalNearHexes = 2;         // no move for a goal this close
constexpr int32_t kHqGoalHexes = 10;
constexpr int32_t kArtyGoalMaxHexes = 16;

// On the map and not water.
bool land_on_map(const World& w, HexCoord h) { return w.map.in_bounds(h) && w.map.cell(h).is_land(); }

// A unit of a main force that has not been declared broken.
bool in_main_force(const World& w, const Unit& u) {
    const Formation* f = w.find_formation(u.formation);
    return f != nullptr && f->main && !f->broken_announced;
}

// The newest sighting of an eligible enemy becomes the objective while it is recent and newer
// than the objective; a unit never seen keeps the "never" minute and does not count.
void take_sighting(World& w, Formation& f) {
    const size_t s = side_index(f.side);
    const bool three_way = w.scenario == ScenarioKind::ThreeWay;
    int64_t best_minute = kNeverSeen;
    HexCoord best_hex;
    for (const Unit& u : w.units) {
        if (!u.alive || u.side == f.side) continue;
        const bool eligible = u.side == Side::Company || (three_way && in_main_force(w, u));
        if (!eligible || u.last_seen[s] <= best_minute) continue;
        best_minute = u.last_seen[s];
        best_hex = u.last_known[s];
    }
    if (best_minute > f.objective_minute && w.minute - best_minute <= kSightingMemoryMin) {
        f.objective = best_hex;
        f.has_objective = true;
        f.objective_minute = best_minute;
    }
}

// The roulette's groups as seen from the formation's acting commander, or its first live member.
std::vector<AiGroup> enemy_groups(const World& w, int32_t formation) {
    std::vector<AiGroup> groups;
    const Formation& f = w.formations[size_t(formation)];
    const Unit* reference = w.find_unit(w.acting_commander(formation));
    if (reference == nullptr) {
        for (int32_t id : f.members) {
            const Unit* m = w.find_unit(id);
            if (m != nullptr && m->alive) {
                reference = m;
                break;
            }
        }
    }
    if (reference == nullptr) return groups;
    for (const Unit& u : w.units) {
        if (!u.alive || u.side == f.side || u.militia) continue;
        int32_t key;
        if (u.side == Side::Company) {
            key = -1;
        } else if (in_main_force(w, u)) {
            key = u.formation;
        } else {
            continue;
        }
        const int32_t d = hex_distance(reference->hex, u.hex);
        auto g = std::find_if(groups.begin(), groups.end(), [&](const AiGroup& x) { return x.key == key; });
        if (g == groups.end()) {
            groups.push_back(AiGroup{key, u.side, d});
        } else {
            g->distance = std::min(g->distance, d);
        }
    }
    return groups;
}

// A target decision: the minute of the next one, the enemy force to go for and, once the
// objective has gone stale, a new one near a random unit of that force.
void choose_objective(World& w, int32_t formation) {
    w.formations[size_t(formation)].next_target_at =
        w.minute + kTargetEveryMin + int64_t(random_below(w.rng, kTargetSpreadMin));

    AiGroup target;  // the company unless the roulette picks another force
    if (w.scenario == ScenarioKind::ThreeWay) {
        const std::vector<AiGroup> groups = enemy_groups(w, formation);
        const int32_t chosen = ai_roulette(groups, w.rng);
        if (chosen >= 0) target = groups[size_t(chosen)];
    }

    std::vector<int32_t> candidates;
    for (const Unit& u : w.units) {
        if (!u.alive || u.side != target.side || u.militia) continue;
        if (target.key >= 0 && u.formation != target.key) continue;
        candidates.push_back(u.id);
    }
    Formation& f = w.formations[size_t(formation)];
    if (candidates.empty() || w.minute - f.objective_minute <= kObjectiveStaleMin) return;
    const Unit& chosen = w.units[size_t(candidates[random_below(w.rng, candidates.size())])];
    const int32_t dcol = int32_t(random_below(w.rng, 9)) - 4;
    const int32_t drow = int32_t(random_below(w.rng, 9)) - 4;
    const HexCoord offset{chosen.hex.col + dcol, chosen.hex.row + drow};
    f.objective = land_on_map(w, offset) ? offset : chosen.hex;
    f.has_objective = true;
    f.objective_minute = w.minute;
}

// The enemy seen by the unit's side in its bucket window nearest to it within `reach` hexes; a
// later one replaces it only when strictly nearer. Through the tiles the rings go 1 and 4 hexes
// out before the whole reach.
const Unit* nearest_seen_enemy(const World& w, const Unit& unit, int32_t reach, int32_t& distance) {
    const NearestEnemy n =
        w.nearest_enemy(NearestQuery{.centre = unit.hex, .own = unit.side, .reach = 1, .limit = reach + 1,
                                     .seen_by = int32_t(side_index(unit.side)), .rings = {1, 4, reach}});
    distance = n.distance;
    return w.find_unit(n.id);
}

// Worn out: fall back from a seen enemy close by, else stop where it is.
void decide_worn_out(World& w, Unit& u) {
    int32_t d = 0;
    if (nearest_seen_enemy(w, u, kWornOutThreatHexes, d) != nullptr) {
        if (u.order != OrderKind::FallBack) w.order_fall_back(u.id);
    } else if (u.moving() && u.order != OrderKind::FallBack) {
        w.order_hold(u.id);
    }
}

// The settlement a formation is bound to; nullptr for an index outside this map's table.
const Settlement* formation_town(const World& w, const Formation& f) {
    // The index may come from another map or a save: outside this map's table there is no town.
    if (f.settlement < 0 || size_t(f.settlement) >= w.map.settlements.size()) return nullptr;
    return &w.map.settlements[size_t(f.settlement)];
}

// The armed bands dwell at their town, then move on to another of the same land region.
void ai_roam(World& w) {
    for (Formation& f : w.formations) {
        if (f.side == Side::Company || f.main || f.members.empty()) continue;
        const Settlement* town = formation_town(w, f);
        if (town == nullptr) continue;
        const HexCoord here = town->hex;
        int32_t live = 0;
        int32_t arrived = 0;
        for (int32_t id : f.members) {
            const Unit* u = w.find_unit(id);
            if (u == nullptr || !u->alive) continue;
            ++live;
            if (hex_distance(u->hex, here) <= kAtTownHexes) ++arrived;
        }
        // Still on the way until half of the band stands in town.
        if (live == 0 || 2 * arrived < live) continue;
        if (f.dwell_until == 0) {
            f.dwell_until = w.minute + kDwellMin + int64_t(random_below(w.rng, kDwellSpreadMin));
            continue;
        }
        if (w.minute < f.dwell_until) continue;
        std::vector<int32_t> towns;
        for (size_t s = 0; s < w.map.settlements.size(); ++s) {
            const int32_t d = hex_distance(w.map.settlements[s].hex, here);
            if (d >= kNextTownMin && d <= kNextTownMax && w.same_region(w.map.settlements[s].hex, here)) {
                towns.push_back(int32_t(s));
            }
        }
        if (!towns.empty()) f.settlement = towns[random_below(w.rng, towns.size())];
        f.dwell_until = 0;
    }
}

// Hold or close in on a seen enemy standing `distance` hexes away.
void ai_engage(World& w, int32_t id, HexCoord enemy_hex, int32_t distance) {
    const Unit& u = w.units[size_t(id)];
    if (u.type == UnitType::HQ || u.type == UnitType::ReconSect || u.type == UnitType::ArtyBty) {
        // These keep their distance: they only stop when an enemy comes close.
        if (u.moving() && distance <= kKeepOffHexes) w.order_hold(id);
        return;
    }
    if (distance < u.info().weapon_range) {
        if (u.moving()) w.order_hold(id);
        return;
    }
    if (u.halted() || hex_distance(u.destination, enemy_hex) > kEnemyDriftHexes) {
        w.order_move(id, enemy_hex, MoveMode::Hasty);
    }
}

// Move on the formation's objective or town, spread by the unit's slot.
void ai_goal_step(World& w, int32_t id) {
    const Unit& u = w.units[size_t(id)];
    const Formation* f = w.find_formation(u.formation);
    if (f == nullptr) return;
    HexCoord base;
    if (f->main && f->has_objective) {
        base = f->objective;
    } else if (const Settlement* town = formation_town(w, *f)) {
        base = town->hex;
    } else {
        return;
    }
    const HexCoord spread = ai_spread(base, u.slot);
    const HexCoord target = land_on_map(w, spread) ? spread : base;

    if (f->main) {
        // Guns and the command post stop short of the goal, within reach of it.
        const int32_t to_base = hex_distance(u.hex, base);
        const bool in_place =
            (u.type == UnitType::ArtyBty && to_base <= std::min(u.weapon_range() * 2 / 3, kArtyGoalMaxHexes)) ||
            (u.type == UnitType::HQ && to_base <= kHqGoalHexes);
        if (in_place) {
            if (u.moving()) w.order_hold(id);
            return;
        }
    }
    if (w.same_region(u.hex, target) && hex_distance(u.hex, target) > kGoalNearHexes &&
        (u.halted() || !(u.destination == target))) {
        w.order_move(id, target, MoveMode::Hasty);
    }
}

// One unit's decision, when it is due.
void ai_decide(World& w, int32_t id) {
    Unit& u = w.units[size_t(id)];
    if (!u.alive || u.side == Side::Company || w.minute < u.ai_next) return;
    // Drawn for every due unit, also for those that take no decision below.
    u.ai_next = w.minute + kDecideEveryMin + int64_t(random_below(w.rng, kDecideSpreadMin));
    if (u.militia || u.type == UnitType::SupplyCol || u.pending || u.mounting) return;
    if (u.moving() && u.order == OrderKind::FallBack) return;

    if (u.morale < kWornOutMorale || u.strength < kWornOutStrength || u.ammo < kWornOutAmmo) {
        decide_worn_out(w, u);
        return;
    }

    int32_t d = 0;
    const Unit* enemy = nearest_seen_enemy(w, u, kContactHexes, d);
    AiAction action;
    const Unit* team = w.find_unit(u.team);
    if (u.type == UnitType::MechPlt && team != nullptr && team->alive) {
        MechSituation s;
        s.enemy = enemy != nullptr;
        s.distance = d;
        s.halted = u.halted();
        s.can_mount = w.can_mount(id);
        s.team_pending = team->pending;
        s.can_dismount = w.can_dismount(id);
        action = ai_mech_action(s);
    } else if (enemy == nullptr) {
        // A team on foot waits for its carrier to take it aboard.
        action = u.carrier >= 0 && w.can_mount(id) ? AiAction::Nothing : AiAction::GoalStep;
    } else if (u.type == UnitType::MechPlt && d <= kDismountHexes && u.halted() && w.can_dismount(id)) {
        action = AiAction::Dismount;
    } else {
        action = AiAction::Engage;
    }

    switch (action) {
        case AiAction::Nothing:
            break;
        case AiAction::Hold:
            w.order_hold(id);
            break;
        case AiAction::Dismount:
            w.order_dismount(id);
            break;
        case AiAction::MountUp:
            w.order_mount(id);
            break;
        case AiAction::Engage:
            ai_engage(w, id, enemy->hex, d);
            break;
        case AiAction::GoalStep:
            ai_goal_step(w, id);
            break;
    }
}

}  // namespace

int32_t ai_roulette(const std::vector<AiGroup>& groups, uint64_t& rng) {
    const double u = random_unit(rng);
    if (groups.empty()) return -1;
    // Squared distances of a large map overflow 32 bits, so the weights are doubles throughout.
    const auto weight = [](const AiGroup& g) {
        const double d = double(g.distance);
        return g.distance <= 1 ? 1.0 : 1.0 / (d * d);
    };
    double total = 0.0;
    for (const AiGroup& g : groups) total += weight(g);
    double x = u * total;
    for (size_t i = 0; i < groups.size(); ++i) {
        x -= weight(groups[i]);
        if (x <= 0.0) return int32_t(i);
    }
    return int32_t(groups.size() - 1);
}

AiAction ai_mech_action(const MechSituation& s) {
    if (!s.enemy) {
        if (!s.can_mount) return AiAction::GoalStep;
        return s.team_pending ? AiAction::Nothing : AiAction::MountUp;
    }
    const int32_t d = s.distance;
    if (d <= kDismountHexes) {
        if (s.halted) {
            if (s.can_dismount) return AiAction::Dismount;
            return s.can_mount ? AiAction::Nothing : AiAction::Engage;
        }
        return s.can_mount ? AiAction::Hold : AiAction::Engage;
    }
    if (!s.can_mount) return AiAction::Engage;
    // Between the two it waits, only stopping a carrier that has just come within reach.
    if (d < kCallBackHexes) return !s.halted && d == kDismountHexes + 1 ? AiAction::Hold : AiAction::Nothing;
    return s.team_pending ? AiAction::Nothing : AiAction::MountUp;
}


void World::run_hostile_ai() {
    ai_pick_targets();
    ai_roam(*this);
    // Orders only queue here, so no unit moves while the tiles serve the contact tests.
    const TilesForPhase tiles(*this);
    for (size_t id = 0; id < units.size(); ++id) ai_decide(*this, int32_t(id));
}

void World::ai_pick_targets() {
    for (size_t i = 0; i < formations.size(); ++i) {
        Formation& f = formations[i];
        if (!f.main || f.side == Side::Company) continue;
        take_sighting(*this, f);
        if (minute < f.next_target_at) continue;
        choose_objective(*this, int32_t(i));
    }
}

}  // namespace quarn
