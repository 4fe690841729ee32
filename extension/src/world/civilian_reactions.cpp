// Civilian reactions to the fighting and the emergency services: vehicles pull over or flee once,
// each larger active town keeps a police car, a fire engine and an ambulance that are sent to
// combat scenes once the shooting there stops, and the company sees traffic with its units' eyes
// and from its towns.
//
// Every path plan here counts against the tick's three civilian searches; a refused plan changes
// nothing and is tried again on a later minute.

#include <algorithm>

#include "world/world.h"

namespace quarn {

namespace {

// Minutes a danger spot stays active after the last fighting at its hex.
constexpr int64_t kDangerSpotMinutes = 15;

constexpr int32_t kNoDanger = 999;

// Normal vehicles pull over within this many hexes of fighting and flee from farther up to kFleeReach.
constexpr int32_t kPullOverBelow = 3;
constexpr int32_t kFleeReach = 6;
constexpr int64_t kPullOverMinutes = 30;
// Emergency vehicles turn back from fighting this close.
constexpr int32_t kEmergencyTurnBackBelow = 5;
// A civilian vehicle's height above ground in a unit's sight test (the eye is a unit's).
constexpr float kCivilianHeight = 2.0f;
// A scene is served once quiet for this long, from stations this near, and forgotten after 6 hours.
constexpr int64_t kSceneQuietMinutes = 29;
constexpr int32_t kSceneQuietReach = 4;
constexpr int32_t kStationReach = 30;
constexpr int64_t kSceneLifeMinutes = 360;

// Index of the active spot nearest to the hex (the first of equal distances), -1 none.
int32_t nearest_spot(const World& w, HexCoord hex, int32_t& distance) {
    int32_t best = -1;
    distance = kNoDanger;
    for (size_t i = 0; i < w.danger_spots.size(); ++i) {
        const DangerSpot& s = w.danger_spots[i];
        if (s.expires < w.minute) continue;
        const int32_t d = hex_distance(hex, s.hex);
        if (best < 0 || d < distance) {
            best = int32_t(i);
            distance = d;
        }
    }
    return best;
}

// Whole hexes the unit spots at now.
int32_t sight_hexes(const World& w, const Unit& u) { return int32_t(w.spot_range(u)); }

// Sends an emergency vehicle on its way in the given state. A search that succeeds with nothing to
// drive means it is there already: it arrives at once, so it neither waits forever nor is lost.
bool route_emergency(World& w, Civilian& c, HexCoord target, CivilianState state) {
    const CivilianState before = c.state;
    c.state = state;
    if (!w.civ_path(c, target)) {
        c.state = before;
        return false;
    }
    if (c.path_done()) w.arrive_civilian(c);
    return true;
}

// The goal of a flight from the spot S at distance F - 4: home when it lies safely away and within
// reach, else the town within 50 hexes farthest from S beyond F; -1 none.
int32_t flight_goal(const World& w, const Civilian& c, HexCoord spot, int32_t f) {
    if (const Settlement* home = w.settlement_at(c.home)) {
        if (hex_distance(home->hex, spot) >= f && hex_distance(home->hex, c.hex) <= 100) return c.home;
    }
    int32_t goal = -1;
    int32_t farthest = f;
    for (size_t i = 0; i < w.map.settlements.size(); ++i) {
        const HexCoord h = w.map.settlements[i].hex;
        if (hex_distance(h, c.hex) > 50) continue;
        const int32_t d = hex_distance(h, spot);
        if (d > farthest) {
            farthest = d;
            goal = int32_t(i);
        }
    }
    return goal;
}

void react_emergency(World& w, Civilian& c, int32_t d) {
    const Settlement* home = w.settlement_at(c.home);
    switch (c.state) {
        case CivilianState::GoingHome:
            if (c.path_done() && home != nullptr && c.hex != home->hex) w.civ_path(c, home->hex);
            return;
        case CivilianState::ToScene:
        case CivilianState::AtScene:
            if (home == nullptr) return;
            if (d < kEmergencyTurnBackBelow) {
                if (!route_emergency(w, c, home->hex, CivilianState::GoingHome)) {
                    c.state = CivilianState::AtScene;
                    c.wait_until = w.minute + 10;
                }
            } else if (c.state == CivilianState::AtScene && w.minute >= c.wait_until) {
                route_emergency(w, c, home->hex, CivilianState::GoingHome);
            }
            return;
        default: return;
    }
}

void react_normal(World& w, Civilian& c, int32_t d) {
    if (c.state == CivilianState::PulledOver) {
        if (w.minute >= c.wait_until && d >= kPullOverBelow) c.state = CivilianState::Driving;
        return;
    }
    if (c.path_done()) {
        const Settlement* dest = w.settlement_at(c.dest);
        if (dest != nullptr && c.hex != dest->hex) {
            w.civ_path(c, dest->hex);
            return;
        }
    }
    if (d < kPullOverBelow) {
        c.state = CivilianState::PulledOver;
        c.wait_until = w.minute + kPullOverMinutes;
        return;
    }
    if (d > kFleeReach || c.fleeing) return;
    int32_t spot_distance = 0;
    const int32_t s = nearest_spot(w, c.hex, spot_distance);
    if (s < 0) return;
    const HexCoord spot = w.danger_spots[size_t(s)].hex;
    const int32_t goal = flight_goal(w, c, spot, spot_distance + 4);
    if (goal < 0) return;
    const int32_t old_dest = c.dest;
    c.dest = goal;
    if (w.civ_path(c, w.map.settlements[size_t(goal)].hex)) {
        c.fleeing = true;
    } else {
        c.dest = old_dest;
    }
}

}  // namespace

namespace {

uint64_t spot_key(HexCoord hex) { return uint64_t(uint32_t(hex.col)) << 32 | uint32_t(hex.row); }

}  // namespace

void World::index_danger_spots() {
    scratch.spot_by_hex.clear();
    for (size_t i = 0; i < danger_spots.size(); ++i) scratch.spot_by_hex.emplace(spot_key(danger_spots[i].hex), int32_t(i));
    scratch.spots_indexed = true;
}

void World::register_combat(HexCoord hex, bool may_open_scene) {
    // The first spot on the hex is refreshed, else one is added.
    int32_t found = -1;
    if (scratch.spots_indexed) {
        const auto [at, added] = scratch.spot_by_hex.emplace(spot_key(hex), int32_t(danger_spots.size()));
        if (!added) found = at->second;
    } else {
        for (size_t i = 0; i < danger_spots.size() && found < 0; ++i) {
            if (danger_spots[i].hex == hex) found = int32_t(i);
        }
    }
    if (found >= 0) {
        danger_spots[size_t(found)].expires = minute + kDangerSpotMinutes;
    } else {
        danger_spots.push_back(DangerSpot{hex, minute + kDangerSpotMinutes});
    }
    // Fighting nearby puts off the services of a scene still waiting for them.
    for (EmergencyScene& scene : emergency_scenes) {
        if (!scene.dispatched && hex_distance(scene.hex, hex) <= 4) scene.minute = minute;
    }
    if (!may_open_scene) return;
    if (emergency_scenes.size() >= kMaxEmergencyScenes) return;
    for (const EmergencyScene& scene : emergency_scenes) {
        if (!scene.dispatched && hex_distance(scene.hex, hex) <= 2) return;
    }
    emergency_scenes.push_back(EmergencyScene{hex, minute, false});
}

int32_t World::danger_distance(HexCoord hex) const {
    int32_t d = kNoDanger;
    nearest_spot(*this, hex, d);
    return d;
}

void World::civilians_react() {
    for (Civilian& c : civilians) {
        if (!c.alive) continue;
        const int32_t d = danger_distance(c.hex);
        if (is_emergency(c.kind)) {
            react_emergency(*this, c, d);
        } else {
            react_normal(*this, c, d);
        }
    }
}

bool World::is_observed(HexCoord hex, int32_t station) const {
    for (const Unit& u : units) {
        if (u.side != Side::Company || !u.alive || u.removed) continue;
        if (sight_hexes(*this, u) >= hex_distance(u.hex, hex)) return true;
    }
    const Settlement* from = settlement_at(station);
    for (const Holding& h : holdings) {
        if (!h.company_holds()) continue;
        if (hex_distance(h.centre, hex) <= h.radius + 2) return true;
        if (from != nullptr && hex_distance(h.centre, from->hex) <= h.radius) return true;
    }
    return false;
}

void World::dispatch_emergency() {
    for (EmergencyScene& scene : emergency_scenes) {
        if (scene.dispatched || minute - scene.minute <= kSceneQuietMinutes) continue;
        if (danger_distance(scene.hex) <= kSceneQuietReach) continue;
        // The station: the home of a parked vehicle nearest to the scene, within reach.
        int32_t station = -1;
        int32_t best = kStationReach + 1;
        for (const Civilian& c : civilians) {
            if (!c.alive || !is_emergency(c.kind) || c.state != CivilianState::Parked) continue;
            const Settlement* home = settlement_at(c.home);
            if (home == nullptr) continue;
            const int32_t d = hex_distance(home->hex, scene.hex);
            if (d < best) {
                best = d;
                station = c.home;
            }
        }
        if (station < 0) continue;
        // Everything the station has parked sets out, police car included.
        int32_t set_out = 0;
        for (Civilian& c : civilians) {
            if (!c.alive || !is_emergency(c.kind) || c.state != CivilianState::Parked || c.home != station) continue;
            if (route_emergency(*this, c, scene.hex, CivilianState::ToScene)) {
                c.dest = -1;
                ++set_out;
            }
        }
        if (set_out == 0) continue;
        scene.dispatched = true;
        if (is_observed(scene.hex, station)) {
            post_event(EventKind::Info, -1, false,
                       format("Fire brigade and ambulance from %s on their way to %s.",
                              map.settlements[size_t(station)].name.c_str(), describe_place(scene.hex).c_str()));
        }
    }
    std::erase_if(emergency_scenes,
                  [this](const EmergencyScene& s) { return minute - s.minute > kSceneLifeMinutes; });
}

void World::update_civilian_visibility() {
    // The company's eyes, in id order: a unit's spot range is the same for every vehicle this minute.
    struct Eye {
        HexCoord hex;
        int32_t range;
    };
    std::vector<Eye> eyes;
    bool gathered = false;
    for (Civilian& c : civilians) {
        if (!c.alive || (minute + c.id) % 5 != 0) continue;
        if (!gathered) {
            for (const Unit& u : units) {
                if (u.side == Side::Company && u.alive) eyes.push_back({u.hex, sight_hexes(*this, u)});
            }
            gathered = true;
        }
        c.seen = false;
        for (size_t i = 0; i < eyes.size() && !c.seen; ++i) {
            const int32_t dist = hex_distance(eyes[i].hex, c.hex);
            if (eyes[i].range < dist) continue;
            c.seen = dist < 2 || has_line_of_sight(eyes[i].hex, c.hex, kEyeHeight, kCivilianHeight);
        }
        for (size_t i = 0; i < holdings.size() && !c.seen; ++i) {
            const Holding& h = holdings[i];
            c.seen = h.company_holds() && hex_distance(h.centre, c.hex) <= h.radius;
        }
    }
}

void World::update_emergency_vehicles() {
    std::vector<uint8_t> active(map.settlements.size(), 0);
    for (int32_t s : active_settlements) {
        if (settlement_at(s) != nullptr) active[size_t(s)] = 1;
    }
    // Parked vehicles of towns that have gone quiet retire; those out on duty finish first.
    for (Civilian& c : civilians) {
        if (!c.alive || !is_emergency(c.kind) || c.state != CivilianState::Parked) continue;
        if (settlement_at(c.home) == nullptr || active[size_t(c.home)] == 0) c.alive = false;
    }
    // Emergency kinds present per town, one bit per kind (bits 4 to 6).
    std::vector<uint8_t> present(map.settlements.size(), 0);
    for (const Civilian& c : civilians) {
        if (c.alive && is_emergency(c.kind) && settlement_at(c.home) != nullptr) {
            present[size_t(c.home)] |= uint8_t(1u << uint8_t(c.kind));
        }
    }
    for (int32_t s : active_settlements) {
        const Settlement* town = settlement_at(s);
        if (town == nullptr) continue;
        const auto supply = [&](CivilianType kind) {
            if ((present[size_t(s)] >> uint8_t(kind)) & 1u) return;
            if (civilians.size() >= size_t(kMaxCivilians)) return;
            const HexCoord at = town->hex;
            civilians[size_t(add_civilian(kind, s, at))].state = CivilianState::Parked;
            present[size_t(s)] |= uint8_t(1u << uint8_t(kind));
        };
        if (town->population > 4999) supply(CivilianType::PoliceCar);
        if (town->population > 9999) {
            supply(CivilianType::FireEngine);
            supply(CivilianType::Ambulance);
        }
    }
}

int32_t World::place_civilian(int32_t kind, HexCoord hex) {
    if (!sandbox || kind < 0 || kind >= kCivilianTypes || !map.in_bounds(hex)) return -1;
    if (civilians.size() >= size_t(kMaxCivilians)) return -1;
    if (!map.cell(hex).is_land()) {
        // The first land in rings of 1 to 6 hexes: columns west to east, rows north to south.
        bool found = false;
        for (int32_t r = 1; r <= 6 && !found; ++r) {
            for (int32_t col = hex.col - r; col <= hex.col + r && !found; ++col) {
                for (int32_t row = hex.row - r; row <= hex.row + r && !found; ++row) {
                    const HexCoord h{col, row};
                    if (!map.in_bounds(h) || hex_distance(h, hex) != r || !map.cell(h).is_land()) continue;
                    hex = h;
                    found = true;
                }
            }
        }
        if (!found) return -1;
    }
    const int32_t home = map.nearest_settlement(hex, 200);
    if (home < 0) return -1;
    const CivilianType type = CivilianType(kind);
    Civilian& c = civilians[size_t(add_civilian(type, home, hex))];
    // A placement always gets its search, whatever the tick has spent.
    if (!is_emergency(type)) {
        c.dest = pick_destination(home, hex);
        scratch.civ_path_searches = 0;
        if (const Settlement* dest = settlement_at(c.dest)) civ_path(c, dest->hex);
        if (c.path_done()) {
            c.state = CivilianState::PulledOver;
            c.wait_until = minute + 10;
        }
    } else {
        scratch.civ_path_searches = 0;
        c.state = CivilianState::GoingHome;
        if (!civ_path(c, map.settlements[size_t(home)].hex) || c.path_done()) c.state = CivilianState::Parked;
    }
    c.seen = true;
    const int32_t id = c.id;
    rebuild_civilian_counts();
    stats.civilian_count = uint32_t(civilians.size());
    post_event(EventKind::Info, -1, false,
               format("Sandbox: civilian %s placed %s.", civilian_type_name(kind), describe_place(hex).c_str()));
    return id;
}

}  // namespace quarn
