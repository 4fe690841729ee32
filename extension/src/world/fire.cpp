// Fire and suppression: Hot units pick the nearest enemy their side sees, aim, fire in cycles, hit,
// suppress and destroy elements; batteries fire through observers and move after a spell of fire;
// suppression fades once its hold has passed and pins or releases units.

#include <algorithm>
#include <climits>
#include <cmath>

#include "map/random.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {

namespace {

// Whole minutes or elements from a real: the whole part, and one more when the fraction beats a
// draw. The draw is made even for a whole value: the order of draws is part of the battle.
int32_t stochastic_round(uint64_t& rng, double x) {
    const double u = random_unit(rng);
    if (!(x > 0.0)) return 0;
    const double whole = std::floor(std::min(x, 1e9));
    return int32_t(whole) + (x - whole > u ? 1 : 0);
}

uint8_t terrain_at(const World& w, HexCoord hex) {
    return w.map.in_bounds(hex) ? w.map.cell(hex).terrain : uint8_t(TerrainClass::Water);
}

bool in_cover(const World& w, HexCoord hex) {
    const uint8_t t = terrain_at(w, hex);
    return t == uint8_t(TerrainClass::Forest) || t == uint8_t(TerrainClass::BuiltUp);
}

// "Hostile" or "Rival" at the head of a sentence.
std::string capitalised_side(const World& w, const Unit& u) {
    std::string word = side_noun(w, u.side);
    if (!word.empty()) word[0] = char(word[0] - 'a' + 'A');
    return word;
}

// The fire phase's record of who side `side` sees alive (TickScratch::fire_seen); nothing outside
// the phase.
void set_fire_seen(World& w, size_t side, int32_t unit, bool seen) {
    const size_t words = w.scratch.fire_seen_words;
    if (unit < 0 || size_t(unit) >= words * 64) return;
    uint64_t& word = w.scratch.fire_seen[side * words + (size_t(unit) >> 6)];
    const uint64_t bit = uint64_t(1) << (unit & 63);
    word = seen ? word | bit : word & ~bit;
}

float strength_of(int32_t active, int32_t max) { return max > 0 ? float(int64_t(active) * 100) / float(max) : 0.0f; }

}  // namespace

float World::hit_chance(const Unit& p, const Unit& d) const {
    const bool armoured = d.info().armoured;
    const uint8_t cover = terrain_at(*this, d.hex);
    // The cover factor is the one the plan key and the hex view show; shells falling on armour
    // ignore it.
    const float cover_factor = cover_hit_factor(cover, !armoured);
    float e;
    if (p.info().indirect) {
        e = armoured ? 0.28f : 0.49f * cover_factor;
    } else {
        const float dist = float(hex_distance(p.hex, d.hex));
        const float reach = float(p.info().weapon_range);
        e = 0.42f * (1.0f - 0.5f * dist / (reach + 1.0f));
        e *= cover_factor;
        if (!d.halted()) e *= 0.8f;
        if (!p.halted()) {
            switch (p.move_mode) {
                case MoveMode::Hasty: e *= 0.75f; break;
                case MoveMode::RoadMarch: e *= 0.5f; break;
                case MoveMode::Deliberate: break;
                case MoveMode::Assault: e *= 0.85f; break;
            }
        }
    }
    if (!d.halted() && d.move_mode == MoveMode::RoadMarch) e *= 1.3f;
    return e;
}

namespace {

// Result of one round of fire on a target.
struct Round {
    bool hit = false;
    int32_t kills = 0;
    float intensity = 0.0f;  // suppressive intensity before cover
};

Round indirect_round(World& w, Unit& p, Unit& d, float e) {
    Round r;
    if (p.firing_since < 0) {
        p.firing_since = w.minute;
        p.displace_after = 15 + int32_t(random_below(w.rng, 6));
    }
    d.morale = std::max(0.0f, d.morale - 0.7f);
    const bool armoured = d.info().armoured;
    if (double(e) > random_unit(w.rng)) {
        r.hit = true;
        const double v = random_unit(w.rng);
        float k = (0.6f + 0.8f * float(v)) * p.info().firepower * float(p.elements_active) /
                  float(std::max(1, p.elements_max));
        if (armoured) k *= p.info().anti_armour;
        k *= float(d.elements_max) / 100.0f;
        r.kills = stochastic_round(w.rng, double(k));
    }
    r.intensity = float(std::min(r.kills, d.elements_active)) + float(p.elements_active) * p.fire_weight();
    if (armoured) r.intensity *= 0.5f;
    return r;
}

Round direct_round(World& w, Unit& p, Unit& d, float e) {
    Round r;
    const size_t ds = side_index(d.side);
    // Shooting gives the firer away to the side it shoots at.
    if (hex_distance(p.hex, d.hex) <= std::max(8, d.info().spot_range)) {
        p.visible_until[ds] = std::max(p.visible_until[ds], w.minute + 2);
        set_fire_seen(w, ds, p.id, true);
        if (d.side == Side::Company && w.minute - p.last_seen[ds] > 30) {
            w.post_event(EventKind::UnderFire, d.id, true,
                         format("%s under fire from a %s %s.", d.name.c_str(), side_noun(w, p.side),
                                p.info().name));
        }
        p.last_seen[ds] = w.minute;
        p.last_known[ds] = p.hex;
    }
    d.morale = std::max(0.0f, d.morale - 0.7f);
    const bool armoured = d.info().armoured;
    float kill = 0.073f * p.info().firepower;
    if (armoured) kill *= p.info().anti_armour;
    const int64_t shots = int64_t(p.info().shots_per_element) * std::max(0, p.elements_active);
    for (int64_t i = 0; i < shots; ++i) {
        if (!(double(e) > random_unit(w.rng))) continue;
        r.hit = true;
        const double v = random_unit(w.rng);
        const double z = random_unit(w.rng);
        if (double(std::min(0.95f, kill * (0.6f + 0.8f * float(v)))) > z) ++r.kills;
    }
    r.intensity = float(std::min(r.kills, d.elements_active)) + float(p.elements_active) * p.fire_weight();
    if (armoured) r.intensity *= 0.3f;
    return r;
}

// A unit whose last element is gone: dead, with its counters and texts.
void destroy_unit(World& w, const Unit& p, Unit& d) {
    const int32_t target = d.id;
    d.strength = 0.0f;
    d.alive = false;
    for (size_t s = 0; s < size_t(kSides); ++s) set_fire_seen(w, s, target, false);
    d.path.clear();
    d.path_index = 0;
    d.pending = false;
    const std::string place = w.describe_place(d.hex);
    if (d.side == Side::Company) {
        if (!d.militia) ++w.losses;
        if (d.militia) {
            w.post_event(EventKind::Destroyed, target, true,
                       format("%s wiped out %s: the town has no garrison left.", d.name.c_str(), place.c_str()));
        } else if (d.type == UnitType::HQ) {
            w.post_event(EventKind::Destroyed, target, true,
                       format("%s has been destroyed %s. Orders will be slow, and the trains need about %d minutes "
                              "to report to a new commander.",
                              d.name.c_str(), place.c_str(), 60));
        } else {
            w.post_event(EventKind::Destroyed, target, true,
                       format("%s has been destroyed %s.", d.name.c_str(), place.c_str()));
        }
    } else if (p.side == Side::Company) {
        ++w.kills;
        w.post_event(EventKind::Destroyed, target, false,
                   format("%s %s destroyed by %s.", capitalised_side(w, d).c_str(), d.info().name,
                          p.name.c_str()));
    } else if (p.side != d.side && w.minute < d.visible_until[kPlayerIndex]) {
        w.post_event(EventKind::Destroyed, target, false,
                   format("%s %s destroyed %s by %s fire.", capitalised_side(w, d).c_str(), d.info().name,
                          place.c_str(), side_noun(w, p.side)));
    }
    if (d.type == UnitType::SupplyCol) {
        const std::string text =
            format("destroyed %s with %.0f L diesel, %.1f t ammunition, %.0f kg food aboard", place.c_str(), d.cargo_l,
                   d.cargo_t, d.cargo_kg);
        if (d.convoy_route >= 0) w.suspend_route(target, text);
        d.cargo_l = 0.0;
        d.cargo_t = 0.0;
        d.cargo_kg = 0.0;
    }
}

// One shot or salvo: its cost to the firer, the hit, the suppression, the combat it registers and
// the losses.
void fire_on(World& w, Unit& p, Unit& d, const EngageFactors& f) {
    const UnitTypeInfo& info = p.info();
    const float e = w.hit_chance(p, d);

    d.last_fired_upon = w.minute;
    p.fire_cooldown = std::max(1, stochastic_round(w.rng, double(f.cycle_min)));
    const float spent = info.ammo_per_shot > 0.0f ? float(info.shots_per_element) * info.ammo_per_shot
                                                  : (info.indirect ? 2.5f : 1.2f);
    p.ammo = std::max(0.0f, p.ammo - spent);
    p.last_fired = w.minute;
    p.last_target = d.id;
    p.readiness = std::max(20.0f, p.readiness - 0.1f);

    const Round round = info.indirect ? indirect_round(w, p, d, e) : direct_round(w, p, d, e);
    float intensity = round.intensity;
    if (in_cover(w, d.hex)) intensity *= 0.6f;
    const int32_t hold = std::max(1, stochastic_round(w.rng, double(f.cycle_min)));
    d.add_suppression(w.minute + hold, intensity);

    w.register_combat(p.hex, false);
    if (!round.hit) {
        w.register_combat(d.hex, info.indirect);
        return;
    }
    w.register_combat(d.hex, true);
    w.apply_losses(p, d, round.kills);
}

}  // namespace

// Cargo and squads aboard go with the vehicles that carried them.
void World::apply_losses(const Unit& p, Unit& d, int32_t kills) {
    const int32_t target = d.id;
    const bool company = d.side == Side::Company;
    const int32_t a = d.elements_active;
    const int32_t lost = std::max(0, std::min(kills, a));
    const int32_t r = a - lost;

    if (lost > 0 && d.type == UnitType::SupplyCol && a > 0) {
        const double before_l = d.cargo_l, before_t = d.cargo_t, before_kg = d.cargo_kg;
        const double keep = double(r) / double(a);
        d.cargo_l *= keep;
        d.cargo_t *= keep;
        d.cargo_kg *= keep;
        const double lost_l = before_l - d.cargo_l, lost_t = before_t - d.cargo_t, lost_kg = before_kg - d.cargo_kg;
        if (company && lost_l + lost_t + lost_kg > 0.01) {
            post_event(EventKind::Supply, target, false,
                       format("%s: %d truck%s lost with %.0f L diesel, %.1f t ammunition, %.0f kg food.",
                              d.name.c_str(), lost, plural(lost), lost_l, lost_t, lost_kg));
        }
    }
    d.elements_active = r;
    d.strength = strength_of(r, d.elements_max);
    Unit* team = find_unit(d.team);
    if (lost > 0 && team != nullptr && team != &d) {
        Unit& squads = *team;
        if (squads.aboard && squads.elements_active > 0) {
            const int32_t s = squads.elements_active;
            const int32_t survivors = stochastic_round(rng, double(s) * double(r) / double(a));
            if (survivors < s) {
                if (company) {
                    post_event(EventKind::Info, target, false,
                               format("%d squad%s aboard %s lost with the vehicles.", s - survivors,
                                      plural(s - survivors), d.name.c_str()));
                }
                squads.elements_active = survivors;
                squads.strength = strength_of(survivors, squads.elements_max);
            }
        }
    }
    d.morale = std::max(0.0f, d.morale - float(lost) * 60.0f / float(std::max(1, d.elements_max)));
    d.last_hit = minute;
    if (r == 0) destroy_unit(*this, p, d);
}

namespace {

// Who each side sees alive through the fire phase (TickScratch::fire_seen), kept while the tiles
// serve the target search, which then reads the bits rather than each unit.
void see_for_fire(World& w) {
    const size_t words = (w.units.size() + 63) / 64;
    w.scratch.fire_seen.assign(words * size_t(kSides), 0);
    w.scratch.fire_seen_words = words;
    for (const Unit& u : w.units) {
        if (!u.alive) continue;
        for (size_t s = 0; s < size_t(kSides); ++s) {
            if (w.minute < u.visible_until[s]) set_fire_seen(w, s, u.id, true);
        }
    }
}
using FireSeen = World::ScratchKept<&see_for_fire, &TickScratch::fire_seen_words>;

// The fire phase's scratch: the tiles, and over them the bits of who is seen, each force's
// observer lists and the danger spots by hex; all let go when the phase ends.
class FireScratch {
  public:
    explicit FireScratch(World& w)
        : tiles_(w), seen_(w, tiles_.ready()), seers_(w, tiles_.ready()), spots_(w, tiles_.ready()) {}

  private:
    World::TilesForPhase tiles_;
    FireSeen seen_;
    World::ForceSeersKept seers_;
    World::DangerSpotIndex spots_;
};

// Whether the unit may fire this minute: no cooldown left, not a battery due to move on (which it
// then does), ammunition, and a fire order that lets it.
bool ready_to_fire(World& w, Unit& p) {
    if (p.fire_cooldown > 0) {
        --p.fire_cooldown;
        return false;
    }
    // A battery moves on after a spell of fire at one position.
    if (p.info().indirect && p.firing_since >= 0) {
        if (!p.halted() || w.minute - p.last_fired > 30) {
            p.firing_since = -1;
        } else if (w.minute - p.firing_since >= p.displace_after) {
            w.displace_battery(p);
            return false;
        }
    }
    if (!(p.ammo > 0.0f) || p.roe == Roe::HoldFire) return false;
    return p.roe != Roe::ReturnFire || w.minute - p.last_fired_upon <= 5;
}

// The nearest enemy the side sees that this unit can reach: by sight line, or for a battery by an
// observer of its force, whose answer (0 direct, 1 relayed) is the tag. Each sight or observer
// test is counted, so the tests made are those of the walk.
NearestEnemy pick_target(World& w, const Unit& p) {
    const int32_t reach = p.weapon_range();
    const bool indirect = p.info().indirect;
    const auto reachable = [&](int32_t, HexCoord at) -> int32_t {
        if (!indirect) return w.has_line_of_sight(p.hex, at, kEyeHeight, kTargetHeight) ? 0 : -1;
        return w.find_observer(p, at, nullptr);
    };
    return w.nearest_enemy(NearestQuery{.centre = p.hex, .own = p.side, .reach = window_reach(reach),
                                        .limit = reach + 1, .seen_by = int32_t(side_index(p.side)),
                                        .rings = {1, 3, reach}},
                           reachable);
}

// Lays the unit on its chosen target, unless it is the one it already aims at; true when it fires
// this minute.
bool aim_at(World& w, Unit& p, const Unit& target, int32_t link, const EngageFactors& f) {
    if (target.id == p.target) return true;
    float aim = f.acquire_min;
    // A battery shifting fire onto a point next to its last one is laid almost at once.
    const Unit* last = w.find_unit(p.last_target);
    if (p.info().indirect && w.minute - p.last_fired <= 10 && last != nullptr &&
        hex_distance(last->hex, target.hex) <= 2) {
        aim = std::min(aim, 2.0f * f.engage);
    }
    if (link == 1) aim += 2.0f;
    p.target = target.id;
    const int32_t n = stochastic_round(w.rng, double(aim));
    p.fire_cooldown = n;
    return n <= 0;
}

}  // namespace

void World::resolve_fire() {
    const FireScratch kept(*this);
    for (Unit& p : units) {
        if (!p.alive || p.zone != Zone::Hot || !ready_to_fire(*this, p)) continue;
        const NearestEnemy chosen = pick_target(*this, p);
        Unit* target = find_unit(chosen.id);
        if (target == nullptr) {
            p.target = -1;
            continue;
        }
        const EngageFactors f = engage_factors(p);
        if (aim_at(*this, p, *target, chosen.tag, f)) fire_on(*this, p, *target, f);
    }
}

void World::displace_battery(Unit& b) {
    b.firing_since = -1;
    b.target = -1;
    int32_t d = 61;
    int32_t enemy = -1;
    nearest_known_hostile(b, b.hex, 76, d, enemy);
    const Unit* known = find_unit(enemy);
    const size_t s = side_index(b.side);

    int32_t best_score = -(int32_t(1) << 30);
    HexCoord best{};
    bool found = false;
    for (int k = 0; k < 6; ++k) {
        // Three hexes out along direction k with a bend through k + 1: the six corners of ring 3.
        HexCoord h = hex_neighbour(b.hex, k);
        h = hex_neighbour(h, (k + 1) % 6);
        h = hex_neighbour(h, k);
        if (!map.in_bounds(h) || !map.cell(h).is_land() || !same_region(b.hex, h)) continue;
        int32_t score = known != nullptr ? 4 * hex_distance(h, known->last_known[s]) : 0;
        if (in_cover(*this, h)) score += 3;
        score += int32_t(random_below(rng, 3));
        if (score > best_score) {
            best_score = score;
            best = h;
            found = true;
        }
    }
    if (!found) return;
    const MoveMode mode = b.move_mode;
    b.move_mode = MoveMode::Hasty;
    b.clear_route();
    start_path(b, best, OrderKind::Move, false);
    if (b.halted()) {
        b.move_mode = mode;
        return;
    }
    if (b.side == Side::Company) {
        post_event(EventKind::Order, b.id, false,
                   format("%s displaces to a new firing position after %d minutes of fire.", b.name.c_str(),
                          b.displace_after));
    }
}

void World::update_suppression() {
    for (Unit& u : units) {
        if (!u.alive) continue;
        if (u.suppression > 0.0f && minute >= u.suppression_hold) {
            u.suppression *= 0.6f;
            if (u.suppression < 1.0f) u.suppression = 0.0f;
        }
        const bool armoured = u.info().armoured;
        if (u.pinned) {
            if (armoured || u.suppression < 35.0f) u.pinned = false;
        } else if (!armoured && u.suppression >= 60.0f) {
            u.pinned = true;
            if (u.side == Side::Company) {
                post_event(EventKind::UnderFire, u.id, false, format("%s is pinned down.", u.name.c_str()));
            }
        }
    }
}

}  // namespace quarn
