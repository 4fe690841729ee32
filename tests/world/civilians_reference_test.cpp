// Civilian traffic against a second reckoning written from the rules alone: step costs on every
// neighbour pair of a generated map, and the draws, kinds and routes of spawning and driving over
// many minutes of a generated game.

#include <gtest/gtest.h>

#include <vector>

#include "map/random.h"
#include "map/terrain_rules.h"
#include "world/check.h"
#include "world/world.h"

namespace quarn::test {
namespace {

// Speed factor for each civilian kind, indexed by the enum's underlying value, so kinds 0 to 6 are
// valid. A step cost is divided by this factor, so the kind with 0.45 takes more than twice as
// long per step as one with 1.0.
float reference_speed(CivilianType kind) {
    const float f[7] = {1.2f, 0.9f, 0.45f, 0.85f, 1.2f, 1.0f, 1.1f};
    return f[uint8_t(kind)];
}

// The step cost reckoned from the rule text in single precision.
float reference_edge(const World& w, CivilianType kind, int32_t a, int32_t b) {
    const MapCell& ca = w.map.cells[size_t(a)];
    const MapCell& cb = w.map.cells[size_t(b)];
    // A destination cell of terrain 0 is impassable. The -1 result makes reference_move drop the
    // rest of the path.
    if (cb.terrain == 0) return -1.0f;
    float t;
    // Road steps cost 0.9, or 0.9 * 0.8 = 0.72 when both ends are major roads. For a kind with
    // factor 1.2, that gives 0.72 / 1.2 = 0.6.
    if (w.road_between(a, b)) {
        t = 0.9f;
        if (ca.has(kFlagMajorRoad) && cb.has(kFlagMajorRoad)) t = t * 0.8f;
    } else {
        // Off-road cost comes from a table indexed by the destination terrain, with any terrain
        // above 5 using entry 1. The entry is doubled, and a river adds 60. For example, terrain 3
        // with a river gives 2 * 10 + 60 = 80.
        const float open[6] = {-1.0f, 4.0f, 5.0f, 10.0f, 30.0f, 2.0f};
        t = 2.0f * open[cb.terrain <= 5 ? cb.terrain : 1];
        if (cb.has(kFlagRiver)) t = t + 60.0f;
    }
    // Every operation stays in float and in this order, because the test compares the result with
    // civ_edge_cost by exact equality.
    return t / reference_speed(kind);
}

// Picks a destination settlement other than home. It chooses uniformly among towns within 50 hexes
// by reservoir sampling, or else the nearest town if it lies within 100 hexes, or else returns -1.
// One draw is taken per candidate within 50, so the rng advances by exactly that count.
int32_t reference_pick(const World& w, int32_t home, HexCoord hex, uint64_t& rng) {
    int32_t best = -1, chosen = -1;
    // A large sentinel so that the first town always becomes the nearest. The strict < keeps the
    // lowest index on ties.
    int64_t best_d = int64_t(1) << 30;
    uint64_t count = 0;
    for (size_t i = 0; i < w.map.settlements.size(); ++i) {
        if (int32_t(i) == home) continue;
        const int64_t d = hex_distance(hex, w.map.settlements[i].hex);
        if (d < best_d) best_d = d, best = int32_t(i);
        if (d <= 50) {
            ++count;
            // The k-th candidate within 50 replaces the current choice when the draw mod k is 0,
            // which happens with probability 1/k. For example, the third candidate wins when draw
            // % 3 == 0.
            if (next_random(rng) % count == 0) chosen = int32_t(i);
        }
    }
    if (count > 0) return chosen;
    return best_d <= 100 ? best : -1;
}

// spawn_traffic from the rule text, on a copy of the world; paths come from the copy's own search.
void reference_spawn(World& w) {
    // Counts live ordinary civilians (kinds 0 to 3) per home town and in total. Emergency kinds
    // don't count toward either cap.
    std::vector<int32_t> own(w.map.settlements.size(), 0);
    int32_t n = 0;
    for (const Civilian& c : w.civilians) {
        if (!c.alive || uint8_t(c.kind) > 3) continue;
        ++n;
        if (c.home >= 0) ++own[size_t(c.home)];
    }
    // No spawning at all once 250 ordinary civilians are alive.
    if (n >= 250) return;
    const bool night = w.is_night();
    for (int32_t s : w.active_settlements) {
        const Settlement& town = w.map.settlements[size_t(s)];
        const int32_t c = own[size_t(s)];
        // The target count is population / 2000, quartered at night. A town of 6000 targets 3 by
        // day and 0.75 at night.
        const double t = town.population / 2000.0 * (night ? 0.25 : 1.0);
        double p;
        // Big towns (target 12 or more) spawn with chance 0.5 while they own at most 11. Smaller
        // towns spawn with chance 0.5 while below target.
        if (t >= 12) {
            if (c <= 11) p = 0.5; else continue;
        } else if (c < t) {
            p = 0.5;
        } else if (t < 1 && c == 0) {
            p = t * 0.5;
        } else {
            continue;
        }
        // A uniform double in [0,1) built from the top 53 bits of the draw. It is drawn for every
        // town that reaches here, even when the spawn then fails.
        const double u = double(next_random(w.civ_rng) >> 11) * 0x1.0p-53;
        if (!(u < p)) continue;
        const int32_t dest = reference_pick(w, s, town.hex, w.civ_rng);
        if (dest < 0) continue;
        // A second draw picks the kind. Towns of 5000 or more split it as bus below 0.15, lorry to
        // 0.32, tractor to 0.38, and car above. Smaller towns use lorry below 0.32, tractor to
        // 0.55, and car above.
        const double f = double(next_random(w.civ_rng) >> 11) * 0x1.0p-53;
        CivilianType kind;
        if (town.population >= 5000) {
            kind = f < 0.15 ? CivilianType::Bus : f < 0.32 ? CivilianType::Lorry
                 : f < 0.38 ? CivilianType::Tractor : CivilianType::Car;
        } else {
            kind = f < 0.32 ? CivilianType::Lorry : f < 0.55 ? CivilianType::Tractor : CivilianType::Car;
        }
        const int32_t index = w.add_civilian(kind, s, town.hex);
        w.civilians[size_t(index)].dest = dest;
        // The path is planned toward the destination town's hex. Only a vehicle that gets a path
        // counts toward the caps.
        if (w.civ_path(w.civilians[size_t(index)], w.map.settlements[size_t(dest)].hex)) {
            ++own[size_t(s)];
            if (++n >= 250) return;
        } else {
            // The new civilian and its id are taken back, so the next spawn reuses that id.
            w.civilians.pop_back();
            --w.next_civilian_id;
            // Spawning ends for this call once more than two path searches have been counted. The
            // tests zero this counter before each call.
            if (w.scratch.civ_path_searches > 2) return;
        }
    }
}

// move_civilians from the rule text, with the reckoned step costs.
void reference_move(World& w) {
    for (Civilian& c : w.civilians) {
        // Only driving, to-scene and going-home vehicles advance. Others keep their progress.
        const bool moving = c.state == CivilianState::Driving || c.state == CivilianState::ToScene ||
                            c.state == CivilianState::GoingHome;
        if (!c.alive || size_t(c.path_pos) >= c.path.size() || !moving) continue;
        // Each call adds one unit of progress, and the loop can take several cheap steps. Starting
        // at 0.5, progress becomes 1.5. A 0.6 step leaves 0.9, and another leaves 0.3.
        c.progress = c.progress + 1.0f;
        while (size_t(c.path_pos) < c.path.size() && c.progress >= c.step_cost) {
            c.prev_hex = c.hex;
            const int32_t cell = c.path[size_t(c.path_pos)];
            // Path entries are packed cell indices. Bits 12 and up hold the chunk, bits 0 to 5
            // hold the column within the chunk, and bits 6 to 11 hold the row. With chunks_x 2,
            // cell (3<<12)|(5<<6)|7 maps to chunk 3, col 71, row 69.
            const int32_t chunk = cell >> 12;
            c.hex = HexCoord{64 * (chunk % w.map.chunks_x) + (cell & 63), 64 * (chunk / w.map.chunks_x) + ((cell >> 6) & 63)};
            ++c.path_pos;
            c.progress = c.progress - c.step_cost;
            if (size_t(c.path_pos) < c.path.size()) {
                // The cost of the next step is taken from the new hex. If it is negative, the path
                // is cleared, which sends the vehicle into the end-of-path handling below.
                c.step_cost = reference_edge(w, c.kind, w.map.cell_index(c.hex), c.path[size_t(c.path_pos)]);
                if (c.step_cost < 0.0f) {
                    c.path.clear();
                    c.path_pos = 0;
                }
            }
        }
        // At the end of a path, a to-scene vehicle waits at the scene for 60 minutes and a
        // going-home vehicle parks. Any other vehicle, including one whose path was cleared, is
        // removed by marking it dead.
        if (size_t(c.path_pos) >= c.path.size()) {
            c.progress = 0.0f;
            if (c.state == CivilianState::ToScene) {
                c.state = CivilianState::AtScene;
                c.wait_until = w.minute + 60;
            } else if (c.state == CivilianState::GoingHome) {
                c.state = CivilianState::Parked;
            } else {
                c.alive = false;
            }
        }
    }
}


// Returns the distance to the nearest danger spot that has not yet expired, or 999 if none. A spot
// expiring this very minute still counts. Ties keep the lower index, and *spot is left untouched
// when there is no spot.
int32_t reference_danger(const World& w, HexCoord hex, int32_t* spot = nullptr) {
    int32_t best = 999;
    for (size_t i = 0; i < w.danger_spots.size(); ++i) {
        if (w.danger_spots[i].expires < w.minute) continue;
        const int32_t d = hex_distance(hex, w.danger_spots[i].hex);
        if (d < best) {
            best = d;
            if (spot != nullptr) *spot = int32_t(i);
        }
    }
    return best;
}

// A path plan for an emergency vehicle; one with nothing to drive is there already.
bool reference_emergency_path(World& w, Civilian& c, HexCoord target, CivilianState state) {
    // The new state is set before the search and restored on failure, so a failed plan leaves the
    // vehicle as it was.
    const CivilianState before = c.state;
    c.state = state;
    if (!w.civ_path(c, target)) {
        c.state = before;
        return false;
    }
    // An empty plan means the vehicle is already there, so arrival is handled at once, as
    // reference_move would.
    if (size_t(c.path_pos) >= c.path.size()) {
        c.progress = 0.0f;
        if (state == CivilianState::ToScene) {
            c.state = CivilianState::AtScene;
            c.wait_until = w.minute + 60;
        } else {
            c.state = CivilianState::Parked;
        }
    }
    return true;
}

// civilians_react from the rule text.
void reference_react(World& w) {
    const auto& towns = w.map.settlements;
    for (Civilian& c : w.civilians) {
        if (!c.alive) continue;
        int32_t spot = -1;
        const int32_t d = reference_danger(w, c.hex, &spot);
        const bool has_home = c.home >= 0 && size_t(c.home) < towns.size();
        const bool done = size_t(c.path_pos) >= c.path.size();
        // Emergency kinds (above 3) follow only this branch.
        if (uint8_t(c.kind) > 3) {
            if (c.state == CivilianState::GoingHome) {
                // A vehicle heading home whose path ran out short of home replans toward home.
                if (done && has_home && c.hex != towns[size_t(c.home)].hex) w.civ_path(c, towns[size_t(c.home)].hex);
            } else if (c.state == CivilianState::ToScene || c.state == CivilianState::AtScene) {
                if (!has_home) continue;
                // Danger within 5 hexes sends the vehicle home. If no path is found, it stays at
                // the scene and retries after 10 minutes.
                if (d < 5) {
                    if (!reference_emergency_path(w, c, towns[size_t(c.home)].hex, CivilianState::GoingHome)) {
                        c.state = CivilianState::AtScene;
                        c.wait_until = w.minute + 10;
                    }
                } else if (c.state == CivilianState::AtScene && w.minute >= c.wait_until) {
                    reference_emergency_path(w, c, towns[size_t(c.home)].hex, CivilianState::GoingHome);
                }
            }
            continue;
        }
        // A pulled-over vehicle resumes driving only after its wait has passed and all danger is
        // more than 2 hexes away.
        if (c.state == CivilianState::PulledOver) {
            if (w.minute >= c.wait_until && d > 2) c.state = CivilianState::Driving;
            continue;
        }
        // A finished path that stopped short of the destination is replanned. No danger reaction
        // follows this turn.
        if (done && c.dest >= 0 && size_t(c.dest) < towns.size() && c.hex != towns[size_t(c.dest)].hex) {
            w.civ_path(c, towns[size_t(c.dest)].hex);
            continue;
        }
        // Danger within 2 hexes makes an ordinary vehicle pull over for 30 minutes.
        if (d < 3) {
            c.state = CivilianState::PulledOver;
            c.wait_until = w.minute + 30;
            continue;
        }
        // Only vehicles not already fleeing, with danger 3 to 6 hexes away, flee. Here d is at
        // most 6, so spot holds a valid index.
        if (d > 6 || c.fleeing) continue;
        const HexCoord s = w.danger_spots[size_t(spot)].hex;
        // A refuge must lie at least d + 4 from the danger. With d = 4, home qualifies if it is 8
        // or more from the spot and within 100 of the vehicle. Otherwise the choice is the town
        // within 50 that lies farthest from the spot and strictly beyond 8.
        const int32_t f = d + 4;
        int32_t goal = -1;
        if (has_home && hex_distance(towns[size_t(c.home)].hex, s) >= f &&
            hex_distance(towns[size_t(c.home)].hex, c.hex) <= 100) {
            goal = c.home;
        } else {
            int32_t far = -1;
            for (size_t i = 0; i < towns.size(); ++i) {
                if (hex_distance(towns[i].hex, c.hex) > 50) continue;
                const int32_t ds = hex_distance(towns[i].hex, s);
                if (ds > f && ds > far) far = ds, goal = int32_t(i);
            }
        }
        if (goal < 0) continue;
        const int32_t old = c.dest;
        c.dest = goal;
        // The destination is switched before the search and restored if no path is found.
        if (w.civ_path(c, towns[size_t(goal)].hex)) {
            c.fleeing = true;
        } else {
            c.dest = old;
        }
    }
}

// dispatch_emergency from the rule text; answers the number of vehicles sent.
int32_t reference_dispatch(World& w) {
    int32_t sent = 0;
    for (EmergencyScene& scene : w.emergency_scenes) {
        // A scene gets help only when it is undispatched, more than 29 minutes old, and the
        // nearest live danger is over 4 hexes away.
        if (scene.dispatched || !(w.minute - scene.minute > 29) || !(reference_danger(w, scene.hex) > 4)) continue;
        // The station is the home of the nearest parked emergency vehicle within 30 hexes. The
        // first one found wins ties.
        int32_t station = -1, best = 0;
        for (const Civilian& c : w.civilians) {
            if (!c.alive || uint8_t(c.kind) <= 3 || c.state != CivilianState::Parked) continue;
            if (c.home < 0 || size_t(c.home) >= w.map.settlements.size()) continue;
            const int32_t d = hex_distance(w.map.settlements[size_t(c.home)].hex, scene.hex);
            if (d <= 30 && (station < 0 || d < best)) station = c.home, best = d;
        }
        if (station < 0) continue;
        int32_t out = 0;
        // Every parked emergency vehicle of that station is sent, and each one with a path loses
        // its destination town.
        for (Civilian& c : w.civilians) {
            if (!c.alive || uint8_t(c.kind) <= 3 || c.state != CivilianState::Parked || c.home != station) continue;
            if (reference_emergency_path(w, c, scene.hex, CivilianState::ToScene)) {
                c.dest = -1;
                ++out;
            }
        }
        if (out > 0) scene.dispatched = true;
        sent += out;
    }
    // After dispatch, scenes older than 360 minutes are dropped, including ones just served.
    std::vector<EmergencyScene> kept;
    for (const EmergencyScene& s : w.emergency_scenes) {
        if (!(w.minute - s.minute > 360)) kept.push_back(s);
    }
    w.emergency_scenes = kept;
    return sent;
}

// update_civilian_visibility from the rule text.
void reference_visibility(World& w) {
    for (Civilian& c : w.civilians) {
        // Each civilian is re-checked only every fifth minute, staggered by id. Id 7 is checked at
        // minutes 8, 13, 18 and so on.
        if (!c.alive || (w.minute + c.id) % 5 != 0) continue;
        c.seen = false;
        for (const Unit& u : w.units) {
            if (u.side != Side::Company || !u.alive) continue;
            const int32_t r = int32_t(w.spot_range(u));
            const int32_t dist = hex_distance(u.hex, c.hex);
            // A civilian is seen when within a live Company unit's spot range and either adjacent
            // or in line of sight. The first such unit ends the search.
            if (r >= dist && (dist < 2 || w.has_line_of_sight(u.hex, c.hex, 3.0f, 2.0f))) {
                c.seen = true;
                break;
            }
        }
        for (const Holding& h : w.holdings) {
            // A holding whose owner is 0 and that covers the civilian's hex also makes it seen.
            if (!c.seen && h.owner == 0 && hex_distance(h.centre, c.hex) <= h.radius) c.seen = true;
        }
    }
}

// update_emergency_vehicles from the rule text.
void reference_emergency_supply(World& w) {
    const auto active = [&w](int32_t s) {
        for (int32_t a : w.active_settlements) if (a == s) return true;
        return false;
    };
    for (Civilian& c : w.civilians) {
        // Parked emergency vehicles whose home is no longer active are retired. Vehicles out on
        // call stay.
        if (c.alive && uint8_t(c.kind) > 3 && c.state == CivilianState::Parked && (c.home < 0 || !active(c.home))) {
            c.alive = false;
        }
    }
    for (int32_t s : w.active_settlements) {
        // Marks which kinds have any live member homed here, including ordinary kinds.
        bool present[7] = {};
        for (const Civilian& c : w.civilians) {
            if (c.alive && c.home == s) present[uint8_t(c.kind)] = true;
        }
        const int32_t pop = w.map.settlements[size_t(s)].population;
        std::vector<CivilianType> add;
        // Towns over 4999 keep a police car, and towns over 9999 also keep a fire engine and an
        // ambulance. Missing ones are added parked in that order.
        if (pop > 4999 && !present[4]) add.push_back(CivilianType::PoliceCar);
        if (pop > 9999 && !present[5]) add.push_back(CivilianType::FireEngine);
        if (pop > 9999 && !present[6]) add.push_back(CivilianType::Ambulance);
        for (CivilianType k : add) {
            w.civilians[size_t(w.add_civilian(k, s, w.map.settlements[size_t(s)].hex))].state = CivilianState::Parked;
        }
    }
}

// Compares every field exactly, including float progress and step cost. The id counter and rng are
// compared too, so both sides must have taken the same draws.
void expect_same_civilians(const World& a, const World& b) {
    ASSERT_EQ(a.civilians.size(), b.civilians.size());
    for (size_t i = 0; i < a.civilians.size(); ++i) {
        const Civilian& x = a.civilians[i];
        const Civilian& y = b.civilians[i];
        ASSERT_EQ(x.id, y.id) << i;
        ASSERT_EQ(x.kind, y.kind) << i;
        ASSERT_EQ(x.state, y.state) << i;
        ASSERT_EQ(x.alive, y.alive) << i;
        ASSERT_EQ(x.hex, y.hex) << i;
        ASSERT_EQ(x.prev_hex, y.prev_hex) << i;
        ASSERT_EQ(x.home, y.home) << i;
        ASSERT_EQ(x.dest, y.dest) << i;
        ASSERT_EQ(x.path, y.path) << i;
        ASSERT_EQ(x.path_pos, y.path_pos) << i;
        ASSERT_EQ(x.progress, y.progress) << i;
        ASSERT_EQ(x.step_cost, y.step_cost) << i;
        ASSERT_EQ(x.wait_until, y.wait_until) << i;
        ASSERT_EQ(x.fleeing, y.fleeing) << i;
        ASSERT_EQ(x.seen, y.seen) << i;
        ASSERT_EQ(x.east, y.east) << i;
    }
    ASSERT_EQ(a.next_civilian_id, b.next_civilian_id);
    ASSERT_EQ(a.civ_rng, b.civ_rng);
}

// Checks civ_edge_cost against the reckoning for all seven kinds on every in-bounds neighbour
// pair. Both directions of each pair are covered, because every cell visits its own neighbours.
TEST(CivilianReference, StepCostOnEveryNeighbourPairOfAGeneratedMap) {
    World w;
    w.generate(11, 2, 2);
    int64_t roads = 0;
    for (int32_t row = 0; row < w.map.rows(); ++row) {
        for (int32_t col = 0; col < w.map.cols(); ++col) {
            const int32_t a = w.map.cell_index(col, row);
            for (int d = 0; d < 6; ++d) {
                const HexCoord n = hex_neighbour(HexCoord{col, row}, d);
                if (!w.map.in_bounds(n)) continue;
                const int32_t b = w.map.cell_index(n);
                roads += w.road_between(a, b) ? 1 : 0;
                for (int k = 0; k < 7; ++k) {
                    Civilian c;
                    c.kind = CivilianType(k);
                    ASSERT_EQ(w.civ_edge_cost(c, a, b), reference_edge(w, c.kind, a, b)) << col << "," << row;
                }
            }
        }
    }
    // Makes sure the road branch was actually exercised.
    EXPECT_GT(roads, 100);
}

TEST(CivilianReference, SpawningAndDrivingMatchOverAGeneratedGame) {
    for (uint64_t seed : {3u, 7u, 19u}) {
        SCOPED_TRACE(seed);
        World w;
        w.generate(seed, 2, 2);
        w.setup_scenario(2, 0);
        int64_t spawned = 0;
        for (int m = 0; m < 300; ++m) {
            ++w.minute;
            if (w.minute % 10 == 0) {
                // Both copies start from the same world with the search counter zeroed, so the
                // more-than-two-searches cut-off applies alike.
                World mine = w;
                World ref = w;
                mine.scratch.civ_path_searches = 0;
                ref.scratch.civ_path_searches = 0;
                mine.spawn_traffic();
                reference_spawn(ref);
                expect_same_civilians(mine, ref);
                // Uses mine, since the comparison above holds it equal to ref.
                spawned += int64_t(mine.civilians.size() - w.civilians.size());
            }
            {
                World mine = w;
                World ref = w;
                mine.move_civilians();
                reference_move(ref);
                expect_same_civilians(mine, ref);
            }
            // Only the shared world advances, through the full tick, so every comparison starts
            // from a real game state.
            w.tick_civilians();
            ASSERT_EQ(check_world(w), "");
        }
        EXPECT_GT(spawned, 5);
    }
}


TEST(CivilianReference, ReactionsAndDispatchMatchUnderFire) {
    for (uint64_t seed : {5u, 13u}) {
        SCOPED_TRACE(seed);
        World w;
        w.generate(seed, 2, 2);
        w.setup_scenario(2, 0);
        // A separate generator drives the fighting, so civ_rng is left for the code under test.
        uint64_t fire = seed * 0x9E3779B97F4A7C15ULL;
        int64_t pulled = 0, fled = 0, sent = 0, seen = 0, supplied = 0;
        for (int m = 0; m < 600; ++m) {
            ++w.minute;
            // Fighting near random vehicles and at random hexes, as fire resolution would register it.
            for (int k = 0; k < 3 && !w.civilians.empty(); ++k) {
                const Civilian& c = w.civilians[next_random(fire) % w.civilians.size()];
                // Offsets run from -6 to 6 on each axis.
                const int32_t dc = int32_t(next_random(fire) % 13) - 6, dr = int32_t(next_random(fire) % 13) - 6;
                const HexCoord h{c.hex.col + dc, c.hex.row + dr};
                // About one in four in-bounds picks registers combat, with the second argument
                // decided by a coin flip.
                if (w.map.in_bounds(h) && next_random(fire) % 4 == 0) w.register_combat(h, next_random(fire) % 2 == 0);
            }
            if (w.minute % 2 == 0) {
                World mine = w;
                World ref = w;
                mine.scratch.civ_path_searches = 0;
                ref.scratch.civ_path_searches = 0;
                mine.civilians_react();
                reference_react(ref);
                expect_same_civilians(mine, ref);
                // Counts vehicles that newly pulled over or newly fled compared with the state
                // before the reaction.
                for (size_t i = 0; i < w.civilians.size(); ++i) {
                    pulled += mine.civilians[i].state == CivilianState::PulledOver &&
                              w.civilians[i].state != CivilianState::PulledOver;
                    fled += mine.civilians[i].fleeing && !w.civilians[i].fleeing;
                }
            }
            if (w.minute % 5 == 0) {
                World mine = w;
                World ref = w;
                mine.scratch.civ_path_searches = 0;
                ref.scratch.civ_path_searches = 0;
                mine.dispatch_emergency();
                sent += reference_dispatch(ref);
                expect_same_civilians(mine, ref);
                ASSERT_EQ(mine.emergency_scenes.size(), ref.emergency_scenes.size());
                for (size_t i = 0; i < ref.emergency_scenes.size(); ++i) {
                    ASSERT_EQ(mine.emergency_scenes[i].hex, ref.emergency_scenes[i].hex);
                    ASSERT_EQ(mine.emergency_scenes[i].dispatched, ref.emergency_scenes[i].dispatched);
                }
            }
            {
                World mine = w;
                World ref = w;
                mine.update_civilian_visibility();
                reference_visibility(ref);
                expect_same_civilians(mine, ref);
                // The line-of-sight counter must match, so both sides make the same number of
                // sight tests.
                ASSERT_EQ(mine.scratch.los_tests, ref.scratch.los_tests);
                // Supply runs hourly, or every ten minutes while no settlement is active.
                if (w.minute % 60 == 0 || (w.active_settlements.empty() && w.minute % 10 == 0)) {
                    mine.update_active_settlements();
                    ref.update_active_settlements();
                    mine.update_emergency_vehicles();
                    reference_emergency_supply(ref);
                    expect_same_civilians(mine, ref);
                    supplied += int64_t(mine.civilians.size() - w.civilians.size());
                }
            }
            w.tick_civilians();
            ASSERT_EQ(check_world(w), "");
            for (const Civilian& c : w.civilians) seen += c.seen;
        }
        // Each count must be positive, so every branch being compared was actually reached.
        EXPECT_GT(seen, 0);
        EXPECT_GT(supplied, 0);
        EXPECT_GT(pulled, 0);
        EXPECT_GT(fled, 0);
        EXPECT_GT(sent, 0);
    }
}

}  // namespace
}  // namespace quarn::test
